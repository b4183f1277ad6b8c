/*
 * Builds three toggles, Spaces, Headphones and News, faced with the left, centre and right slice
 * images, joins them in a selection bound to the first private parameter, and adds a hidden unread
 * marker to News. The selection's onChange runs selectionChanged, which sets the toggles' states
 * and passes a 1-based key to tabCallback. The listener is also registered with the selection and
 * removed again in the destructor. resized puts the toggles edge to edge, centred in the group.
 */
#include "ui/editor/SpaceHeadphonesNewsGroup.h"

namespace
{
    std::shared_ptr<OVOnOffButton> makeToggle (std::shared_ptr<OVImage> face, const juce::String& text)
    {
        auto toggle = std::make_shared<OVOnOffButton> (-1, nullptr);
        toggle->setButtonImage ({}, std::move (face), 2);
        toggle->setButtonTexts (text, {});
        return toggle;
    }
}

SpaceHeadphonesNewsGroup::SpaceHeadphonesNewsGroup (MRImagesContainer& images, juce::AudioProcessorValueTreeState& privateParameters,
                                                    const ParameterIdList& privateParameterIds, OVControlsListener* listenerToUse)
    : selection (privateParameters, privateParameterIds.idAt (0)),
      listener (listenerToUse)
{
    setBackgroundColour (juce::Colour (0x00000000));

    auto left = images.getImage ("Toggle_L_left_slice_png");
    auto centre = images.getImage ("Toggle_L_center_slice_png");
    auto right = images.getImage ("Toggle_L_right_slice_png");
    // The sizes are read before the images move into the toggles; a missing slice gives a zero
    // size and so a zero-sized toggle.
    centreSliceSize = centre != nullptr ? centre->getLogicalSize() : juce::Point<int>();
    leftSliceSize = left != nullptr ? left->getLogicalSize() : juce::Point<int>();

    spacesToggle = makeToggle (std::move (left), "Spaces");
    headphonesToggle = makeToggle (std::move (centre), "Headphones");
    newsToggle = makeToggle (std::move (right), "News");
    toggles = { spacesToggle, headphonesToggle, newsToggle };

    for (auto& toggle : toggles)
        addAndMakeVisible (*toggle);

    unreadMarker = std::make_shared<GreenDotIndicator>();
    unreadMarker->setBounds (85, 7, 6, 6);
    // The marker starts hidden, 85 px in on the News toggle.
    newsToggle->addChildComponent (*unreadMarker);

    // Spaces starts on; no parameter is set and no notice is sent.
    spacesToggle->setToggleState (true, juce::dontSendNotification);

    selection.addButton (spacesToggle, spacesKey);
    selection.addButton (headphonesToggle, headphonesKey);
    selection.addButton (newsToggle, newsKey);
    // onChange is set only after all three buttons are added.
    selection.onChange = [this] { selectionChanged(); };

    // The alias reports with tag -1, which the editor's control handling ignores.
    if (listener != nullptr)
        selection.addListener (listener);
}

SpaceHeadphonesNewsGroup::~SpaceHeadphonesNewsGroup()
{
    // Cleared first, so a change during teardown cannot call into a partly destroyed group.
    selection.onChange = nullptr;

    if (listener != nullptr)
        selection.removeListener (listener);
}

void SpaceHeadphonesNewsGroup::selectionChanged()
{
    // The item index counts from 0 in the order of addButton, so keys run 1 to 3. Example: index 2
    // gives key 3, and only News is on.
    const auto key = selection.getSelectedItemIndex() + 1;

    for (size_t i = 0; i < toggles.size(); ++i)
        toggles[i]->setToggleState ((int) i + 1 == key, juce::dontSendNotification);

    if (tabCallback != nullptr)
        tabCallback (key);
}

void SpaceHeadphonesNewsGroup::resized()
{
    const auto wc = centreSliceSize.x, hc = centreSliceSize.y;
    const auto wl = leftSliceSize.x, hl = leftSliceSize.y;
    const auto x0 = getWidth() / 2 - wc / 2 - wl;
    // Toggles are half a slice high, so y centres them. Example: width 400, wc 120, wl 90 gives x0
    // 50 and toggles at 50, 140 and 260; height 40 with hc 60 gives y 5.
    const auto y = getHeight() / 2 - hc / 4;

    spacesToggle->setBounds (x0, y, wl, hl / 2);
    headphonesToggle->setBounds (x0 + wl, y, wc, hc / 2);
    newsToggle->setBounds (x0 + wl + wc, y, wl, hl / 2);
}
