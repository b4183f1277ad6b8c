#pragma once

#include "ContentTestSupport.h"

#include "content/ContentFolders.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "support/FakeContentService.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"
#include "tools/fixtures/ZipArchiveWriter.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace DownloadTestSupport
{
    using namespace std::chrono_literals;

    /** Polls the condition every 10 ms; false when it did not hold within the time. */
    inline bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            std::this_thread::sleep_for (10ms);
        }

        return true;
    }

    /** Runs the work on a thread of its own and waits for it at most the given time. A hang
        cannot be recovered from inside the program: it is reported and the program ends, so the
        test run fails instead of hanging. */
    inline void runBounded (const char* what, std::function<void()> work, std::chrono::seconds limit = 120s)
    {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();

        std::thread ([work = std::move (work), done]
        {
            work();
            done->set_value();
        }).detach();

        if (finished.wait_for (limit) != std::future_status::ready)
        {
            std::fprintf (stderr, "HANG: %s did not end within %d seconds\n", what, (int) limit.count());
            std::fflush (stderr);
            std::_Exit (3);
        }
    }

    /** A room record as the online services pass it to a download. */
    inline SpaceContentDescription roomRecord (juce::int64 id, const juce::String& name, int version = 1)
    {
        SpaceContentDescription room;
        room.ID = id;
        room.Name = name;
        room.Version = version;
        room.Sort = 4;
        room.Category = 8;
        return room;
    }

    inline juce::MemoryBlock toBlock (const std::vector<uint8_t>& bytes)
    {
        return juce::MemoryBlock (bytes.data(), bytes.size());
    }

    /** The folder's files as a ZIP archive whose entries lie below rootName ("Room/..."). */
    inline juce::MemoryBlock zipFolder (const juce::File& folder, const juce::String& rootName)
    {
        juce::ZipFile::Builder builder;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            builder.addFile (file, 6, rootName + "/" + file.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    /** A JPEG image of the size. */
    inline juce::MemoryBlock jpegImage (int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    /** Every path below the folder, relative to it, with the bytes of each file. */
    inline std::map<juce::String, std::string> snapshotOf (const juce::File& folder)
    {
        std::map<juce::String, std::string> snapshot;

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            juce::MemoryBlock bytes;
            std::string content;

            if (entry.existsAsFile() && entry.loadFileAsData (bytes) && bytes.getSize() > 0)
                content.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());

            snapshot[entry.getRelativePathFrom (folder)] = content;
        }

        return snapshot;
    }

    /** Every path below the folder with its bytes, less the lock files that locks leave beside
        what they guard (made once, kept for good). */
    inline std::map<juce::String, std::string> contentOf (const juce::File& folder)
    {
        auto snapshot = snapshotOf (folder);

        for (auto entry = snapshot.begin(); entry != snapshot.end();)
            entry = juce::File (folder.getChildFile (entry->first)).getFileName().endsWith (".lock") ? snapshot.erase (entry) : std::next (entry);

        return snapshot;
    }

    inline juce::var readJson (const juce::File& file)
    {
        return ContentTestSupport::parseJson (file.loadFileAsString());
    }

    /** An item's folder as its archive carries it (written in a scratch folder of its own), with
        its kind and the record a download of it is given. */
    struct SourceItem
    {
        juce::int64 id = 0;
        eDCType kind = dcNone;
        juce::File source;
        ContentDescriptionVariant record;
    };

    /** The room 46 "Hall": one playback system "Studio" with its render data, a JPEG tile and
        preview. */
    inline SourceItem hallRoomItem()
    {
        fixtures::ContentTreeWriter::Room room;
        room.id = 46;
        room.name = "Hall";
        room.folderName = "Room";
        room.playbackSystems = { { "Studio_Speakers.json", 461, "Studio", "Studio.png", "studio" } };
        room.renderData = fixtures::RenderDataWriter::writeRoom (fixtures::RenderDataGenerator::makeRoom (4, 2, 1, fixtures::RenderDataGenerator::Shape::delta));
        const auto source = ContentTestSupport::toFile (fixtures::ContentTreeWriter::writeRoom (ContentTestSupport::toPath (TestEnvironment::makeTemporaryFolder ("item")), room));

        for (const auto* image : { "TileImage.jpg", "PreviewImage.jpg" })
            EXPECT_TRUE (source.getChildFile (image).replaceWithData (jpegImage (8, 6).getData(), jpegImage (8, 6).getSize()));

        return { 46, dcSpace, source, roomRecord (46, "Hall", 1) };
    }

    /** The headphone emulation 47 "Closed". */
    inline SourceItem closedHeadphonesItem()
    {
        fixtures::ContentTreeWriter::Headphones headphones;
        headphones.id = 47;
        headphones.folderName = "HP";
        const auto source = ContentTestSupport::toFile (fixtures::ContentTreeWriter::writeHeadphones (ContentTestSupport::toPath (TestEnvironment::makeTemporaryFolder ("item")), headphones));

        HeadphonesContentDescription record;
        record.ID = 47;
        record.Name = "Closed";
        record.Version = 1;
        return { 47, dcHeadphones, source, record };
    }

    /** The binaural profile 48 "Personal". */
    inline SourceItem personalProfileItem()
    {
        fixtures::ContentTreeWriter::BinauralProfile profile;
        profile.id = 48;
        profile.binFileBaseName = "profile";
        profile.folderName = "P";
        const auto source = ContentTestSupport::toFile (fixtures::ContentTreeWriter::writeBinauralProfile (ContentTestSupport::toPath (TestEnvironment::makeTemporaryFolder ("item")), profile));

        BinauralProfileDescription record;
        record.ID = 48;
        record.Version = 1;
        record.Name = "Personal";
        record.BinFileBaseName = "profile";
        return { 48, dcBinauralProfile, source, record };
    }

    //==============================================================================================
    /** A download manager over the user content folders (inside the test's scratch folder), and
        the loopback service with nothing set. */
    class DownloadFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            service.reset();
            manager = makeManager();
        }

        void TearDown() override
        {
            if (manager != nullptr)
                runBounded ("destroying the download manager", [this] { manager.reset(); });

            service.release();
        }

        std::shared_ptr<OrbisonicDCParserDownloader> makeManager() const
        {
            auto made = std::make_shared<OrbisonicDCParserDownloader> (getUserContentFolder (dcSpace),
                                                                       getUserContentFolder (dcHeadphones),
                                                                       getUserContentFolder (dcHeadphoneCompensation),
                                                                       getUserContentFolder (dcBinauralProfile),
                                                                       getUserContentFolder (dcNews));
            ContentDownloadTask::Options options;
            options.timeout = 1500ms;
            made->setDownloadOptions (options);
            return made;
        }

        /** Serves the bytes under the name and returns their link. */
        juce::URL serve (const juce::String& name, const juce::MemoryBlock& bytes)
        {
            return juce::URL (service.addFile (name, bytes));
        }

        /** Waits for the identifier's result; a missing one fails the test. */
        DownloadResult waitForResult (juce::int64 id, std::chrono::milliseconds limit = 30s)
        {
            return waitForResult (*manager, id, limit);
        }

        /** Waits for the identifier's result in the given manager. */
        static DownloadResult waitForResult (const OrbisonicDCParserDownloader& from, juce::int64 id, std::chrono::milliseconds limit = 30s)
        {
            DownloadResult found;
            const auto arrived = waitUntil ([&]
            {
                const auto results = from.getResults();
                const auto entry = results.find (id);

                if (entry == results.end())
                    return false;

                found = entry->second;
                return true;
            }, limit);

            EXPECT_TRUE (arrived) << "no result for " << id;
            return found;
        }

        /** What the processor does when it collects a result. */
        void collect (juce::int64 id)
        {
            collect (*manager, id);
        }

        static void collect (OrbisonicDCParserDownloader& from, juce::int64 id)
        {
            from.eraseDownloader (id);
            from.eraseResult (id);
        }

        ContentTestSupport::ScopedContentRoots roots;
        FakeContentService& service = FakeContentService::shared();
        std::shared_ptr<OrbisonicDCParserDownloader> manager;
    };
}
