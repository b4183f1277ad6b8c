/*
 * Drives the editor's meters view against a fixture processor, covering child layout, knob and
 * label binding to the volume parameter, timed meter decay, clip-flag clearing and the
 * safe-headroom lock. The view reads time through an injected clock that returns the fixture's now
 * field, so each test steps time by hand. Images load once per suite into a static container that
 * every view borrows. Changes that reach the UI later are awaited with pumpUntil. One test writes
 * to the meters from a second thread while the view reads and clears.
 */
#include "support/FixtureProcessor.h"
#include "support/GuiHarness.h"
#include "ui/editor/MetersView.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    struct MetersViewTest : ::testing::Test
    {
        // This runs before the first test's fixture is built, so the view member can dereference
        // images when it is constructed.
        static void SetUpTestSuite()
        {
            images = std::make_unique<MRImagesContainer>();
            images->loadEmbeddedImages();
        }

        static void TearDownTestSuite()   { images.reset(); }

        MetersViewTest()
        {
            // The lambda reads now on every call, so assigning now between updateMeters calls sets
            // the time the view sees.
            view.setClock ([this] { return now; });
        }

        OrbisonicAudioProcessor& processor()   { return fixture.processor; }

        float volume()
        {
            auto* parameter = processor().parameters.getParameter ("Volume");
            // Converting back from the normalised value gives dB figures, so tests can compare
            // against numbers such as 3.
            return parameter->convertFrom0to1 (parameter->getValue());
        }

        std::vector<std::atomic<bool>*> clipFlags()
        {
            // The order is input left, input right, output left, output right; tests use it only
            // to set or check all four.
            return { &processor().getAudioPath().inputMeter.clipLeft, &processor().getAudioPath().inputMeter.clipRight,
                     &processor().getAudioPath().outputMeter.clipLeft, &processor().getAudioPath().outputMeter.clipRight };
        }

        static inline std::unique_ptr<MRImagesContainer> images;
        SharedOrbisonicLookAndFeel lookAndFeel;
        // Members are constructed in declaration order, and the view's initialiser uses
        // fixture.processor, so the fixture must be declared first.
        FixtureProcessor fixture;
        MetersView view { *images, fixture.processor, fixture.processor.publicParameterIds,
                          *fixture.processor.privateParameterIds, nullptr };
        // The clock starts at 1000, so the first updateMeters records 1000.
        juce::int64 now = 1000;
    };
}

TEST_F (MetersViewTest, ChildrenSitAtTheirBoundsWithTheLockHidden)
{
    EXPECT_EQ (view.inputMeter.getBounds(), juce::Rectangle<int> (16, 17, 40, 185));
    EXPECT_EQ (view.outputMeter.getBounds(), juce::Rectangle<int> (216, 17, 40, 185));
    EXPECT_EQ (view.volumeKnob.getBounds(), juce::Rectangle<int> (60, 43, 153, 154));
    EXPECT_EQ (view.volumeLabel.getBounds(), juce::Rectangle<int> (101, 33, 70, 20));
    EXPECT_EQ (view.safeHeadroomButton.getBounds(), juce::Rectangle<int> (169, 185, 34, 18));
    EXPECT_EQ (view.lockImage.getBounds(), juce::Rectangle<int> (162, 34, 16, 16));
    EXPECT_EQ (view.safeHeadroomLabel.getBounds(), juce::Rectangle<int> (65, 184, 120, 20));
    EXPECT_EQ (view.safeHeadroomLabel.getText(), "Safe headroom");

    for (juce::Component* child : std::initializer_list<juce::Component*> { &view.inputMeter, &view.outputMeter, &view.volumeKnob,
                                                                            &view.volumeLabel, &view.safeHeadroomLabel,
                                                                            &view.safeHeadroomButton })
        EXPECT_TRUE (child->isVisible() && child->getParentComponent() == &view);
    EXPECT_EQ (view.lockImage.getParentComponent(), &view);
    EXPECT_FALSE (view.lockImage.isVisible());

    EXPECT_EQ (view.volumeKnob.getComponentID(), "Volume");
    EXPECT_EQ (view.safeHeadroomButton.getComponentID(), "SafeHeadroom");
    EXPECT_EQ (view.safeHeadroomButton.getTag(), 1);
    EXPECT_EQ (view.volumeLabel.findColour (juce::Label::textColourId), juce::Colour (0xfad9d9d9));

    view.setSize (272, 216);
    GuiHarness::snapshot (view, 1.0f);
    GuiHarness::snapshot (view, 2.0f);
}

TEST_F (MetersViewTest, ShortParameterListsBindNothing)
{
    ParameterIdList none;
    MetersView unbound (*images, processor(), none, none, nullptr);
    // With empty id lists, the knob gets no component ID and does not follow the parameter. The
    // bound view's knob jumps to 24.0, the value for normalised 1.0.
    EXPECT_TRUE (unbound.volumeKnob.getComponentID().isEmpty());

    const auto before = unbound.volumeKnob.getValue();
    processor().parameters.getParameter ("Volume")->setValueNotifyingHost (1.0f);
    EXPECT_EQ (unbound.volumeKnob.getValue(), before);
    EXPECT_EQ (view.volumeKnob.getValue(), 24.0);
}

TEST_F (MetersViewTest, MetersStepOncePerFortyMillisecondsByTheElapsedTime)
{
    auto& input = processor().getAudioPath().inputMeter;
    input.peakLeft = 1.0f;
    processor().getAudioPath().outputMeter.clipRight = true;

    // A peak of 1.0 reads as level 0. Output's right flag shows as a clip on channel 1 only.
    view.updateMeters();
    EXPECT_EQ (view.lastMeterUpdateMs, 1000);
    EXPECT_NEAR (view.inputMeter.getLevel (0), 0.0f, 1.0e-4f);
    EXPECT_TRUE (view.outputMeter.getClip (1));
    EXPECT_FALSE (view.outputMeter.getClip (0));

    // The signal stops: the level falls by 0.015 dB per elapsed millisecond, at 40 ms steps
    // only; a clock that went back changes nothing until it is 40 ms past the last update again.
    input.peakLeft = 0.0f;
    struct Tick { juce::int64 time, lastUpdate; float level; };
    // Drops follow 0.015 dB per ms at 40 ms steps. At 1020, 20 ms have passed, so nothing happens.
    // At 1040, 40 ms give 40 × 0.015 = −0.6. At 1060 only 20 ms have passed, and 500 is behind the
    // last update. At 1120, 80 ms more take it to −1.8.
    for (const auto& tick : { Tick { 1020, 1000, 0.0f }, Tick { 1040, 1040, -0.6f }, Tick { 1060, 1040, -0.6f },
                              Tick { 500, 1040, -0.6f }, Tick { 1120, 1120, -1.8f } })
    {
        now = tick.time;
        view.updateMeters();
        EXPECT_EQ (view.lastMeterUpdateMs, tick.lastUpdate) << "at " << tick.time;
        EXPECT_NEAR (view.inputMeter.getLevel (0), tick.level, 1.0e-4f) << "at " << tick.time;
    }
}

TEST_F (MetersViewTest, APressOnEitherMeterClearsAllFourClipFlags)
{
    for (auto* meter : { &view.inputMeter, &view.outputMeter })
    {
        for (auto* flag : clipFlags())
            *flag = true;

        // A press on either meter clears both meters' flags.
        GuiHarness::mouseDown (*meter, { 20.0f, 100.0f });

        for (auto* flag : clipFlags())
            EXPECT_FALSE (flag->load());

        // Advancing 40 ms makes updateMeters take a step, so the displayed clip states are
        // refreshed from the cleared flags.
        now += 40;
        view.updateMeters();
        EXPECT_FALSE (view.inputMeter.getClip (0) || view.inputMeter.getClip (1)
                      || view.outputMeter.getClip (0) || view.outputMeter.getClip (1));
    }
}

TEST_F (MetersViewTest, TypingANumberIntoTheValueLabelSetsTheVolume)
{
    view.volumeLabel.showEditor();
    auto* editor = view.volumeLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("3");
    view.volumeLabel.hideEditor (false);

    // The typed value reaches the parameter later, so the test pumps messages for up to 5000 ms.
    EXPECT_TRUE (GuiHarness::pumpUntil ([this] { return volume() == 3.0f; }, 5000));
    EXPECT_EQ (view.volumeLabel.getText(), "+3 dB");

    // The host moves the parameter: the knob and its label follow.
    processor().parameters.getParameter ("Volume")->setValueNotifyingHost (
        processor().parameters.getParameter ("Volume")->convertTo0to1 (-7.0f));
    EXPECT_TRUE (GuiHarness::pumpUntil ([this] { return view.volumeLabel.getText() == "-7 dB"; }, 5000));
}

TEST_F (MetersViewTest, TheLockFollowsSafeHeadroomThroughItsParameter)
{
    auto* safeHeadroom = processor().hiddenProcessor.privateParameters.getParameter ("SafeHeadroom");
    ASSERT_NE (safeHeadroom, nullptr);

    for (const bool on : { true, false, true, false })
    {
        safeHeadroom->setValueNotifyingHost (on ? 1.0f : 0.0f);
        // What the editor's private-parameter hook does.
        view.setSafeHeadroomLock (processor().getPrivateParameterValue (1) > 0.5f);

        EXPECT_EQ (view.safeHeadroomButton.getToggleState(), on);
        EXPECT_EQ (view.lockImage.isVisible(), on);
        EXPECT_EQ (view.volumeKnob.isEnabled(), ! on);
        EXPECT_EQ (view.volumeLabel.isEnabled(), ! on);
    }

    // The switch drives the parameter, and the processor lowers the volume to -12 dB.
    GuiHarness::click (view.safeHeadroomButton);
    EXPECT_GT (processor().getPrivateParameterValue (1), 0.5f);
    // Turning safe headroom on brings the volume to −12 dB. The label shows that once the change
    // reaches the view.
    EXPECT_TRUE (GuiHarness::pumpUntil ([this] { return view.volumeLabel.getText() == "-12 dB"; }, 5000));
}

TEST_F (MetersViewTest, TheAudioThreadMetersWhileTheViewReadsAndClears)
{
    // A stand-in for the audio thread meters full-scale blocks while the view refreshes and
    // clears; neither side waits for the other.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([this, &stop, &blocks]
    {
        // Samples of 1.5 exceed full scale, so every block raises the clip flags. Its level,
        // 20·log10 (1.5) ≈ 3.5 dB, explains the check for a level above 3.
        std::vector<float> samples (64, 1.5f);
        const float* channels[] = { samples.data(), samples.data() };
        while (! stop.load())
        {
            processor().getAudioPath().inputMeter.update (channels, 2, 0, 64);
            processor().getAudioPath().outputMeter.update (channels, 2, 0, 64);
            ++blocks;
        }
    });

    // The loop runs at least 200 steps and until 10 blocks are done, so reads and resets overlap
    // with the audio thread's writes.
    for (int step = 0; step < 200 || blocks.load() < 10; ++step)
    {
        now += 40;
        view.updateMeters();
        if (step % 3 == 0)
            view.resetClipIndicators();
    }

    // A whole block after the last clearing raises the flags again.
    const auto cleared = blocks.load();
    // Waiting for two more blocks means at least one whole block started after the last clearing.
    while (blocks.load() < cleared + 2)
        std::this_thread::yield();
    stop = true;
    audio.join();

    // Time moves 40 ms so this updateMeters steps and reads the flags raised after the last
    // clearing.
    now += 40;
    view.updateMeters();
    EXPECT_TRUE (view.inputMeter.getClip (0) && view.outputMeter.getClip (1));
    EXPECT_GT (view.outputMeter.getLevel (0), 3.0f);

    view.resetClipIndicators();
    for (auto* flag : clipFlags())
        EXPECT_FALSE (flag->load());
}
