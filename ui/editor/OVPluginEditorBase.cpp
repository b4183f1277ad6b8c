#include "ui/editor/OVPluginEditorBase.h"

#include "ui/toolkit/LazyImagePixels.h"

namespace
{
    // The editors open in the process, all of them on the message thread.
    int openEditors = 0;
}

OVPluginEditorBase::OVPluginEditorBase (OVPluginProcessorBase& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    backgroundComponent.setLookAndFeel (&lookAndFeel.get());
    imageRegistry.loadEmbeddedImages();
    ++openEditors;
}

OVPluginEditorBase::~OVPluginEditorBase()
{
    stopTimer();
    backgroundComponent.setLookAndFeel (nullptr);

    // The views are gone. With the last window of the process closed, no picture is shown until
    // another one opens: the content library's pictures, which live on with it, let go of their
    // pixels as well, and are decoded again when drawn again.
    if (--openEditors == 0)
        LazyImagePixels::releaseDecodedPixels();
}

void OVPluginEditorBase::setEditorBounds (juce::Rectangle<int> bounds)
{
    editorBounds = bounds;
    setSize (bounds.getWidth(), bounds.getHeight());
}

void OVPluginEditorBase::timerCallback()
{
    if (! processor.anyParameterChanged.exchange (false))
        return;

    // The maps are filled once while the processor is built and only their flags change since,
    // so they are walked without a lock.
    for (auto& [index, flag] : processor.publicParameterChanged)
        if (flag.exchange (false))
            parameterChanged ((int) index);

    for (auto& [index, flag] : processor.hiddenProcessor.privateParameterChanged)
        if (flag.exchange (false))
            privateParameterChanged ((int) index);
}
