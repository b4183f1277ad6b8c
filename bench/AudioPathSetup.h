#pragma once

// The processor set-up that the audio path benchmarks share: a content library with a headphone
// emulation (8192 taps), a compensation (2048 taps) and a room of order 5 (36 SH channels, 10 early
// and 100 late partitions, about 4 s) with an order-5 binaural profile, and a processor prepared and
// switched to a render mode with its loads finished.

#include "plugin/OrbisonicAudioProcessor.h"
#include "tests/plugin/SpatialWrapperTestAccess.h"
#include "tests/support/OrbisonicDCLoaderTestAccess.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>

namespace audio_path_setup
{
    constexpr juce::int64 headphonesId = 1, compensationId = 2, roomId = 3, systemId = 4, profileId = 5;

    enum class Mode { passThrough, emulation, roomPrerendered, roomOrder3, roomOrder5 };

    inline bool isRoom (Mode mode) { return mode == Mode::roomPrerendered || mode == Mode::roomOrder3 || mode == Mode::roomOrder5; }

    inline void fillWithNoise (juce::AudioBuffer<float>& buffer, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, distribution (generator));
    }

    /** A decaying noise response of the given length. */
    inline std::shared_ptr<const juce::AudioBuffer<float>> makeResponse (int taps, unsigned seed)
    {
        auto response = std::make_shared<juce::AudioBuffer<float>> (1, taps);
        fillWithNoise (*response, seed);

        for (int i = 0; i < taps; ++i)
            response->setSample (0, i, response->getSample (0, i) * std::exp (-4.0f * (float) i / (float) taps));

        response->setSample (0, 0, 1.0f);
        return response;
    }

    /** A content library holding one headphone emulation (8192 taps) and one compensation (2048). */
    inline void fillLibrary (OrbisonicDCLoader& library)
    {
        LoadedHeadphones headphones;
        headphones.description.ID = headphonesId;
        headphones.impulseResponse44100 = headphones.impulseResponse48000 = makeResponse (8192, 1);
        OrbisonicDCLoaderTestAccess::storeHeadphones (library, std::move (headphones));

        LoadedHeadphoneCompensation compensation;
        compensation.description.ID = compensationId;
        compensation.filter44100 = compensation.filter48000 = makeResponse (2048, 2);
        OrbisonicDCLoaderTestAccess::storeCompensation (library, std::move (compensation));
    }

    /** A room of order 5 (36 SH channels) with random decaying filters, 10 early and 100 late
        partitions, and an order-5 binaural profile, written into a scratch folder and loaded. */
    struct InstalledRoom
    {
        const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("audio-path-bench", "");

        explicit InstalledRoom (OrbisonicDCLoader& library)
        {
            const auto path = [this] (const char* kind) { return std::filesystem::path (root.getChildFile (kind).getFullPathName().toStdString()); };

            fixtures::ContentTreeWriter::Room room;
            room.id = roomId;
            room.playbackSystems = { { "Stereo.json", systemId, "Stereo", "Stereo.png", "stereo" } };
            const auto roomFolder = juce::File (fixtures::ContentTreeWriter::writeRoom (path ("Spaces"), room).string());

            const auto filters = fixtures::RenderDataGenerator::makeRoom (36, 10, 100, fixtures::RenderDataGenerator::Shape::decaying, 7);
            const auto bytes = fixtures::RenderDataWriter::writeRoom (filters);
            for (const auto* name : { "stereo_44100.bin", "stereo_48000.bin" })
                fixtures::ContentTreeWriter::writeBytes (std::filesystem::path (roomFolder.getChildFile (name).getFullPathName().toStdString()), bytes);

            library.loadSpaceFolder (roomFolder, false);

            fixtures::ContentTreeWriter::BinauralProfile profile;
            profile.id = profileId;
            profile.isDefaultProfile = true;
            profile.order = 5;
            library.loadBinauralProfileFolder (juce::File (fixtures::ContentTreeWriter::writeBinauralProfile (path ("BinauralProfiles"), profile).string()));
        }

        ~InstalledRoom() { root.deleteRecursively(); }
    };

    /** A processor with the library's emulation and compensation selected as the mode needs, the
        room loaded when the mode plays one, prepared for the host rate and block size. */
    struct PreparedProcessor
    {
        OrbisonicDCLoader library { nullptr };
        std::unique_ptr<InstalledRoom> installedRoom;
        OrbisonicAudioProcessor processor;

        PreparedProcessor (Mode mode, double hostRate, int blockSize)
        {
            fillLibrary (library);
            if (isRoom (mode))
                installedRoom = std::make_unique<InstalledRoom> (library);

            processor.enableAllBuses();
            processor.getAudioPath().getHeadphoneEmulation().setContentLoader (&library);
            processor.getAudioPath().getHeadphoneCompensation().setContentLoader (&library);
            processor.getAudioPath().getSpatialWrapper().setContentLoader (&library);
            processor.prepareToPlay (hostRate, blockSize);
            processor.getAudioPath().getHeadphoneCompensation().setSelectedId (compensationId);

            if (isRoom (mode))
            {
                auto& wrapper = processor.getAudioPath().getSpatialWrapper();
                wrapper.setHeadTrackingEnabled (mode != Mode::roomPrerendered);
                wrapper.setAmbisonicOrder (mode == Mode::roomOrder5 ? 5 : 3);
                wrapper.setRenderTarget (roomId, profileId, systemId);
                processor.getAudioPath().setRequestedRenderMode (ProcessorAudioPath::roomRenderMode);
                SpatialWrapperTestAccess::waitForLoader (wrapper);
            }

            if (mode == Mode::emulation)
            {
                processor.getAudioPath().getHeadphoneEmulation().setSelectedId (headphonesId);
                processor.getAudioPath().setRequestedRenderMode (ProcessorAudioPath::headphoneEmulationRenderMode);
                processor.getAudioPath().setOutputTrimDb (ProcessorAudioPath::headphoneEmulationTrimDb);
            }
        }
    };
}
