#include "tools/ui-gallery/GalleryPage.h"

#include "ui/toolkit/HtmlEntities.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVTooltipComponent.h"

namespace
{
    /** A tooltip strip as wide as the editor, pointed at a component with a tip. */
    std::unique_ptr<juce::Component> tooltipStrip (const juce::String& tip, bool disabled)
    {
        struct Holder : juce::Component
        {
            OVTooltipComponent strip;
            juce::Label target;
            void resized() override { strip.setBounds (getLocalBounds()); }
        };

        auto holder = std::make_unique<Holder>();
        holder->addAndMakeVisible (holder->strip);
        holder->addChildComponent (holder->target);
        holder->target.setTooltip (tip);
        holder->setSize (1096, 22);
        holder->strip.componentUnderMouse = [target = &holder->target] { return target; };
        holder->strip.timerCallback();
        holder->strip.setTooltipsDisabled (disabled);
        return holder;
    }

    std::unique_ptr<juce::Component> backgroundImage (MRImagesContainer& images, const juce::String& name,
                                                      juce::AffineTransform transform = {}, juce::Point<int> size = {})
    {
        auto component = std::make_unique<OVComponentWithBackgroundImg> (images.getImage (name));
        component->imageTransform = transform;
        if (! size.isOrigin())
            component->setSize (size.x, size.y);
        return component;
    }

    std::unique_ptr<juce::Component> backgroundColour (std::optional<juce::Colour> colour)
    {
        auto component = std::make_unique<OVComponentWithBackgroundClr>();
        if (colour)
            component->setBackgroundColour (*colour);
        component->setSize (320, 48);
        return component;
    }
}

std::vector<GalleryPage> makeGalleryPages()
{
    return {
        { "tooltip-strip", "tip", [] (auto&) { return tooltipStrip ("Choose the room you hear your mix in", false); } },
        { "tooltip-strip", "entities", [] (auto&) { return tooltipStrip (replaceHtmlEntities ("Ann &amp; Bob&#39;s &quot;Hall&quot; &lt;large&gt;, written &amp;lt;large&amp;gt;"), false); } },
        { "tooltip-strip", "disabled", [] (auto&) { return tooltipStrip ("Not shown", true); } },
        { "background-image", "bottomPanel", [] (auto& images) { return backgroundImage (images, "bottomPanel_png"); } },
        { "background-image", "settings-offset", [] (auto& images) {
              return backgroundImage (images, "Settings_background_png", juce::AffineTransform::translation (548.0f, 0.0f), { 548, 361 }); } },
        { "background-image", "svg-moved", [] (auto& images) {
              return backgroundImage (images, "Speaker_svg", juce::AffineTransform::scale (2.0f).translated (8.0f, 8.0f), { 96, 96 }); } },
        { "background-colour", "accent", [] (auto&) { return backgroundColour (juce::Colour (0xff96be0d)); } },
        { "background-colour", "unset", [] (auto&) { return backgroundColour ({}); } },
    };
}
