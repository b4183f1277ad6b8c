/*
 * Puts a title label above a CategoryContentWrap of rows, and can resize itself to fit them.
 */
#include "ui/editor/CategoryComponent.h"

CategoryComponent::CategoryComponent (const juce::String& titleText)
    : title (juce::String(), juce::String())
{
    title.setText (titleText, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centredLeft);
    setBounds (0, 0, 50, 50);
    addAndMakeVisible (title);
    addAndMakeVisible (panel);
}

void CategoryComponent::addRow (juce::Component* row)
{
    panel.addItem (row);
}

void CategoryComponent::setTitle (const juce::String& text, const juce::Font& font)
{
    title.setText (text, juce::dontSendNotification);
    title.setFont (font);
    panel.setDefaultColours();
}

void CategoryComponent::fitHeight()
{
    panel.layoutItems();
    // The title is 36 high after resized, so two 40-pixel rows give a panel of 84 and a category
    // of 120.
    setBounds (getX(), getY(), getWidth(), title.getHeight() + panel.getHeight());
}

void CategoryComponent::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    title.setBounds (2, 0, juce::jmax (getWidth() - 4, 0), 36);
    // The panel re-lays out on resize and takes back its rows' height plus 4, whatever height is
    // set here.
    panel.setBounds (0, 36, getWidth(), juce::jmax (getHeight() - 36, 0));
}
