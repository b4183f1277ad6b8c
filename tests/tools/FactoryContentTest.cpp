#include "content-factory/FactoryAnalysis.h"
#include "content-factory/FactoryContentSet.h"
#include "content-factory/MeasuredHrirSet.h"
#include "content/SpaceDescriptionFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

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

    TEST_F (FactoryContentTest, TheProfileLoadsAndItsEarsMatchAtTheFront)
    {
        const auto figures = factory::FactoryAnalysis::analyseProfile (folder, factory::MeasuredHrirSet::defaultFile());
        ASSERT_TRUE (figures.loaded);
        EXPECT_LE (figures.frontMismatch, 1.0);
        EXPECT_GT (figures.ild, 0.0); // a source on the left is louder in the left ear
    }

    TEST_F (FactoryContentTest, EachRoomGivesASymmetricDirectSoundReflectionsAndTheModelledDecay)
    {
        for (const auto& room : factory::FactoryAnalysis::analyseRooms (folder, factory::MeasuredHrirSet::defaultFile()))
        {
            SCOPED_TRACE (room.name);
            ASSERT_TRUE (room.loaded);
            EXPECT_NE (room.lagLeft, 0.0);
            EXPECT_NEAR (room.lagLeft, -room.lagRight, 1e-4);
            EXPECT_GE (room.reflectionsFound, std::min (3, room.reflectionsExpected));
            EXPECT_NEAR (room.t30, room.target, 0.2 * room.target);
        }
    }
}
