/*
 * Tests how headphone, compensation and compensation-bundle descriptions are parsed from JSON,
 * written back, validated and used to load impulse responses. Most tests build an item folder on
 * disk with ContentTreeWriter, read its Description.json, and then check the parsed fields, the
 * keys and number types that toVar writes, and how validation rewrites image names. Loaded buffers
 * are compared sample by sample with ImpulseResponseWriter's response for the same seed. Each test
 * works in fresh temporary folders, so no state is shared between tests.
 */
#include "ContentTestSupport.h"

#include "content/HeadphoneDescriptionFiles.h"
#include "core/JsonFiles.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/ImpulseResponseWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using fixtures::ContentTreeWriter;
using fixtures::ImpulseResponseWriter;
using ContentTestSupport::keysOf;
using ContentTestSupport::parseJson;
using ContentTestSupport::toFile;
using ContentTestSupport::toPath;

namespace
{
    // Returns the item folder that the writer created inside a new temporary folder, not the
    // temporary folder itself.
    juce::File writeHeadphonesFolder (const ContentTreeWriter::Headphones& layout)
    {
        return toFile (ContentTreeWriter::writeHeadphones (toPath (TestEnvironment::makeTemporaryFolder ("headphones")), layout));
    }

    juce::File writeCompensationFolder (const ContentTreeWriter::Compensation& layout)
    {
        return toFile (ContentTreeWriter::writeCompensation (toPath (TestEnvironment::makeTemporaryFolder ("compensations")), layout));
    }

    // A nonzero result marks the calling test as failed, but the record is still returned so that
    // the test can go on checking.
    HeadphonesContentDescription readHeadphones (const juce::File& folder)
    {
        HeadphonesContentDescription headphones;
        EXPECT_EQ (readHeadphonesDescriptionFile (folder.getChildFile ("Description.json"), headphones), 0);
        return headphones;
    }

    /** Every sample equal to the fixture's response of the seed. */
    void expectResponse (const std::shared_ptr<const juce::AudioBuffer<float>>& actual, int channels, int length, uint32_t seed)
    {
        // An ASSERT here returns only from this helper. A null or wrongly sized buffer therefore
        // skips the sample loop without ending the calling test.
        ASSERT_NE (actual, nullptr);
        ASSERT_EQ (actual->getNumChannels(), channels);
        ASSERT_EQ (actual->getNumSamples(), length);

        const auto expected = ImpulseResponseWriter::makeResponse (channels, length, seed);
        // Samples are compared for exact float equality, so the loaded data must match the written
        // data bit for bit. The first mismatch stops the loop and reports its channel and sample
        // index.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (actual->getSample (c, i), expected[(size_t) c][(size_t) i]) << c << "/" << i;
    }

    HeadphoneCompensationBundleDescription parseBundle (const juce::String& text)
    {
        return parseCompensationBundleDescription (parseJson (text));
    }
}

//==================================================================================================
TEST (HeadphonesDescription, ReadsEveryKeyIntoItsFieldAndWritesThemBackInCodePointOrder)
{
    // The ID is larger than 2^32, so it only fits if it is read as 64 bits. The "Unknown" key must
    // be ignored when parsing and must be absent from what is written.
    const auto parsed = parseHeadphonesDescription (parseJson (R"({
        "DescriptionType": 1, "ID": 9000000000, "Sort": 4, "Version": 7, "Name": "Model X", "Tooltip": "Tip",
        "Category": 2, "BigImage": "Big.jpg", "TileImage": "Tile.jpg", "PreviewDialogImage": "Preview.jpg",
        "PreviewDialogText": "Text", "BinFileBaseName": "ENC_VST", "CapturedBy": "Crew", "autoDownload": true,
        "Unknown": [1, 2] })"));

    EXPECT_EQ (parsed.DescriptionType, 1);
    EXPECT_EQ (parsed.ID, 9000000000);
    EXPECT_EQ (parsed.Sort, 4);
    EXPECT_EQ (parsed.Version, 7);
    EXPECT_EQ (parsed.Name, juce::String ("Model X"));
    EXPECT_EQ (parsed.Tooltip, juce::String ("Tip"));
    EXPECT_EQ (parsed.Category, 2);
    EXPECT_EQ (parsed.BigImage, juce::String ("Big.jpg"));
    EXPECT_EQ (parsed.TileImage, juce::String ("Tile.jpg"));
    EXPECT_EQ (parsed.PreviewDialogImage, juce::String ("Preview.jpg"));
    EXPECT_EQ (parsed.PreviewDialogText, juce::String ("Text"));
    EXPECT_EQ (parsed.BinFileBaseName, juce::String ("ENC_VST"));
    EXPECT_EQ (parsed.CapturedBy, juce::String ("Crew"));
    EXPECT_TRUE (parsed.autoDownload);
    // The JSON has no folder path, so parsing leaves folderPath empty.
    EXPECT_TRUE (parsed.folderPath.isEmpty());

    // Favourite, new and folder path are set on a copy to show that toVar leaves all three out,
    // since none of them appears in the written keys.
    auto marked = parsed;
    marked.isFavourite = marked.isNew = true;
    marked.folderPath = "/content/Headphones/9_Model_X";

    const auto written = marked.toVar();
    // Keys come out in code-point order, so every capitalised name comes before "autoDownload".
    // "Unknown" is not written back.
    EXPECT_EQ (keysOf (written),
               juce::StringArray ({ "BigImage", "BinFileBaseName", "CapturedBy", "Category", "DescriptionType", "ID", "Name",
                                    "PreviewDialogImage", "PreviewDialogText", "Sort", "TileImage", "Tooltip", "Version",
                                    "autoDownload" }));
    // ID and Sort are written as 64-bit values, while Version, Category and DescriptionType are
    // written as 32-bit ints. Reading them back depends on these types.
    EXPECT_TRUE (written["ID"].isInt64() && written["Sort"].isInt64());
    EXPECT_TRUE (written["Version"].isInt() && written["Category"].isInt() && written["DescriptionType"].isInt());
    EXPECT_TRUE (written["autoDownload"].isBool());

    // The written var is turned into text and parsed again. It must then serialise to the same
    // text as the first parse, which holds none of the marked fields.
    const auto back = parseHeadphonesDescription (parseJson (JsonText::toText (written)));
    EXPECT_EQ (JsonText::toText (back.toVar()), JsonText::toText (parsed.toVar()));
}

TEST (HeadphonesDescription, ConvertsOtherTypesAndGivesZeroValuesForMissingKeys)
{
    // Each value has the wrong JSON type. "12" reads as 12, 3.9 is cut to 3, "5x" keeps its
    // leading 5, the string "true" gives true, the number 42 becomes the name "42", and null gives
    // 0.
    const auto converted = parseHeadphonesDescription (parseJson (R"({"ID": "12", "Version": 3.9, "Sort": "5x",
                                                                      "autoDownload": "true", "Name": 42, "Category": null})"));
    EXPECT_EQ (converted.ID, 12);
    EXPECT_EQ (converted.Version, 3);
    EXPECT_EQ (converted.Sort, 5);
    EXPECT_TRUE (converted.autoDownload);
    EXPECT_EQ (converted.Name, juce::String ("42"));
    EXPECT_EQ (converted.Category, 0);

    // Values that are not objects (an array, a string, a number, a void var) and an empty object
    // all give zero and empty fields rather than an error.
    for (const auto& value : { parseJson ("{}"), parseJson ("[1]"), juce::var ("text"), juce::var (7), juce::var() })
    {
        const auto empty = parseHeadphonesDescription (value);
        EXPECT_EQ (empty.ID, 0) << value.toString();
        EXPECT_EQ (empty.DescriptionType, 0);
        EXPECT_FALSE (empty.autoDownload);
        EXPECT_TRUE (empty.Name.isEmpty() && empty.BigImage.isEmpty() && empty.BinFileBaseName.isEmpty());
    }

    // Spaces in the name become underscores, and the ID comes first: 9 and "Model X" give
    // "9_Model_X".
    HeadphonesContentDescription model;
    model.ID = 9;
    model.Name = "Model X";
    EXPECT_EQ (model.getFolderName(), juce::String ("9_Model_X"));
}

TEST (HeadphonesDescription, UnusableFilesGiveMinusOneAndLeaveTheRecordsUntouched)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("unusable");
    const auto write = [&] (const char* name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    };

    // The files cover a missing file, a directory, a default File with no path, an empty file,
    // text that is not JSON, and JSON null. Every one must give -1.
    const juce::File files[] { folder.getChildFile ("Missing.json"), folder, juce::File(),
                               write ("Empty.json", {}), write ("NotJson.json", "ID: 5"), write ("Null.json", "null") };

    for (const auto& file : files)
    {
        HeadphonesContentDescription headphones;
        headphones.Name = "untouched";
        EXPECT_EQ (readHeadphonesDescriptionFile (file, headphones), -1) << file.getFullPathName();
        // A failed read must not touch the record, so the name set beforehand is still there.
        EXPECT_EQ (headphones.Name, juce::String ("untouched"));

        HeadphoneCompensationDescription compensation;
        compensation.Name = "untouched";
        EXPECT_EQ (readCompensationDescriptionFile (file, compensation), -1) << file.getFullPathName();
        EXPECT_EQ (compensation.Name, juce::String ("untouched"));
    }

    HeadphoneCompensationDescription compensation;
    EXPECT_EQ (readCompensationDescriptionFile (write ("Compensation.json", R"({"ID": 4, "Name": "C"})"), compensation), 0);
    EXPECT_EQ (compensation.ID, 4);
    // A successful read sets folderPath to the folder that holds the description file.
    EXPECT_EQ (compensation.folderPath, folder.getFullPathName());
}

//==================================================================================================
TEST (HeadphonesValidation, InstalledEmulationNeedsItsBigImageAndAPreviewKeepsItUnchanged)
{
    // bigImageAfter is the BigImage value the record holds after validation, whether or not
    // validation succeeds.
    struct Case
    {
        const char* what;
        int descriptionType;
        bool writeBigImage;
        std::function<void (ContentTreeWriter::Headphones&)> change;
        bool valid;
        const char* bigImageAfter;
    };

    const auto none = [] (ContentTreeWriter::Headphones&) {};
    // An installed item (type 0) that passes validation gets its big image renamed to the
    // folder-name form. A preview (type 1) keeps "BigImage.jpg" whether or not that file exists. A
    // missing tile makes either type invalid.
    const Case cases[] {
        { "installed with every image", 0, true, none, true, "9_Model_X_BigImage_jpg" },
        { "installed without its big image file", 0, false, none, false, "BigImage.jpg" },
        { "installed without a big image name", 0, true, [] (auto& h) { h.bigImage = ""; }, false, "" },
        { "preview without its big image file", 1, false, none, true, "BigImage.jpg" },
        { "preview with its big image file", 1, true, none, true, "BigImage.jpg" },
        { "installed without its tile file", 0, true, [] (auto& h) { h.writeImages = false; }, false, "BigImage.jpg" },
        { "preview without a tile name", 1, true, [] (auto& h) { h.tileImage = ""; }, false, "BigImage.jpg" },
        { "installed with a big image outside its folder", 0, true, [] (auto& h) { h.bigImage = "../BigImage.jpg"; }, false,
          "../BigImage.jpg" },
    };

    for (const auto& c : cases)
    {
        ContentTreeWriter::Headphones layout;
        layout.id = 9;
        layout.name = "Model X";
        layout.descriptionType = c.descriptionType;
        layout.writeBigImage = c.writeBigImage;
        c.change (layout);

        const auto folder = writeHeadphonesFolder (layout);
        // This check shows that the writer really placed the image beside the folder. The failure
        // that follows must then come from the name pointing outside the folder, not from a
        // missing file.
        if (layout.bigImage == "../BigImage.jpg")
            ASSERT_TRUE (folder.getSiblingFile ("BigImage.jpg").existsAsFile());

        const auto read = readHeadphones (folder);
        // Validation gets a copy, so the names read from the file stay available to compare
        // against after a failed validation.
        auto checked = read;

        EXPECT_EQ (validateHeadphonesDescription (checked), c.valid) << c.what;
        EXPECT_EQ (checked.BigImage, juce::String (c.bigImageAfter)) << c.what;

        // On success the tile and preview names are rewritten too. On failure they must stay
        // exactly as read.
        if (c.valid)
        {
            EXPECT_EQ (checked.TileImage, juce::String ("9_Model_X_TileImage_jpg")) << c.what;
            EXPECT_EQ (checked.PreviewDialogImage, juce::String ("9_Model_X_PreviewImage_jpg")) << c.what;
        }
        else
        {
            EXPECT_EQ (checked.TileImage, read.TileImage) << c.what;
            EXPECT_EQ (checked.PreviewDialogImage, read.PreviewDialogImage) << c.what;
        }
    }
}

//==================================================================================================
TEST (HeadphonesImpulseResponses, LoadsBothRatesWithEveryChannelAndSample)
{
    ContentTreeWriter::Headphones layout;
    layout.id = 9;
    // The two lengths differ, so loading one rate's file into the other rate's buffer would fail
    // the size check.
    layout.length44100 = 300;
    layout.length48000 = 327;

    // Both buffers start null, so any non-null buffer afterwards was set by the loader.
    LoadedHeadphones headphones { readHeadphones (writeHeadphonesFolder (layout)), nullptr, nullptr };
    ASSERT_TRUE (loadHeadphonesImpulseResponses (headphones));

    // Both rates are expected as two-channel buffers. Each seed must match the one the fixture
    // writer used for that rate's file.
    expectResponse (headphones.impulseResponse44100, 2, 300, 18);
    expectResponse (headphones.impulseResponse48000, 2, 327, 19);
}

TEST (HeadphonesImpulseResponses, BothRatesAreRequired)
{
    struct Case
    {
        const char* what;
        std::function<void (ContentTreeWriter::Headphones&)> change;
        std::function<void (const juce::File& folder)> damage;
        bool read48000;   // the 48000 Hz file is still read
    };

    const auto noDamage = [] (const juce::File&) {};
    // Every case must fail and leave the 44100 Hz buffer null. A missing file, a folder in its
    // place, or a base name leading outside the folder stops loading before the 48000 Hz file is
    // read. A 44100 Hz file that exists but is not audio fails only after the 48000 Hz buffer has
    // been loaded.
    const Case cases[] {
        { "48000 Hz file missing", [] (auto& h) { h.write48000 = false; }, noDamage, false },
        { "44100 Hz file missing", [] (auto& h) { h.write44100 = false; }, noDamage, false },
        { "44100 Hz file is a folder", [] (auto& h) { h.write44100 = false; },
          [] (const juce::File& f) { f.getChildFile ("ENC_VST_44100.wav").createDirectory(); }, false },
        { "44100 Hz file is not audio", [] (auto&) {},
          [] (const juce::File& f) { f.getChildFile ("ENC_VST_44100.wav").replaceWithText ("not audio"); }, true },
        { "base name leads outside the folder", [] (auto& h) { h.binFileBaseName = "../ENC_VST"; }, noDamage, false },
    };

    for (const auto& c : cases)
    {
        ContentTreeWriter::Headphones layout;
        c.change (layout);
        const auto folder = writeHeadphonesFolder (layout);
        c.damage (folder);

        LoadedHeadphones headphones { readHeadphones (folder), nullptr, nullptr };
        EXPECT_FALSE (loadHeadphonesImpulseResponses (headphones)) << c.what;
        EXPECT_EQ (headphones.impulseResponse44100, nullptr) << c.what;
        EXPECT_EQ (headphones.impulseResponse48000 != nullptr, c.read48000) << c.what;
    }
}

//==================================================================================================
TEST (CompensationDescription, ReadsItsKeysAndWritesAllButTheLink)
{
    // zipFileLink is parsed into the record, but the written keys further down show that toVar
    // does not write it.
    const auto parsed = parseCompensationDescription (parseJson (R"({"ID": 12, "Version": 3, "Name": "Pro 1", "Brand": "AB",
                                                                    "BinFileBaseName": "pro1", "zipFileLink": "http://127.0.0.1/c.zip"})"));
    EXPECT_EQ (parsed.ID, 12);
    EXPECT_EQ (parsed.Version, 3);
    EXPECT_EQ (parsed.Name, juce::String ("Pro 1"));
    EXPECT_EQ (parsed.Brand, juce::String ("AB"));
    EXPECT_EQ (parsed.BinFileBaseName, juce::String ("pro1"));
    EXPECT_EQ (parsed.zipFileLink, juce::String ("http://127.0.0.1/c.zip"));
    EXPECT_EQ (parsed.getFolderName(), juce::String ("12_AB_Pro_1"));

    // "Version" is a 32-bit number widened to the record's 64 bits.
    EXPECT_EQ (parseCompensationDescription (parseJson (R"({"Version": 9000000000})")).Version, std::numeric_limits<int>::max());

    const auto written = parsed.toVar();
    EXPECT_EQ (keysOf (written), juce::StringArray ({ "BinFileBaseName", "Brand", "ID", "Name", "Version" }));
    // Both ID and Version are written as 64-bit values.
    EXPECT_TRUE (written["ID"].isInt64() && written["Version"].isInt64());
}

TEST (CompensationImpulseResponses, LoadsTheOneChannelFiltersOfBothRatesAndNeedsBoth)
{
    ContentTreeWriter::Compensation layout;
    layout.id = 12;

    // The writer names the folder from the default layout's ID, brand and name: 12, "AB" and "Pro
    // 1" give "12_AB_Pro_1".
    const auto folder = writeCompensationFolder (layout);
    EXPECT_EQ (folder.getFileName(), juce::String ("12_AB_Pro_1"));

    LoadedHeadphoneCompensation compensation;
    ASSERT_EQ (readCompensationDescriptionFile (folder.getChildFile ("Description.json"), compensation.description), 0);
    ASSERT_TRUE (loadCompensationImpulseResponses (compensation));
    // Compensation filters have one channel at each rate.
    expectResponse (compensation.filter44100, 1, layout.length44100, 24);
    expectResponse (compensation.filter48000, 1, layout.length48000, 25);

    // With the 44100 Hz file deleted, loading fails and the 48000 Hz filter stays null. This shows
    // the missing file is noticed before the other file is read.
    ASSERT_TRUE (folder.getChildFile ("compensation_44100.wav").deleteFile());
    LoadedHeadphoneCompensation incomplete { compensation.description, nullptr, nullptr };
    EXPECT_FALSE (loadCompensationImpulseResponses (incomplete));
    EXPECT_EQ (incomplete.filter48000, nullptr);
}

//==================================================================================================
TEST (CompensationBundle, FirstCompensationOfAnIdentifierWinsAndOnlyAnArrayCounts)
{
    // ID 5 appears twice. The first entry is kept ("First", with its base name), giving two
    // entries. The map is ordered by ID, so 2 comes first.
    const auto bundle = parseBundle (R"({"ID": 3, "Version": 8, "Name": "Bundle", "zipFileLink": "http://127.0.0.1/b.zip",
        "compensations": [ {"ID": 5, "Name": "First", "Brand": "AB", "Version": 1, "BinFileBaseName": "c5"},
                           {"ID": 2, "Name": "Two"},
                           {"ID": 5, "Name": "Second"} ]})");

    EXPECT_EQ (bundle.ID, 3);
    EXPECT_EQ (bundle.Version, 8);
    EXPECT_EQ (bundle.Name, juce::String ("Bundle"));
    EXPECT_EQ (bundle.zipFileLink, juce::String ("http://127.0.0.1/b.zip"));
    ASSERT_EQ (bundle.compensations.size(), 2u);
    EXPECT_EQ (bundle.compensations.at (5).Name, juce::String ("First"));
    EXPECT_EQ (bundle.compensations.at (5).BinFileBaseName, juce::String ("c5"));
    EXPECT_TRUE (bundle.compensations.at (5).folderPath.isEmpty());
    EXPECT_EQ (bundle.compensations.begin()->first, 2);

    // The compensations field must be an array. An object, null, a missing key, or a top-level
    // array all give an empty map.
    for (const auto* text : { R"({"ID": 3, "compensations": {"ID": 5}})", R"({"ID": 3, "compensations": null})",
                              R"({"ID": 3})", "[]" })
        EXPECT_TRUE (parseBundle (text).compensations.empty()) << text;

    const auto empty = parseCompensationBundleDescription (juce::var());
    EXPECT_EQ (empty.ID, 0);
    EXPECT_EQ (empty.Version, 0);
    EXPECT_TRUE (empty.compensations.empty());
}

TEST (CompensationBundle, WrittenBundleReadsBackWithItsCompensationsWithoutTheirLinks)
{
    HeadphoneCompensationBundleDescription bundle;
    bundle.ID = 3;
    bundle.Version = 9;
    bundle.Name = "Bundle";
    bundle.zipFileLink = "http://127.0.0.1/b.zip";
    // The fields in the braces follow the order ID, Version, Name, Brand, BinFileBaseName,
    // folderPath and zipFileLink, as the checks after the round trip show.
    bundle.compensations[20] = HeadphoneCompensationDescription { 20, 2, "Pro 2", "CD", "c20", "/folder", "http://127.0.0.1/c.zip" };
    bundle.compensations[7] = HeadphoneCompensationDescription { 7, 1, "Pro 1", "AB", "c7", {}, {} };

    const auto written = bundle.toVar();
    EXPECT_EQ (keysOf (written), juce::StringArray ({ "ID", "Name", "Version", "compensations", "zipFileLink" }));
    ASSERT_TRUE (written["compensations"].isArray());
    ASSERT_EQ (written["compensations"].size(), 2);
    // Entries are written as an array in ascending ID order, so 7 comes before 20 even though 20
    // was inserted first.
    EXPECT_EQ ((int) written["compensations"][0]["ID"], 7);
    // Each written compensation leaves out folderPath and zipFileLink, although entry 20 had both
    // set.
    EXPECT_EQ (keysOf (written["compensations"][1]), juce::StringArray ({ "BinFileBaseName", "Brand", "ID", "Name", "Version" }));

    const auto file = TestEnvironment::makeTemporaryFolder ("bundle").getChildFile ("CompensationsBundle.json");
    ASSERT_TRUE (saveJSONFile (file, written).wasOk());
    juce::var reread;
    // The round trip goes through a real file, so saving and loading take part in what is
    // compared.
    ASSERT_TRUE (loadJSONFile (file, reread).wasOk());
    const auto back = parseCompensationBundleDescription (reread);

    EXPECT_EQ (back.ID, bundle.ID);
    EXPECT_EQ (back.Version, bundle.Version);
    EXPECT_EQ (back.Name, bundle.Name);
    EXPECT_EQ (back.zipFileLink, bundle.zipFileLink);
    ASSERT_EQ (back.compensations.size(), 2u);

    for (const auto& [id, original] : bundle.compensations)
    {
        const auto& copy = back.compensations.at (id);
        EXPECT_EQ (copy.ID, original.ID);
        EXPECT_EQ (copy.Version, original.Version);
        EXPECT_EQ (copy.Name, original.Name);
        EXPECT_EQ (copy.Brand, original.Brand);
        EXPECT_EQ (copy.BinFileBaseName, original.BinFileBaseName);
        // The bundle keeps its own link, but its compensations lose both their link and their
        // folder path.
        EXPECT_TRUE (copy.zipFileLink.isEmpty());
        EXPECT_TRUE (copy.folderPath.isEmpty());
    }
}

TEST (CompensationBundle, FixtureBundleFileReadsAsWritten)
{
    ContentTreeWriter::Bundle layout;
    layout.id = 4;
    layout.version = 6;
    layout.compensations = { { 5, 2, "Pro 5", "AB", "c5" }, { 6, 1, "Pro 6", "CD", "c6" } };

    juce::var value;
    // The bundle file written by the fixture must parse with the same ID, version and entries.
    ASSERT_TRUE (loadJSONFile (toFile (ContentTreeWriter::writeCompensationsBundle (toPath (TestEnvironment::makeTemporaryFolder ("bundle")), layout)),
                               value).wasOk());
    const auto bundle = parseCompensationBundleDescription (value);
    EXPECT_EQ (bundle.ID, 4);
    EXPECT_EQ (bundle.Version, 6);
    ASSERT_EQ (bundle.compensations.size(), 2u);
    EXPECT_EQ (bundle.compensations.at (6).Brand, juce::String ("CD"));
}

//==================================================================================================
TEST (CompensationList, AddsNewIdentifiersOnlyAndNothingFromANonArray)
{
    const auto file = TestEnvironment::makeTemporaryFolder ("list").getChildFile ("compensations.json");
    // ID 2 appears twice in the list. The first entry (version 5, "Two") must be the one kept.
    ContentTreeWriter::writeCompensationList (toPath (file), { { 1, 4, "One", "AB", "c1" }, { 2, 5, "Two", "AB", "c2" },
                                                               { 3, 6, "Three", "CD", "c3" }, { 2, 9, "Again", "EF", "x" } });
    juce::var list;
    ASSERT_TRUE (loadJSONFile (file, list).wasOk());

    std::map<juce::int64, HeadphoneCompensationDescription> fresh;
    parseCompensationList (list, fresh);
    ASSERT_EQ (fresh.size(), 3u);
    EXPECT_EQ (fresh.at (2).Name, juce::String ("Two"));
    EXPECT_EQ (fresh.at (2).Version, 5);
    EXPECT_EQ (fresh.at (3).Brand, juce::String ("CD"));
    EXPECT_EQ (fresh.at (3).BinFileBaseName, juce::String ("c3"));
    for (const auto& [id, compensation] : fresh)
        EXPECT_TRUE (compensation.zipFileLink.isEmpty() && compensation.folderPath.isEmpty());

    // Parsing into a map that already holds ID 1 keeps that entry unchanged, including its link.
    // Only IDs 2 and 3 are added, which gives three entries.
    std::map<juce::int64, HeadphoneCompensationDescription> existing { { 1, HeadphoneCompensationDescription { 1, 1, "Kept", "ZZ", "k", {}, "link" } } };
    parseCompensationList (list, existing);
    EXPECT_EQ (existing.size(), 3u);
    EXPECT_EQ (existing.at (1).Name, juce::String ("Kept"));

    std::map<juce::int64, HeadphoneCompensationDescription> untouched;
    // An object instead of an array adds nothing to the map.
    parseCompensationList (parseJson (R"({"id": 1, "name": "One"})"), untouched);
    EXPECT_TRUE (untouched.empty());
}
