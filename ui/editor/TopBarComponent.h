#pragma once

#include "core/ParameterIdList.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVControlsListener.h"
#include "ui/toolkit/OVKickButton.h"
#include "ui/toolkit/OVOnOffButton.h"

#include <memory>

/** The strip along the top of the editor: the plug-in's on/off switch, the logo and product logo,
    the sync, feedback and settings buttons, and the start-up spinner and no-internet badge that
    show what the online services are doing. The buttons report to the editor by tag. */
class TopBarComponent : public OVComponentWithBackgroundClr
{
public:
    /** A small turning arc shown while the services' start-up routine runs. It advances one frame
        per tick at 60 frames per second, and only while it is visible. */
    class StartUpSpinner : public juce::Component,
                           private juce::Timer
    {
    public:
        StartUpSpinner();
        ~StartUpSpinner() override = default;

        int getFrameCounter() const noexcept      { return frameCounter; }

        /** The frame of that counter drawn over the whole size. */
        static void paintFrame (juce::Graphics& g, int width, int height, int frame);

        void paint (juce::Graphics&) override;
        void visibilityChanged() override;

    private:
        void timerCallback() override;

        int frameCounter = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartUpSpinner)
    };

    //==============================================================================================
    /** The switch is attached to the parameter of the state named first in the identifier list
        (none when the list is empty); the other buttons report to the listener. */
    TopBarComponent (MRImagesContainer& images, juce::AudioProcessorValueTreeState& publicParameters,
                     const ParameterIdList& publicParameterIds, OVControlsListener* listener);
    ~TopBarComponent() override = default;

    void setStartUpSpinnerVisible (bool shouldBeVisible);
    void setNoInternetVisible (bool shouldBeVisible);

    /** Centres the product logo slightly below the bar's middle. */
    void resized() override;

    //==============================================================================================
    std::shared_ptr<OVOnOffButton> onOffButton;
    std::shared_ptr<OVKickButton> logoButton, feedbackButton, settingsButton, syncButton;
    OVComponentWithBackgroundImg productLogo;
    StartUpSpinner startUpSpinner;
    OVComponentWithBackgroundImg noInternetBadge;

    static constexpr int onOffTag = 0, logoTag = 4, settingsTag = 10, feedbackTag = 11, syncTag = 14;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarComponent)
};
