/*
 * Builds the top bar at a size of 1096 by 32. The on/off switch is bound to a parameter, the four
 * kick buttons report clicks to the editor's listener, and the spinner and no-internet badge are
 * shown or hidden by the two setters. The spinner draws itself from a frame counter that its own
 * timer advances while it is visible.
 */
#include "ui/editor/TopBarComponent.h"

#include <cmath>

//==================================================================================================
TopBarComponent::StartUpSpinner::StartUpSpinner()
{
    setOpaque (true);
}

void TopBarComponent::StartUpSpinner::paintFrame (juce::Graphics& g, int width, int height, int frame)
{
    g.fillAll (juce::Colour (0xff000000));

    juce::Path arc;
    const auto cx = (float) width * 0.5f, cy = (float) height * 0.5f;

    // Twenty points, 0.24 radians apart on a radius of 8, trace an open arc of 19 × 0.24 = 4.56
    // radians, about three quarters of a turn.
    for (int i = 0; i < 20; ++i)
    {
        // Each frame rotates the arc by 0.08 radians, so at roughly 60 ticks a second it turns
        // about 4.8 radians a second.
        const auto angle = (float) i * 0.24f + (float) frame * 0.08f;
        const auto x = cx + 8.0f * std::sin (angle), y = cy + 8.0f * std::cos (angle);

        if (i == 0)
            arc.startNewSubPath (x, y);
        else
            arc.lineTo (x, y);
    }

    g.setColour (juce::Colour (0xff96be0d));
    g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void TopBarComponent::StartUpSpinner::paint (juce::Graphics& g)
{
    paintFrame (g, getWidth(), getHeight(), frameCounter);
}

// This also runs when addAndMakeVisible shows the spinner in the bar's constructor, so it turns
// from construction until it is hidden. Integer division makes the interval 16 ms.
void TopBarComponent::StartUpSpinner::visibilityChanged()
{
    // Hidden, there is nothing to turn: the timer runs only while the spinner shows.
    if (isVisible())
        startTimer (1000 / 60);
    else
        stopTimer();
}

void TopBarComponent::StartUpSpinner::timerCallback()
{
    // Each tick moves one frame and asks for a repaint, and paint draws from the new count.
    ++frameCounter;
    repaint();
}

//==================================================================================================
TopBarComponent::TopBarComponent (MRImagesContainer& images, juce::AudioProcessorValueTreeState& publicParameters,
                                  const ParameterIdList& publicParameterIds, OVControlsListener* listener)
    : onOffButton (std::make_shared<OVOnOffButton> (publicParameters, publicParameterIds.idAt (0), onOffTag, nullptr)),
      logoButton (std::make_shared<OVKickButton> (logoTag, nullptr, 1)),
      feedbackButton (std::make_shared<OVKickButton> (feedbackTag, nullptr, 2)),
      settingsButton (std::make_shared<OVKickButton> (settingsTag, nullptr, 2)),
      syncButton (std::make_shared<OVKickButton> (syncTag, nullptr, 2))
{
    // The switch gets no listener: it works through its parameter, not through the editor.
    onOffButton->setButtonImage ({ 1055, 7 }, images.getImage ("ORBISONIC_ONOFF_png"), 2);
    onOffButton->setTooltip ("Bypass");
    addAndMakeVisible (*onOffButton);

    logoButton->setButtonImage ({ 12, 6 }, images.getImage ("Logo_white_svg"), 1);
    logoButton->setName ("logoButton");

    feedbackButton->setButtonImage ({ 990, 2 }, images.getImage ("ORBISONIC_feedback_png"), 2);
    feedbackButton->setTooltip ("Got feedback? Click to let us know.");

    settingsButton->setButtonImage ({ 1022, 2 }, images.getImage ("ORBSIONIC_settings_png"), 2);
    settingsButton->setTooltip ("Settings");

    syncButton->setButtonImage ({ 958, 2 }, images.getImage ("ORBSIONIC_synchronize_png"), 2);
    syncButton->setTooltip ("Sync with myORVANE");

    // With a null listener the buttons are still shown, but their clicks reach nobody.
    for (auto* button : { logoButton.get(), feedbackButton.get(), settingsButton.get(), syncButton.get() })
    {
        if (listener != nullptr)
            button->addListener (listener);
        addAndMakeVisible (*button);
    }

    productLogo.setBackgroundImage (images.getImage ("ORBISONIC_svg"));
    addAndMakeVisible (productLogo);

    // The spinner and the badge occupy almost the same spot, to the left of the sync button.
    startUpSpinner.setBounds (930, 4, 24, 24);
    addAndMakeVisible (startUpSpinner);

    noInternetBadge.setBackgroundImage (images.getImage ("noInternet_png"));
    noInternetBadge.setTopLeftPosition (926, 5);
    noInternetBadge.setTooltip ("Could not establish internet connection.");
    // addChildComponent keeps the badge hidden until setNoInternetVisible shows it, while the
    // spinner starts visible.
    addChildComponent (noInternetBadge);

    setSize (1096, 32);
}

void TopBarComponent::setStartUpSpinnerVisible (bool shouldBeVisible)
{
    startUpSpinner.setVisible (shouldBeVisible);
}

void TopBarComponent::setNoInternetVisible (bool shouldBeVisible)
{
    noInternetBadge.setVisible (shouldBeVisible);
}

void TopBarComponent::resized()
{
    // At the constructor's size of 1096 by 32, the centre is (548, 18).
    productLogo.setCentrePosition (getWidth() / 2, getHeight() / 2 + 2);
}
