/*
 * Tests for reading, checking and writing the JSON description of a room and its playback systems.
 * parseSpaceDescription and parsePlaybackSystemDescription turn an already parsed value into a
 * record, converting mismatched types leniently. readSpaceDescriptionFile loads a file, sets
 * folderPath and reads each playback-system file listed under PlaybackSystemsJSONs, noting each
 * skipped one in ContentLoadMessages. validateSpaceDescription then checks the record and rewrites
 * its image names into registry names, and toVar with saveJSONFile writes a record back.
 * ContentLoadMessages is shared between tests, so the tests that count messages clear it before
 * reading.
 */
#include "ContentTestSupport.h"

#include "content/SpaceDescriptionFiles.h"
#include "core/ContentLoadMessages.h"
#include "core/JsonFiles.h"
#include "core/JsonText.h"
#include "core/Numeric.h"
#include "content/ItemInstaller.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/HostileTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using fixtures::ContentTreeWriter;
using ContentTestSupport::toFile;
using ContentTestSupport::toPath;

namespace
{
    // Lets each case be a single JSON literal: the text is parsed by the test support, then
    // converted by the code under test.
    SpaceContentDescription parseText (const juce::String& text)
    {
        return parseSpaceDescription (ContentTestSupport::parseJson (text));
    }

    /** A room folder "7_Hall" with its two images and no playback-system files yet. */
    juce::File makeHallFolder()
    {
        // The room gets no playback-system files, so each test writes its own system files and its
        // own Description.json into the folder.
        ContentTreeWriter::Room room;
        room.id = 7;
        room.name = "Hall";
        room.playbackSystems.clear();
        return toFile (ContentTreeWriter::writeRoom (toPath (TestEnvironment::makeTemporaryFolder ("rooms")), room));
    }

    // Being a fatal assertion inside a helper, a failed write only returns from this helper; the
    // calling test records the failure and keeps running.
    void writeDescription (const juce::File& folder, const juce::String& text)
    {
        ASSERT_TRUE (folder.getChildFile ("Description.json").replaceWithText (text));
    }
}

//==================================================================================================
TEST (SpaceDescriptionReading, ConvertsValuesOfOtherTypesLeniently)
{
    using Field = std::function<double (const SpaceContentDescription&)>;
    // Each accessor widens one member to double, so a single table of cases can check int, 64-bit,
    // float and bool members through one approximate comparison.
    const Field id = [] (const auto& r) { return (double) r.ID; };
    const Field version = [] (const auto& r) { return (double) r.Version; };
    const Field sort = [] (const auto& r) { return (double) r.Sort; };
    const Field category = [] (const auto& r) { return (double) r.Category; };
    const Field reverb = [] (const auto& r) { return (double) r.ReverbLength; };
    const Field defaultSystem = [] (const auto& r) { return (double) r.DefaultPlaybackSystem; };
    // The DefaultPlaybackSystem key is read twice below, once per accessor: the same key "77"
    // fills both DefaultPlaybackSystem and selectedPlaybackSystem.
    const Field selectedSystem = [] (const auto& r) { return (double) r.selectedPlaybackSystem; };
    const Field autoDownload = [] (const auto& r) { return r.autoDownload ? 1.0 : 0.0; };

    struct Case { const char* json; Field field; double expected; };
    // Each row sets only one key and checks one member. Digits are taken from text with leading
    // zeros or spaces and trailing words ("  -7 rooms" gives -7), and text without digits gives 0.
    // ID keeps values beyond 32 bits, Version drops the fraction (12.9 gives 12) and clamps to the
    // int range, ReverbLength clamps 1e300 to the largest float, true counts as 1, and null,
    // arrays and objects give 0.
    const Case cases[] {
        { R"({"ID": "0042"})", id, 42 },
        { R"({"ID": 42})", id, 42 },
        { R"({"ID": 12.0})", id, 12 },
        { R"({"ID": "abc"})", id, 0 },
        { R"({"ID": "  -7 rooms"})", id, -7 },
        { R"({"ID": "12345678901234"})", id, 12345678901234.0 },
        { R"({"Version": "0042"})", version, 42 },
        { R"({"Version": 12.9})", version, 12 },
        { R"({"Version": "abc"})", version, 0 },
        { R"({"Version": 1e300})", version, std::numeric_limits<int>::max() },
        { R"({"Version": -1e300})", version, std::numeric_limits<int>::min() },
        { R"({"Version": "99999999999"})", version, std::numeric_limits<int>::max() },
        { R"({"Sort": 12.0})", sort, 12 },
        { R"({"Sort": true})", sort, 1 },
        { R"({"Category": null})", category, 0 },
        { R"({"Category": [4]})", category, 0 },
        { R"({"Category": {"value": 4}})", category, 0 },
        { R"({"ReverbLength": "1.5"})", reverb, 1.5 },
        { R"({"ReverbLength": 2})", reverb, 2.0 },
        { R"({"ReverbLength": 1e300})", reverb, std::numeric_limits<float>::max() },
        { R"({"DefaultPlaybackSystem": "77"})", defaultSystem, 77 },
        { R"({"DefaultPlaybackSystem": "77"})", selectedSystem, 77 },
        { R"({"autoDownload": "true"})", autoDownload, 1 },
        { R"({"autoDownload": 1})", autoDownload, 1 },
        { R"({"autoDownload": "no"})", autoDownload, 0 },
        { R"({"autoDownload": {}})", autoDownload, 0 },
    };

    // Streaming the JSON after the expectation names the failing row in the test output.
    for (const auto& c : cases)
        EXPECT_TRUE (Numeric::approximatelyEqual (c.field (parseText (c.json)), c.expected)) << c.json;

    struct TextCase { const char* json; const char* expected; };
    // Strings pass through, a number becomes its text, and null, objects and arrays give an empty
    // name instead of their printed form.
    const TextCase texts[] {
        { R"({"Name": "Hall"})", "Hall" },
        { R"({"Name": 12})", "12" },
        { R"({"Name": null})", "" },
        { R"({"Name": {"text": "Hall"}})", "" },
        { R"({"Name": ["Hall"]})", "" },
    };

    for (const auto& c : texts)
        EXPECT_EQ (parseText (c.json).Name, juce::String (c.expected)) << c.json;

    juce::var system;
    ASSERT_TRUE (JsonText::parse (R"({"ID": "17", "Name": "Stereo", "ImageName": "s.png", "BinFileBaseName": 5})", system).wasOk());
    // A playback system parsed on its own: "17" becomes the ID 17 and the number 5 becomes the
    // text "5". folderPath stays empty because it is only filled when the system is read from a
    // file, as the later tests show.
    const auto parsed = parsePlaybackSystemDescription (system);
    EXPECT_EQ (parsed.ID, 17);
    EXPECT_EQ (parsed.BinFileBaseName, juce::String ("5"));
    EXPECT_TRUE (parsed.folderPath.isEmpty());
}

TEST (SpaceDescriptionReading, EmptyObjectOrNonObjectGivesZeroValues)
{
    juce::var emptyObject, array;
    ASSERT_TRUE (JsonText::parse ("{}", emptyObject).wasOk());
    ASSERT_TRUE (JsonText::parse ("[1, 2]", array).wasOk());

    // Covers every shape that is not an object with keys: an empty object, an array, a string, a
    // number and a void value. Each one yields zeros, empty strings and no playback systems.
    for (const auto& value : { emptyObject, array, juce::var ("text"), juce::var (5), juce::var() })
    {
        const auto room = parseSpaceDescription (value);
        EXPECT_EQ (room.ID, 0) << value.toString();
        EXPECT_EQ (room.Sort, 0);
        EXPECT_EQ (room.DescriptionType, 0);
        EXPECT_EQ (room.DefaultPlaybackSystem, 0);
        EXPECT_EQ (room.selectedPlaybackSystem, 0);
        EXPECT_EQ (room.ReverbLength, 0.0f);
        EXPECT_FALSE (room.autoDownload);
        EXPECT_TRUE (room.Name.isEmpty() && room.TileImage.isEmpty() && room.folderPath.isEmpty());
        EXPECT_TRUE (room.playbackSystems.empty());
    }
}

TEST (SpaceDescriptionReading, UnusableFilesGiveMinusOneAndLeaveTheRecordUntouched)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("unusable");
    // Uses a non-fatal check, so one failed write still lets the rest of the table be built.
    // Returning the file lets each call sit directly in the list below.
    const auto write = [&] (const char* name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    };

    // Each entry is refused: a missing path, a folder, a default File, empty text, non-JSON, a
    // bare null, nesting 5000 levels deep, the two hostile fixture texts, an integer too wide for
    // 64 bits, and an exponent that overflows.
    const juce::File files[] {
        folder.getChildFile ("Missing.json"),
        folder,
        juce::File(),
        write ("Empty.json", {}),
        write ("NotJson.json", "Description: none"),
        write ("Null.json", "null"),
        write ("Deep.json", juce::String::repeatedString ("[", 5000) + juce::String::repeatedString ("]", 5000)),
        write ("QuoteBomb.json", juce::String (fixtures::HostileTexts::jsonSingleQuotedBomb())),
        write ("UnderflowBomb.json", juce::String (fixtures::HostileTexts::jsonUnderflowBomb())),
        write ("HugeInteger.json", R"({"ID": 123456789012345678901234567890})"),
        write ("HugeExponent.json", R"({"ID": 7, "ReverbLength": 1e4008547758})"),
    };

    for (const auto& file : files)
    {
        // The preset values 99 and "untouched" would reveal any partial write into the record
        // before the -1 is returned.
        SpaceContentDescription room;
        room.ID = 99;
        room.Name = "untouched";
        EXPECT_EQ (readSpaceDescriptionFile (file, room), -1) << file.getFullPathName();
        EXPECT_EQ (room.ID, 99);
        EXPECT_EQ (room.Name, juce::String ("untouched"));

        PlaybackSystemDescription system;
        system.ID = 5;
        // The playback-system reader follows the same contract: it returns -1 and leaves its
        // record as it was.
        EXPECT_EQ (readPlaybackSystemFile (file, system), -1);
        EXPECT_EQ (system.ID, 5);
    }

    SpaceContentDescription room;
    // A top-level array, by contrast, is readable JSON: the read returns 0 and sets folderPath to
    // the containing folder, even though every value stays zero.
    EXPECT_EQ (readSpaceDescriptionFile (write ("Array.json", "[1]"), room), 0);
    EXPECT_EQ (room.folderPath, folder.getFullPathName());
}

TEST (SpaceDescriptionReading, CraftedDescriptionIsRefusedOnReadingAndOnRewriting)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("crafted");
    const auto file = folder.getChildFile ("Description.json");
    const auto bomb = fixtures::HostileTexts::jsonSingleQuotedBomb();
    // The hostile bytes are written raw so the file holds exactly the fixture's content.
    ASSERT_TRUE (file.replaceWithData (bomb.data(), bomb.size()));

    SpaceContentDescription room;
    EXPECT_EQ (readSpaceDescriptionFile (file, room), -1);

    SpaceContentDescription record;
    record.Sort = 4;
    // Writing over the refused file still succeeds: loading the file afterwards yields the new
    // record's Sort of 4.
    ItemInstaller::writeDescriptionFile (file, ContentDescriptionVariant (record));

    juce::var written;
    ASSERT_TRUE (loadJSONFile (file, written).wasOk());
    EXPECT_EQ ((int) written.getProperty ("Sort", 0), 4);

    // A text that stands for a number is read without the framework's overflowing exponent.
    const auto text = parseText (R"({"ID": "12", "ReverbLength": "1e4008547758"})");
    // The ID is still taken from its text when another key's text holds an overflowing exponent,
    // and that ReverbLength clamps to the largest float instead of failing the read.
    EXPECT_EQ (text.ID, 12);
    EXPECT_EQ (text.ReverbLength, std::numeric_limits<float>::max());
}

//==================================================================================================
TEST (SpaceDescriptionReading, ReadsListedPlaybackSystemsAndSkipsUnreadableOnesWithAMessage)
{
    // Clearing first means the single expected message below can only come from this read.
    ContentLoadMessages::clear();

    ContentTreeWriter::Room layout;
    layout.id = 7;
    layout.name = "Hall";
    // Each entry is written as its own system file. Missing.json is deleted afterwards, so
    // Description.json lists one file that no longer exists.
    layout.playbackSystems = { { "Stereo.json", 100, "Stereo", "Stereo.png", "stereo" },
                             { "Missing.json", 200, "Missing", "", "" },
                             { "Surround.json", 300, "Surround", "Surround.png", "surround" } };
    const auto folder = toFile (ContentTreeWriter::writeRoom (toPath (TestEnvironment::makeTemporaryFolder ("rooms")), layout));
    ASSERT_TRUE (folder.getChildFile ("Missing.json").deleteFile());

    SpaceContentDescription room;
    // The read still returns 0: the unreadable system is skipped, not treated as an error for the
    // whole room.
    ASSERT_EQ (readSpaceDescriptionFile (folder.getChildFile ("Description.json"), room), 0);

    EXPECT_EQ (room.ID, 7);
    EXPECT_EQ (room.folderPath, folder.getFullPathName());
    EXPECT_EQ (room.DefaultPlaybackSystem, 100);
    // Keys number only the systems that were read, counting from 1 in list order: Stereo is key 1,
    // and Surround is key 2, not 3.
    ASSERT_EQ (room.playbackSystems.size(), 2u);
    EXPECT_EQ (room.playbackSystems.at (1).ID, 100);
    EXPECT_EQ (room.playbackSystems.at (2).ID, 300);
    // A system read from a file takes the folder of its JSON file as its folderPath, here the room
    // folder itself.
    EXPECT_EQ (room.playbackSystems.at (2).folderPath, folder.getFullPathName());
    EXPECT_EQ (room.playbackSystems.at (2).ImageName, juce::String ("7_Hall_Surround.png"));

    // Exactly one message, naming the full path of the missing file.
    EXPECT_EQ (ContentLoadMessages::getAll(),
               juce::StringArray ("Could not parse playback system json file: " + folder.getChildFile ("Missing.json").getFullPathName()));
}

TEST (SpaceDescriptionReading, PlaybackSystemNamesThatLeaveTheRoomFolderAreSkipped)
{
    ContentLoadMessages::clear();

    const auto folder = makeHallFolder();
    // The outside file is valid JSON, so its refusal below comes from where it lies, not from its
    // content.
    const auto outside = folder.getParentDirectory().getChildFile ("Outside.json");
    ASSERT_TRUE (outside.replaceWithText (R"({"ID": 1, "Name": "Outside"})"));
    ContentTreeWriter::writeText (toPath (folder.getChildFile ("Inside.json")), R"({"ID": 2, "Name": "Inside"})");
    // Escaping.json and Absolute.json lie inside the folder; only their BinFileBaseName points
    // outside it.
    ContentTreeWriter::writeText (toPath (folder.getChildFile ("Escaping.json")), R"({"ID": 3, "BinFileBaseName": "../../stolen"})");
    ContentTreeWriter::writeText (toPath (folder.getChildFile ("Absolute.json")), R"({"ID": 4, "BinFileBaseName": "/etc/stolen"})");

    // Names of 400 000 parts: checking them part by part used to take gigabytes.
    const auto deep = juce::String::repeatedString ("a/", 400000);
    ContentTreeWriter::writeText (toPath (folder.getChildFile ("Deep.json")), ("{\"ID\": 5, \"BinFileBaseName\": \"" + deep + "x\"}").toStdString());

    // Nine entries: the relative and the absolute name of the outside file, an empty name, the two
    // files with outward bin names, the bare number 5, Inside.json, Deep.json, and a name prefixed
    // by the 400 000 parts.
    writeDescription (folder, "{ \"PlaybackSystemsJSONs\": [ { \"Name\": \"../Outside.json\" }, { \"Name\": \""
                                  + outside.getFullPathName() + "\" }, { \"Name\": \"\" }, { \"Name\": \"Escaping.json\" },"
                                  " { \"Name\": \"Absolute.json\" }, 5, { \"Name\": \"Inside.json\" },"
                                  " { \"Name\": \"Deep.json\" }, { \"Name\": \"" + deep + "Deep.json\" } ] }");

    SpaceContentDescription room;
    ASSERT_EQ (readSpaceDescriptionFile (folder.getChildFile ("Description.json"), room), 0);

    // Only Inside.json survives, and so it is stored under key 1.
    ASSERT_EQ (room.playbackSystems.size(), 1u);
    EXPECT_EQ (room.playbackSystems.at (1).ID, 2);

    const auto messages = ContentLoadMessages::getAll();
    // Each of the eight skipped entries leaves one message, in list order: 0 and 1 for the two
    // names of the outside file, 2 for the empty name and 3 for Escaping.json.
    ASSERT_EQ (messages.size(), 8);
    EXPECT_EQ (messages[0], "Could not parse playback system json file: " + outside.getFullPathName());
    EXPECT_EQ (messages[1], "Could not parse playback system json file: " + outside.getFullPathName());
    EXPECT_EQ (messages[3], "Could not parse playback system json file: " + folder.getChildFile ("Escaping.json").getFullPathName());
}

TEST (SpaceDescriptionReading, PlaybackSystemImageNamesCarryTheirFolders)
{
    const auto folder = makeHallFolder();
    // The file sits in a sub-folder, and its image name contains a space, so both path parts and
    // spaces show up in the names checked below.
    ContentTreeWriter::writeText (toPath (folder.getChildFile ("Systems/Stereo.json")),
                                  R"({"ID": 1, "ImageName": "Stereo Pair.png", "BinFileBaseName": "stereo"})");
    ContentTreeWriter::writeText (toPath (folder.getChildFile ("Direct.json")), R"({"ID": 2, "ImageName": "Direct.png"})");
    ContentTreeWriter::writeText (toPath (folder.getChildFile ("Systems/Near/Deep.json")), R"({"ID": 3, "ImageName": "Deep.png"})");
    writeDescription (folder, R"({"TileImage": "TileImage.jpg", "PreviewDialogImage": "PreviewImage.jpg",
                                  "PlaybackSystemsJSONs": [ { "Name": "Systems/Stereo.json" }, { "Name": "Direct.json" },
                                                            { "Name": "Systems/Near/Deep.json" } ] })");

    SpaceContentDescription room;
    ASSERT_EQ (readSpaceDescriptionFile (folder.getChildFile ("Description.json"), room), 0);
    ASSERT_EQ (room.playbackSystems.size(), 3u);
    // For a system in a sub-folder, folderPath is that sub-folder rather than the room folder.
    EXPECT_EQ (room.playbackSystems.at (1).folderPath, folder.getChildFile ("Systems").getFullPathName());
    // When first read, the image name is prefixed with the folder path relative to the room,
    // joined by "_", and the space is kept.
    EXPECT_EQ (room.playbackSystems.at (1).ImageName, juce::String ("Systems_Stereo Pair.png"));

    // The names under which the registry knows the pictures: every folder from the item folder
    // down to each file, so that two rooms holding the same path never share a picture.
    ASSERT_TRUE (validateSpaceDescription (room));
    // Worked example: "Systems/Stereo Pair.png" under "7_Hall" becomes
    // "7_Hall_Systems_Stereo_Pair_png": each separator, the space and the dot all turn into "_".
    EXPECT_EQ (room.playbackSystems.at (1).ImageName, juce::String ("7_Hall_Systems_Stereo_Pair_png"));
    EXPECT_EQ (room.playbackSystems.at (2).ImageName, juce::String ("7_Hall_Direct_png"));
    EXPECT_EQ (room.playbackSystems.at (3).ImageName, juce::String ("7_Hall_Systems_Near_Deep_png"));
    // Room images get the same treatment, even when they sit directly in the item folder.
    EXPECT_EQ (room.TileImage, juce::String ("7_Hall_TileImage_jpg"));
    EXPECT_EQ (room.PreviewDialogImage, juce::String ("7_Hall_PreviewImage_jpg"));
}

//==================================================================================================
TEST (SpaceDescriptionValidation, InstalledRoomNeedsAPlaybackSystemAndAPreviewNeedsNone)
{
    const auto folder = makeHallFolder();
    SpaceContentDescription room;

    // An empty object reads as DescriptionType 0 with no playback systems, which validation
    // refuses.
    writeDescription (folder, "{}");
    ASSERT_EQ (readSpaceDescriptionFile (folder.getChildFile ("Description.json"), room), 0);
    EXPECT_FALSE (validateSpaceDescription (room));

    // The same record is read again. DescriptionType 1 marks a preview, which passes with just its
    // two images and no playback systems.
    writeDescription (folder, R"({"DescriptionType": 1, "TileImage": "TileImage.jpg", "PreviewDialogImage": "PreviewImage.jpg"})");
    ASSERT_EQ (readSpaceDescriptionFile (folder.getChildFile ("Description.json"), room), 0);
    EXPECT_TRUE (room.isPreview());
    EXPECT_TRUE (validateSpaceDescription (room));
    EXPECT_TRUE (room.playbackSystems.empty());
}

TEST (SpaceDescriptionValidation, ImageNamesMustNameFilesInsideTheItemFolder)
{
    const auto folder = makeHallFolder();
    ASSERT_TRUE (folder.getChildFile ("Tile Image.jpg").replaceWithText ("image"));
    ASSERT_TRUE (folder.getChildFile ("Folder.jpg").createDirectory());
    const auto outside = folder.getParentDirectory().getChildFile ("Outside.jpg");
    ASSERT_TRUE (outside.replaceWithText ("image"));

    // The record is built by hand instead of read from a file, so folderPath is set directly. It
    // is a preview so that playback systems play no part, and "Tile Image.jpg" exists because it
    // was created above.
    SpaceContentDescription valid;
    valid.ID = 7;
    valid.DescriptionType = 1;
    valid.folderPath = folder.getFullPathName();
    valid.TileImage = "Tile Image.jpg";
    valid.PreviewDialogImage = "PreviewImage.jpg";

    // Validation rewrites the image names in place, so each check works on a fresh copy of the
    // valid record.
    auto room = valid;
    ASSERT_TRUE (validateSpaceDescription (room));
    EXPECT_EQ (room.TileImage, juce::String ("7_Hall_Tile_Image_jpg"));

    // Each picture goes by the name the registry gives its file: sub-folders in between, the
    // extension's case kept, a scale marker taken off; a double-scale picture goes by the name of
    // its plain partner, whose extension may differ in case ("Tile.JPG", made the row before).
    const std::pair<const char*, const char*> named[] {
        { "Pics/Tile.jpg", "7_Hall_Pics_Tile_jpg" }, { "Tile.JPG", "7_Hall_Tile_JPG" }, { "Tile@2x.jpg", "7_Hall_Tile_JPG" },
        { "Pics/Tile@2x.jpg", "7_Hall_Pics_Tile_jpg" },
    };

    for (const auto& [file, name] : named)
    {
        // Each file is created before its check; the "@2x" rows also depend on the rows before
        // them having created their plain partners.
        ASSERT_TRUE (folder.getChildFile (file).create().wasOk());
        room = valid;
        room.TileImage = file;
        ASSERT_TRUE (validateSpaceDescription (room)) << file;
        EXPECT_EQ (room.TileImage, juce::String (name));
    }

    struct Case { const char* what; std::function<void (SpaceContentDescription&)> change; };
    // Each case changes one thing in an otherwise valid record: an empty, missing, folder, outside
    // or absolute image name, no folder path, or an installed room (type 0) with no playback
    // systems.
    const Case failing[] {
        { "no tile image", [] (auto& r) { r.TileImage = {}; } },
        { "missing tile file", [] (auto& r) { r.TileImage = "Missing.jpg"; } },
        { "tile names a folder", [] (auto& r) { r.TileImage = "Folder.jpg"; } },
        { "tile outside the folder", [] (auto& r) { r.TileImage = "../Outside.jpg"; } },
        { "absolute tile", [&] (auto& r) { r.TileImage = outside.getFullPathName(); } },
        { "no preview image", [] (auto& r) { r.PreviewDialogImage = {}; } },
        { "preview outside the folder", [] (auto& r) { r.PreviewDialogImage = "../Outside.jpg"; } },
        { "no folder", [] (auto& r) { r.folderPath = {}; } },
        { "installed room without playback systems", [] (auto& r) { r.DescriptionType = 0; } },
    };

    for (const auto& c : failing)
    {
        // "changed" keeps the input as it was, and "checked" goes through validation. Comparing
        // the two shows that a refused record keeps both of its image names unrewritten.
        auto changed = valid;
        c.change (changed);
        auto checked = changed;
        EXPECT_FALSE (validateSpaceDescription (checked)) << c.what;
        EXPECT_EQ (checked.TileImage, changed.TileImage) << c.what;
        EXPECT_EQ (checked.PreviewDialogImage, changed.PreviewDialogImage) << c.what;
    }
}

//==================================================================================================
TEST (SpaceDescriptionWriting, WritesTheFourteenKeysInCodePointOrder)
{
    // The room holds a playback system and a folder path, yet neither appears among the written
    // keys, and neither do selectedPlaybackSystem and isFavourite.
    SpaceContentDescription room;
    room.playbackSystems[1] = PlaybackSystemDescription { 100, "Stereo", "s", "stereo", "/rooms" };
    room.folderPath = "/rooms/1_Room";

    const auto file = TestEnvironment::makeTemporaryFolder ("writer").getChildFile ("Description.json");
    ASSERT_TRUE (saveJSONFile (file, room.toVar()).wasOk());

    juce::var written;
    ASSERT_TRUE (JsonText::parse (file.loadFileAsString(), written).wasOk());
    // Code point order puts every capitalised key before "autoDownload", because "a" sorts after
    // all upper-case letters.
    EXPECT_EQ (ContentTestSupport::keysOf (written),
               juce::StringArray ({ "CapturedBy", "Category", "DefaultPlaybackSystem", "DescriptionType", "ID", "Name",
                                    "PreviewDialogImage", "PreviewDialogText", "ReverbLength", "Sort", "TileImage",
                                    "Tooltip", "Version", "autoDownload" }));
}

TEST (SpaceDescriptionWriting, WrittenRoomReadsBackWithTheSameValues)
{
    SpaceContentDescription room;
    // 1 << 40 is 1099511627776, and 5000000000 is above the 32-bit maximum of 2147483647. Both
    // must survive the round trip as 64-bit values, as the isInt64 check confirms.
    room.ID = (juce::int64) 1 << 40;
    room.Sort = 3;
    room.Version = 12;
    room.DescriptionType = 1;
    room.autoDownload = true;
    room.Category = 4;
    // Quotes, a newline and a URL-like string check that escaping in the written text reads back
    // unchanged.
    room.Name = "Studio \"A\" 1.2";
    room.Tooltip = "Tip";
    room.DefaultPlaybackSystem = 5000000000;
    room.TileImage = "https://example.invalid/tile.jpg";
    room.ReverbLength = 1.3f;
    room.PreviewDialogImage = "PreviewImage.jpg";
    room.PreviewDialogText = "Text\nwith lines";
    room.CapturedBy = "Crew";
    room.selectedPlaybackSystem = 77;
    room.isFavourite = true;

    const auto value = room.toVar();
    // ReverbLength is written as a double, and it goes float to double to float, so it is compared
    // approximately below.
    EXPECT_TRUE (value["ReverbLength"].isDouble());
    EXPECT_TRUE (value["autoDownload"].isBool());
    EXPECT_TRUE (value["ID"].isInt64());

    juce::var reread;
    ASSERT_TRUE (JsonText::parse (JsonText::toText (value), reread).wasOk());
    const auto back = parseSpaceDescription (reread);

    EXPECT_EQ (back.ID, room.ID);
    EXPECT_EQ (back.Sort, room.Sort);
    EXPECT_EQ (back.Version, room.Version);
    EXPECT_EQ (back.DescriptionType, room.DescriptionType);
    EXPECT_EQ (back.autoDownload, room.autoDownload);
    EXPECT_EQ (back.Category, room.Category);
    EXPECT_EQ (back.Name, room.Name);
    EXPECT_EQ (back.Tooltip, room.Tooltip);
    EXPECT_EQ (back.DefaultPlaybackSystem, room.DefaultPlaybackSystem);
    EXPECT_EQ (back.TileImage, room.TileImage);
    EXPECT_TRUE (Numeric::approximatelyEqual (back.ReverbLength, room.ReverbLength));
    EXPECT_EQ (back.PreviewDialogImage, room.PreviewDialogImage);
    EXPECT_EQ (back.PreviewDialogText, room.PreviewDialogText);
    EXPECT_EQ (back.CapturedBy, room.CapturedBy);
    // selectedPlaybackSystem is not written. On reading it takes DefaultPlaybackSystem's
    // 5000000000, not the 77 set above.
    EXPECT_EQ (back.selectedPlaybackSystem, room.DefaultPlaybackSystem);
    // isFavourite and the playback systems are not written either, so they come back at their
    // defaults.
    EXPECT_FALSE (back.isFavourite);
    EXPECT_TRUE (back.playbackSystems.empty());
}
