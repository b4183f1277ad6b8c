#include "ui/editor/OVPluginEditorBase.h"

#include "ui/toolkit/LazyImagePixels.h"

#include <algorithm>

namespace
{
    // The editors open in the process, all of them on the message thread.
    int openEditors = 0;

    // Smaller pictures decode in well under a millisecond: the first frame decodes them itself.
    constexpr int smallestPictureAhead = 256 * 256;

    /** The raster pictures of the component and of its visible descendants, with their logical
        areas, at the scale given. */
    void collectShownPictures (juce::Component& component, float scale, std::vector<std::pair<int, juce::Image>>& pictures)
    {
        if (auto* view = dynamic_cast<OVComponentWithBackgroundImg*> (&component))
            if (const auto picture = view->backgroundImage; picture != nullptr && ! picture->isVectorImage())
            {
                const auto size = picture->getLogicalSize();
                auto chosenScale = scale;
                pictures.emplace_back (size.x * size.y, picture->getBestImage (chosenScale));
            }

        for (auto* child : component.getChildren())
            if (child->isVisible())
                collectShownPictures (*child, scale, pictures);
    }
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
    picturesAhead.stop();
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

void OVPluginEditorBase::decodeFirstFramePicturesAhead()
{
    // The window is not shown yet: its scale is the editor's own times the main display's.
    auto scale = (float) juce::Component::getApproximateScaleFactorForComponent (this);

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale *= (float) display->scale;

    // The editor itself is made visible when the window is.
    std::vector<std::pair<int, juce::Image>> pictures;
    collectShownPictures (*this, scale, pictures);
    std::stable_sort (pictures.begin(), pictures.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    for (const auto& [area, picture] : pictures)
        if (area >= smallestPictureAhead)
            picturesAhead.decodeAhead (picture);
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
