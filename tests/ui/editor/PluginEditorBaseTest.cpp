#include "support/FixtureProcessor.h"
#include "ui/editor/OVPluginEditorBase.h"

#include <gtest/gtest.h>

namespace
{
    /** Records the refresh calls in order. */
    struct RecordingEditor : OVPluginEditorBase
    {
        using OVPluginEditorBase::OVPluginEditorBase;
        using OVPluginEditorBase::backgroundComponent;
        using OVPluginEditorBase::imageRegistry;

        void parameterChanged (int index) override          { calls.add ("public " + juce::String (index)); }
        void privateParameterChanged (int index) override   { calls.add ("private " + juce::String (index)); }
        void controlChanged (OVControlBase*, ControlAction) override {}

        juce::StringArray calls;
    };

    struct PluginEditorBaseTest : ::testing::Test
    {
        PluginEditorBaseTest()
        {
            // Whatever the processor raised while it was built is consumed first.
            editor.timerCallback();
            editor.calls.clear();
        }

        OrbisonicAudioProcessor& processor() { return fixture.processor; }
        std::atomic<bool>& publicFlag (int index) { return processor().publicParameterChanged.at (index); }
        std::atomic<bool>& privateFlag (int index) { return processor().hiddenProcessor.privateParameterChanged.at (index); }

        FixtureProcessor fixture;
        RecordingEditor editor { fixture.processor };
    };
}

TEST_F (PluginEditorBaseTest, BuildsTheRegistryAndTheBackgroundAndTakesItsDesignBounds)
{
    // The harness's processor runs on the fixture content set.
    EXPECT_EQ (processor().getContentLoader().getSpaces()->size(), 2u);

    EXPECT_GT (editor.imageRegistry.getNumImages(), 0);
    EXPECT_NE (editor.imageRegistry.getImage ("bottomPanel_png"), nullptr);
    EXPECT_EQ (editor.backgroundComponent.backgroundImage, nullptr);
    EXPECT_EQ (editor.getEditorBounds(), juce::Rectangle<int>());
    EXPECT_FALSE (editor.isTimerRunning());

    editor.setTopLeftPosition (7, 9);
    editor.setEditorBounds ({ 0, 0, 1096, 632 });
    EXPECT_EQ (editor.getEditorBounds(), juce::Rectangle<int> (0, 0, 1096, 632));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (7, 9, 1096, 632));
}

TEST_F (PluginEditorBaseTest, RefreshCallsOneHookPerChangedParameterPublicFirst)
{
    // Nothing raised globally: the entries are not even looked at.
    publicFlag (1) = true;
    editor.timerCallback();
    EXPECT_TRUE (editor.calls.isEmpty());
    EXPECT_TRUE (publicFlag (1).load());
    publicFlag (1) = false;

    // Raised globally but no entry: no hook, and the global flag is consumed.
    processor().anyParameterChanged = true;
    editor.timerCallback();
    EXPECT_TRUE (editor.calls.isEmpty());
    EXPECT_FALSE (processor().anyParameterChanged.load());

    // A public and a private parameter through the processor's own listener, the volume twice.
    auto* volume = processor().parameters.getParameter ("Volume");
    ASSERT_NE (volume, nullptr);
    volume->setValueNotifyingHost (0.25f);
    volume->setValueNotifyingHost (0.75f);
    privateFlag (2) = true;
    editor.timerCallback();
    EXPECT_EQ (editor.calls, juce::StringArray ({ "public 1", "private 2" }));

    editor.calls.clear();
    editor.timerCallback();
    EXPECT_TRUE (editor.calls.isEmpty());
    EXPECT_FALSE (publicFlag (1).load());
    EXPECT_FALSE (privateFlag (2).load());
}
