/*
 * Builds the gallery pages of the toolkit controls and gathers every gallery page into one list.
 * Most builders return either the control itself or a small holder component that owns what the
 * control points at, such as its sliders, a tooltip target, parameter hosts or a strip of images.
 * StateRow lines up one control per state with a caption below, and buttonStates fills a row with
 * eight buttons forced into each visual state. Mouse input is simulated by calling the handlers
 * with made-up events. makeGalleryPages lists these pages and then appends the other builders'
 * pages in a fixed order.
 */
#include "tools/ui-gallery/GalleryPage.h"

#include "tools/ui-support/ParameterHost.h"
#include "ui/toolkit/HtmlEntities.h"
#include "ui/toolkit/OVHyperlinkButtonWithgTag.h"
#include "ui/toolkit/OVKickButton.h"
#include "ui/toolkit/OVOnOffButton.h"
#include "ui/toolkit/OVStereoMeter.h"
#include "ui/toolkit/OVVolumeKnob.h"
#include "ui/toolkit/UiFonts.h"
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
        // The strip and its target live in one holder, so the pointer to the target captured below
        // stays valid as long as the strip.
        struct Holder : juce::Component
        {
            OVTooltipComponent strip;
            juce::Label target;
            void resized() override { strip.setBounds (getLocalBounds()); }
        };

        auto holder = std::make_unique<Holder>();
        holder->addAndMakeVisible (holder->strip);
        // The target is added hidden: it only serves as what the strip takes to be under the
        // mouse, and is never drawn.
        holder->addChildComponent (holder->target);
        holder->target.setTooltip (tip);
        holder->setSize (1096, 22);
        // Replacing componentUnderMouse makes the strip find the tipped label without a real
        // mouse; the timer tick run by hand then reads that tip once.
        holder->strip.componentUnderMouse = [target = &holder->target] { return target; };
        holder->strip.timerCallback();
        holder->strip.setTooltipsDisabled (disabled);
        return holder;
    }

    std::unique_ptr<juce::Component> backgroundImage (MRImagesContainer& images, const juce::String& name,
                                                      juce::AffineTransform transform = {}, juce::Point<int> size = {})
    {
        // A zero size leaves the component at whatever size it already has, and the default
        // transform is the identity.
        auto component = std::make_unique<OVComponentWithBackgroundImg> (images.getImage (name));
        component->imageTransform = transform;
        if (! size.isOrigin())
            component->setSize (size.x, size.y);
        return component;
    }

    /** A left-button mouse event at the position, as the mouse gives it. */
    juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, bool buttonDown, bool dragged = false)
    {
        // The same time is used for the event and for the mouse-down time, and the click count is
        // 1.
        const auto now = juce::Time::getCurrentTime();
        // A pressed button sets only the left-button modifier; the component is both the event's
        // target and its originator.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, dragged);
    }

    /** A left-button press at the middle of the component. */
    void pressMouse (juce::Component& component)
    {
        // mouseDown is called directly, so no real mouse or message loop is involved.
        component.mouseDown (mouseEventAt (component, component.getLocalBounds().getCentre().toFloat(), true));
    }

    /** A combo box with the 2-frame trigger face and a selection; pressed, it shows the pop-up
        state's frame (the gallery opens no menu window). */
    std::unique_ptr<juce::Component> comboFace (MRImagesContainer& images, bool popupShowing)
    {
        // An empty showPopup means a press that reaches it opens no window, while the box can
        // still draw its pressed frame.
        struct GalleryComboBox : OVComboBox
        {
            using OVComboBox::OVComboBox;
            void showPopup() override {}
        };

        auto box = std::make_unique<GalleryComboBox> (41, nullptr, images.getImage ("ORBISONIC_trigger_L_png"));
        box->addItem ("Generic profile", 1);
        box->addItem ("Personal profile 2", 2);
        // No notification is sent, so no listener runs while the page is built.
        box->setSelectedId (2, juce::dontSendNotification);
        // The label starts 34 px in from the left edge and takes the box's full height.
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
                // The fields follow the order of drawPopupMenuItem's arguments, so each entry is
                // passed field by field.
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
                // Items take 20 px and the separator 4 px: starting at y = 4, the seven entries
                // end at 4 + 6 × 20 + 4 = 128, leaving 8 px of the 136 px menu below the last one.
                int y = 4;
                for (const auto& e : entries)
                {
                    const auto height = e.separator ? 4 : 20;
                    // The null icon and null text colour let the look-and-feel pick its own colour
                    // and draw no icon.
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

    //==============================================================================================
    /** A row of one control per state, each with a caption below; the holder owns what the
        controls need. */
    struct StateRow : juce::Component
    {
        // Layout constants in pixels: each caption is 18 px high, with 12 px around and between
        // controls.
        static constexpr int captionHeight = 18, gap = 12;

        // The row owns both the control and its caption; the two vectors stay parallel, index for
        // index.
        void add (std::unique_ptr<juce::Component> control, const juce::String& caption)
        {
            auto label = std::make_unique<juce::Label> (juce::String(), caption);
            label->setFont (createUiFont (11.0f));
            label->setJustificationType (juce::Justification::centred);
            label->setColour (juce::Label::textColourId, juce::Colour (0xff404040));
            addAndMakeVisible (*control);
            addAndMakeVisible (*label);
            controls.push_back (std::move (control));
            captions.push_back (std::move (label));
        }

        /** Lays the controls out left to right, at least minimumWidth apart. */
        void layOut (int minimumWidth = 72)
        {
            // Each slot is as wide as its control or minimumWidth, whichever is larger, with the
            // control centred in it: a 40 px control in a 72 px slot sits 16 px in. The row ends
            // as wide as the last slot plus its gap, and as high as 12 + tallest control + 2 + 18
            // + 12, so for a 185 px meter 229 px.
            int x = gap, height = 0;
            for (size_t i = 0; i < controls.size(); ++i)
            {
                auto& control = *controls[i];
                const auto width = juce::jmax (minimumWidth, control.getWidth());
                control.setTopLeftPosition (x + (width - control.getWidth()) / 2, gap);
                captions[i]->setBounds (x, gap + control.getHeight() + 2, width, captionHeight);
                height = juce::jmax (height, control.getHeight());
                x += width + gap;
            }
            // A second pass moves every caption to one line below the tallest control, since the
            // first pass placed each one under its own control.
            for (auto& caption : captions)
                caption->setTopLeftPosition (caption->getX(), gap + height + 2);
            setSize (x, gap + height + 2 + captionHeight + gap);
        }

        void paint (juce::Graphics& g) override   { g.fillAll (juce::Colour (0xffe8e8e8)); }

        // The hosts come first so that they outlive the controls attached to their parameters.
        std::vector<std::unique_ptr<ParameterHost>> hosts;
        // controls and captions are parallel: captions[i] names controls[i].
        std::vector<std::unique_ptr<juce::Component>> controls;
        std::vector<std::unique_ptr<juce::Label>> captions;
        // A strip that only this page has (a registry entry's storage).
        OVImage::ScaleMap ownScales;
        // The lock is handed to the OVImage together with ownScales, so both live as long as the
        // row that owns the buttons drawn from them.
        juce::ReadWriteLock ownLock;
    };

    /** Every state of a button: off and on, each normal, hovered and pressed, and disabled. */
    template <typename Make>
    std::unique_ptr<juce::Component> buttonStates (Make make, std::unique_ptr<StateRow> row = std::make_unique<StateRow>())
    {
        // Eight states in all: three mouse states each for off and for on, plus off and on
        // disabled.
        struct State { const char* caption; bool toggle; juce::Button::ButtonState state; bool enabled; };
        const State states[] = { { "off", false, juce::Button::buttonNormal, true }, { "off hover", false, juce::Button::buttonOver, true },
                                 { "off pressed", false, juce::Button::buttonDown, true }, { "on", true, juce::Button::buttonNormal, true },
                                 { "on hover", true, juce::Button::buttonOver, true }, { "on pressed", true, juce::Button::buttonDown, true },
                                 { "off disabled", false, juce::Button::buttonNormal, false }, { "on disabled", true, juce::Button::buttonNormal, false } };
        for (const auto& state : states)
        {
            // make() runs once per state, so each state gets a button of its own.
            std::unique_ptr<juce::Button> button = make();
            button->setToggleState (state.toggle, juce::dontSendNotification);
            button->setEnabled (state.enabled);
            // A raw pointer is kept because ownership moves into the row on the next line.
            auto* shown = button.get();
            row->add (std::move (button), state.caption);
            shown->setState (state.state);   // after it is shown, which sets the state from the mouse
        }
        // Laid out with the default minimum slot width of 72 px.
        row->layOut();
        return row;
    }

    /** An image button of the kind over the strip with the frame count and texts. */
    template <typename Button>
    auto imageButton (std::shared_ptr<OVImage> strip, int frames, const juce::String& on, const juce::String& off)
    {
        // The strip is captured by shared pointer, so every button this makes draws from the same
        // strip and keeps it alive.
        return [strip, frames, on, off]() -> std::unique_ptr<juce::Button>
        {
            std::unique_ptr<OVButton> button;
            // if constexpr picks the class at compile time: an OVOnOffButton is made without a
            // frame count, and any other Button type becomes an OVKickButton with one.
            if constexpr (std::is_same_v<Button, OVOnOffButton>)
                button = std::make_unique<OVOnOffButton> (1, strip);
            else
                button = std::make_unique<OVKickButton> (1, strip, frames);
            button->setButtonImage ({}, strip, frames);
            button->setButtonTexts (on, off);
            return button;
        };
    }

    /** The first four frames (28 px each) of a 6-frame strip, as a 4-frame strip of its own. */
    template <typename Button>
    std::unique_ptr<juce::Component> fourFrameButtons (MRImagesContainer& images, const juce::String& name, const juce::String& on, const juce::String& off)
    {
        auto row = std::make_unique<StateRow>();
        const auto source = images.getImage (name);
        // Builds the strip at scales 1 and 2. chosen is handed to getBestImage and its value after
        // the call sets the clip height, 4 × 28 × chosen: 112 px at 1 and 224 px at 2. createCopy
        // gives the map images of their own, not views into the source strip.
        for (const auto scale : { 1.0f, 2.0f })
        {
            auto chosen = scale;
            const auto image = source->getBestImage (chosen);
            row->ownScales[scale] = image.getClippedImage ({ 0, 0, image.getWidth(), (int) (4 * 28 * chosen) }).createCopy();
        }
        // The row, which owns the map and the lock, is passed on to buttonStates so that it stays
        // the owner of the buttons that use them.
        const auto strip = std::make_shared<OVImage> (row->ownScales, row->ownLock);
        return buttonStates (imageButton<Button> (strip, 4, on, off), std::move (row));
    }

    /** The output volume knob at the values, each with its value label, as the meters view shows it. */
    std::unique_ptr<juce::Component> volumeKnobs (MRImagesContainer& images, std::initializer_list<float> values)
    {
        struct KnobWithLabel : juce::Component
        {
            // The knob is bound to the "Volume" parameter of the state passed in, with "dB" as its
            // unit.
            KnobWithLabel (juce::AudioProcessorValueTreeState& state, std::shared_ptr<OVImage> face)
                : knob (state, "Volume", "dB")
            {
                knob.setKnobImage ({}, std::move (face), 1);
                knob.setPointerColour (juce::Colour (0xff000000));
                label.setFont (createUiFont (14.0f));
                label.setJustificationType (juce::Justification::centred);
                // The value label takes the knob's arc colour and is editable on double-click
                // only.
                label.setColour (juce::Label::textColourId, knob.getArcColour());
                label.setEditable (false, true);
                knob.assignValueLabel (&label);
                addAndMakeVisible (knob);
                addAndMakeVisible (label);
                // The label sits 4 px below the knob and is 20 px high, so the component is 24 px
                // taller than the knob.
                label.setBounds (0, knob.getHeight() + 4, knob.getWidth(), 20);
                setSize (knob.getWidth(), knob.getHeight() + 24);
            }

            void paint (juce::Graphics& g) override   { g.fillAll (juce::Colour (0xff1c1c1c)); }

            OVVolumeKnob knob;
            juce::Label label;
        };

        auto row = std::make_unique<StateRow>();
        for (const auto value : values)
        {
            // Each knob gets its own layout and host, so every knob can show a different value of
            // the same "Volume" parameter; the range runs from -24 to 24 dB and starts at the
            // value shown.
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Volume", 1 }, "Volume",
                                                                     juce::NormalisableRange<float> (-24.0f, 24.0f), value));
            row->hosts.push_back (std::make_unique<ParameterHost> (std::move (layout)));
            // juce::String (value, 2) gives two decimals, so 0.11 becomes "0.11 dB" and -24
            // becomes "-24.00 dB".
            row->add (std::make_unique<KnobWithLabel> (row->hosts.back()->state, images.getImage ("ORBISONIC_gain_wheel_png")),
                      juce::String (value, 2) + " dB");
        }
        row->layOut();
        return row;
    }

    /** Stereo meters as the meters view sets them up, each after its own run of levels. */
    std::unique_ptr<juce::Component> stereoMeters (MRImagesContainer& images)
    {
        // Steps: left and right peak, clip flags and how many 40 ms steps of them.
        struct Step { float left, right; bool clipLeft, clipRight; int count; };
        struct Feed { const char* caption; std::vector<Step> steps; };
        // Levels are linear gains. A step with a count repeats it: "falling, holds" feeds silence
        // for 30 × 40 ms = 1.2 s after its peak, "hold falling" low levels for 100 × 40 ms = 4 s;
        // the clip rows go above 1.0 with their clip flags set.
        const Feed feeds[] = {
            { "silence", { { 0.0f, 0.0f, false, false, 1 } } },
            { "-30 / -12 dB", { { 0.0316f, 0.251f, false, false, 1 } } },
            { "falling, holds", { { 1.0f, 0.5f, false, false, 1 }, { 0.0f, 0.0f, false, false, 30 } } },
            { "hold falling", { { 0.5f, 0.7f, false, false, 1 }, { 0.01f, 0.02f, false, false, 100 } } },
            { "clip left", { { 1.4f, 0.6f, true, false, 1 } } },
            { "clip both", { { 2.0f, 1.2f, true, true, 1 } } },
        };

        auto row = std::make_unique<StateRow>();
        for (const auto& feed : feeds)
        {
            auto meter = std::make_unique<OVStereoMeter>();
            meter->setup ({ 0, 0, 40, 185 }, images.getImage ("Meter_bckg_png"), images.getImage ("Meter_green_png"),
                          images.getImage ("Peak_bckg_png"), images.getImage ("Peak_red_png"), images.getImage ("Scale_svg"),
                          { 0, 13 }, { 0, 0 });
            // The top level is set to 0.0 before any levels are fed in.
            meter->setTopLevel (0.0f);
            // Each call reports 40 ms, so a step's count times 40 ms is the time it covers.
            for (const auto& step : feed.steps)
                for (int i = 0; i < step.count; ++i)
                    meter->setLevels (step.left, step.right, 40, step.clipLeft, step.clipRight);
            row->add (std::move (meter), feed.caption);
        }
        // An 88 px minimum keeps the longer captions from overlapping their neighbours.
        row->layOut (88);
        return row;
    }

    /** A made-up response: a broad rise around 800 Hz and a roll-off above 8 kHz. */
    double exampleResponse (double frequency)
    {
        // A Gaussian bump over octaves around 800 Hz plus a roll-off of 0.2 per octave above 8
        // kHz: 800 Hz gives 0.7, 1600 Hz gives about 0.4 + 0.3 × 0.61 = 0.58, and 16 kHz gives
        // about 0.2.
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
            // The sliders are declared before the control, so the control, which holds pointers to
            // them, is destroyed first.
            juce::Slider low, high;
            OVFrequencyRangeControl control { "Low cut", "High cut" };
            void resized() override { control.setBounds (getLocalBounds()); }
        };

        auto holder = std::make_unique<Holder>();
        // Both sliders use the control's own frequency range, and their values are set without
        // notification.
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
            // A downward-pointing triangle 11 px wide and 9 px high, used as the handle drawable.
            triangle.addTriangle (0.0f, 0.0f, 11.0f, 0.0f, 5.5f, 9.0f);
            auto handle = std::make_unique<juce::DrawablePath>();
            handle->setPath (triangle);
            handle->setFill (juce::Colour (0xffd9d9d9));
            control.setHandleDrawable (std::move (handle));
            // The plot inset is only set when handles are drawn.
            control.setPlotInset ({ 14, 0, 0, 0 });
        }
        // The size is set before any mouse event, so resized() has laid the control out when the
        // events arrive.
        holder->setSize (480, 140);

        // A hover point at the origin means no mouse at all, so (0, 0) itself cannot be hovered. A
        // drag keeps the hover's y and moves to dragTo with the button held.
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
        // The plot matches the holder's 480 by 140 size and is used only to turn x into a
        // frequency.
        const juce::Rectangle<int> plot (0, 0, 480, 140);

        // Oldest first: each age divides the frequency by 2^(1.2 × age), moving the curve 1.2
        // octaves right per age, and scales its height by 1 - 0.2 × age, from 0.4 at age 3 to 1.0
        // at age 0.
        for (int age = 3; age >= 0; --age)
        {
            juce::Path path;
            // Each path starts at the bottom-left corner, follows the curve every 4 px and closes
            // along the bottom, so it can be filled.
            path.startNewSubPath (0.0f, 140.0f);
            for (int x = 0; x <= 480; x += 4)
            {
                const auto frequency = OVFrequencyRangeControl::xToFrequency (x, plot) / std::exp2 (1.2 * age);
                // y counts down from the bottom: a response of 0.7 at age 0 gives 140 - 98 = 42.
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
        // With no colour the component keeps whatever background it starts with.
        if (colour)
            component->setBackgroundColour (*colour);
        component->setSize (320, 48);
        return component;
    }
}

std::vector<GalleryPage> makeGalleryPages()
{
    // Pages are drawn in this order, before the pages of the other builders appended below.
    std::vector<GalleryPage> pages {
        { "tooltip-strip", "tip", [] (auto&) { return tooltipStrip ("Choose the room you hear your mix in", false); } },
        { "tooltip-strip", "entities", [] (auto&) { return tooltipStrip (replaceHtmlEntities ("Ann &amp; Bob&#39;s &quot;Hall&quot; &lt;large&gt;, written &amp;lt;large&amp;gt;"), false); } },
        { "tooltip-strip", "disabled", [] (auto&) { return tooltipStrip ("Not shown", true); } },
        { "background-image", "bottomPanel", [] (auto& images) { return backgroundImage (images, "bottomPanel_png"); } },
        { "background-image", "settings-offset", [] (auto& images) {
              return backgroundImage (images, "Settings_background_png", juce::AffineTransform::translation (548.0f, 0.0f), { 548, 361 }); } },
        { "background-image", "svg-moved", [] (auto& images) {
              // The SVG is scaled by 2, then moved 8 px right and down, inside a 96 px square.
              return backgroundImage (images, "Speaker_svg", juce::AffineTransform::scale (2.0f).translated (8.0f, 8.0f), { 96, 96 }); } },
        { "background-colour", "accent", [] (auto&) { return backgroundColour (juce::Colour (0xff96be0d)); } },
        { "background-colour", "unset", [] (auto&) { return backgroundColour ({}); } },
        { "on-off-button", "1-frame", [] (auto& images) { return buttonStates (imageButton<OVOnOffButton> (images.getImage ("Single_item_menu_png"), 1, "Studio A", {})); } },
        { "on-off-button", "2-frames", [] (auto& images) { return buttonStates (imageButton<OVOnOffButton> (images.getImage ("ORBISONIC_ONOFF_png"), 2, {}, {})); } },
        { "on-off-button", "2-frames-text", [] (auto& images) { return buttonStates (imageButton<OVOnOffButton> (images.getImage ("Button_M_png"), 2, "Tooltips on", "Tooltips off")); } },
        { "on-off-button", "4-frames", [] (auto& images) { return fourFrameButtons<OVOnOffButton> (images, "button_large_png", "Option", {}); } },
        { "on-off-button", "6-frames", [] (auto& images) { return buttonStates (imageButton<OVOnOffButton> (images.getImage ("button_large_png"), 6, "On", "Off")); } },
        { "kick-button", "1-frame", [] (auto& images) { return buttonStates (imageButton<OVKickButton> (images.getImage ("Single_item_menu_png"), 1, "Reload", {})); } },
        { "kick-button", "2-frames", [] (auto& images) { return buttonStates (imageButton<OVKickButton> (images.getImage ("ORBSIONIC_settings_png"), 2, {}, {})); } },
        { "kick-button", "2-frames-svg", [] (auto& images) { return buttonStates (imageButton<OVKickButton> (images.getImage ("xclose_svg"), 2, {}, {})); } },
        { "kick-button", "4-frames", [] (auto& images) { return fourFrameButtons<OVKickButton> (images, "button_small_png", "Next", {}); } },
        { "kick-button", "6-frames", [] (auto& images) { return buttonStates (imageButton<OVKickButton> (images.getImage ("button_small_png"), 6, "Next", "Next")); } },
        { "text-button", "tagged", [] (auto&) { return buttonStates ([] { auto b = std::make_unique<OVTextButtonWithTag> (1); b->setButtonText ("Log out"); b->setSize (80, 24); return b; }); } },
        { "hyperlink-button", "tagged", [] (auto&) { return buttonStates ([] { auto b = std::make_unique<OVHyperlinkButtonWithgTag> ("Privacy policy", juce::URL(), 1); b->setSize (96, 20); return b; }); } },
        { "volume-knob", "values", [] (auto& images) { return volumeKnobs (images, { -24.0f, -12.0f, 0.0f, 0.11f, 24.0f }); } },
        { "stereo-meter", "levels", [] (auto& images) { return stereoMeters (images); } },
        { "combo-box", "normal", [] (auto& images) { return comboFace (images, false); } },
        { "combo-box", "popup-showing", [] (auto& images) { return comboFace (images, true); } },
        { "popup-menu", "drawn", [] (auto&) { return drawnPopupMenu(); } },
        { "frequency-range", "lines-between", [] (auto&) { return frequencyRange (false, false, true, false); } },
        { "frequency-range", "handles-outside", [] (auto&) { return frequencyRange (true, true, false, true); } },
        { "frequency-range", "low-box-hovered", [] (auto&) { return frequencyRange (true, false, true, false, { 104, 130 }); } },
        { "frequency-range", "high-dragged", [] (auto&) { return frequencyRange (true, false, true, false, { 400, 80 }, 380); } },
        { "path-ring", "four-paths", [] (auto&) { return pathRing(); } },
    };

    // The other builders' pages are moved onto the end, in this order: layout, top bar, grids,
    // account dialogs, and finally the whole editor.
    for (auto& page : makeLayoutGalleryPages())
        pages.push_back (std::move (page));

    for (auto& page : makeTopBarGalleryPages())
        pages.push_back (std::move (page));

    for (auto& page : makeGridGalleryPages())
        pages.push_back (std::move (page));

    for (auto& page : makeAccountGalleryPages())
        pages.push_back (std::move (page));

    for (auto& page : makeEditorGalleryPages())
        pages.push_back (std::move (page));

    return pages;
}
