// Filters that hold a value no measured response can have (NaN, an infinity, 1e30), for every
// kind of item that brings filters: the library refuses them with a message when it loads them,
// they never reach the audio path, and an instance that plays the item keeps playing what it had.

#include "tests/plugin/AudioPathTestSupport.h"

#include "core/ContentLoadMessages.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/ImpossibleFilters.h"

#include <functional>

using namespace audioPathTests;

namespace refusedFilterTests
{
    using Writer = fixtures::ContentTreeWriter;
    using spatialWrapperTests::InstalledContent;

    constexpr juce::int64 compensationId = 41, emulationId = 42;

    /** One kind of item: how to install it whole, how to put damaged files in its place and load
        them as the library does, how to choose it in a processor, and whether the library holds
        it playable. */
    struct Kind
    {
        const char* name;
        std::function<void (InstalledContent&, const juce::File& folder)> installWhole;
        std::function<bool (InstalledContent&, const juce::File& folder, float value)> installDamaged;   // true when the library took it
        std::function<void (InstalledContent&, Harness&)> choose;
        std::function<bool (InstalledContent&)> holdsPlayable;
    };

    std::filesystem::path toPath (const juce::File& file) { return file.getFullPathName().toStdString(); }

    Writer::Headphones emulationLayout()
    {
        Writer::Headphones layout;
        layout.id = emulationId;
        layout.folderName = "Emulation";
        return layout;
    }

    Writer::BinauralProfile profileLayout()
    {
        Writer::BinauralProfile layout;
        layout.id = profileId;
        layout.order = 5;
        layout.isDefaultProfile = true;
        layout.binFileBaseName = "profile";
        layout.folderName = "Profile";
        return layout;
    }

    void writeRoom (const juce::File& folder, std::vector<uint8_t> renderData)
    {
        Writer::Room room;
        room.id = roomA;
        room.folderName = "Room";
        room.playbackSystems = { { "Stereo.json", systemA, "Stereo", "Stereo.png", "stereo" } };
        room.renderData = std::move (renderData);
        Writer::writeRoom (toPath (folder), room);
    }

    void chooseRoom (Harness& harness)
    {
        harness.processor.getAudioPath().getSpatialWrapper().setRenderTarget (roomA, profileId, systemA);
        harness.processor.getAudioPath().setRequestedRenderModeAndTrim (roomMode, ProcessorAudioPath::defaultTrimDb);
    }

    juce::File roomFolderIn (const juce::File& folder) { return folder.getChildFile ("Room"); }

    /** Installs room A (one tap) whole. */
    void installRoom (InstalledContent& content, const juce::File& folder)
    {
        writeRoom (folder, fixtures::RenderDataWriter::writeRoom (spatialWrapperTests::singleTapRoom (1.0f, 0.0f)));
        content.library.loadSpaceFolder (roomFolderIn (folder), false);
    }

    /** Installs room A and the default profile whole. */
    void installRoomAndProfile (InstalledContent& content, const juce::File& folder)
    {
        installRoom (content, folder);
        content.library.loadBinauralProfileFolder (juce::File (Writer::writeBinauralProfile (toPath (folder), profileLayout()).string()));
    }

    /** Chooses the headphone emulation's or compensation's item from the content, in the
        emulation's mode (which the compensation follows too). */
    template <typename Effect>
    void chooseFilter (Effect& effect, juce::int64 id, InstalledContent& content, Harness& harness)
    {
        effect.setContentLoader (&content.library);
        effect.setSelectedId (id);
        selectEmulation (harness.processor);
    }


    std::vector<Kind> kinds()
    {
        return {
            { "compensation bundle",
              [] (InstalledContent& content, const juce::File& folder)
              {
                  Writer::writeCompensationsFolder (toPath (folder), { compensationId, 43 });
                  content.library.loadCompensationsBundleFolder (folder);
              },
              [] (InstalledContent& content, const juce::File& folder, float value)
              {
                  Writer::writeCompensationsFolder (toPath (folder), { compensationId, 43 });
                  fixtures::ImpossibleFilters::writeCompensationsBin (toPath (folder.getChildFile ("compensations.bin")),
                                                                      { (uint32_t) compensationId, 43 }, (uint32_t) compensationId, value);
                  content.library.loadCompensationsBundleFolder (folder);
                  EXPECT_NE (content.library.findCompensation (43), nullptr) << "the others of the bundle stay";
                  return content.library.findCompensation (compensationId) != nullptr;
              },
              [] (InstalledContent& content, Harness& harness)
              {
                  chooseFilter (harness.processor.getAudioPath().getHeadphoneCompensation(), compensationId, content, harness);
              },
              [] (InstalledContent& content) { return content.library.findCompensation (compensationId) != nullptr; } },

            { "headphone emulation",
              [] (InstalledContent& content, const juce::File& folder)
              {
                  content.library.loadHeadphonesFolder (juce::File (Writer::writeHeadphones (toPath (folder), emulationLayout()).string()), false);
              },
              [] (InstalledContent& content, const juce::File& folder, float value)
              {
                  const auto written = fixtures::ImpossibleFilters::writeHeadphones (toPath (folder), emulationLayout(), value);
                  return content.library.loadHeadphonesFolder (juce::File (written.string()), false);
              },
              [] (InstalledContent& content, Harness& harness)
              {
                  chooseFilter (harness.processor.getAudioPath().getHeadphoneEmulation(), emulationId, content, harness);
              },
              [] (InstalledContent& content) { return content.library.findHeadphones (emulationId) != nullptr; } },

            { "binaural profile",
              installRoomAndProfile,
              [] (InstalledContent& content, const juce::File& folder, float value)
              {
                  installRoom (content, folder);
                  const auto written = fixtures::ImpossibleFilters::writeBinauralProfile (toPath (folder), profileLayout(), value);
                  return content.library.loadBinauralProfileFolder (juce::File (written.string()));
              },
              [] (InstalledContent&, Harness& harness) { chooseRoom (harness); },
              [] (InstalledContent& content) { return content.library.findBinauralProfile (profileId) != nullptr; } },

            { "room",
              installRoomAndProfile,
              [] (InstalledContent& content, const juce::File& folder, float value)
              {
                  // The room's description loads; its render data are read when it is played.
                  writeRoom (folder, fixtures::ImpossibleFilters::roomRenderData (value));
                  content.library.reloadSpaceFolder (roomFolderIn (folder), false);
                  return content.library.loadRoomRenderData (roomA, systemA);
              },
              [] (InstalledContent&, Harness& harness) { chooseRoom (harness); },
              [] (InstalledContent& content) { return content.library.loadRoomRenderData (roomA, systemA); } },
        };
    }

    constexpr double rate = 48000.0;

    /** Runs the check for every kind and every impossible value, on a content library of its own
        at the test's rate. */
    void forEveryCase (const std::function<void (const Kind&, float value, InstalledContent&)>& check)
    {
        for (const auto& kind : kinds())
            for (const auto& value : fixtures::ImpossibleFilters::impossibleValues())
            {
                SCOPED_TRACE (testing::Message() << kind.name << ", " << value.name);
                InstalledContent content;
                content.library.setSampleRate (rate);
                check (kind, value.sample, content);
            }
    }

    /** Every sample finite and within the bound. */
    bool isWithin (const Buffer& signal, float bound)
    {
        return findUnclean (signal) == -1 && signal.getMagnitude (0, signal.getNumSamples()) < bound;
    }
}

using namespace refusedFilterTests;

TEST (AudioPathRefusedFilterTest, AFilterNoMeasuredResponseCanHaveIsRefusedWithAMessageAndNeverPlayed)
{
    forEveryCase ([] (const Kind& kind, float value, InstalledContent& fresh)
    {
        // A library that meets the damaged item refuses it with a message.
        ContentLoadMessages::clear();
        EXPECT_FALSE (kind.installDamaged (fresh, fresh.root, value));
        EXPECT_FALSE (kind.holdsPlayable (fresh));
        const auto messages = ContentLoadMessages::getAll().joinIntoString ("\n");
        EXPECT_TRUE (messages.contains ("holds a value that no measured response can have")) << messages;

        // Chosen, it is not played: the output stays finite, at about the input's level.
        auto harness = makeHarness (rate, 512, true, &fresh.library);
        kind.choose (fresh, *harness);
        harness->settle ({ 512 });
        auto signal = makeDc (2, (int) (rate * 0.3));
        harness->run (signal, { 512 });
        EXPECT_TRUE (isWithin (signal, 1.0f));
    });
}

TEST (AudioPathRefusedFilterTest, AnInstancePlayingAnItemKeepsWhatItPlayedWhenTheItemIsReplacedByOneThatIsRefused)
{
    forEveryCase ([] (const Kind& kind, float value, InstalledContent& content)
    {
        kind.installWhole (content, content.root);
        ASSERT_TRUE (kind.holdsPlayable (content));

        auto harness = makeHarness (rate, 512, true, &content.library);
        kind.choose (content, *harness);
        harness->settle ({ 512 });
        auto before = makeDc (2, (int) (rate * 0.5));
        harness->run (before, { 512 });
        const float level[] { before.getSample (0, before.getNumSamples() - 1), before.getSample (1, before.getNumSamples() - 1) };
        ASSERT_NE (level[0], 0.0f);

        // The item's files are replaced by damaged ones and loaded again, and it is chosen again.
        kind.installDamaged (content, content.root, value);
        kind.choose (content, *harness);
        harness->waitForRoomData();

        auto after = makeDc (2, (int) (rate * 0.5));
        harness->run (after, { 512 });
        ASSERT_EQ (findUnclean (after), -1);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < after.getNumSamples(); ++i)
                ASSERT_NEAR (after.getSample (c, i), level[c], 1.0e-4f * std::abs (level[c]) + 1.0e-6f) << "channel " << c << ", sample " << i;
    });
}
