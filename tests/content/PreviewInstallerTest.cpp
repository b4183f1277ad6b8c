#include "DownloadTestSupport.h"

#include "content/InstallFiles.h"
#include "content/NewsDescriptionFiles.h"
#include "content/PreviewInstaller.h"
#include "core/JsonFiles.h"
#include "platform/PathExchange.h"
#include "support/FileSizeLimit.h"
#include "support/FolderEntries.h"
#include "tools/fixtures/HostilePictures.h"
#include "tools/fixtures/JpegWriter.h"

#include <csignal>
#include <iostream>
#include <optional>

// The news item is installed at every start with the service's latest item. A picture that does
// not arrive must cost the user nothing: the stored item, its pictures and its read mark stay
// as they were, whether the failing item is the stored one again or a new one, and a new item
// is never stored without its picture.

using namespace DownloadTestSupport;
using Answer = FakeContentService::Answer;
using fixtures::HostilePictures;
using fixtures::JpegWriter;
using FolderEntries::namesIn;
using Step = InstallFiles::ReplacementStep;

namespace
{
    NewsDescription newsItem (juce::int64 id, const juce::String& pictureLink)
    {
        NewsDescription news;
        news.ID = id;
        news.Title = "Item " + juce::String (id);
        news.ImgName = pictureLink;
        return news;
    }

    /** The paths of a snapshot, for a failure's message in place of every byte. */
    juce::String pathsOf (const std::map<juce::String, std::string>& snapshot)
    {
        juce::StringArray paths;

        for (const auto& [path, bytes] : snapshot)
            paths.add (path + " (" + juce::String ((juce::int64) bytes.size()) + " bytes)");

        return paths.joinIntoString (", ");
    }

    /** Names the control folder of the process that installs the new news item. */
    constexpr const char* newsInstallerVariable = "VS_TEST_NEWS_INSTALLER";

    /** Where the process that installs a new news item over the stored one ends: after a step of
        putting the news folder in place (none: it runs to its end), on a file system that swaps
        folders in one step or one that takes two renames. The next start shows the new item, or
        the stored one. */
    struct NewsCut
    {
        const char* what;
        bool oneStep;
        std::optional<Step> endsAfter;
        bool endsNew;
    };

    const NewsCut newsCuts[] {
        { "two renames, ended once the new item was whole beside the stored one", false, Step::folderStaged, false },
        { "two renames, ended once the stored item was moved aside", false, Step::oldFolderParked, false },
        { "two renames, ended once the new item was moved in", false, Step::newFolderPlaced, true },
        { "two renames, ended once the stored item was removed", false, Step::oldFolderRemoved, true },
        { "two renames, not cut", false, std::nullopt, true },
        { "one step, ended once the new item was whole beside the stored one", true, Step::folderStaged, false },
        { "one step, ended once the two were swapped", true, Step::foldersExchanged, true },
        { "one step, ended once the stored item was removed", true, Step::oldFolderRemoved, true },
    };

    /** True when the file system of the test's folders swaps two folders in one step. */
    bool swapsFoldersInOneStep()
    {
        const auto folder = TestEnvironment::makeTemporaryFolder ("exchange");
        const auto first = folder.getChildFile ("first"), second = folder.getChildFile ("second");
        return first.createDirectory() && second.createDirectory() && PathExchange::exchange (first, second);
    }

    class PreviewInstallerTest : public DownloadFixture
    {
    protected:
        /** The stored news item as the news folder holds it. */
        NewsDescription storedNews() const
        {
            juce::var value;
            EXPECT_TRUE (loadJSONFile (newsFolder.getChildFile ("News.json"), value).wasOk());
            return parseNewsDescription (value);
        }

        const juce::File newsFolder = getUserContentFolder (dcNews);
    };
}

//==================================================================================================
TEST_F (PreviewInstallerTest, ANewsPictureThatFailsLeavesTheStoredItemAndItsReadMarkAsTheyWere)
{
    const auto picture = toBlock (JpegWriter::pattern (512, 256));
    const auto fault = [] (const char* file) { return Answer::path (juce::String ("/files/") + file); };

    // Each row serves its picture under a name of its own; the fault, when there is one, answers
    // in its place. The cache full takes the picture's download past a file-size limit that
    // holds for every write of this process, as a disk that fills meanwhile.
    struct Row
    {
        const char* name;
        const char* file;
        juce::MemoryBlock served;
        std::optional<Answer> answer;
        bool cacheFull;
    };

    const Row rows[] {
        { "the cache full", "full.jpg", picture, std::nullopt, true },
        { "not found", "missing.jpg", picture, fault ("missing.jpg").status (404, "Not Found"), false },
        { "server error", "error.jpg", picture, fault ("error.jpg").status (500, "Internal Server Error"), false },
        { "connection closed", "closed.jpg", picture, fault ("closed.jpg").closeConnection(), false },
        { "answer cut short", "cut.jpg", picture, fault ("cut.jpg").contentType ("image/jpeg").bodyBytes (picture).truncate(), false },
        { "stalled", "stalled.jpg", picture, fault ("stalled.jpg").hang(), false },
        { "picture refused", "crafted.jpg", toBlock (HostilePictures::jpegDeclaring (65500, 65500)), std::nullopt, false },
    };

    // The stored item 5, read, with its pictures.
    const auto goodLink = serve ("news.jpg", picture).toString (false);
    auto stored = newsItem (5, goodLink);
    ASSERT_TRUE (manager->installNewsItem (stored));
    manager->markNewsAsRead();
    ASSERT_TRUE (storedNews().WasRead);

    const auto before = snapshotOf (newsFolder);
    ASSERT_EQ (before.size(), 3u) << "News.json and the picture at both scales";
    const auto cache = PlatformFolders::getDownloadsFolder();
    const auto cacheBefore = contentOf (cache);

    for (const auto& row : rows)
    {
        const auto link = serve (row.file, row.served).toString (false);

        if (row.answer.has_value())
            service.setFault (*row.answer);

        // The stored item again, then a new one.
        for (const juce::int64 id : { 5, 6 })
        {
            SCOPED_TRACE (juce::String (row.name) + (id == 5 ? ", the stored item again" : ", a new item"));
            auto news = newsItem (id, link);
            bool installed = true;

            {
                std::optional<FileSizeLimit> cacheFull;

                if (row.cacheFull)
                    cacheFull.emplace ((rlim_t) picture.getSize() / 2);

                installed = manager->installNewsItem (news);
            }

            service.release();

            EXPECT_FALSE (installed);
            const auto after = snapshotOf (newsFolder);
            EXPECT_TRUE (after == before) << "now: " << pathsOf (after);
            const auto shown = storedNews();
            EXPECT_EQ (shown.ID, 5);
            EXPECT_TRUE (shown.WasRead);
            const auto cacheAfter = contentOf (cache);
            EXPECT_TRUE (cacheAfter == cacheBefore) << "the picture's download folder is removed; now: " << pathsOf (cacheAfter);
        }

        // With the picture back, the stored item is found as it is: still read.
        auto again = newsItem (5, goodLink);
        EXPECT_TRUE (manager->installNewsItem (again));
        EXPECT_TRUE (again.WasRead);
        EXPECT_TRUE (snapshotOf (newsFolder) == before);
    }
}

// A host that crashes or is killed while it puts a new news item in place of the stored one,
// which the user has read: the process is ended at each step of putting the news folder in
// place, where the file system swaps the two folders in one step and where it takes two renames.
// The next start shows the stored item, still read, with its pictures byte for byte, or the new
// one whole, and leaves no hidden folder of the installation beside the news folder.
TEST_F (PreviewInstallerTest, ANewsInstallationCutShortLeavesTheStoredItemReadOrTheNewOneWhole)
{
    const auto storedLink = serve ("stored.jpg", toBlock (JpegWriter::pattern (512, 256))).toString (false);
    const auto newLink = serve ("new.jpg", toBlock (JpegWriter::pattern (384, 192, true))).toString (false);
    const auto parent = newsFolder.getParentDirectory();
    const auto swaps = swapsFoldersInOneStep();

    if (! swaps)
        std::cout << "The test folders' file system does not swap folders in one step: only the two renames are cut.\n";

    // The new item as an installation that is not cut short stores it.
    auto fresh = newsItem (6, newLink);
    ASSERT_TRUE (manager->installNewsItem (fresh));
    const auto newItem = snapshotOf (newsFolder);

    for (size_t index = 0; index < std::size (newsCuts); ++index)
    {
        const auto& cut = newsCuts[index];

        if (cut.oneStep && ! swaps)
            continue;

        SCOPED_TRACE (cut.what);
        const ContentTestSupport::ScopedContentRoots rowRoots;

        // The stored item 5, read, with its pictures.
        auto stored = newsItem (5, storedLink);
        ASSERT_TRUE (manager->installNewsItem (stored));
        manager->markNewsAsRead();
        ASSERT_TRUE (storedNews().WasRead);
        const auto storedItem = snapshotOf (newsFolder);

        const auto control = TestEnvironment::makeTemporaryFolder ("news-installer");
        ASSERT_TRUE (control.getChildFile ("cut").replaceWithText (juce::String ((int) index)));
        ASSERT_TRUE (control.getChildFile ("link").replaceWithText (newLink));

        juce::ChildProcess installer;
        ASSERT_TRUE (TestEnvironment::startChildTest (installer, "NewsInstallationPeer.DISABLED_InstallsTheNewItem",
                                                      newsInstallerVariable, control));
        ASSERT_TRUE (installer.waitForProcessToFinish (120000));
        const auto output = installer.readAllProcessOutput();

        if (cut.endsAfter.has_value())
        {
            // Ended where told: the test neither passed nor failed.
            EXPECT_TRUE (output.contains ("[ RUN      ]") && ! output.contains ("[       OK ]") && ! output.contains ("[  FAILED  ]"))
                << output;
        }
        else
        {
            EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        }

        // Between the two renames the news folder is missing, its stored item parked aside.
        EXPECT_EQ (newsFolder.isDirectory(), cut.endsAfter != Step::oldFolderParked);

        // The next start as the processor makes it: the news folder is made when missing, then
        // the library tidies the folders and loads, and the news is read.
        getUserContentFolder (dcNews);
        OrbisonicDCLoader library (nullptr);
        library.loadAll();
        library.loadNewsFolder();

        const auto now = snapshotOf (newsFolder);
        EXPECT_TRUE (now == (cut.endsNew ? newItem : storedItem)) << "now: " << pathsOf (now);

        const auto shown = library.getNews();
        EXPECT_EQ (shown.size(), 1u);

        for (const auto& item : shown)
        {
            EXPECT_EQ (item.ID, cut.endsNew ? 6 : 5);
            EXPECT_EQ (item.WasRead, ! cut.endsNew);
        }

        const auto beside = namesIn (parent);
        EXPECT_FALSE (beside.contains (InstallFiles::stagingName (newsFolder.getFileName()))
                      || beside.contains (InstallFiles::replacedName (newsFolder.getFileName())))
            << beside.joinIntoString (" ");
    }
}

// A host that started before another one ended between the two renames of its news installation
// finds the stored item parked aside when it installs the news: offered again, the item stays read,
// with its pictures, and the hidden folders go.
TEST_F (PreviewInstallerTest, AStoredItemParkedByAnInstallationThatEndedStaysReadWhenOfferedAgain)
{
    const auto link = serve ("stored.jpg", toBlock (JpegWriter::pattern (512, 256))).toString (false);
    auto stored = newsItem (5, link);
    ASSERT_TRUE (manager->installNewsItem (stored));
    manager->markNewsAsRead();
    const auto storedItem = snapshotOf (newsFolder);

    const auto parked = newsFolder.getSiblingFile (InstallFiles::replacedName (newsFolder.getFileName()));
    const auto staging = newsFolder.getSiblingFile (InstallFiles::stagingName (newsFolder.getFileName()));
    ASSERT_TRUE (newsFolder.moveFileTo (parked));
    ASSERT_TRUE (staging.createDirectory());

    auto again = newsItem (5, link);
    EXPECT_TRUE (manager->installNewsItem (again));
    EXPECT_TRUE (again.WasRead);
    const auto now = snapshotOf (newsFolder);
    EXPECT_TRUE (now == storedItem) << "now: " << pathsOf (now);
    EXPECT_FALSE (parked.exists() || staging.exists());
}

// The other host of ANewsInstallationCutShortLeavesTheStoredItemReadOrTheNewOneWhole, a process
// of its own: installs the new news item (its picture from the link in its control folder) as the
// start-up routine does, and ends where the cut tells it, with no word and nothing tidied, as a
// killed process does.
TEST (NewsInstallationPeer, DISABLED_InstallsTheNewItem)
{
    const char* given = std::getenv (newsInstallerVariable);
    if (given == nullptr)
        GTEST_SKIP() << "run by ANewsInstallationCutShortLeavesTheStoredItemReadOrTheNewOneWhole";

    const auto control = juce::File (juce::String::fromUTF8 (given));
    const auto& cut = newsCuts[(size_t) control.getChildFile ("cut").loadFileAsString().getIntValue()];
    PreviewInstaller installer (getUserContentFolder (dcSpace), getUserContentFolder (dcHeadphones), getUserContentFolder (dcNews),
                                [] { return ContentDownloadTask::Options(); });

    InstallFiles::setOneStepExchangeAllowed (cut.oneStep);
    InstallFiles::setReplacementStepHook ([&cut] (Step step, const juce::File&)
    {
        if (step == cut.endsAfter)
            std::raise (SIGKILL);
    });

    auto news = newsItem (6, control.getChildFile ("link").loadFileAsString());
    const auto installed = installer.installNewsItem (news);
    InstallFiles::setReplacementStepHook ({});
    InstallFiles::setOneStepExchangeAllowed (true);

    EXPECT_TRUE (installed);
}
