#pragma once

#include "core/ParameterIdList.h"
#include "ui/editor/GreenDotIndicator.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVButtonsGroupAlias.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVControlsListener.h"
#include "ui/toolkit/OVOnOffButton.h"

#include <functional>
#include <memory>
#include <vector>

/** The three-way segmented switch above the content grids ("Spaces", "Headphones", "News"). The
    active segment is the choice parameter named first in the private identifier list, so it is
    saved and restored with the plug-in state; a green dot on the News segment marks unread news. */
class SpaceHeadphonesNewsGroup : public OVComponentWithBackgroundClr
{
public:
    SpaceHeadphonesNewsGroup (MRImagesContainer& images, juce::AudioProcessorValueTreeState& privateParameters,
                              const ParameterIdList& privateParameterIds, OVControlsListener* listener);
    ~SpaceHeadphonesNewsGroup() override;

    /** Places the three segments side by side, centred, each one frame of its slice high. */
    void resized() override;

    /** Called with the key (1 Spaces, 2 Headphones, 3 News) whenever the selection changes, from a
        click or from the parameter. */
    std::function<void (int)> tabCallback;

    //==============================================================================================
    static constexpr int spacesKey = 1, headphonesKey = 2, newsKey = 3;

    std::shared_ptr<OVOnOffButton> spacesToggle, headphonesToggle, newsToggle;
    std::shared_ptr<GreenDotIndicator> unreadMarker;

    /** The segments in key order. */
    const std::vector<std::shared_ptr<OVOnOffButton>>& getToggles() const noexcept   { return toggles; }
    OVButtonsGroupAlias& getSelectionAlias() noexcept                                { return selection; }

private:
    void selectionChanged();

    OVButtonsGroupAlias selection;
    std::vector<std::shared_ptr<OVOnOffButton>> toggles;
    juce::Point<int> centreSliceSize, leftSliceSize;
    OVControlsListener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceHeadphonesNewsGroup)
};
