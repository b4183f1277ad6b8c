#include "DownloadTestSupport.h"

#include "content/NewsDescriptionFiles.h"
#include "core/JsonFiles.h"
#include "support/FileSizeLimit.h"
#include "tools/fixtures/HostilePictures.h"
#include "tools/fixtures/JpegWriter.h"

#include <optional>

// The news item is installed at every start with the service's latest item. A picture that does
// not arrive must cost the user nothing: the stored item, its pictures and its read mark stay
// as they were, whether the failing item is the stored one again or a new one, and a new item
// is never stored without its picture.

using namespace DownloadTestSupport;
using Answer = FakeContentService::Answer;
using fixtures::HostilePictures;
using fixtures::JpegWriter;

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
