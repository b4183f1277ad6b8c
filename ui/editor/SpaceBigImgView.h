#pragma once

#include "core/PlaybackSystemDescription.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComboBox.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/PlainLabelComboBoxLookAndFeel.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** The large picture below the top bar: the selected room's or headphone model's picture with
    its name on a plate, and the menu from which a room's playback system is chosen (the editor
    places the menu box in a holder of its own). Dimmed while the plug-in is switched off. */
class SpaceBigImgView : public OVComponentWithBackgroundImg,
                        public juce::ComboBox::Listener
{
public:
    /** The playback-system box's look-and-feel: a plain text label drawn at full strength also
        while the box is disabled (a room with a single playback system still names it). */
    class DevicesMenuLookAndFeel : public PlainLabelComboBoxLookAndFeel
    {
    public:
        DevicesMenuLookAndFeel() = default;
        ~DevicesMenuLookAndFeel() override = default;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesMenuLookAndFeel)
    };

    static constexpr juce::uint32 dimmerColour = 0xa0707070;

    explicit SpaceBigImgView (MRImagesContainer& images);
    ~SpaceBigImgView() override;

    /** Places the dimmer, the name plate and the menu icons; once, after the view has its bounds. */
    void setup();

    //==============================================================================================
    void setRoomName (const juce::String& text);

    /** One playback system: the single-item icon and a disabled box; else the menu icon, enabled. */
    void setSinglePlaybackSystem (bool single);

    /** Fills the menu with a room's playback systems in id order: the n-th system (counting from 1)
        is item n and stands for its id; a system without a name gets no item but keeps its number.
        One system shows the single-item icon. Nothing is chosen. */
    void setPlaybackSystems (const std::vector<PlaybackSystemDescription>& systemsInIdOrder);

    /** Shows item n (without reporting it as a choice). */
    void showPlaybackSystemItem (int itemId);

    /** The id that menu item stands for, or 0. */
    juce::int64 getPlaybackSystemIdOfItem (int itemId) const;

    /** While off, the view takes no mouse and the dimmer covers a picture. */
    void setPluginOff (bool off);
    bool isPluginOff() const noexcept                          { return pluginOff; }

    /** Stores the picture (the view takes its size), then shows the dimmer while off with a picture. */
    void setBackgroundImage (std::shared_ptr<OVImage> image) override;

    void paint (juce::Graphics&) override;
    void comboBoxChanged (juce::ComboBox*) override;

    //==============================================================================================
    /** Called with the chosen playback system's id; empty until the editor sets it. */
    std::function<void (juce::int64)> onPlaybackSystemChosen;

    OVComboBox& getPlaybackSystemBox() noexcept                { return playbackSystemBox; }
    const juce::Component& getDimmer() const noexcept          { return dimmer; }
    const juce::Label& getNameLabel() const noexcept           { return nameLabel; }
    juce::Rectangle<int> getNamePlateBounds() const noexcept   { return namePlateBounds; }
    std::shared_ptr<OVImage> getMenuImage() const              { return menuImage; }
    std::shared_ptr<OVImage> getSingleItemMenuImage() const    { return singleItemMenuImage; }

private:
    void updateDimmer();

    MRImagesContainer& images;
    OVComboBox playbackSystemBox { -1 };
    std::map<int, juce::int64> playbackSystemIds;    // menu item -> playback-system id
    std::shared_ptr<DevicesMenuLookAndFeel> devicesLookAndFeel;
    OVComponentWithBackgroundClr dimmer;
    std::shared_ptr<OVImage> menuImage, singleItemMenuImage;
    OVComponentWithBackgroundImg namePlate;
    juce::Label nameLabel;
    juce::Rectangle<int> namePlateBounds;
    bool pluginOff = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceBigImgView)
};
