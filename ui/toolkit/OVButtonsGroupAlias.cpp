/*
 * Keeps a choice parameter and a group of toggle buttons in step through a hidden combo box. The
 * constructor fills the entries from the parameter's choices and attaches the box to it. A click
 * sets the selected index from the button's key. handleAsyncUpdate runs the framework's change
 * handling and then sets every button's toggle to match the selection.
 */
#include "ui/toolkit/OVButtonsGroupAlias.h"

OVButtonsGroupAlias::OVButtonsGroupAlias (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
    : OVComboBox (-1)
{
    auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterId));

    if (parameter == nullptr)
        return;

    int id = 1;
    for (const auto& choice : parameter->choices)
        addItem (choice, id++);

    // The current choice is found by its text; when the text is not among the choices (-1),
    // nothing is selected.
    const auto position = parameter->choices.indexOf (parameter->getCurrentValueAsText());
    if (position >= 0)
        if (auto* item = findItemAtIndex (position))
            setSelectedId (item->itemID, juce::sendNotificationAsync);

    // The attachment is made after the entries exist, so it can map the parameter value onto them.
    parameterAttachment = std::make_shared<juce::ComboBoxParameterAttachment> (*parameter, *this);
}

OVButtonsGroupAlias::~OVButtonsGroupAlias()
{
    // The view may keep the buttons longer than the alias.
    for (auto& [key, button] : buttons)
        button->removeListener (this);
}

void OVButtonsGroupAlias::addButton (std::shared_ptr<juce::Button> button, int key)
{
    if (button == nullptr)
        return;

    // A key that is taken keeps its button (and its one entry).
    if (! buttons.emplace (key, button).second)
        return;

    button->addListener (this);

    // With an attachment, the entries come only from the parameter's choices, so buttons add none.
    if (parameterAttachment == nullptr && key != 0)
        addItem (juce::String (key), key);
}

void OVButtonsGroupAlias::handleAsyncUpdate()
{
    // The base's change handling calls listeners that may delete the box; the checker stops the
    // loop touching a deleted object.
    const juce::Component::BailOutChecker checker (this);
    OVComboBox::handleAsyncUpdate();

    if (checker.shouldBailOut())
        return;

    // Key k stands for index k - 1. With no selection, the index is -1 and the position 0, so only
    // a button with key 0 would be on.
    const auto position = getSelectedItemIndex() + 1;
    for (auto& [key, button] : buttons)
        button->setToggleState (key == position, juce::dontSendNotification);
}

void OVButtonsGroupAlias::buttonClicked (juce::Button* button)
{
    for (auto& [key, stored] : buttons)
    {
        if (stored.get() != button)
            continue;

        // The toggle state after the click decides: a click that turned the selected button off is
        // undone, so a button in the group cannot be switched off by clicking it.
        if (button->getToggleState())
            setSelectedItemIndex (key - 1, juce::sendNotificationAsync);
        else
            button->setToggleState (true, juce::dontSendNotification);

        return;
    }
}
