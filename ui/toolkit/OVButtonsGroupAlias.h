#pragma once

#include "ui/toolkit/OVComboBox.h"

#include <map>

/** An invisible combo box bound to a choice parameter whose entries a group of toggle buttons
    stand for: the button of key k is the entry at position k - 1. Clicking a button selects its
    entry (it cannot be switched off by a click), and every selection sets the buttons. */
class OVButtonsGroupAlias : public OVComboBox,
                            public juce::Button::Listener
{
public:
    /** One entry per choice of the parameter (ids 1, 2, ...), the current one selected, attached to
        the parameter; without a choice parameter of that id the box stays empty. */
    OVButtonsGroupAlias (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
    ~OVButtonsGroupAlias() override;

    /** Listens to the button and keeps it under the key (a key already present keeps its button);
        without a parameter, a key other than 0 also adds an entry with that id and text. */
    void addButton (std::shared_ptr<juce::Button> button, int key);

    //==============================================================================================
    void paint (juce::Graphics&) override {}

    /** The framework's change work, then every button's state from the selection. */
    void handleAsyncUpdate() override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

private:
    std::map<int, std::shared_ptr<juce::Button>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVButtonsGroupAlias)
};
