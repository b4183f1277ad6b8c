/*
 * Checks the rules for content on disk: how item folder names are built from a description's
 * identifier and name, which category values have names, where the user and factory folders of
 * each content kind lie and when they are created, how names read from descriptions are kept
 * inside their folder, and which item folders the clean-ups remove. ScopedContentRoots redirects
 * the content roots for the length of a test, so the folders made and the registry file rewritten
 * here stay inside temporary folders.
 */
#include "ContentTestSupport.h"

#include "content/ContentFolders.h"
#include "core/ContentCategory.h"

#include <gtest/gtest.h>

using ContentTestSupport::ScopedContentRoots;

//==================================================================================================
TEST (ItemFolderNames, JoinIdentifierAndNameAndMakeThemSafe)
{
    // Each character that is not a letter or digit, control characters included, becomes an
    // underscore, and one more underscore joins identifier and name: "../.." gives "10_" and then
    // five underscores, one per character, an empty name leaves just "9_", and a negative
    // identifier keeps its minus sign.
    struct Case { juce::int64 id; juce::String name; juce::String expected; };
    // The two long names show a cap on the part after the prefix: 200 ASCII letters and 130
    // repeats of a two-byte UTF-8 sequence both come back as 120 repeats, so the cap counts
    // characters, not bytes.
    const Case cases[] {
        { 5, "A.B C", "5_A_B_C" },
        { 42, "Studio A.1", "42_Studio_A_1" },
        { 7, "a/b\\c:d*e?f\"g<h>i|j", "7_a_b_c_d_e_f_g_h_i_j" },
        { 8, "tab\there\nnew\x7f" "end", "8_tab_here_new_end" },
        { 10, "../..", "10______" },
        { 9, "", "9_" },
        { -3, "x", "-3_x" },
        { 11, juce::String::repeatedString ("a", 200), "11_" + juce::String::repeatedString ("a", 120) },
        { 12, juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 130),
              "12_" + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 120) },
    };

    for (const auto& c : cases)
    {
        // The three description types share one rule, so every case is run on each; only this
        // first check prints the failing name.
        SpaceContentDescription room;
        room.ID = c.id;
        room.Name = c.name;
        EXPECT_EQ (room.getFolderName(), c.expected) << c.name;

        HeadphonesContentDescription headphones;
        headphones.ID = c.id;
        headphones.Name = c.name;
        EXPECT_EQ (headphones.getFolderName(), c.expected);

        BinauralProfileDescription profile;
        profile.ID = c.id;
        profile.Name = c.name;
        EXPECT_EQ (profile.getFolderName(), c.expected);
    }

    // A compensation's folder name also takes the brand: "Maker/Co." becomes "Maker_Co_", one
    // joining underscore follows, then "HD_600", which gives the double underscore.
    HeadphoneCompensationDescription compensation;
    compensation.ID = 3;
    compensation.Brand = "Maker/Co.";
    compensation.Name = "HD 600";
    EXPECT_EQ (compensation.getFolderName(), juce::String ("3_Maker_Co__HD_600"));
}

TEST (CategoryNames, NameTheFourSingleCategoriesAndNoneOtherwise)
{
    // Only the single values 1, 2, 4 and 8 have names; zero, combinations such as 3 or 5, the next
    // bit 16 and negative values all give "None".
    struct Case { int category; const char* expected; };
    const Case cases[] {
        { 1, "Studios" }, { 2, "Consumer" }, { 4, "Live venues" }, { 8, "Other" },
        { 0, "None" }, { 3, "None" }, { 5, "None" }, { 16, "None" }, { -1, "None" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getCategoryName (c.category), juce::String (c.expected)) << c.category;
}

//==================================================================================================
TEST (ContentFolders, UserFoldersLiveInTheProductDocumentsFolderAndAreCreated)
{
    const ScopedContentRoots roots;
    const auto product = PlatformFolders::getProductDocumentsFolder();

    struct Case { eDCType kind; const char* name; };
    const Case cases[] {
        { dcSpace, "Spaces" }, { dcHeadphones, "Headphones" }, { dcHeadphoneCompensation, "Compensations" },
        { dcBinauralProfile, "BinauralProfiles" }, { dcNews, "News" },
        { dcNone, nullptr }, { dcPlaybackSystem, nullptr }, { dcHeadphoneCompensationBundle, nullptr },
    };

    for (const auto& c : cases)
    {
        // Asking for a user folder creates it; kinds without a user folder get a default File
        // instead.
        const auto folder = getUserContentFolder (c.kind);

        if (c.name == nullptr)
        {
            EXPECT_EQ (folder, juce::File()) << (int) c.kind;
            continue;
        }

        EXPECT_EQ (folder, product.getChildFile (c.name));
        EXPECT_TRUE (folder.isDirectory());
    }

    // Exactly five children, one per named kind: the kinds without a folder created nothing, and
    // asking for a favourites file below does not create its folder either.
    EXPECT_EQ (product.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 5);

    EXPECT_EQ (getFavouritesFile (dcSpace), product.getChildFile ("Favourites/Spaces.xml"));
    EXPECT_EQ (getFavouritesFile (dcHeadphones), product.getChildFile ("Favourites/Headphones.xml"));
    // Binaural profiles share the headphones favourites file.
    EXPECT_EQ (getFavouritesFile (dcBinauralProfile), product.getChildFile ("Favourites/Headphones.xml"));
    EXPECT_FALSE (product.getChildFile ("Favourites").exists());
}

TEST (ContentFolders, FactoryFolderComesFromTheRegistryValue)
{
    {
        // Without a factory root every factory folder is a default File.
        const ScopedContentRoots roots;
        EXPECT_EQ (getFactoryContentFolder (dcSpace), juce::File());
    }

    const auto root = TestEnvironment::makeTemporaryFolder ("factory");
    const ScopedContentRoots roots (root);

    struct Case { eDCType kind; const char* name; };
    // Kinds without a factory folder of their own, news, playback systems and compensation
    // bundles, all fall back to the compensations folder.
    const Case cases[] {
        { dcSpace, "Spaces" }, { dcHeadphones, "Headphones" }, { dcBinauralProfile, "BinauralProfiles" },
        { dcHeadphoneCompensation, "Compensations" }, { dcNews, "Compensations" },
        { dcPlaybackSystem, "Compensations" }, { dcHeadphoneCompensationBundle, "Compensations" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getFactoryContentFolder (c.kind), root.getChildFile (c.name)) << (int) c.kind;

    // Naming a factory folder does not create it, unlike the user folders above.
    EXPECT_FALSE (root.getChildFile ("Spaces").exists());

    // Each value replaces the registry's InstallFolder entry; an empty string, a relative path, a
    // number and null all leave the factory folder unset.
    for (const auto* value : { "\"\"", "\"relative/content\"", "12", "null" })
    {
        ASSERT_TRUE (PlatformRegistry::getRegistryFile().replaceWithText (juce::String ("{ \"InstallFolder\": ") + value + " }"));
        EXPECT_EQ (getFactoryContentFolder (dcSpace), juce::File()) << value;
    }
}

//==================================================================================================
TEST (ContentFolders, NamesFromDescriptionsResolveOnlyInsideTheirFolder)
{
    // resolveInsideFolder answers true only for a name that ends strictly inside the folder: "."
    // and "Systems/.." land on the folder itself and are refused like names climbing out, absolute
    // paths and "~" paths, while "..Tile.jpg" is an ordinary file name.
    const auto folder = TestEnvironment::makeTemporaryFolder ("resolve");

    struct Case { const char* name; const char* expected; };
    const Case cases[] {
        { "Tile.jpg", "Tile.jpg" },
        { "Systems/Stereo.json", "Systems/Stereo.json" },
        { "./Tile.jpg", "Tile.jpg" },
        { "..Tile.jpg", "..Tile.jpg" },
        { "../Tile.jpg", nullptr },
        { "Systems/../../Tile.jpg", nullptr },
        { "Systems/..", nullptr },
        { "/etc/passwd", nullptr },
        { "~/Tile.jpg", nullptr },
        { "", nullptr },
        { ".", nullptr },
    };

    for (const auto& c : cases)
    {
        // Starting from a sentinel shows that a refusal leaves the out-parameter as it was.
        juce::File result ("/unchanged");
        const bool resolved = resolveInsideFolder (folder, c.name, result);

        EXPECT_EQ (resolved, c.expected != nullptr) << c.name;
        EXPECT_EQ (result, c.expected != nullptr ? folder.getChildFile (c.expected) : juce::File ("/unchanged")) << c.name;
    }

    juce::File result;
    // A default File as the folder resolves nothing.
    EXPECT_FALSE (resolveInsideFolder (juce::File(), "Tile.jpg", result));
}

TEST (ContentFolders, ItemFoldersHoldingOnlyHiddenEntriesAreRemoved)
{
    const auto kindFolder = TestEnvironment::makeTemporaryFolder ("hidden");
    const auto make = [&] (const char* folder, std::initializer_list<const char*> files)
    {
        const auto item = kindFolder.getChildFile (folder);
        EXPECT_TRUE (item.createDirectory());
        for (const auto* name : files)
            EXPECT_TRUE (item.getChildFile (name).replaceWithText ("x"));
        return item;
    };

    // An item folder goes when it is empty or everything in it, at any depth, is hidden: a hidden
    // folder holding a file still counts as hidden, while a visible subfolder, even empty, keeps
    // its item.
    const auto onlyHidden = make ("1_OnlyHidden", { ".DS_Store" });
    const auto hiddenAndImage = make ("2_HiddenAndImage", { ".DS_Store", "TileImage.jpg" });
    const auto empty = make ("3_Empty", {});
    const auto hiddenFolderInside = make ("4_HiddenFolderInside", {});
    ASSERT_TRUE (hiddenFolderInside.getChildFile (".cache/data.bin").create().wasOk());
    const auto visibleFolderInside = make ("5_VisibleFolderInside", {});
    ASSERT_TRUE (visibleFolderInside.getChildFile ("Systems").createDirectory());
    // A hidden item folder with hidden content goes too; loose files directly in the kind folder,
    // hidden or not, stay.
    const auto hiddenItem = make (".6_HiddenItem", { ".keep" });
    ASSERT_TRUE (kindFolder.getChildFile ("loose.txt").replaceWithText ("x"));
    ASSERT_TRUE (kindFolder.getChildFile (".loose").replaceWithText ("x"));

    removeHiddenOnlyItemFolders (kindFolder);

    EXPECT_FALSE (onlyHidden.exists());
    EXPECT_TRUE (hiddenAndImage.isDirectory());
    EXPECT_FALSE (empty.exists());
    EXPECT_FALSE (hiddenFolderInside.exists());
    EXPECT_TRUE (visibleFolderInside.isDirectory());
    EXPECT_FALSE (hiddenItem.exists());
    EXPECT_TRUE (kindFolder.getChildFile ("loose.txt").existsAsFile());
    EXPECT_TRUE (kindFolder.getChildFile (".loose").existsAsFile());

    // A kind folder that does not exist must just be passed over.
    removeHiddenOnlyItemFolders (kindFolder.getChildFile ("Missing"));
}

TEST (ContentFolders, EmptyItemFolderCleanUpCreatesTheUserKindFolders)
{
    const ScopedContentRoots roots;
    const auto product = PlatformFolders::getProductDocumentsFolder();

    ASSERT_TRUE (product.getChildFile ("Compensations/1_Empty").createDirectory());

    // This call creates the Spaces, Headphones and BinauralProfiles user folders but leaves the
    // empty compensation item in place.
    OrbisonicDCLoader::removeEmptyItemFolders (true, dcNone, 0);
    for (const auto* name : { "Spaces", "Headphones", "BinauralProfiles" })
        EXPECT_TRUE (product.getChildFile (name).isDirectory()) << name;
    EXPECT_TRUE (product.getChildFile ("Compensations/1_Empty").isDirectory());

    ASSERT_TRUE (product.getChildFile ("Spaces/1_Empty").createDirectory());
    // Naming the compensation kind removes the empty item there and leaves the one made under
    // Spaces.
    OrbisonicDCLoader::removeEmptyItemFolders (false, dcHeadphoneCompensation, 0);
    EXPECT_FALSE (product.getChildFile ("Compensations/1_Empty").exists());
    EXPECT_TRUE (product.getChildFile ("Spaces/1_Empty").isDirectory());
}
