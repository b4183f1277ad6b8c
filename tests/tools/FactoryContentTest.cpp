#include "content-factory/FactoryAnalysis.h"
#include "content-factory/FactoryContentSet.h"
#include "content-factory/MeasuredHrirSet.h"
#include "content/SpaceDescriptionFiles.h"
#include "plugin/OrbisonicAudioProcessor.h"
#include "support/IsolatedInstall.h"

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
}
