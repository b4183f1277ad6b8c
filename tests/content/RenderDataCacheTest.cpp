#include "ContentTestSupport.h"

#include "content/ContentFolders.h"
#include "engine/SpatialAudioPrerender.h"
#include "plugin/SpatialAudioPrerenderedConvolver.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/RenderDataEditor.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using fixtures::ContentTreeWriter;
using fixtures::RenderDataGenerator;
using fixtures::RenderDataWriter;
using ContentTestSupport::ScopedContentRoots;
using ContentTestSupport::toFile;
using ContentTestSupport::toPath;
using Access = OrbisonicDCLoaderTestAccess;
using RenderData = OrbisonicDCLoader::RenderData;

namespace
{
    constexpr juce::int64 roomId = 1, systemId = 10, defaultProfileId = 50, otherProfileId = 51;

    std::vector<uint8_t> roomBytes (uint32_t seed)
    {
        return RenderDataWriter::writeRoom (RenderDataGenerator::makeRoom (16, 2, 2, RenderDataGenerator::Shape::random, seed));
    }

    std::vector<uint8_t> bytesOf (const RenderData& block)
    {
        if (block == nullptr)
            return {};
        const auto* data = static_cast<const uint8_t*> (block->getData());
        return std::vector<uint8_t> (data, data + block->getSize());
    }

    /** A library in its own content roots with a room of one playback system (its render data
        files "stereo_44100.bin" and "stereo_48000.bin", made with seeds 44 and 48, beside its
        file) and two binaural profiles of order 5, the first the default profile; installed in
        the user folders or, for a room that prunings only take out of the library, the factory's. */
    struct LibraryWithRoom
    {
        enum class Folders { user, factory };

        explicit LibraryWithRoom (Folders folders = Folders::user)
            : factoryRoot (folders == Folders::factory ? TestEnvironment::makeTemporaryFolder ("factory") : juce::File()),
              roots (factoryRoot)
        {
            const auto folderOf = [folders] (eDCType kind)
            {
                return folders == Folders::factory ? getFactoryContentFolder (kind) : getUserContentFolder (kind);
            };

            ContentTreeWriter::Room room;
            room.id = roomId;
            room.name = "Hall";
            room.playbackSystems = { { "Stereo.json", systemId, "Stereo", "Stereo.png", "stereo" } };
            roomFolder = toFile (ContentTreeWriter::writeRoom (toPath (folderOf (dcSpace)), room));
            writeRenderData (44100, room44100);
            writeRenderData (48000, room48000);

            profilesFolder = folderOf (dcBinauralProfile);
            for (const auto id : { defaultProfileId, otherProfileId })
            {
                ContentTreeWriter::BinauralProfile profile;
                profile.id = id;
                profile.name = "Profile " + std::to_string (id);
                profile.isDefaultProfile = id == defaultProfileId;
                profile.order = 5;
                EXPECT_TRUE (library.loadBinauralProfileFolder (toFile (ContentTreeWriter::writeBinauralProfile (toPath (profilesFolder), profile))));
            }

            EXPECT_TRUE (library.loadSpaceFolder (roomFolder, false));
        }

        /** Sets the library's rate and reads the room's render data for it. */
        bool readAt (double rate)
        {
            library.setSampleRate (rate);
            return library.loadRoomRenderData (roomId, systemId);
        }

        juce::File renderDataFile (int rate) const { return roomFolder.getChildFile ("stereo_" + juce::String (rate) + ".bin"); }

        void writeRenderData (int rate, const std::vector<uint8_t>& bytes) const
        {
            ContentTreeWriter::writeBytes (toPath (renderDataFile (rate)), bytes);
        }

        const juce::File factoryRoot;
        const ScopedContentRoots roots;
        OrbisonicDCLoader library { nullptr };
        juce::File roomFolder, profilesFolder;
        const std::vector<uint8_t> room44100 = roomBytes (44), room48000 = roomBytes (48);
    };

    std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return std::vector<float> (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples());
    }
}

//==================================================================================================
TEST (ContentLibraryRenderData, RoomBlocksAreReadOncePerRateAndHandedOutOnlyAt44100And48000)
{
    LibraryWithRoom installed;
    auto& library = installed.library;
    const auto profile44100 = bytesOf (library.findBinauralProfile (otherProfileId)->data44100);
    const auto profile48000 = bytesOf (library.findBinauralProfile (otherProfileId)->data48000);
    const auto default48000 = bytesOf (library.findBinauralProfile (defaultProfileId)->data48000);

    EXPECT_EQ (library.getSampleRate(), 44100.0);
    library.setSampleRate (48000.0);
    EXPECT_EQ (library.getRoomRenderBlock (roomId, systemId), nullptr);
    ASSERT_TRUE (library.loadRoomRenderData (roomId, systemId));
    EXPECT_EQ (bytesOf (library.getRoomRenderBlock (roomId, systemId)), installed.room48000);

    // A cache hit reads no file: a changed file is not seen, a held block stays as it was.
    const auto held = library.getRoomRenderBlock (roomId, systemId);
    installed.writeRenderData (48000, roomBytes (99));
    EXPECT_TRUE (library.loadRoomRenderData (roomId, systemId));
    EXPECT_EQ (library.getRoomRenderBlock (roomId, systemId), held);

    library.setSampleRate (44100.0);
    EXPECT_EQ (library.getRoomRenderBlock (roomId, systemId), nullptr);
    ASSERT_TRUE (library.loadRoomRenderData (roomId, systemId));

    RenderData room, profile;
    ASSERT_TRUE (library.getRenderData (otherProfileId, roomId, systemId, room, profile));
    EXPECT_EQ (bytesOf (room), installed.room44100);
    EXPECT_EQ (bytesOf (profile), profile44100);

    library.setSampleRate (48000.0);
    ASSERT_TRUE (library.getRenderData (otherProfileId, roomId, systemId, room, profile));
    EXPECT_EQ (room, held);
    EXPECT_EQ (bytesOf (profile), profile48000);
    EXPECT_EQ (bytesOf (library.getProfileBlock (0)), default48000);
    EXPECT_EQ (bytesOf (library.getProfileBlock (defaultProfileId)), default48000);
    EXPECT_EQ (bytesOf (library.getDefaultProfileBlock()), default48000);
    EXPECT_EQ (library.getProfileBlock (77), nullptr);

    // Other rates hand out nothing, though everything stays stored.
    for (const double rate : { 96000.0, 44100.5, 0.0 })
    {
        SCOPED_TRACE (rate);
        library.setSampleRate (rate);
        EXPECT_FALSE (library.getRenderData (otherProfileId, roomId, systemId, room, profile));
        EXPECT_EQ (room, nullptr);
        EXPECT_EQ (profile, nullptr);
        EXPECT_EQ (library.getRoomRenderBlock (roomId, systemId), nullptr);
        EXPECT_EQ (library.getDefaultProfileBlock(), nullptr);
    }

    library.setSampleRate (48000.0);
    EXPECT_EQ (library.getRoomRenderBlock (roomId, systemId), held);
}

TEST (ContentLibraryRenderData, FailedReadsLeaveNoBlockAndAreTriedAgain)
{
    LibraryWithRoom installed;
    auto& library = installed.library;
    library.setSampleRate (48000.0);

    // Nothing installed under these identifiers: no cache entry either.
    EXPECT_FALSE (library.loadRoomRenderData (2, systemId));
    EXPECT_FALSE (library.loadRoomRenderData (roomId, 11));
    EXPECT_FALSE (Access::hasRenderData (library, 2));
    EXPECT_FALSE (Access::hasRenderData (library, roomId));

    // A missing file, then one with a wrong checksum: false and no block, until a good file is there.
    ASSERT_TRUE (installed.renderDataFile (48000).deleteFile());
    EXPECT_FALSE (library.loadRoomRenderData (roomId, systemId));
    EXPECT_EQ (library.getRoomRenderBlock (roomId, systemId), nullptr);

    auto corrupt = installed.room48000;
    fixtures::RenderDataEditor::corruptPayloadByte (corrupt, 100);
    installed.writeRenderData (48000, corrupt);
    EXPECT_FALSE (library.loadRoomRenderData (roomId, systemId));
    EXPECT_EQ (library.getRoomRenderBlock (roomId, systemId), nullptr);

    installed.writeRenderData (48000, {});
    EXPECT_FALSE (library.loadRoomRenderData (roomId, systemId));

    installed.writeRenderData (48000, installed.room48000);
    EXPECT_TRUE (library.loadRoomRenderData (roomId, systemId));
    EXPECT_EQ (bytesOf (library.getRoomRenderBlock (roomId, systemId)), installed.room48000);

    // At another rate the 48000 Hz file is read, but no block is handed out.
    library.setSampleRate (96000.0);
    EXPECT_TRUE (library.loadRoomRenderData (roomId, systemId));
    RenderData room, profile;
    EXPECT_FALSE (library.getRenderData (defaultProfileId, roomId, systemId, room, profile));

    // A pruning drops the room's render data with the room.
    library.setSampleRate (48000.0);
    library.removeRoomsNotIn ({});
    EXPECT_FALSE (Access::hasRenderData (library, roomId));
    EXPECT_FALSE (library.loadRoomRenderData (roomId, systemId));
}

TEST (ContentLibraryRenderData, WithoutADefaultProfileProfileZeroHasNoBlock)
{
    const ScopedContentRoots roots;
    OrbisonicDCLoader library (nullptr);

    ContentTreeWriter::Room room;
    room.id = roomId;
    room.playbackSystems = { { "Stereo.json", systemId, "Stereo", "Stereo.png", "stereo" } };
    const auto folder = toFile (ContentTreeWriter::writeRoom (toPath (getUserContentFolder (dcSpace)), room));
    ContentTreeWriter::writeBytes (toPath (folder.getChildFile ("stereo_44100.bin")), roomBytes (1));
    ASSERT_TRUE (library.loadSpaceFolder (folder, false));
    ASSERT_TRUE (library.loadRoomRenderData (roomId, systemId));

    RenderData roomBlock, profileBlock;
    EXPECT_FALSE (library.getRenderData (0, roomId, systemId, roomBlock, profileBlock));
    EXPECT_NE (roomBlock, nullptr);
    EXPECT_EQ (profileBlock, nullptr);
    EXPECT_EQ (library.getDefaultProfileBlock(), nullptr);
    EXPECT_FALSE (library.prerenderRoom (0, roomId, systemId, 3, nullptr));
}

//==================================================================================================
TEST (ContentLibraryPrerendering, ResponsesAreKeptPerProfilePlaybackSystemRateAndOrder)
{
    LibraryWithRoom installed;
    auto& library = installed.library;

    bool hasData = true;
    EXPECT_EQ (library.findPrerendered (otherProfileId, systemId, 3, hasData), nullptr);
    EXPECT_FALSE (hasData);

    // Without the room's render data there is nothing to render.
    library.setSampleRate (48000.0);
    EXPECT_FALSE (library.prerenderRoom (otherProfileId, roomId, systemId, 3, nullptr));
    EXPECT_EQ (library.findPrerendered (otherProfileId, systemId, 3, hasData), nullptr);

    ASSERT_TRUE (library.loadRoomRenderData (roomId, systemId));
    ASSERT_TRUE (library.prerenderRoom (otherProfileId, roomId, systemId, 3, nullptr));
    auto entry = library.findPrerendered (otherProfileId, systemId, 3, hasData);
    ASSERT_NE (entry, nullptr);
    EXPECT_TRUE (hasData);
    EXPECT_EQ (entry->description.Name, "Hall");
    EXPECT_EQ (entry->description.ID, roomId);

    // The responses are the prerenderer's for the 48000 Hz blocks, in slots 2 and 3 only.
    RenderData room, profile;
    ASSERT_TRUE (library.getRenderData (otherProfileId, roomId, systemId, room, profile));
    SpatialAudioPrerender prerender;
    juce::AudioBuffer<float> left, right;
    ASSERT_TRUE (prerender.prerender (RenderDataBlock (*room), RenderDataBlock (*profile), left, right, 3, nullptr));
    for (int slot = 0; slot < PrerenderedResponses::slotCount; ++slot)
        EXPECT_EQ (entry->responses[(size_t) slot] != nullptr, slot == 2 || slot == 3) << "slot " << slot;
    for (int ear = 0; ear < 2; ++ear)
    {
        EXPECT_EQ (channelOf (*entry->responses[2], ear), channelOf (left, ear));
        EXPECT_EQ (channelOf (*entry->responses[3], ear), channelOf (right, ear));
    }

    // Order 5 at 44100 Hz fills slots 4 and 5 of the same entry; order 3 there has no data yet.
    library.setSampleRate (44100.0);
    ASSERT_TRUE (library.loadRoomRenderData (roomId, systemId));
    ASSERT_TRUE (library.prerenderRoom (otherProfileId, roomId, systemId, 5, nullptr));
    entry = library.findPrerendered (otherProfileId, systemId, 3, hasData);
    ASSERT_NE (entry, nullptr);
    EXPECT_FALSE (hasData);
    EXPECT_NE (library.findPrerendered (otherProfileId, systemId, 5, hasData), nullptr);
    EXPECT_TRUE (hasData);
    for (int slot = 0; slot < PrerenderedResponses::slotCount; ++slot)
        EXPECT_EQ (entry->responses[(size_t) slot] != nullptr, slot >= 2 && slot <= 5) << "slot " << slot;

    // Another profile or playback system has its own entry.
    EXPECT_EQ (library.findPrerendered (defaultProfileId, systemId, 5, hasData), nullptr);
    EXPECT_EQ (library.findPrerendered (otherProfileId, 11, 5, hasData), nullptr);

    // At another rate nothing is rendered or stored, and hasData is left as it was.
    library.setSampleRate (96000.0);
    EXPECT_FALSE (library.prerenderRoom (defaultProfileId, roomId, systemId, 3, nullptr));
    hasData = true;
    EXPECT_NE (library.findPrerendered (otherProfileId, systemId, 3, hasData), nullptr);
    EXPECT_TRUE (hasData);

    // Prunings and deleting the user content leave the prerendered responses.
    library.deleteUserContent();
    library.setSampleRate (44100.0);
    EXPECT_NE (library.findPrerendered (otherProfileId, systemId, 5, hasData), nullptr);
    EXPECT_TRUE (hasData);
}

TEST (ContentLibraryPrerendering, StoppedPrerenderStoresNothingAndTheRateIsTheDatas)
{
    LibraryWithRoom installed;
    auto& library = installed.library;
    ASSERT_TRUE (installed.readAt (48000.0));

    // The loader thread is told to stop during the prerender.
    int checks = 0;
    EXPECT_FALSE (library.prerenderRoom (defaultProfileId, roomId, systemId, 3, [&checks] { return ++checks == 4; }));
    EXPECT_EQ (checks, 4);
    bool hasData = true;
    EXPECT_EQ (library.findPrerendered (defaultProfileId, systemId, 3, hasData), nullptr);
    EXPECT_FALSE (hasData);

    // The engine is prepared at 44100 Hz while a prerender of the 48000 Hz data runs: the
    // responses are kept as 48000 Hz ones.
    EXPECT_TRUE (library.prerenderRoom (defaultProfileId, roomId, systemId, 3,
                                        [&library] { library.setSampleRate (44100.0); return false; }));
    EXPECT_EQ (library.getSampleRate(), 44100.0);
    const auto entry = library.findPrerendered (defaultProfileId, systemId, 3, hasData);
    ASSERT_NE (entry, nullptr);
    EXPECT_FALSE (hasData);
    EXPECT_TRUE (entry->holds (3, 48000.0));
}

TEST (ContentLibraryPrerendering, ConvolverLoadsTheResponsesOfItsRate)
{
    LibraryWithRoom installed;
    auto& library = installed.library;
    ASSERT_TRUE (installed.readAt (48000.0));
    ASSERT_TRUE (library.prerenderRoom (defaultProfileId, roomId, systemId, 5, nullptr));

    SpatialAudioPrerenderedConvolver convolver;
    convolver.prepare ({ 48000.0, 512, 2 });
    EXPECT_FALSE (convolver.loadPrerendered (defaultProfileId, systemId, 5)); // no library set
    convolver.setContentLoader (&library);

    struct Case { double rate; juce::int64 profile; int order; bool loads; };
    const Case cases[] = {
        { 48000.0, defaultProfileId, 5, true },
        { 48000.0, defaultProfileId, 3, false },
        { 48000.0, otherProfileId, 5, false },
        { 44100.0, defaultProfileId, 5, false },
        { 96000.0, defaultProfileId, 5, false },
    };

    bool hasData = false;
    const auto entry = library.findPrerendered (defaultProfileId, systemId, 5, hasData);
    ASSERT_NE (entry, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, profile " << c.profile << ", order " << c.order);
        convolver.prepare ({ c.rate, 512, 2 });
        EXPECT_EQ (convolver.loadPrerendered (c.profile, systemId, c.order), c.loads);
        EXPECT_EQ (convolver.isLoaded(), c.loads);

        if (! c.loads)
            continue;

        // An impulse on the right input gives the right input's response.
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.setSample (1, 0, 1.0f);
        convolver.process (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), 2, 512);
        const auto& response = *entry->responses[7];
        for (int ear = 0; ear < 2; ++ear)
            for (int n = 0; n < 512; ++n)
                ASSERT_NEAR (buffer.getSample (ear, n), response.getSample (ear, n), 1.0e-5f) << "ear " << ear << ", sample " << n;
    }
}

//==================================================================================================
TEST (ContentLibraryPrerendering, DataDroppedByTheLibraryDuringAPrerenderStayAliveUntilItEnds)
{
    LibraryWithRoom installed;
    auto& library = installed.library;
    ASSERT_TRUE (installed.readAt (48000.0));

    // Halfway through, the room and the profile are pruned (their folders deleted) and every
    // block of them dropped.
    int checks = 0;
    const auto pruneOnce = [&]
    {
        if (++checks == 3)
        {
            library.removeRoomsNotIn ({});
            library.removeBinauralProfilesNotIn ({});
        }
        return false;
    };

    ASSERT_TRUE (library.prerenderRoom (otherProfileId, roomId, systemId, 3, pruneOnce));
    EXPECT_EQ (library.findSpace (roomId), nullptr);
    EXPECT_EQ (library.findBinauralProfile (otherProfileId), nullptr);
    EXPECT_FALSE (installed.roomFolder.exists());

    bool hasData = false;
    const auto entry = library.findPrerendered (otherProfileId, systemId, 3, hasData);
    ASSERT_NE (entry, nullptr);
    EXPECT_TRUE (hasData);
    EXPECT_EQ (entry->description.ID, roomId);
    EXPECT_EQ (entry->responses[2]->getNumSamples(), 1280);
}

TEST (ContentLibraryPrerendering, PruningsAndRateChangesDuringPrerenderingAreSafe)
{
    // A factory room, so that the prunings only take it out of the library and it can come back.
    LibraryWithRoom installed (LibraryWithRoom::Folders::factory);
    auto& library = installed.library;

    std::atomic<bool> done { false };

    std::thread loader ([&]
    {
        // The engine's loader: read, prerender, look up; every block and response it gets is
        // whole. It goes on until a few prerenders got through between the other threads' changes.
        for (int i = 0, prerenders = 0; i < 5000 && prerenders < 10; ++i)
        {
            const auto order = i % 2 == 0 ? 3 : 5;
            library.loadRoomRenderData (roomId, systemId);
            if (library.prerenderRoom (defaultProfileId, roomId, systemId, order, nullptr))
                ++prerenders;

            RenderData room, profile;
            if (library.getRenderData (otherProfileId, roomId, systemId, room, profile))
                EXPECT_TRUE (RenderDataBlock::isCrcValid (*room) && RenderDataBlock::isCrcValid (*profile));

            bool hasData = false;
            if (const auto entry = library.findPrerendered (defaultProfileId, systemId, order, hasData); entry != nullptr)
                for (const auto& response : entry->responses)
                    if (response != nullptr)
                        EXPECT_EQ (response->getNumSamples(), 1280);
        }
        done = true;
    });

    std::thread pruner ([&]
    {
        // The online services' start-up thread drops the room and a profile and loads them again.
        while (! done)
        {
            library.removeRoomsNotIn ({});
            library.removeBinauralProfilesNotIn ({});
            std::this_thread::sleep_for (std::chrono::microseconds (200));
            library.loadSpaceFolder (installed.roomFolder, false);
            library.loadBinauralProfileFolders (installed.profilesFolder);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    std::thread preparer ([&]
    {
        // The engine being prepared at one rate and then the other.
        for (int i = 0; ! done; ++i)
        {
            library.setSampleRate (i % 2 == 0 ? 44100.0 : 48000.0);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    loader.join();
    pruner.join();
    preparer.join();

    ASSERT_TRUE (library.loadSpaceFolder (installed.roomFolder, false));
    ASSERT_TRUE (installed.readAt (48000.0));
    EXPECT_TRUE (library.prerenderRoom (otherProfileId, roomId, systemId, 3, nullptr));
}
