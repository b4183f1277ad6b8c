#pragma once

#include "plugin/OVPluginProcessorBase.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVControlsListener.h"
#include "ui/toolkit/PictureDecoderThread.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The base of a plug-in editor window: a full-size background component drawn with the shared
    main look-and-feel, the editor's image registry filled with every embedded image (the last
    editor to close frees every decoded picture), and a timer step that turns the processor's
    parameter-changed flags into one refresh call per changed parameter. */
class OVPluginEditorBase : public juce::AudioProcessorEditor,
                           public OVControlsListener,
                           public juce::Timer
{
public:
    explicit OVPluginEditorBase (OVPluginProcessorBase& processor);
    ~OVPluginEditorBase() override;

    /** A public parameter changed; index is its position in the public identifier list. */
    virtual void parameterChanged (int index) = 0;

    /** A private parameter changed; index is its position in the private identifier list. */
    virtual void privateParameterChanged (int index) = 0;

    /** Stores the design bounds and resizes the editor to them, keeping its position. */
    void setEditorBounds (juce::Rectangle<int> bounds);
    juce::Rectangle<int> getEditorBounds() const noexcept   { return editorBounds; }

    /** The parameter refresh; the concrete editor starts the timer and calls this first. */
    void timerCallback() override;

protected:
    /** Starts decoding the large pictures of the views shown in the first frame on a thread of
        their own, largest first, at the scale of the main display: the concrete editor calls it
        once its views are laid out, so that the decoding overlaps the opening of the window. */
    void decodeFirstFramePicturesAhead();

    OVPluginProcessorBase& processor;
    // Declared before every component, so that it outlives them all.
    SharedOrbisonicLookAndFeel lookAndFeel;
    OVComponentWithBackgroundImg backgroundComponent;
    MRImagesContainer imageRegistry;
    juce::Rectangle<int> editorBounds;

private:
    // Declared after the registry: it is stopped before the registry and the pictures go.
    PictureDecoderThread picturesAhead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVPluginEditorBase)
};
