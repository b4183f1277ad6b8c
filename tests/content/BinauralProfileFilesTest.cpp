/*
 * Tests for reading and writing binaural profile descriptions, loading a profile's render data,
 * and parsing news descriptions. Helpers write a fixture profile into a fresh temporary folder,
 * read its Description.json, and rewrite a file's bytes through a callback so a test can damage
 * it. The description tests parse JSON into a description and write it back with toVar. The render
 * data test then damages the written files case by case and checks both the load result and what
 * the two data blocks hold.
 */
#include "ContentTestSupport.h"

#include "content/BinauralProfileFiles.h"
#include "content/NewsDescriptionFiles.h"
#include "core/JsonFiles.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/RenderDataEditor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

using fixtures::ContentTreeWriter;
using fixtures::RenderDataEditor;
using ContentTestSupport::keysOf;
using ContentTestSupport::parseJson;
using ContentTestSupport::toFile;
using ContentTestSupport::toPath;

namespace
{
    // Each call gets a new temporary "profiles" folder, so cases never share files. The writer
    // names the profile folder itself; id 8 and name "Studio Ref." give "8_Studio_Ref_".
    juce::File writeProfileFolder (const ContentTreeWriter::BinauralProfile& layout)
    {
        return toFile (ContentTreeWriter::writeBinauralProfile (toPath (TestEnvironment::makeTemporaryFolder ("profiles")), layout));
    }

    LoadedBinauralProfile readProfile (const juce::File& folder)
    {
        LoadedBinauralProfile profile;
        // Uses EXPECT rather than ASSERT, so a failed read still returns the default profile and
        // the caller's own checks go on to report. The reader returns 0 on success and -1 on
        // failure.
        EXPECT_EQ (readBinauralProfileDescriptionFile (folder.getChildFile ("Description.json"), profile.description), 0);
        return profile;
    }

    std::vector<uint8_t> readBytes (const juce::File& file)
    {
        // Binary mode, so the bytes come back exactly as stored, with no newline translation.
        std::ifstream stream (toPath (file), std::ios::binary);
        return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
    }

    void changeFile (const juce::File& file, const std::function<void (std::vector<uint8_t>&)>& change)
    {
        // Read, change, rewrite: the callback may resize the vector as well as edit it, and the
        // whole file is replaced with the result.
        auto bytes = readBytes (file);
        change (bytes);
        ContentTreeWriter::writeBytes (toPath (file), bytes);
    }
}

//==================================================================================================
TEST (BinauralProfileDescription, ReadsItsKeysAndWritesThemBackInCodePointOrder)
{
    // isUserProfile is given as the string "true" but reads as true, so the parser accepts a
    // quoted boolean.
    const auto parsed = parseBinauralProfileDescription (parseJson (R"({"ID": 8, "binauralId": 80, "Version": 3,
        "Name": "Studio Ref.", "BinFileBaseName": "ref", "zipFileLink": "http://127.0.0.1/p.zip",
        "isDefaultProfile": true, "isUserProfile": "true"})"));

    EXPECT_EQ (parsed.ID, 8);
    EXPECT_EQ (parsed.binauralId, 80);
    EXPECT_EQ (parsed.Version, 3);
    EXPECT_EQ (parsed.Name, juce::String ("Studio Ref."));
    EXPECT_EQ (parsed.BinFileBaseName, juce::String ("ref"));
    EXPECT_EQ (parsed.zipFileLink, juce::String ("http://127.0.0.1/p.zip"));
    EXPECT_TRUE (parsed.isDefaultProfile);
    EXPECT_TRUE (parsed.isUserProfile);
    // folderPath is not read from the JSON; only the file reader sets it.
    EXPECT_TRUE (parsed.folderPath.isEmpty());
    // The folder name joins ID and Name with '_'. Here the space and the final '.' of "Studio
    // Ref." each become '_'.
    EXPECT_EQ (parsed.getFolderName(), juce::String ("8_Studio_Ref_"));

    const auto written = parsed.toVar();
    // Keys are written sorted by code point, so upper-case keys come before lower-case ones
    // ("Version" before "binauralId"), and folderPath is not written.
    EXPECT_EQ (keysOf (written), juce::StringArray ({ "BinFileBaseName", "ID", "Name", "Version", "binauralId",
                                                      "isDefaultProfile", "isUserProfile", "zipFileLink" }));
    // Version is written as int64 and the flags as bool, whatever form the input used.
    EXPECT_TRUE (written["Version"].isInt64());
    EXPECT_EQ ((juce::int64) written["Version"], 3);
    EXPECT_TRUE (written["isDefaultProfile"].isBool());

    // Writing, parsing the text and writing again gives identical text.
    const auto back = parseBinauralProfileDescription (parseJson (JsonText::toText (written)));
    EXPECT_EQ (JsonText::toText (back.toVar()), JsonText::toText (written));

    // A JSON array instead of an object gives the defaults: ID 0, both flags false and an empty
    // name.
    const auto empty = parseBinauralProfileDescription (parseJson ("[]"));
    EXPECT_EQ (empty.ID, 0);
    EXPECT_FALSE (empty.isDefaultProfile || empty.isUserProfile);
    EXPECT_TRUE (empty.Name.isEmpty());
}

TEST (BinauralProfileDescription, ReaderSetsTheFolderOrGivesMinusOne)
{
    ContentTreeWriter::BinauralProfile layout;
    layout.id = 8;
    layout.name = "Studio Ref.";
    const auto folder = writeProfileFolder (layout);
    EXPECT_EQ (folder.getFileName(), juce::String ("8_Studio_Ref_"));

    const auto profile = readProfile (folder);
    EXPECT_EQ (profile.description.ID, 8);
    // On success the reader sets folderPath to the folder that holds the file.
    EXPECT_EQ (profile.description.folderPath, folder.getFullPathName());

    BinauralProfileDescription untouched;
    untouched.Name = "untouched";
    ASSERT_TRUE (folder.getChildFile ("Broken.json").replaceWithText ("{ \"ID\": "));
    // Truncated JSON, a missing file and a folder passed as the file each give -1, and the target
    // description keeps its earlier fields.
    for (const auto& file : { folder.getChildFile ("Broken.json"), folder.getChildFile ("Missing.json"), folder })
        EXPECT_EQ (readBinauralProfileDescriptionFile (file, untouched), -1) << file.getFullPathName();
    EXPECT_EQ (untouched.Name, juce::String ("untouched"));
}

//==================================================================================================
TEST (BinauralProfileRenderData, NeedsBothRatesWholeAndWithTheRightChecksum)
{
    // change edits the layout before it is written; damage then edits the files on disk. loads is
    // the expected load result; read tells whether both blocks must be set or both must stay null.
    struct Case
    {
        const char* what;
        std::function<void (ContentTreeWriter::BinauralProfile&)> change;
        std::function<void (const juce::File& file44100, const juce::File& file48000)> damage;
        bool loads;
        bool read;   // both files were read into the blocks
    };

    const auto none = [] (ContentTreeWriter::BinauralProfile&) {};
    // In the first seven cases both files are read even when the load fails. In the last three the
    // load fails before reading, so the blocks stay null. A file resized to 11 bytes counts as
    // shorter than its header.
    const Case cases[] {
        { "both files correct", none, [] (auto&, auto&) {}, true, true },
        { "one payload byte of the 48000 Hz file changed", none,
          [] (auto&, const juce::File& f) { changeFile (f, [] (auto& b) { RenderDataEditor::corruptPayloadByte (b, 40); }); }, false, true },
        { "44100 Hz file empty", none, [] (const juce::File& f, auto&) { f.replaceWithText ({}); }, false, true },
        { "44100 Hz file shorter than its header", none,
          [] (const juce::File& f, auto&) { changeFile (f, [] (auto& b) { b.resize (11); }); }, false, true },
        { "48000 Hz file shorter than the payload it declares", none,
          [] (auto&, const juce::File& f) { changeFile (f, [] (auto& b) { b.resize (b.size() - 1); }); }, false, true },
        { "48000 Hz file declaring a huge payload", none,
          [] (auto&, const juce::File& f) { changeFile (f, [] (auto& b) { RenderDataEditor::writeWord (b, 4, 0xFFFFFFF0u); }); }, false, true },
        { "stored checksum in the common inverted form", none,
          [] (const juce::File& f, auto&) { changeFile (f, [] (auto& b) { RenderDataEditor::storeConventionalChecksum (b); }); }, false, true },
        { "48000 Hz file missing", [] (auto& p) { p.write48000 = false; }, [] (auto&, auto&) {}, false, false },
        { "44100 Hz file is a folder", [] (auto& p) { p.write44100 = false; },
          [] (const juce::File& f, auto&) { f.createDirectory(); }, false, false },
        { "base name leads outside the folder", [] (auto& p) { p.binFileBaseName = "../profile"; }, [] (auto&, auto&) {}, false, false },
    };

    for (const auto& c : cases)
    {
        ContentTreeWriter::BinauralProfile layout;
        c.change (layout);
        const auto folder = writeProfileFolder (layout);
        // The names come from the base name plus "_44100.bin" or "_48000.bin". With "../profile"
        // they point outside the folder, and damage is a no-op there.
        const auto file44100 = folder.getChildFile (juce::String (layout.binFileBaseName) + "_44100.bin");
        const auto file48000 = folder.getChildFile (juce::String (layout.binFileBaseName) + "_48000.bin");
        c.damage (file44100, file48000);

        // The description, including folderPath, is filled before the render data load is tried.
        auto profile = readProfile (folder);
        EXPECT_EQ (loadBinauralProfileRenderData (profile), c.loads) << c.what;

        if (c.read)
        {
            // The blocks hold the files as read, whatever the result.
            ASSERT_NE (profile.data44100, nullptr) << c.what;
            ASSERT_NE (profile.data48000, nullptr) << c.what;
            // The sizes are compared with the files on disk, so the blocks hold the whole file
            // even when it is truncated or corrupted.
            EXPECT_EQ ((juce::int64) profile.data44100->getSize(), file44100.getSize()) << c.what;
            EXPECT_EQ ((juce::int64) profile.data48000->getSize(), file48000.getSize()) << c.what;
        }
        else
        {
            EXPECT_EQ (profile.data44100, nullptr) << c.what;
            EXPECT_EQ (profile.data48000, nullptr) << c.what;
        }
    }
}

//==================================================================================================
TEST (NewsDescription, ReadsAsNotReadUnlessTheFileSaysSo)
{
    // A default-constructed item counts as read, but a parsed one does not unless the file holds
    // 1.
    EXPECT_TRUE (NewsDescription().WasRead);

    struct Case { int wasRead; bool expected; };
    // Both -1 and 0 read as false; only 1 reads as true.
    for (const auto c : { Case { -1, false }, Case { 0, false }, Case { 1, true } })
    {
        ContentTreeWriter::News layout;
        layout.wasRead = c.wasRead;
        const auto file = toFile (ContentTreeWriter::writeNews (toPath (TestEnvironment::makeTemporaryFolder ("news")), layout));

        juce::var value;
        ASSERT_TRUE (loadJSONFile (file, value).wasOk());
        EXPECT_EQ (parseNewsDescription (value).WasRead, c.expected) << c.wasRead;
    }

    // Null, an array and a plain string all give the defaults, with WasRead false, unlike the
    // default constructor.
    for (const auto& value : { juce::var(), parseJson ("[true]"), juce::var ("WasRead") })
    {
        const auto news = parseNewsDescription (value);
        EXPECT_EQ (news.ID, 0);
        EXPECT_TRUE (news.Title.isEmpty() && news.Text.isEmpty() && news.Link.isEmpty());
        EXPECT_FALSE (news.WasRead);
    }
}

TEST (NewsDescription, WrittenItemKeepsAllEightValues)
{
    NewsDescription news;
    // 5000000000 is beyond 32-bit int range, so the round trip checks that ID stays 64-bit.
    news.ID = 5000000000;
    news.Title = "Title";
    news.Text = "Text with \"quotes\"";
    news.Subtitle = "Subtitle";
    news.ImgName = "NewsImage.jpg";
    news.Link = "http://127.0.0.1/news";
    news.LinkText = "More";
    news.WasRead = false;

    const auto written = news.toVar();
    EXPECT_EQ (keysOf (written), juce::StringArray ({ "ID", "ImgName", "Link", "LinkText", "Subtitle", "Text", "Title", "WasRead" }));
    EXPECT_TRUE (written["ID"].isInt64() && written["WasRead"].isBool());

    // The item goes through saveJSONFile and loadJSONFile, so the quotes in Text must survive JSON
    // escaping on disk.
    const auto file = TestEnvironment::makeTemporaryFolder ("news").getChildFile ("News.json");
    ASSERT_TRUE (saveJSONFile (file, written).wasOk());
    juce::var reread;
    ASSERT_TRUE (loadJSONFile (file, reread).wasOk());
    const auto back = parseNewsDescription (reread);

    EXPECT_EQ (back.ID, news.ID);
    EXPECT_EQ (back.Title, news.Title);
    EXPECT_EQ (back.Text, news.Text);
    EXPECT_EQ (back.Subtitle, news.Subtitle);
    EXPECT_EQ (back.ImgName, news.ImgName);
    EXPECT_EQ (back.Link, news.Link);
    EXPECT_EQ (back.LinkText, news.LinkText);
    EXPECT_FALSE (back.WasRead);

    // The round trip above only covered false; this checks that true survives writing and parsing
    // too.
    news.WasRead = true;
    EXPECT_TRUE (parseNewsDescription (parseJson (JsonText::toText (news.toVar()))).WasRead);
}
