/*
 * Checks the generated factory content set end to end. The suite fetches the set's folder once.
 * Cases then read its room descriptions and pictures, install it into an IsolatedInstall's factory
 * folder and start the processor or editor on it, and measure audio rendered through the whole
 * plug-in against the measured head's figures and an unbypassed twin. Cases that install copy the
 * whole set onto the factory root, the parent of the Spaces content folder, so the shared folder
 * itself is left unchanged.
 */
#include "content-factory/FactoryAnalysis.h"
#include "content-factory/FactoryContentSet.h"
#include "content-factory/MeasuredHrirSet.h"
#include "content-factory/PluginPlayback.h"
#include "content/SpaceDescriptionFiles.h"
#include "core/ContentCategory.h"
#include "plugin/OrbisonicAudioProcessor.h"
#include "support/IsolatedInstall.h"
#include "tests/tools/FactorySetFolder.h"
#include "tools/fixtures/HighBandLevels.h"
#include "tools/fixtures/NoiseSignal.h"
#include "tools/fixtures/PictureWriter.h"
#include "ui/editor/OrbisonicAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace
{
    /** The factory set, generated once for all cases. */
    class FactoryContentTest : public ::testing::Test
    {
    protected:
        // Runs once before the suite's first case. Every case reads this one folder, so cases copy
        // it rather than change it.
        static void SetUpTestSuite() { folder = FactorySetFolder::get(); }

        static inline std::filesystem::path folder;
    };

    // Largest absolute sample over all channels; 0 for empty channels, which the log10 below would
    // turn into minus infinity.
    float peakOf (const std::vector<std::vector<float>>& channels)
    {
        float peak = 0.0f;
        for (const auto& channel : channels)
            for (const auto sample : channel)
                peak = std::max (peak, std::abs (sample));
        return peak;
    }

    TEST_F (FactoryContentTest, EveryRoomValidatesAndTheStudioIsTheDefault)
    {
        // Counts rooms marked as the default (Sort 1): exactly one must be, and it must be the
        // Studio.
        int defaults = 0;
        for (const auto& room : factory::FactoryContentSet::rooms())
        {
            SpaceContentDescription description;
            // Each room's description sits at Spaces/<room folder>/Description.json.
            const auto file = juce::File ((folder / "Spaces" / factory::FactoryContentSet::roomFolderName (room) / "Description.json").string());
            // A return of 0 is success; the room's name is added to any failure message.
            ASSERT_EQ (readSpaceDescriptionFile (file, description), 0) << room.name;
            ASSERT_TRUE (validateSpaceDescription (description)) << room.name;
            EXPECT_EQ (description.playbackSystems.size(), 1u);
            EXPECT_EQ (description.DescriptionType, 0);
            if (description.Sort == 1)
            {
                ++defaults;
                EXPECT_EQ (room.name, "Studio");
            }
        }
        EXPECT_EQ (defaults, 1);
    }

    TEST_F (FactoryContentTest, EveryRoomsPicturesHaveTheEditorsSizesAtBothScales)
    {
        using Kind = fixtures::PictureWriter::Kind;
        // Three pictures per room: a tile, a preview and the stereo system's big image, which sits
        // in the playback system's folder.
        const std::pair<std::string, Kind> pictures[] { { "TileImage.png", Kind::tile }, { "PreviewImage.png", Kind::preview },
                                                        { std::string (factory::FactoryContentSet::systemFolderName) + "/Stereo.png", Kind::bigImage } };
        for (const auto& room : factory::FactoryContentSet::rooms())
            for (const auto& [name, kind] : pictures)
                for (const int scale : { 1, 2 })
                {
                    auto file = folder / "Spaces" / factory::FactoryContentSet::roomFolderName (room) / name;
                    // The 2x file is named by doubleScaleFile and must be exactly twice the size
                    // in both directions: a tile w wide at 1x is 2w wide at 2x.
                    if (scale == 2)
                        file = fixtures::PictureWriter::doubleScaleFile (file);
                    SCOPED_TRACE (file.string());
                    const auto image = juce::ImageFileFormat::loadFrom (juce::File (file.string()));
                    const auto size = fixtures::PictureWriter::sizeOf (kind);
                    EXPECT_EQ (image.getWidth(), scale * size.width);
                    EXPECT_EQ (image.getHeight(), scale * size.height);
                }
    }

    TEST_F (FactoryContentTest, InstalledAsTheFactoryContentThePluginStartsWithTheStudioAndTheMeasuredHead)
    {
        IsolatedInstall install;
        // The factory root is the parent of the install's Spaces folder, so copying the whole set
        // there puts its Spaces folder exactly where the install's is.
        const auto factoryRoot = install.factoryFolder (dcSpace).parent_path();
        std::filesystem::copy (folder, factoryRoot, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);

        // The checks right after construction show that the library already holds the set once the
        // constructor returns: three rooms and the measured profile as the default.
        OrbisonicAudioProcessor processor;
        auto& library = processor.getContentLoader();
        EXPECT_EQ (library.getSpaces()->size(), 3u);
        ASSERT_NE (library.findBinauralProfile (factory::FactoryContentSet::profileId), nullptr);
        EXPECT_EQ (library.getDefaultBinauralProfileId(), factory::FactoryContentSet::profileId);

        const auto studio = factory::FactoryContentSet::rooms().front();
        // Expected non-parameter slots: 0 holds the Studio's id, 1 the system id
        // playbackSystemIdBase × room id + 1, and 3 the profile id.
        EXPECT_TRUE (processor.getNonParameterData (0).equalsWithSameType ((juce::int64) studio.id));
        EXPECT_TRUE (processor.getNonParameterData (1).equalsWithSameType ((juce::int64) (factory::FactoryContentSet::playbackSystemIdBase * studio.id + 1)));
        EXPECT_TRUE (processor.getNonParameterData (3).equalsWithSameType ((juce::int64) factory::FactoryContentSet::profileId));
    }

    TEST_F (FactoryContentTest, TheProfileRendersTheMeasuredHeadsInterauralCues)
    {
        // Rendered by the product's renderer at 48 kHz, compared with the measured set at 44.1 kHz.
        const auto figures = factory::FactoryAnalysis::analyseProfile (folder, factory::MeasuredHrirSet::defaultFile());
        ASSERT_TRUE (figures.loaded);
        // The measured set must show a real interaural delay of over 0.5 ms, so the next match is
        // meaningful.
        EXPECT_GT (figures.measuredItd, 0.0005); // the right ear is later for a source on the left
        // 0.1 ms is 4.8 samples at 48 kHz; the level difference must match within 2 dB, and the
        // front mismatch stays within 1.
        EXPECT_NEAR (figures.itd, figures.measuredItd, 0.0001);
        EXPECT_GT (figures.measuredIld, 3.0);
        EXPECT_NEAR (figures.ild, figures.measuredIld, 2.0);
        EXPECT_LE (figures.frontMismatch, 1.0);
    }

    TEST_F (FactoryContentTest, EachRoomGivesTheDirectSoundFromThirtyDegreesReflectionsTheModelledDecayAndTheInputsLoudness)
    {
        for (const auto& room : factory::FactoryAnalysis::analyseRooms (folder, factory::MeasuredHrirSet::defaultFile()))
        {
            SCOPED_TRACE (room.name);
            ASSERT_TRUE (room.loaded);
            // A lag above 0.2 ms makes the opposite signs expected for the two loudspeakers
            // distinguishable from noise.
            ASSERT_GT (room.measuredLag, 0.0002);
            EXPECT_NEAR (room.lagLeft, room.measuredLag, 0.0001);   // left loudspeaker: the right ear is later
            EXPECT_NEAR (room.lagRight, -room.measuredLag, 0.0001); // right loudspeaker: the left ear is later
            EXPECT_GE (room.reflectionsFound, 3);
            // At least three reflections and at least half of those expected: 8 expected need 4
            // found.
            EXPECT_GE (2 * room.reflectionsFound, room.reflectionsExpected);
            // T30 within 20 % of the target: a 1.0 s target accepts 0.8 to 1.2 s.
            EXPECT_NEAR (room.t30, room.target, 0.2 * room.target);

            // Pink noise through the whole plug-in, as the figures print it.
            for (const auto gain : { room.loudness, room.loudnessSameNoise, room.loudnessOrder5, room.loudnessSameNoiseOrder5 })
                EXPECT_NEAR (gain, 0.0, 1.0);
        }
    }

    /** Through the processor with the set installed, at its default settings (0 dB volume, no
        compensation), at the rate: every room in both render modes at both orders keeps the
        loudness of pink noise within 1 dB, with independent noise on the two inputs (a wide
        stereo mix) and the same noise on both (a centred mono one), and full-scale white noise
        peaks below +9 dBFS. */
    void expectTheInputsLoudnessThroughThePlugin (const std::filesystem::path& folder, double rate)
    {
        // Each call gets its own fresh install, so the two rates do not share state.
        IsolatedInstall install;
        std::filesystem::copy (folder, install.factoryFolder (dcSpace).parent_path(),
                               std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);

        // Each mode pairs prerendered or real-time rendering with order 3 or 5, giving four runs
        // per room.
        struct Mode { bool realTime; int order; };
        factory::PluginPlayback playback (rate);
        // One second of signal: the length in samples equals the rate, 48000 at 48 kHz.
        const auto length = (size_t) rate;
        // Two different noise signals feed the wide-stereo case with independent inputs; white on
        // both channels is the centred mono case.
        const auto white = fixtures::NoiseSignal::uniform (length, 5), otherWhite = fixtures::NoiseSignal::uniform (length, 6);

        for (const auto& room : factory::FactoryContentSet::rooms())
            for (const auto mode : { Mode { false, 3 }, Mode { false, 5 }, Mode { true, 3 }, Mode { true, 5 } })
            {
                const auto name = room.name + " at " + std::to_string ((int) rate) + " Hz, "
                                + (mode.realTime ? "real time" : "prerendered") + ", order " + std::to_string (mode.order);
                SCOPED_TRACE (name);
                // A room or mode that cannot be selected stops the case, as every later figure
                // would measure nothing.
                ASSERT_TRUE (playback.select (room.id, mode.realTime, mode.order));

                // Independent noise, then the same noise on both inputs; full-scale white noise
                // after both (its reverberation would reach into a measurement).
                double gains[2], peaks[2];
                // gains and peaks are indexed by the bool: [0] independent noise, [1] the same
                // noise.
                for (const bool same : { false, true })
                    gains[same] = factory::FactoryAnalysis::pinkNoiseGainThroughPlugin (playback, same);
                for (const bool same : { false, true })
                {
                    // The peak is read from this buffer after play, so play leaves the plug-in's
                    // output in it.
                    std::vector<std::vector<float>> noise { white, same ? white : otherWhite };
                    playback.play (noise);
                    // 20 log10 gives dBFS: a peak of 2.0 is about +6.02 dB, and the 9 dB limit is
                    // a peak of about 2.82.
                    peaks[same] = 20.0 * std::log10 (peakOf (noise));
                }

                // The figures are printed for every case, passing or not, so a run shows the
                // margins.
                std::printf ("%s: pink noise %+.2f dB against the input (the same noise on both inputs %+.2f dB), "
                             "full-scale white noise peaks at %+.2f dBFS (%+.2f dBFS)\n", name.c_str(), gains[0], gains[1], peaks[0], peaks[1]);
                for (const bool same : { false, true })
                {
                    EXPECT_NEAR (gains[same], 0.0, 1.0) << (same ? "the same noise on both inputs" : "independent noise");
                    EXPECT_LT (peaks[same], 9.0) << (same ? "the same noise on both inputs" : "independent noise");
                }
            }
    }

    TEST_F (FactoryContentTest, ThroughTheWholePluginAt44100HzEveryRoomKeepsTheLoudnessOfPinkNoiseAndFullScaleNoisePeaksBelowNineDecibels)
    {
        expectTheInputsLoudnessThroughThePlugin (folder, 44100.0);
    }

    TEST_F (FactoryContentTest, ThroughTheWholePluginAt48000HzEveryRoomKeepsTheLoudnessOfPinkNoiseAndFullScaleNoisePeaksBelowNineDecibels)
    {
        expectTheInputsLoudnessThroughThePlugin (folder, 48000.0);
    }

    TEST_F (FactoryContentTest, AfterEitherBypassTheHallRingsNoHardStartOfTheToneThatPlaysOn)
    {
        // A low tone (220 Hz, -20 dBFS) through the Hall at 48 kHz in blocks of 512, bypassed from
        // 1.0 to 1.6 s by the host or by the plug-in's own switch, while it plays on. The engine
        // starts again from silence at the return: from 60 ms after it, the level above 3 kHz in
        // every 10 ms window stays within 10 dB of an unbypassed twin's.
        IsolatedInstall install;
        std::filesystem::copy (folder, install.factoryFolder (dcSpace).parent_path(),
                               std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        // Finds the Hall's id by name; 0 means no room is called Hall.
        int64_t hall = 0;
        for (const auto& room : factory::FactoryContentSet::rooms())
            if (room.name == "Hall")
                hall = room.id;
        ASSERT_NE (hall, 0);

        constexpr double rate = 48000.0;
        constexpr int block = 512;
        // At 48 kHz these are 1.0, 1.6 and 3.0 s. 76800 is 150 × 512, a block start; 48000 is not,
        // so the first bypassed block starts at 48128.
        const int bypassAt = 48000, returnAt = 76800, end = 144000;   // the return at a block's start
        // 480 samples are 10 ms; measuredFrom is 76800 + 2880 = 79680, 60 ms after the return.
        const int window = 480, measuredFrom = returnAt + 2880;
        std::vector<float> tone ((size_t) end);
        for (int t = 0; t < end; ++t)
        {
            // The tone itself starts smoothly (over 0.1 s, once the processor has faded over to the
            // room), so that the twin's hall rings no start of its own.
            const auto onset = t < 12000 ? 0.0 : t < 16800 ? 0.5 - 0.5 * std::cos (3.14159265358979323846 * (t - 12000) / 4800.0) : 1.0;
            // An amplitude of 0.1 is -20 dBFS.
            tone[(size_t) t] = (float) (0.1 * onset * std::sin (2.0 * 3.14159265358979323846 * 220.0 * t / rate));
        }

        // none is the unbypassed twin; the cast of each kind indexes outputs.
        enum class Kind { none, host, onOffSwitch };
        for (const bool realTime : { false, true })
        {
            std::vector<std::vector<float>> outputs[3];
            for (const auto kind : { Kind::none, Kind::host, Kind::onOffSwitch })
            {
                // A new playback for each kind, so that all three runs start from the same state.
                factory::PluginPlayback playback (rate, block);
                ASSERT_TRUE (playback.select (hall, realTime, 3));
                auto& processor = playback.getProcessor();
                auto& output = outputs[(int) kind];
                // Both channels start as the tone and are processed in place through the channels
                // pointers.
                output = { tone, tone };
                float* channels[] { output[0].data(), output[1].data() };
                juce::MidiBuffer midi;
                bool wasBypassed = false;

                // The blocks that start in [bypassAt, returnAt) are bypassed.
                for (int start = 0; start < end; start += block)
                {
                    const bool bypassed = start >= bypassAt && start < returnAt;
                    // The switch changes only on a transition: 0 turns the plug-in off at the
                    // first bypassed block, and 1 turns it on again at 76800.
                    if (kind == Kind::onOffSwitch && bypassed != wasBypassed)
                        processor.parameters.getParameter ("PluginState")->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);
                    wasBypassed = bypassed;

                    // Wraps the existing samples from start without copying. The last block is
                    // short: 144000 = 281 × 512 + 128, so it holds 128 samples.
                    juce::AudioBuffer<float> audio (channels, 2, start, std::min (block, end - start));
                    // Host bypass calls processBlockBypassed; the on/off-switch kind keeps calling
                    // processBlock throughout.
                    if (kind == Kind::host && bypassed)
                        processor.processBlockBypassed (audio, midi);
                    else
                        processor.processBlock (audio, midi);
                }
            }

            for (const auto kind : { Kind::host, Kind::onOffSwitch })
            {
                const auto name = std::string (realTime ? "real time" : "prerendered") + (kind == Kind::host ? ", host's bypass" : ", on/off switch");
                SCOPED_TRACE (name);
                for (int channel = 0; channel < 2; ++channel)
                {
                    const auto& twin = outputs[(int) Kind::none][(size_t) channel];
                    const auto& returned = outputs[(int) kind][(size_t) channel];
                    // One level per 10 ms window above 3 kHz from measuredFrom, so window w starts
                    // 10w + 60 ms after the return.
                    const auto levels = fixtures::HighBandLevels::ofWindows (returned.data(), end, rate, 3000.0, measuredFrom, window);
                    const auto twinLevels = fixtures::HighBandLevels::ofWindows (twin.data(), end, rate, 3000.0, measuredFrom, window);

                    // excess keeps the largest per-window rise over the twin for the printout
                    // only; the EXPECT below does the checking.
                    double excess = -1000.0;
                    for (size_t w = 0; w < levels.size(); ++w)
                    {
                        // Fails on any window more than 10 dB louder than the twin's same window.
                        EXPECT_LE (levels[w], twinLevels[w] + 10.0) << "channel " << channel << ", the window " << (10 * w + 60) << " ms after the return";
                        excess = std::max (excess, levels[w] - twinLevels[w]);
                    }

                    using fixtures::HighBandLevels;
                    // The second differences are printed for diagnosis only and are not checked.
                    std::printf ("%s, channel %d: above 3 kHz from 60 ms after the return, the loudest 10 ms window %.1f dB against the twin's "
                                 "%.1f dB, at most %+.1f dB beside the twin's same window; the largest second difference from the return "
                                 "%.5f, from 60 ms after it %.5f, against the twin's %.5f\n",
                                 name.c_str(), channel, *std::max_element (levels.begin(), levels.end()),
                                 *std::max_element (twinLevels.begin(), twinLevels.end()), excess,
                                 HighBandLevels::largestSecondDifference (returned.data(), returnAt, end),
                                 HighBandLevels::largestSecondDifference (returned.data(), measuredFrom, end),
                                 HighBandLevels::largestSecondDifference (twin.data(), returnAt, end));
                }
            }
        }
    }

    TEST_F (FactoryContentTest, EveryRoomFilterOfTheSpacesGridFindsAFactoryRoom)
    {
        IsolatedInstall install;
        const auto factoryRoot = install.factoryFolder (dcSpace).parent_path();
        std::filesystem::copy (folder, factoryRoot, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);

        OrbisonicAudioProcessor processor;
        OrbisonicAudioProcessorEditor editor (processor);
        // The editor's room grid shows a tile for each room the filter lets through.
        auto& grid = editor.getRoomGrid();
        // "All spaces" and the categories "Studios", "Consumer" and "Live venues"; "Favourites"
        // holds the user's choice and "Other" what fits no category.
        for (const int filter : { 1, 3, 4, 5 })
        {
            // The trace names the filter by its text in the box, found through its item id.
            SCOPED_TRACE (grid.getFilterBox().getItemText (grid.getFilterBox().indexOfItemId (filter)));
            // dontSendNotification selects without notifying, so filterAndSortItems is called by
            // hand to apply the filter.
            grid.getFilterBox().setSelectedId (filter, juce::dontSendNotification);
            grid.filterAndSortItems();
            int shown = 0;
            for (const auto& room : factory::FactoryContentSet::rooms())
                if (auto* tile = grid.findTile (room.id); tile != nullptr && tile->isVisible())
                    ++shown;
            // "All spaces" (id 1) must show all three factory rooms; each category must show at
            // least one.
            EXPECT_GE (shown, filter == 1 ? 3 : 1);
        }
    }
}
