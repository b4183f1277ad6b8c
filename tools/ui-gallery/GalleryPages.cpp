#include "tools/ui-gallery/GalleryPage.h"

#include "ui/toolkit/HtmlEntities.h"
#include "ui/toolkit/OVComboBox.h"
#include "ui/toolkit/OrbisonicComboBoxLookAndFeel.h"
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

    /** A left-button press at the middle of the component, as the mouse gives it. */
    void pressMouse (juce::Component& component)
    {
        const auto centre = component.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        component.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                               juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                               juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                               juce::MouseInputSource::defaultTiltY, &component, &component, now, centre, now, 1, false));
    }

    /** A combo box with the 2-frame trigger face and a selection; pressed, it shows the pop-up
        state's frame (the gallery opens no menu window). */
    std::unique_ptr<juce::Component> comboFace (MRImagesContainer& images, bool popupShowing)
    {
        struct GalleryComboBox : OVComboBox
        {
            using OVComboBox::OVComboBox;
            void showPopup() override {}
        };

        auto box = std::make_unique<GalleryComboBox> (41, nullptr, images.getImage ("ORBISONIC_trigger_L_png"));
        box->addItem ("Generic profile", 1);
        box->addItem ("Personal profile 2", 2);
        box->setSelectedId (2, juce::dontSendNotification);
        box->setLabelBounds ({ 34, 0, 200, box->getHeight() });
        if (popupShowing)
            pressMouse (*box);
        return box;
    }

    /** A pop-up menu drawn by the combo look-and-feel: normal, highlighted, current, disabled and
        sub-menu entries, a separator and a shortcut text. */
    std::unique_ptr<juce::Component> drawnPopupMenu()
    {
        struct Menu : juce::Component
        {
            OrbisonicComboBoxLookAndFeel lookAndFeel;

            void paint (juce::Graphics& g) override
            {
                lookAndFeel.drawPopupMenuBackground (g, getWidth(), getHeight());
                struct Entry { const char* text; bool separator, active, highlighted, ticked, subMenu; const char* shortcut; };
                const Entry entries[] = {
                    { "Studio A", false, true, false, false, false, "" },
                    { "Concert hall", false, true, true, false, false, "" },
                    { "Living room", false, true, false, true, false, "" },
                    { "", true, true, false, false, false, "" },
                    { "Brand B", false, true, false, true, true, "" },
                    { "Not installed", false, false, false, false, false, "" },
                    { "Open folder", false, true, false, false, false, "Ctrl+O" },
                };
                int y = 4;
                for (const auto& e : entries)
                {
                    const auto height = e.separator ? 4 : 20;
                    lookAndFeel.drawPopupMenuItem (g, { 0, y, getWidth(), height }, e.separator, e.active, e.highlighted,
                                                   e.ticked, e.subMenu, e.text, e.shortcut, nullptr, nullptr);
                    y += height;
                }
            }
        };

        auto menu = std::make_unique<Menu>();
        menu->setSize (244, 136);
        return menu;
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
        { "combo-box", "normal", [] (auto& images) { return comboFace (images, false); } },
        { "combo-box", "popup-showing", [] (auto& images) { return comboFace (images, true); } },
        { "popup-menu", "drawn", [] (auto&) { return drawnPopupMenu(); } },
    };
}
