/*
 * Stacks the owner's rows in a flex column, shows separators on every visible row but the last,
 * and paints the rounded panel, veiled while disabled.
 */
#include "ui/editor/CategoryContentWrap.h"

#include "ui/editor/FlexLayouts.h"
#include "ui/editor/SettingsRow.h"

void CategoryContentWrap::addItem (juce::Component* item)
{
    items.add (item);

    // A null item stays in the list, but layout skips it.
    if (item != nullptr)
        addAndMakeVisible (item);

    layoutItems();
}

void CategoryContentWrap::layoutItems()
{
    auto box = FlexLayouts::box (juce::FlexBox::Direction::column);

    int sum = 0;
    SettingsRow* lastRow = nullptr;

    for (auto* item : items)
    {
        if (item == nullptr || ! item->isVisible())
            continue;

        sum += item->getHeight();
        box.items.add (juce::FlexItem (*item).withMinHeight ((float) item->getHeight())
                                             .withMargin ({ 0.0f, 14.0f, 0.0f, 14.0f }));

        // Every row gets a separator, and the last visible row found then loses its separator
        // again; items that are not rows get no separator.
        if (auto* row = dynamic_cast<SettingsRow*> (item))
        {
            row->setShowSeparator (true);
            lastRow = row;
        }
    }

    if (lastRow != nullptr)
        lastRow->setShowSeparator (false);

    // Rows of 40 and 30 give a height of 74: 2 above the stack, where the layout starts, and 2
    // below.
    setSize (getWidth(), sum + 4);
    box.performLayout (juce::Rectangle<float> (0.0f, 2.0f, (float) getWidth(), (float) getHeight()));
}

void CategoryContentWrap::setDefaultColours()
{
    backgroundColour = juce::Colour (panelBackgroundColour);
    borderColour = juce::Colour (panelBorderColour);
    repaint();
}

juce::Rectangle<float> CategoryContentWrap::panelOutline() const
{
    // Inset by half a pixel so the 1-pixel border lands on whole pixels.
    return { 0.5f, 0.5f, (float) juce::jmax (getWidth() - 1, 0), (float) juce::jmax (getHeight() - 1, 0) };
}

void CategoryContentWrap::paint (juce::Graphics& g)
{
    const auto outline = panelOutline();
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (outline, 4.0f);
    g.setColour (borderColour);
    g.drawRoundedRectangle (outline, 4.0f, 1.0f);
}

void CategoryContentWrap::paintOverChildren (juce::Graphics& g)
{
    if (isEnabled())
        return;

    // The veil is the background at 0x99 of 0xff alpha, about 60%, laid over the rows.
    g.setColour (backgroundColour.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (panelOutline(), 4.0f);
}

void CategoryContentWrap::resized()
{
    layoutItems();
}
