/*
 * Implements one settings row: a label over the row's inset area, a flex strip of borrowed
 * controls laid over that same area, extra components placed right behind the label's text, and a
 * painted background with an optional separator. resized works out the inset area and calls
 * layoutControls, which addControl and alignControlsLeft also call, so each such change is laid
 * out at once. addAfterLabel and setText do not lay out; their effect waits for the next
 * layoutControls. Both colours stay fully transparent until setText copies the panel's colours.
 */
#include "ui/editor/SettingsRow.h"

#include "ui/editor/CategoryContentWrap.h"
#include "ui/editor/FlexLayouts.h"

SettingsRow::SettingsRow (const juce::String& labelText)
    : label (juce::String(), juce::String())
{
    label.setText (labelText, juce::dontSendNotification);
    setSize (100, 41);
    addAndMakeVisible (label);
    setOpaque (true);
}

void SettingsRow::setText (const juce::String& text, const juce::Font& font)
{
    label.setText (text, juce::dontSendNotification);
    // A row that never gets setText keeps the transparent starting colours for both its background
    // and its separator.
    backgroundColour = juce::Colour (CategoryContentWrap::panelBackgroundColour);
    separatorColour = juce::Colour (CategoryContentWrap::panelBorderColour);
    label.setFont (font);
    repaint();
}

void SettingsRow::addControl (juce::Component* control)
{
    // A null control is kept in the list, so the order of appends holds; layoutControls skips it.
    controls.add (control);

    if (control != nullptr)
        addAndMakeVisible (control);

    layoutControls();
}

void SettingsRow::addAfterLabel (juce::Component* component)
{
    // The component gets no position here; it is placed by the next layoutControls, run from
    // resized or addControl.
    afterLabel.add (component);

    if (component != nullptr)
        addAndMakeVisible (component);
}

void SettingsRow::alignControlsLeft()
{
    controlsJustification = juce::FlexBox::JustifyContent::flexStart;
    layoutControls();
}

void SettingsRow::setShowSeparator (bool shouldShow)
{
    showSeparator = shouldShow;
    repaint();
}

void SettingsRow::layoutControls()
{
    auto box = FlexLayouts::box (juce::FlexBox::Direction::row, juce::FlexBox::AlignContent::flexStart,
                                 juce::FlexBox::AlignItems::center, controlsJustification);

    int tallest = 0;
    bool first = true;

    for (auto* control : controls)
    {
        // Null and hidden controls take no room, so after hiding one, layoutControls must run
        // again to close the gap.
        if (control == nullptr || ! control->isVisible())
            continue;

        tallest = juce::jmax (tallest, control->getHeight());
        // Each item keeps its current size; the first gets a 5 px left margin and the others
        // controlGap (16 px). Example: controls 40 and 60 wide, packed to the right end, fill the
        // last 5 + 40 + 16 + 60 = 121 px.
        box.items.add (juce::FlexItem (*control).withMinWidth ((float) control->getWidth())
                                                .withHeight ((float) control->getHeight())
                                                .withMargin ({ 0.0f, 0.0f, 0.0f, first ? 5.0f : (float) controlGap }));
        first = false;
    }

    // The x term reduces to controlsArea's x; vertically the strip is as high as the tallest
    // control and centred. Example: area top 0, height 39, tallest 24 gives y = 19 - 12 = 7.
    const juce::Rectangle<int> strip (controlsArea.getX() + controlsArea.getWidth() / 2 - controlsArea.getWidth() / 2,
                                      controlsArea.getY() + controlsArea.getHeight() / 2 - tallest / 2,
                                      controlsArea.getWidth(), tallest);
    box.performLayout (strip);

    if (afterLabel.isEmpty())
        return;

    // Starts 10 px past the end of the text as drawn in the label's font, rounded up. Example:
    // label at x 5, text 83.2 px wide gives x = 5 + 84 + 10 = 99; later components follow 10 px
    // apart, each at y 0.
    auto x = label.getX() + (int) std::ceil (label.getFont().getStringWidthFloat (label.getText())) + 10;

    for (auto* component : afterLabel)
    {
        if (component == nullptr)
            continue;

        component->setBounds (x, 0, component->getWidth(), component->getHeight());
        x += component->getWidth() + 10;
    }
}

void SettingsRow::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    g.fillRect (0, 0, getWidth(), getHeight());

    if (showSeparator)
    {
        g.setColour (separatorColour);
        // The separator is the bottom pixel row, inset 2 px at each end; jmax keeps width and y
        // non-negative on a row narrower than 4 px or with no height.
        g.fillRect (2, juce::jmax (getHeight(), 0) - 1, juce::jmax (getWidth() - 4, 0), 1);
    }
}

void SettingsRow::resized()
{
    // A zero-sized row keeps its earlier layout.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Insets 5 px on each side and leaves the bottom 2 px uncovered. Example: 300 by 41 gives
    // label and strip area 290 by 39 at x 5.
    const auto w = juce::jmax (getWidth() - 10, 0);
    const auto h = getHeight() - juce::jmin (getHeight(), 2);
    label.setBounds (5, 0, w, h);
    controlsArea = { 5, 0, w, h };
    layoutControls();
}
