#include "ui/editor/OVPluginEditorBase.h"

OVPluginEditorBase::OVPluginEditorBase (OVPluginProcessorBase& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    backgroundComponent.setLookAndFeel (&lookAndFeel.get());
    imageRegistry.loadEmbeddedImages();
}

OVPluginEditorBase::~OVPluginEditorBase()
{
    stopTimer();
    backgroundComponent.setLookAndFeel (nullptr);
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
