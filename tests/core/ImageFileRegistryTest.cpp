/*
 * Tests ImageFileRegistry's naming helpers and its file registration. The name tests run
 * parseScaleSuffix, scaleSuffix, makeImageName and imageNameFromFileName over tables of names and
 * expected results. The file tests write small files into a temporary folder, register the folder,
 * and look names up. findRasterFiles returns the files of a name keyed by scale, and
 * findVectorFile gives a serial of zero when no drawing is registered. A registry can take a check
 * function that decides which raster files are accepted; drawings are registered without
 * consulting it.
 */
#include "core/ImageFileRegistry.h"

#include "core/ImageNames.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (ImageFileRegistryNames, ParsesTypeSuffixesAndScaleMarkers)
{
    // Each row gives a registry name, whether it parses, and the base name and scale it must
    // yield; base and scale are compared only for rows that parse.
    struct Case { const char* name; bool parses; const char* base; float scale; };
    const Case cases[] = {
        { "Image_12x_png", true, "Image_1_png", 2.0f },
        { "bottomPanel_png", true, "bottomPanel_png", 1.0f },
        { "BigImage2x_jpg", true, "BigImage_jpg", 2.0f },
        { "Tile3x_jpeg", true, "Tile_jpeg", 3.0f },
        { "Icon4x_svg", true, "Icon_svg", 4.0f },
        // An "x" before the type suffix without a marker is part of the name: the whole name at 1.0.
        { "Max_png", true, "Max_png", 1.0f },
        { "Studio_Complex_jpg", true, "Studio_Complex_jpg", 1.0f },
        { "Box_PNG", true, "Box_PNG", 1.0f },
        { "Icon1_5x_png", true, "Icon1_5x_png", 1.0f },   // a fractional marker never survives the renaming
        { "2x_png", true, "2x_png", 1.0f },               // a marker at the very start is none
        { "Max2x_jpg", true, "Max_jpg", 2.0f },           // the double-scale partner of "Max.jpg"
        { "Max1x_png", true, "Max_png", 1.0f },
        { "Box3_5x_png", true, "Box3_5x_png", 1.0f },
        { "Box2X_png", true, "Box2X_png", 1.0f },         // markers are lower case
        { "A_PNG", true, "A_PNG", 1.0f },          // type suffixes in any case, kept as written
        { "Sys2x_JPG", true, "Sys_JPG", 2.0f },
        { "bottomPanel", false, "", 0.0f },
        { "OpenSansBold_ttf", false, "", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String base;
        // Scale starts at 0 so that a parse that sets nothing cannot match the expected 1.0.
        float scale = 0.0f;
        ASSERT_EQ (ImageFileRegistry::parseScaleSuffix (c.name, base, scale), c.parses);

        if (c.parses)
        {
            EXPECT_EQ (base, c.base);
            EXPECT_FLOAT_EQ (scale, c.scale);
        }
    }
}

TEST (ImageFileRegistryNames, WritesScaleMarkersWithinOneHundredth)
{
    // 2.01 still yields "2x"; 1.0 and scales without a marker, such as 1.25 and 5.0, yield an
    // empty string.
    const std::pair<float, const char*> cases[] = { { 0.5f, "0.5x" }, { 1.0f, "" }, { 1.5f, "1.5x" }, { 2.0f, "2x" },
                                                    { 2.01f, "2x" }, { 2.5f, "2.5x" }, { 3.0f, "3x" }, { 3.5f, "3.5x" },
                                                    { 4.0f, "4x" }, { 1.25f, "" }, { 5.0f, "" } };

    for (const auto& [scale, marker] : cases)
        EXPECT_EQ (ImageFileRegistry::scaleSuffix (scale), marker) << scale;
}

TEST (ImageFileRegistryNames, BuildsFolderPrefixedNamesAndDescriptionNames)
{
    const auto file = juce::File ("/content/Spaces/Room7/BigImage.jpg");

    // The third argument is how many parent folder names go before the file's name, each joined
    // with an underscore.
    EXPECT_EQ (ImageFileRegistry::makeImageName (file, "BigImage_jpg", 0), "BigImage_jpg");
    EXPECT_EQ (ImageFileRegistry::makeImageName (file, "BigImage_jpg", 1), "Room7_BigImage_jpg");
    EXPECT_EQ (ImageFileRegistry::makeImageName (file, "BigImage_jpg", 2), "Spaces_Room7_BigImage_jpg");

    // Folder names are made registry names the same way as file names.
    const auto oddFolders = juce::File ("/content/User Spaces.x/8 Hall.v2/BigImage.jpg");
    // Spaces and dots in folder names become underscores, so "8 Hall.v2" becomes "8_Hall_v2".
    EXPECT_EQ (ImageFileRegistry::makeImageName (oddFolders, "BigImage_jpg", 1), "8_Hall_v2_BigImage_jpg");
    EXPECT_EQ (ImageFileRegistry::makeImageName (oddFolders, "BigImage_jpg", 2), "User_Spaces_x_8_Hall_v2_BigImage_jpg");

    juce::String descriptionName ("Tile Image@2x.jpg");
    // imageNameFromFileName changes its argument in place: the space and the dot become
    // underscores, and "@" stays.
    imageNameFromFileName (descriptionName);
    EXPECT_EQ (descriptionName, "Tile_Image@2x_jpg");
}

//==================================================================================================
TEST (ImageFileRegistryFiles, RegistersFilesByNameAndScaleWithoutDecodingThem)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("image-files");
    const auto room = folder.getChildFile ("Room1");
    // Creates the parent folders before writing, so rows can name files in subfolders such as
    // "Set".
    const auto write = [] (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    };

    // Raster files are only named: their bytes are the interface's to decode.
    const auto plain = write (room.getChildFile ("Tile.png"), "not decoded here");
    write (room.getChildFile ("Tile@2x.png"), "not decoded here");
    write (room.getChildFile ("Set/Icon.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    write (room.getChildFile ("NoDrawing.svg"), "<html/>");
    write (room.getChildFile ("Notes.txt"), "text");
    const auto max = write (room.getChildFile ("Max.png"), "an x before the extension, no marker");

    ImageFileRegistry files;
    // The count is of registered names: both Tile files share one name, and Notes.txt and the
    // non-SVG drawing are left out. A missing folder adds nothing, and the same total comes back.
    EXPECT_EQ (files.addImagesFromFolder (room), 3);
    EXPECT_EQ (files.addImagesFromFolder (room.getChildFile ("missing")), 3);

    const auto tile = files.findRasterFiles ("Room1_Tile_png");
    ASSERT_EQ (tile.size(), 2u);
    // The "@2x" in a file's name files it under scale 2 of the same name as the plain file.
    EXPECT_EQ (tile.at (1.0f).file, plain);
    EXPECT_EQ (tile.at (2.0f).file, room.getChildFile ("Tile@2x.png"));
    EXPECT_NE (files.findVectorFile ("Room1_Set_Icon_svg").serial, 0u);
    EXPECT_EQ (files.findVectorFile ("Room1_NoDrawing_svg").serial, 0u);
    EXPECT_TRUE (files.findRasterFiles ("Room1_Missing_png").empty());
    ASSERT_EQ (files.findRasterFiles ("Room1_Max_png").size(), 1u);
    EXPECT_EQ (files.findRasterFiles ("Room1_Max_png").at (1.0f).file, max);

    // A raster file registered again is a new registration; the first drawing of a name stays.
    files.addImageFile (plain, 1);
    // Registering the same file again gives a serial above every earlier one, so serials grow with
    // each registration.
    EXPECT_GT (files.findRasterFiles ("Room1_Tile_png").at (1.0f).serial, tile.at (2.0f).serial);

    const auto other = write (folder.getChildFile ("Other/Set/Icon.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // With one parent folder the drawing is named "Set_Icon_svg", with no "Room1_" prefix.
    files.addImageFile (other, 1);
    EXPECT_EQ (files.findVectorFile ("Set_Icon_svg").file, other);
    // This file maps to the same "Set_Icon_svg" name, but the drawing registered first keeps it.
    files.addImageFile (room.getChildFile ("Set/Icon.svg"), 1);
    EXPECT_EQ (files.findVectorFile ("Set_Icon_svg").file, other);
    // The four names are Room1_Tile_png, Room1_Max_png, Room1_Set_Icon_svg and Set_Icon_svg.
    EXPECT_EQ (files.getNumImages(), 4);
}

TEST (ImageFileRegistryFiles, RegistersOnlyTheRasterFilesItsCheckAccepts)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("image-files");
    const auto write = [&folder] (const char* name, const char* text)
    {
        const auto file = folder.getChildFile ("Room1").getChildFile (name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    };

    const auto good = write ("Tile.png", "good");
    write ("Tile@2x.png", "bad");
    write ("Bad.png", "bad");
    write ("Icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");

    juce::StringArray checked;
    // The check records every file it is asked about and accepts only files whose whole text is
    // "good".
    ImageFileRegistry files ([&checked] (const juce::File& file)
    {
        checked.add (file.getFileName());
        return file.loadFileAsString() == "good";
    });

    // Refused files are neither registered nor counted; drawings are not the check's.
    EXPECT_EQ (files.addImagesFromFolder (folder.getChildFile ("Room1")), 2);
    // Only the three raster files reach the check; Icon.svg is registered without it.
    EXPECT_EQ (checked, juce::StringArray ({ "Bad.png", "Tile.png", "Tile@2x.png" }));
    EXPECT_TRUE (files.findRasterFiles ("Room1_Bad_png").empty());
    const auto tile = files.findRasterFiles ("Room1_Tile_png");
    ASSERT_EQ (tile.size(), 1u);
    EXPECT_EQ (tile.at (1.0f).file, good);

    // A file refused when registered anew leaves the earlier registration of its name and scale.
    ASSERT_TRUE (good.replaceWithText ("bad"));
    // The same file now fails the check, so this registration is refused.
    files.addImageFile (good, 1);
    // An unchanged serial shows that the earlier registration of this name and scale stayed.
    EXPECT_EQ (files.findRasterFiles ("Room1_Tile_png").at (1.0f).serial, tile.at (1.0f).serial);
    EXPECT_EQ (files.getNumImages(), 2);
}
