#pragma once

#include "ui/editor/CategoryContentWrap.h"

/** One settings category: a title line above a rounded panel of rows. fitHeight makes the
    category as tall as its title and its panel's rows. */
class CategoryComponent : public juce::Component
{
public:
    explicit CategoryComponent (const juce::String& title);
    ~CategoryComponent() override = default;

    //==============================================================================================
    /** Appends the row to the panel as a visible child and lays the panel out. */
    void addRow (juce::Component* row);

    /** Title text and font; the panel takes its default colours. */
    void setTitle (const juce::String& text, const juce::Font& font);

    /** Lays the panel out and sets the height to the title's plus the panel's, keeping x, y and
        width. */
    void fitHeight();

    CategoryContentWrap& getPanel() noexcept     { return panel; }
    juce::Label& getTitleLabel() noexcept        { return title; }

    void resized() override;

private:
    CategoryContentWrap panel;
    juce::Label title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryComponent)
};
