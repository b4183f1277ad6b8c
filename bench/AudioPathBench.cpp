// Cost of the processor's whole processBlock (meters, volume, dry path, oversampler, engine,
// compensation, mixer) per render mode at host rates of 48 and 96 kHz, stereo blocks of 512, every
// fade over: pass-through, headphone emulation (8192 taps), and a room of 10 early and 100 late
// partitions (about 4 s) from its prerendered responses and in real time at orders 3 and 5. A 2048-
// tap compensation runs in every mode. Prints the cost of a block and its share of the block's
// real time at the end.

#include "core/OrbisonicAudioProcessor.h"
#include "tests/engine/SpatialWrapperTestAccess.h"
#include "tests/support/OrbisonicDCLoaderTestAccess.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

namespace
{
    constexpr int blockSize = 512;
    constexpr juce::int64 headphonesId = 1, compensationId = 2, roomId = 3, systemId = 4, profileId = 5;

    enum class Mode { passThrough, emulation, roomPrerendered, roomOrder3, roomOrder5 };

    void fillWithNoise (juce::AudioBuffer<float>& buffer, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, distribution (generator));
    }

    /** A decaying noise response of the given length. */
    std::shared_ptr<const juce::AudioBuffer<float>> makeResponse (int taps, unsigned seed)
    {
        auto response = std::make_shared<juce::AudioBuffer<float>> (1, taps);
        fillWithNoise (*response, seed);

        for (int i = 0; i < taps; ++i)
            response->setSample (0, i, response->getSample (0, i) * std::exp (-4.0f * (float) i / (float) taps));

        response->setSample (0, 0, 1.0f);
        return response;
    }

    /** A content library holding one headphone emulation (8192 taps) and one compensation (2048). */
    void fillLibrary (OrbisonicDCLoader& library)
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

    void processBlock (benchmark::State& state, Mode mode)
    {
        const auto hostRate = (double) state.range (0);
        OrbisonicDCLoader library (nullptr);
        fillLibrary (library);

        const bool room = mode == Mode::roomPrerendered || mode == Mode::roomOrder3 || mode == Mode::roomOrder5;
        std::unique_ptr<InstalledRoom> installedRoom;
        if (room)
            installedRoom = std::make_unique<InstalledRoom> (library);

        OrbisonicAudioProcessor processor;
        processor.enableAllBuses();
        processor.getHeadphoneEmulation().setContentLoader (&library);
        processor.getHeadphoneCompensation().setContentLoader (&library);
        processor.getSpatialWrapper().setContentLoader (&library);
        processor.prepareToPlay (hostRate, blockSize);
        processor.getHeadphoneCompensation().setSelectedId (compensationId);

        if (room)
        {
            auto& wrapper = processor.getSpatialWrapper();
            wrapper.setHeadTrackingEnabled (mode != Mode::roomPrerendered);
            wrapper.setAmbisonicOrder (mode == Mode::roomOrder5 ? 5 : 3);
            wrapper.setRenderTarget (roomId, profileId, systemId);
            processor.setRequestedRenderMode (OrbisonicAudioProcessor::roomRenderMode);
            SpatialWrapperTestAccess::waitForLoader (wrapper);
        }

        if (mode == Mode::emulation)
        {
            processor.getHeadphoneEmulation().setSelectedId (headphonesId);
            processor.setRequestedRenderMode (OrbisonicAudioProcessor::headphoneEmulationRenderMode);
            processor.setOutputTrimDb (OrbisonicAudioProcessor::headphoneEmulationTrimDb);
        }

        juce::AudioBuffer<float> input (2, blockSize), block (2, blockSize);
        fillWithNoise (input, 3);
        juce::MidiBuffer midi;

        // One second: every fade is over.
        for (int i = 0; i < (int) hostRate / blockSize; ++i)
        {
            block.makeCopyOf (input, true);
            processor.processBlock (block, midi);
        }

        for (auto _ : state)
        {
            block.makeCopyOf (input, true);
            processor.processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
        state.counters["rate"] = hostRate;
    }

    void passThrough (benchmark::State& state)  { processBlock (state, Mode::passThrough); }
    void emulation (benchmark::State& state)    { processBlock (state, Mode::emulation); }
    void prerendered (benchmark::State& state)  { processBlock (state, Mode::roomPrerendered); }
    void order3 (benchmark::State& state)       { processBlock (state, Mode::roomOrder3); }
    void order5 (benchmark::State& state)       { processBlock (state, Mode::roomOrder5); }

    /** The console report, then the cost of a block and its share of the block's duration. */
    class BlockCostReporter final : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration)
                    costs[run.benchmark_name()] = { run.GetAdjustedRealTime(), run.counters.at ("rate").value };
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            std::printf ("Whole processBlock, stereo blocks of %d:\n", blockSize);

            for (const auto& [name, cost] : costs)
            {
                // The runs report in microseconds.
                const auto blockMicroseconds = 1.0e6 * blockSize / cost.second;
                std::printf ("  %-32s %9.1f us per block  %6.2f %% of real time\n",
                             name.c_str(), cost.first, 100.0 * cost.first / blockMicroseconds);
            }
        }

    private:
        std::map<std::string, std::pair<double, double>> costs;
    };
}

BENCHMARK (passThrough)->Name ("PassThrough")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (emulation)->Name ("Emulation")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (prerendered)->Name ("RoomPrerendered")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (order3)->Name ("RoomRealTimeOrder3")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (order5)->Name ("RoomRealTimeOrder5")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    BlockCostReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
