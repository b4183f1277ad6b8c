#include "tools/ui-gallery/GalleryPage.h"

#include "ui/toolkit/HtmlEntities.h"
#include "ui/toolkit/OVComboBox.h"
#include "ui/toolkit/OrbisonicComboBoxLookAndFeel.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVFrequencyRangeControl.h"
#include "ui/toolkit/OVPathRingDisplay.h"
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

    /** A left-button mouse event at the position, as the mouse gives it. */
    juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, bool buttonDown, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, dragged);
    }

    /** A left-button press at the middle of the component. */
    void pressMouse (juce::Component& component)
    {
        component.mouseDown (mouseEventAt (component, component.getLocalBounds().getCentre().toFloat(), true));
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

    /** A made-up response: a broad rise around 800 Hz and a roll-off above 8 kHz. */
    double exampleResponse (double frequency)
    {
        const auto octavesFromPeak = std::log2 (frequency / 800.0);
        const auto rollOff = frequency > 8000.0 ? 0.2 * std::log2 (frequency / 8000.0) : 0.0;
        return 0.4 + 0.3 * std::exp (-0.5 * octavesFromPeak * octavesFromPeak) - rollOff;
    }

    /** The frequency-range control over the example curve, with its two sliders. `hover` and
        `dragTo` move the mouse over the control (and drag what it takes), as a user would. */
    std::unique_ptr<juce::Component> frequencyRange (bool withHandles, bool below, bool between, bool above,
                                                     juce::Point<int> hover = {}, int dragTo = -1)
    {
        struct Holder : juce::Component
        {
            juce::Slider low, high;
            OVFrequencyRangeControl control { "Low cut", "High cut" };
            void resized() override { control.setBounds (getLocalBounds()); }
        };

        auto holder = std::make_unique<Holder>();
        for (auto* slider : { &holder->low, &holder->high })
            slider->setRange (OVFrequencyRangeControl::minimumFrequency, OVFrequencyRangeControl::maximumFrequency);
        holder->low.setValue (120.0, juce::dontSendNotification);
        holder->high.setValue (6300.0, juce::dontSendNotification);

        auto& control = holder->control;
        holder->addAndMakeVisible (control);
        control.setSliders (&holder->low, &holder->high);
        control.setShading (below, between, above);
        control.setCurve (exampleResponse);
        if (withHandles)
        {
            juce::Path triangle;
            triangle.addTriangle (0.0f, 0.0f, 11.0f, 0.0f, 5.5f, 9.0f);
            auto handle = std::make_unique<juce::DrawablePath>();
            handle->setPath (triangle);
            handle->setFill (juce::Colour (0xffd9d9d9));
            control.setHandleDrawable (std::move (handle));
            control.setPlotInset ({ 14, 0, 0, 0 });
        }
        holder->setSize (480, 140);

        if (! hover.isOrigin())
        {
            control.mouseMove (mouseEventAt (control, hover.toFloat(), false));
            if (dragTo >= 0)
                control.mouseDrag (mouseEventAt (control, juce::Point<int> (dragTo, hover.y).toFloat(), true, true));
        }
        return holder;
    }

    /** The path ring display holding four filled responses, each older one further right and
        lower, over black. */
    std::unique_ptr<juce::Component> pathRing()
    {
        struct Holder : juce::Component
        {
            OVPathRingDisplay display { 4 };
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
            void resized() override { display.setBounds (getLocalBounds()); }
        };

        auto holder = std::make_unique<Holder>();
        holder->addAndMakeVisible (holder->display);
        holder->setSize (480, 140);
        const juce::Rectangle<int> plot (0, 0, 480, 140);

        for (int age = 3; age >= 0; --age)
        {
            juce::Path path;
            path.startNewSubPath (0.0f, 140.0f);
            for (int x = 0; x <= 480; x += 4)
            {
                const auto frequency = OVFrequencyRangeControl::xToFrequency (x, plot) / std::exp2 (1.2 * age);
                path.lineTo ((float) x, (float) (140.0 - 140.0 * exampleResponse (frequency) * (1.0 - 0.2 * age)));
            }
            path.lineTo (480.0f, 140.0f);
            path.closeSubPath();
            holder->display.addPath (path);
        }
        return holder;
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
        { "frequency-range", "lines-between", [] (auto&) { return frequencyRange (false, false, true, false); } },
        { "frequency-range", "handles-outside", [] (auto&) { return frequencyRange (true, true, false, true); } },
        { "frequency-range", "low-box-hovered", [] (auto&) { return frequencyRange (true, false, true, false, { 104, 130 }); } },
        { "frequency-range", "high-dragged", [] (auto&) { return frequencyRange (true, false, true, false, { 400, 80 }, 380); } },
        { "path-ring", "four-paths", [] (auto&) { return pathRing(); } },
    };
}
