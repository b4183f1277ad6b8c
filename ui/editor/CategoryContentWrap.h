#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The rounded panel of one settings category: stacks its rows from the top, marks every visible
    row but the last with a separator, and veils them while the panel is disabled. The rows are
    borrowed from the owner. */
class CategoryContentWrap : public juce::Component
{
public:
    /** The panel's background and the colour of its border and of the rows' separators. */
    static constexpr juce::uint32 panelBackgroundColour = 0xff1b1b1b;
    static constexpr juce::uint32 panelBorderColour = 0xff5c5c5c;

    CategoryContentWrap() = default;
    ~CategoryContentWrap() override = default;

    //==============================================================================================
    /** Appends the item; a non-null item becomes a visible child on top. Then lays out. */
    void addItem (juce::Component* item);

    /** Stacks the visible items, sets the separator flags of the rows and takes the height of the
        stack plus 4, keeping position and width. */
    void layoutItems();

    /** Background 0xff1b1b1b, border 0xff5c5c5c. */
    void setDefaultColours();

    const juce::Array<juce::Component*>& getItems() const noexcept   { return items; }

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    juce::Rectangle<float> panelOutline() const;

    juce::Array<juce::Component*> items;
    juce::Colour backgroundColour { 0x00000000 }, borderColour { 0x00000000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryContentWrap)
};
