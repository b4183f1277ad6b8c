#include "ContentTestSupport.h"

#include "content/ContentFolders.h"
#include "content/InstallFiles.h"
#include "platform/SharedFileLock.h"
#include "support/FolderEntries.h"
#include "support/TestEnvironment.h"
#include "tools/fixtures/ContentTreeWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>
#include <vector>

using ContentTestSupport::ScopedContentRoots;
using ContentTestSupport::toPath;
using FolderEntries::namesIn;
using Step = InstallFiles::ReplacementStep;

namespace
{
    /** Names the control folder of the process that puts the bundle in place. */
    constexpr const char* placerVariable = "VS_TEST_BUNDLE_PLACER";

    /** Where the process putting a new bundle in place ends: after the n-th time of a step (n 0:
        it runs to its end), and whether the description's rename fails (a folder took its copy's
        place after the filter file was renamed), which puts the filter file back. The next start
        finds the new pair, or the one from before (none for a bundle installed afresh). */
    struct Cut
    {
        const char* what;
        Step endsAfter;
        int time;
        bool descriptionRenameFails;
        bool endsNew;
    };

    const Cut cuts[] {
        { "ended while the copies were made", Step::copyStaged, 1, false, false },
        { "ended once the record was written", Step::recordWritten, 1, false, true },
        { "ended between the two renames", Step::targetReplaced, 1, false, true },
        { "ended after the renames, before the tidying", Step::targetReplaced, 2, false, true },
        { "ended once the record was removed", Step::recordRemoved, 1, false, true },
        { "a rename failed and the filter file was put back", Step::targetPutBack, 0, true, false },
        { "ended once the filter file was put back after a failed rename", Step::targetPutBack, 1, true, false },
    };

    std::vector<juce::int64> compensationIdsOf (const OrbisonicDCLoader& library)
    {
        std::vector<juce::int64> ids;
        for (const auto& [id, item] : *library.getCompensations())
            ids.push_back (id);
        return ids;
    }
}

// A host that crashes or is killed while the bundle's two files go into place: the process is
// ended at each step of the replacement (a new bundle over an installed one, and a bundle
// installed afresh), and the next start finds a whole pair, byte for byte, loads it and leaves
// no hidden file in the compensations folder.
TEST (BundleReplacementCutShort, TheNextStartLoadsAWholePairAndLeavesNoHiddenFile)
{
    for (const bool installed : { true, false })
    {
        for (size_t index = 0; index < std::size (cuts); ++index)
        {
            const auto& cut = cuts[index];

            // A rename fails here for a folder in place of a copy, which does not fail over
            // a target that is missing.
            if (cut.descriptionRenameFails && ! installed)
                continue;

            SCOPED_TRACE (juce::String (cut.what) + (installed ? ", a bundle installed" : ", none installed"));
            const ScopedContentRoots roots;
            const auto compensations = getUserContentFolder (dcHeadphoneCompensation);
            const auto control = TestEnvironment::makeTemporaryFolder ("placer");
            const auto before = control.getChildFile ("old"), after = control.getChildFile ("new");
            fixtures::ContentTreeWriter::writeCompensationsFolder (toPath (before), { 1, 2 });
            fixtures::ContentTreeWriter::writeCompensationsFolder (toPath (after), { 3, 4, 5 });
            ASSERT_TRUE (control.getChildFile ("cut").replaceWithText (juce::String ((int) index)));

            if (installed)
                for (const auto* name : { "compensations.bin", "CompensationsBundle.json" })
                    ASSERT_TRUE (before.getChildFile (name).copyFileTo (compensations.getChildFile (name)));

            juce::ChildProcess placer;
            ASSERT_TRUE (TestEnvironment::startChildTest (placer, "BundleReplacementPeer.DISABLED_PutsTheNewBundleInPlace",
                                                          placerVariable, control));
            ASSERT_TRUE (placer.waitForProcessToFinish (120000));
            const auto output = placer.readAllProcessOutput();

            if (cut.time > 0)
            {
                // Ended where told: the test neither passed nor failed.
                EXPECT_TRUE (output.contains ("[ RUN      ]") && ! output.contains ("[       OK ]") && ! output.contains ("[  FAILED  ]"))
                    << output;
            }
            else
            {
                EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
            }

            OrbisonicDCLoader library (nullptr);
            library.loadAll();

            const auto& expected = cut.endsNew ? after : before;
            const auto expectedIds = cut.endsNew ? std::vector<juce::int64> { 3, 4, 5 } : std::vector<juce::int64> { 1, 2 };

            if (cut.endsNew || installed)
            {
                EXPECT_EQ (namesIn (compensations), juce::StringArray ({ "CompensationsBundle.json", "compensations.bin" }));

                for (const auto* name : { "compensations.bin", "CompensationsBundle.json" })
                    EXPECT_TRUE (InstallFiles::haveSameContent (compensations.getChildFile (name), expected.getChildFile (name))) << name;

                EXPECT_EQ (compensationIdsOf (library), expectedIds);
            }
            else
            {
                EXPECT_TRUE (namesIn (compensations).isEmpty()) << namesIn (compensations).joinIntoString (" ");
                EXPECT_TRUE (compensationIdsOf (library).empty());
            }
        }
    }
}

// The other host of the test above, a process of its own: puts the new bundle of its control
// folder in place as an installation does (under the folder's lock, the filter file first) and
// ends where the cut tells it, with no word and nothing tidied, as a killed process does.
TEST (BundleReplacementPeer, DISABLED_PutsTheNewBundleInPlace)
{
    const char* given = std::getenv (placerVariable);
    if (given == nullptr)
        GTEST_SKIP() << "run by TheNextStartLoadsAWholePairAndLeavesNoHiddenFile";

    const auto control = juce::File (juce::String::fromUTF8 (given));
    const auto& cut = cuts[(size_t) control.getChildFile ("cut").loadFileAsString().getIntValue()];
    const auto compensations = getUserContentFolder (dcHeadphoneCompensation);
    const auto bin = compensations.getChildFile ("compensations.bin");
    const auto description = compensations.getChildFile ("CompensationsBundle.json");

    const SharedFileLock installing (compensations);
    ASSERT_TRUE (installing.isLocked());

    std::map<Step, int> times;

    InstallFiles::setReplacementStepHook ([&] (Step step, const juce::File& target)
    {
        ++times[step];

        if (cut.descriptionRenameFails && step == Step::targetReplaced && target == bin)
        {
            const auto staged = compensations.getChildFile ("." + description.getFileName() + ".new");
            staged.deleteFile();
            staged.createDirectory();
        }

        if (step == cut.endsAfter && times[step] == cut.time)
            std::raise (SIGKILL);
    });

    const auto placed = InstallFiles::replaceFilesWithCopies ({ { control.getChildFile ("new/compensations.bin"), bin },
                                                               { control.getChildFile ("new/CompensationsBundle.json"), description } });
    InstallFiles::setReplacementStepHook ({});

    EXPECT_EQ (placed, ! cut.descriptionRenameFails);
}

// The tidying of one item folder's placing at the next start: a parked old item goes back where
// the item folder is missing, or is an empty folder made there since; every other hidden folder of
// the placing goes. Links in their names, and the folders they point to, are left as they are, and
// nothing is touched while an installation of the item holds its lock.
TEST (PlacingLeftovers, PutsTheParkedItemBackOrRemovesItAndLeavesLinksAndLockedItemsAlone)
{
    constexpr const char* missing = "(missing)";

    struct Case
    {
        const char* what;
        const char* item;       // the item folder's "Item.json", "" for an empty folder, or missing
        bool parked;            // ".replaced-News" holds the old item
        bool staged;            // ".staging-News" holds the new one
        bool linked;            // both names are links to a folder elsewhere instead
        bool locked;            // an installation of the item holds its lock
        const char* itemAfter;
        bool hiddenLeft;
    };

    const Case cases[] {
        { "ended between the two renames", missing, true, true, false, false, "old", false },
        { "ended between the two renames, an empty folder made since", "", true, true, false, false, "old", false },
        { "ended once the new item was in place", "new", true, false, false, false, "new", false },
        { "ended while the new item was copied", "old", false, true, false, false, "old", false },
        { "links in the hidden names", missing, false, false, true, false, missing, true },
        { "an installation holds the lock", missing, true, true, false, true, missing, true },
    };

    const auto textOf = [] (const juce::File& folder)
    {
        return folder.isDirectory() ? folder.getChildFile ("Item.json").loadFileAsString() : juce::String (missing);
    };

    const auto writeItem = [] (const juce::File& folder, const juce::String& text)
    {
        return folder.createDirectory() && (text.isEmpty() || folder.getChildFile ("Item.json").replaceWithText (text));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto parent = TestEnvironment::makeTemporaryFolder ("placing");
        const auto item = parent.getChildFile ("News");
        const auto parked = parent.getChildFile (InstallFiles::replacedName ("News"));
        const auto staging = parent.getChildFile (InstallFiles::stagingName ("News"));
        const auto elsewhere = TestEnvironment::makeTemporaryFolder ("elsewhere");
        ASSERT_TRUE (writeItem (elsewhere, "elsewhere"));

        if (juce::String (c.item) != missing)
            ASSERT_TRUE (writeItem (item, c.item));

        if (c.parked)
            ASSERT_TRUE (writeItem (parked, "old"));

        if (c.staged)
            ASSERT_TRUE (writeItem (staging, "new"));

        if (c.linked)
            for (const auto& link : { parked, staging })
                ASSERT_TRUE (elsewhere.createSymbolicLink (link, true));

        {
            std::optional<SharedFileLock> installing;

            if (c.locked)
                ASSERT_TRUE (installing.emplace (item).isLocked());

            InstallFiles::removePlacingLeftovers (item);
        }

        EXPECT_EQ (textOf (item), c.itemAfter);
        EXPECT_EQ (parked.exists() || InstallFiles::isLink (parked) || staging.exists() || InstallFiles::isLink (staging), c.hiddenLeft);
        EXPECT_EQ (namesIn (elsewhere), juce::StringArray ("Item.json"));
        EXPECT_EQ (elsewhere.getChildFile ("Item.json").loadFileAsString(), "elsewhere");
    }
}
