/*
 * The constructor styles the playback-system box and loads the start-screen picture; setup, run
 * once the view has bounds, adds the dimmer, the name plate with its label and the menu icons, and
 * listens to the box. setPlaybackSystems rebuilds the map from item number to playback-system id,
 * which both getPlaybackSystemIdOfItem and comboBoxChanged read; a choice made in the box reaches
 * onPlaybackSystemChosen as an id. updateDimmer recomputes the dimmer whenever the off state or
 * the picture changes.
 */
#include "ui/editor/SpaceBigImgView.h"

#include "ui/toolkit/UiFonts.h"

//==================================================================================================
SpaceBigImgView::SpaceBigImgView (MRImagesContainer& imageRegistry)
    : images (imageRegistry),
      devicesLookAndFeel (std::make_shared<DevicesMenuLookAndFeel>())
{
    playbackSystemBox.setLookAndFeel (devicesLookAndFeel.get());
    playbackSystemBox.setTooltip ("Select an alternative playback system");
    playbackSystemBox.disableWheelStepping();

    // Inside this constructor the call reaches this class's override, so updateDimmer runs; the
    // view is not off, so the dimmer stays hidden.
    setBackgroundImage (images.getImage ("ORBISONIC_Startscreen_jpg"));
}

SpaceBigImgView::~SpaceBigImgView()
{
    // The look-and-feel member is declared after the box and so is destroyed before it; this runs
    // first, while both still exist.
    playbackSystemBox.clearLookAndFeels();
}

void SpaceBigImgView::setup()
{
    dimmer.setBounds (0, 0, getWidth(), getHeight());
    dimmer.setBackgroundColour (juce::Colour (dimmerColour));
    // Added hidden; updateDimmer decides when it shows.
    addChildComponent (dimmer);

    namePlate.setBackgroundImage (images.getImage ("bg_position_png"));
    // The plate is centred across the view and 32 px above the middle of the picture's height.
    // Example: a 600 px picture puts its centre at y 268.
    const auto pictureHeight = backgroundImage != nullptr ? (int) backgroundImage->getHeight() : getHeight();
    namePlate.setCentrePosition (getWidth() / 2, pictureHeight / 2 - 32);
    namePlateBounds = namePlate.getBounds();
    addAndMakeVisible (namePlate);

    // The label is inset 20 px on each side and 11 px from the plate's top.
    nameLabel.setBounds (20, 11, juce::jmax (namePlate.getWidth() - 40, 0), juce::jmax (namePlate.getHeight(), 0));
    nameLabel.setText ({}, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (createUiFont (16.0f));
    namePlate.addAndMakeVisible (nameLabel);

    menuImage = images.getImage ("ORBISONIC_menu_png");
    singleItemMenuImage = images.getImage ("Single_item_menu_png");

    // Without a menu icon the box keeps its size.
    if (menuImage != nullptr)
        playbackSystemBox.setSize (juce::roundToInt (menuImage->getWidth()), juce::roundToInt (menuImage->getHeight()));
    playbackSystemBox.setImage (menuImage);
    playbackSystemBox.addListener (this);
    playbackSystemBox.setJustificationType (juce::Justification::centred);

    // The dimmer was added before the plate, so updateDimmer's toFront is what puts it over the
    // plate.
    updateDimmer();
}

//==================================================================================================
void SpaceBigImgView::setRoomName (const juce::String& text)
{
    nameLabel.setText (text, juce::dontSendNotification);
}

void SpaceBigImgView::setSinglePlaybackSystem (bool single)
{
    playbackSystemBox.setImage (single ? singleItemMenuImage : menuImage);
    playbackSystemBox.setEnabled (! single);
}

void SpaceBigImgView::setPlaybackSystems (const std::vector<PlaybackSystemDescription>& systemsInIdOrder)
{
    // Clearing without notification keeps the rebuild from reaching comboBoxChanged.
    playbackSystemBox.clear (juce::dontSendNotification);
    playbackSystemIds.clear();

    // Item ids count from 1, since the combo box takes only non-zero ids. Example: systems "A",
    // unnamed, "C" give items 1 and 3, while the map holds 1, 2 and 3.
    int number = 1;
    for (const auto& system : systemsInIdOrder)
    {
        if (system.Name.isNotEmpty())
            playbackSystemBox.addItem (system.Name, number);

        playbackSystemIds[number] = system.ID;
        ++number;
    }

    // Only exactly one system gives the single-item icon; an empty list keeps the menu icon and an
    // enabled, empty box.
    setSinglePlaybackSystem (systemsInIdOrder.size() == 1);
}

void SpaceBigImgView::showPlaybackSystemItem (int itemId)
{
    playbackSystemBox.setSelectedId (itemId, juce::dontSendNotification);
}

juce::int64 SpaceBigImgView::getPlaybackSystemIdOfItem (int itemId) const
{
    const auto found = playbackSystemIds.find (itemId);
    // An unknown item number gives 0.
    return found != playbackSystemIds.end() ? found->second : 0;
}

void SpaceBigImgView::setPluginOff (bool off)
{
    pluginOff = off;
    setEnabled (! off);
    updateDimmer();
}

void SpaceBigImgView::setBackgroundImage (std::shared_ptr<OVImage> image)
{
    OVComponentWithBackgroundImg::setBackgroundImage (std::move (image));
    updateDimmer();
}

void SpaceBigImgView::updateDimmer()
{
    // The dimmer covers the whole view, also after a picture of another size.
    dimmer.setBounds (getLocalBounds());
    // Without a picture, paint fills black and no dimmer is shown.
    dimmer.setVisible (pluginOff && backgroundImage != nullptr);
    if (dimmer.isVisible())
        dimmer.toFront (false);
}

//==================================================================================================
void SpaceBigImgView::paint (juce::Graphics& g)
{
    if (backgroundImage == nullptr)
    {
        g.fillAll (juce::Colour (0xff000000));
        return;
    }

    OVComponentWithBackgroundImg::paint (g);
}

void SpaceBigImgView::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &playbackSystemBox)
        return;

    // With nothing selected the id is 0, which is never in the map, so nothing is reported.
    const auto found = playbackSystemIds.find (playbackSystemBox.getSelectedId());
    if (found != playbackSystemIds.end() && onPlaybackSystemChosen)
        onPlaybackSystemChosen (found->second);
}
