#include "content-factory/FactoryAnalysis.h"
#include "content-factory/FactoryContentSet.h"
#include "content-factory/LoudnessMeter.h"
#include "content-factory/MeasuredHrirSet.h"
#include "content/BinauralProfileFiles.h"
#include "content/LoadedBinauralProfile.h"
#include "content/SpaceDescriptionFiles.h"
#include "core/ContentCategory.h"
#include "engine/RenderDataBlock.h"
#include "engine/SpatialAudioPrerender.h"
#include "plugin/OrbisonicAudioProcessor.h"
#include "plugin/SpatialAudioPrerenderedConvolver.h"
#include "support/IsolatedInstall.h"
#include "tools/fixtures/NoiseSignal.h"
#include "tools/fixtures/PictureWriter.h"
#include "ui/editor/OrbisonicAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace
{
    /** The factory set, generated once into a scratch folder for all cases. */
    class FactoryContentTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            folder = std::filesystem::temp_directory_path() / ("vs-factory-" + std::to_string (::getpid()));
            std::filesystem::remove_all (folder);
            factory::FactoryContentSet::write (folder, factory::MeasuredHrirSet::defaultFile());
        }

        static void TearDownTestSuite() { std::filesystem::remove_all (folder); }

        static inline std::filesystem::path folder;
    };

    /** Stereo signals: one vector per channel. */
    using Channels = std::vector<std::vector<double>>;

    /** The input through the room's playback system and the factory profile at the rate, as the
        processor plays it at 0 dB volume: the product's prerenderer, then its convolver, in blocks
        of 512 samples. */
    Channels playThroughRoom (const std::filesystem::path& roomFolder, const std::filesystem::path& profileFolder,
                              double rate, const std::vector<std::vector<float>>& input)
    {
        LoadedBinauralProfile profile;
        EXPECT_EQ (readBinauralProfileDescriptionFile (juce::File ((profileFolder / "Description.json").string()), profile.description), 0);
        EXPECT_TRUE (loadBinauralProfileRenderData (profile));
        const auto& profileData = rate == 48000.0 ? profile.data48000 : profile.data44100;

        SpaceContentDescription description;
        EXPECT_EQ (readSpaceDescriptionFile (juce::File ((roomFolder / "Description.json").string()), description), 0);
        if (profileData == nullptr || description.playbackSystems.empty())
            return {};
        const auto& system = description.playbackSystems.begin()->second;
        const auto room = readRenderDataFile (juce::File (system.folderPath)
                                                  .getChildFile (system.BinFileBaseName + (rate == 48000.0 ? "_48000.bin" : "_44100.bin")));
        if (room == nullptr)
            return {};

        SpatialAudioPrerender prerender;
        juce::AudioBuffer<float> left, right;
        if (! prerender.prerender (RenderDataBlock (*room), RenderDataBlock (*profileData), left, right,
                                   factory::FactoryContentSet::order, [] { return false; }))
            return {};

        constexpr int block = 512;
        SpatialAudioPrerenderedConvolver convolver;
        convolver.prepare ({ rate, (juce::uint32) block, 2 });
        EXPECT_TRUE (convolver.loadResponses (left, right));
        const int length = (int) input[0].size();
        Channels output (2, std::vector<double> ((size_t) length));
        juce::AudioBuffer<float> buffer (2, block);
        for (int start = 0; start < length; start += block)
        {
            const int count = std::min (block, length - start);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input[(size_t) c].data() + start, count);
            convolver.process (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), 2, count);
            for (int c = 0; c < 2; ++c)
                std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + count, output[(size_t) c].begin() + start);
        }
        return output;
    }

    TEST_F (FactoryContentTest, EveryRoomValidatesAndTheStudioIsTheDefault)
    {
        int defaults = 0;
        for (const auto& room : factory::FactoryContentSet::rooms())
        {
            SpaceContentDescription description;
            const auto file = juce::File ((folder / "Spaces" / factory::FactoryContentSet::roomFolderName (room) / "Description.json").string());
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
        const std::pair<std::string, Kind> pictures[] { { "TileImage.png", Kind::tile }, { "PreviewImage.png", Kind::preview },
                                                        { std::string (factory::FactoryContentSet::systemFolderName) + "/Stereo.png", Kind::bigImage } };
        for (const auto& room : factory::FactoryContentSet::rooms())
            for (const auto& [name, kind] : pictures)
                for (const int scale : { 1, 2 })
                {
                    auto file = folder / "Spaces" / factory::FactoryContentSet::roomFolderName (room) / name;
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
        const auto factoryRoot = install.factoryFolder (dcSpace).parent_path();
        std::filesystem::copy (folder, factoryRoot, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);

        OrbisonicAudioProcessor processor;
        auto& library = processor.getContentLoader();
        EXPECT_EQ (library.getSpaces()->size(), 3u);
        ASSERT_NE (library.findBinauralProfile (factory::FactoryContentSet::profileId), nullptr);
        EXPECT_EQ (library.getDefaultBinauralProfileId(), factory::FactoryContentSet::profileId);

        const auto studio = factory::FactoryContentSet::rooms().front();
        EXPECT_TRUE (processor.getNonParameterData (0).equalsWithSameType ((juce::int64) studio.id));
        EXPECT_TRUE (processor.getNonParameterData (1).equalsWithSameType ((juce::int64) (factory::FactoryContentSet::playbackSystemIdBase * studio.id + 1)));
        EXPECT_TRUE (processor.getNonParameterData (3).equalsWithSameType ((juce::int64) factory::FactoryContentSet::profileId));
    }

    TEST_F (FactoryContentTest, TheProfileRendersTheMeasuredHeadsInterauralCues)
    {
        // Rendered by the product's renderer at 48 kHz, compared with the measured set at 44.1 kHz.
        const auto figures = factory::FactoryAnalysis::analyseProfile (folder, factory::MeasuredHrirSet::defaultFile());
        ASSERT_TRUE (figures.loaded);
        EXPECT_GT (figures.measuredItd, 0.0005); // the right ear is later for a source on the left
        EXPECT_NEAR (figures.itd, figures.measuredItd, 0.0001);
        EXPECT_GT (figures.measuredIld, 3.0);
        EXPECT_NEAR (figures.ild, figures.measuredIld, 2.0);
        EXPECT_LE (figures.frontMismatch, 1.0);
    }

    TEST_F (FactoryContentTest, EachRoomGivesTheDirectSoundFromThirtyDegreesReflectionsAndTheModelledDecay)
    {
        for (const auto& room : factory::FactoryAnalysis::analyseRooms (folder, factory::MeasuredHrirSet::defaultFile()))
        {
            SCOPED_TRACE (room.name);
            ASSERT_TRUE (room.loaded);
            ASSERT_GT (room.measuredLag, 0.0002);
            EXPECT_NEAR (room.lagLeft, room.measuredLag, 0.0001);   // left loudspeaker: the right ear is later
            EXPECT_NEAR (room.lagRight, -room.measuredLag, 0.0001); // right loudspeaker: the left ear is later
            EXPECT_GE (room.reflectionsFound, 3);
            EXPECT_GE (2 * room.reflectionsFound, room.reflectionsExpected);
            EXPECT_NEAR (room.t30, room.target, 0.2 * room.target);
        }
    }

    TEST_F (FactoryContentTest, EveryRoomKeepsTheLoudnessOfPinkNoiseAndFullScaleNoisePeaksBelowTwelveDecibels)
    {
        // Independent noise on the two inputs (a wide stereo mix) and the same noise on both (a
        // centred mono one); a second of reverberation before the loudness is measured over the
        // next one and a half seconds (the hall's tail is 25 dB down by then).
        const auto profileFolder = folder / "BinauralProfiles" / factory::FactoryContentSet::profileFolderName();
        for (const double rate : { 48000.0, 44100.0 })
        {
            const auto skip = (size_t) rate, length = (size_t) (2.5 * rate);
            const auto pink = fixtures::NoiseSignal::pink (length, 1, 0.1f), otherPink = fixtures::NoiseSignal::pink (length, 2, 0.1f);
            const auto white = fixtures::NoiseSignal::uniform (length, 3), otherWhite = fixtures::NoiseSignal::uniform (length, 4);
            const Channels pinkIn { { pink.begin(), pink.end() }, { otherPink.begin(), otherPink.end() } };
            const double inputLoudness = factory::LoudnessMeter::loudness (pinkIn, rate, skip);

            for (const auto& room : factory::FactoryContentSet::rooms())
            {
                const auto roomFolder = folder / "Spaces" / factory::FactoryContentSet::roomFolderName (room);
                for (const bool same : { false, true })
                {
                    SCOPED_TRACE (room.name + " at " + std::to_string ((int) rate) + " Hz" + (same ? ", the same noise on both inputs" : ""));
                    const auto pinkOut = playThroughRoom (roomFolder, profileFolder, rate, { pink, same ? pink : otherPink });
                    ASSERT_EQ (pinkOut.size(), 2u);
                    const double sameInputLoudness = factory::LoudnessMeter::loudness ({ pinkIn[0], pinkIn[0] }, rate, skip);
                    EXPECT_NEAR (factory::LoudnessMeter::loudness (pinkOut, rate, skip), same ? sameInputLoudness : inputLoudness, 1.0);

                    double peak = 0.0;
                    for (const auto& channel : playThroughRoom (roomFolder, profileFolder, rate, { white, same ? white : otherWhite }))
                        for (const auto sample : channel)
                            peak = std::max (peak, std::abs (sample));
                    EXPECT_LT (20.0 * std::log10 (peak), 12.0);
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
        auto& grid = editor.getRoomGrid();
        // "All spaces" and the categories "Studios", "Consumer" and "Live venues"; "Favourites"
        // holds the user's choice and "Other" what fits no category.
        for (const int filter : { 1, 3, 4, 5 })
        {
            SCOPED_TRACE (grid.getFilterBox().getItemText (grid.getFilterBox().indexOfItemId (filter)));
            grid.getFilterBox().setSelectedId (filter, juce::dontSendNotification);
            grid.filterAndSortItems();
            int shown = 0;
            for (const auto& room : factory::FactoryContentSet::rooms())
                if (auto* tile = grid.findTile (room.id); tile != nullptr && tile->isVisible())
                    ++shown;
            EXPECT_GE (shown, filter == 1 ? 3 : 1);
        }
    }
}
