#pragma once

#include "ui/toolkit/OVComboBoxWithTag.h"
#include "ui/toolkit/OVControlsListener.h"
#include "ui/toolkit/OVImage.h"
#include "ui/toolkit/UntickableItem.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The toolkit's drop-down selector: a tagged combo box with its own look-and-feel (dark pop-up
    menus, the "Inter" face, the current entry in the accent colour instead of a tick), an optional
    image face from a 2-frame strip, wheel stepping and untickable entries, which report action 3
    instead of becoming the selection. */
class OVComboBox : public OVComboBoxWithTag,
                   public UntickableItem::Listener
{
public:
    /** The colour id of the current entry's text in the pop-up (the accent green). */
    static constexpr int currentItemColourId = 0xaa00000;

    //==============================================================================================
    /** The box's text label: it draws through the look-and-feel it is given and clears it before
        it goes. */
    class CustomComboBoxLabel : public juce::Label
    {
    public:
        /** The label's look-and-feel: the framework's label drawing, or nothing. */
        class CustomComboBoxLabelLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            explicit CustomComboBoxLabelLookAndFeel (bool shouldDrawText) : drawText (shouldDrawText) {}
            void drawLabel (juce::Graphics&, juce::Label&) override;

        private:
            const bool drawText;
        };

        CustomComboBoxLabel (const juce::String& name, const juce::String& text, juce::LookAndFeel* lookAndFeel);
        ~CustomComboBoxLabel() override;
    };

    //==============================================================================================
    /** The combo boxes' look-and-feel: the "Inter" face, the dark pop-up menu drawing and sizes,
        and the image face of an OVComboBox. The product's combo look-and-feel derives from it. */
    class OVComboBoxLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        OVComboBoxLookAndFeel();
        ~OVComboBoxLookAndFeel() override = default;

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

        /** The embedded "Inter" face, taken on the first call. */
        virtual juce::Typeface::Ptr loadTypeface();

        /** Gives every box's label exactly these bounds (positionComboBoxText). */
        void setLabelBounds (juce::Rectangle<int> bounds);

        //==========================================================================================
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;

        //==========================================================================================
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    private:
        juce::Typeface::Ptr typeface;
        bool hasCustomLabelBounds = false;
        juce::Rectangle<int> customLabelBounds;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVComboBoxLookAndFeel)
    };

    //==============================================================================================
    /** A box with a face image (a 2-frame strip: normal, active) one frame high; the listener, when
        given, receives the box's changes (action 2) and untickable choices (action 3). */
    OVComboBox (int tag, OVControlsListener* listener, std::shared_ptr<OVImage> image);

    /** A box without listener or face. */
    explicit OVComboBox (int tag);

    ~OVComboBox() override;

    /** A one-frame face; the bounds stay. */
    void setImage (std::shared_ptr<OVImage> image);

    /** Gives the label exactly these bounds. */
    void setLabelBounds (juce::Rectangle<int> bounds);

    void disableWheelStepping() noexcept                  { wheelSteppingEnabled = false; }

    /** The smooth wheel's movement not yet turned into steps. */
    float getWheelAccumulator() const noexcept            { return wheelAccumulator; }

    /** The id of the untickable entry chosen last; -1 before the first. */
    int getLastUntickableItemId() const noexcept          { return lastUntickableItemId; }

    /** The face: -1 none, 0 frame 0 only, 1 a 2-frame strip. */
    int getFaceLayout() const noexcept                    { return faceLayout; }
    int getFaceFrameCount() const noexcept                { return faceFrameCount; }
    std::shared_ptr<OVImage> getFaceImage() const         { return faceImage; }

    /** The label's look-and-feel, shared by the labels the look-and-feel creates for this box. */
    juce::LookAndFeel* getLabelLookAndFeel() const noexcept   { return labelLookAndFeel.get(); }

    //==============================================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Drops the pop-up menu's look-and-feel and clears the box's; views call it before they destroy
        a look-and-feel they set on the box. */
    virtual void clearLookAndFeels();

    /** From the selected position plus delta, tries each position by delta until one is selected
        (true) or the position leaves the entries (false). */
    virtual bool stepSelection (int delta);

    /** Selects the entry at the position (asynchronous notification); false for no entry, an
        untickable one or a disabled one. */
    virtual bool trySelectIndex (int position);

    /** The entry at the position, counting entries with a non-zero id depth-first through
        sub-menus; null when there is none. */
    virtual juce::PopupMenu::Item* findItemAtIndex (int position) const;

    void untickableItemChosen (int itemId) override;

protected:
    /** The look-and-feel the box owns; a view may set another one. */
    OVComboBoxLookAndFeel ownLookAndFeel;

private:
    float wheelAccumulator = 0.0f;
    bool wheelSteppingEnabled = true;
    std::shared_ptr<CustomComboBoxLabel::CustomComboBoxLabelLookAndFeel> labelLookAndFeel;
    int lastUntickableItemId = -1;
    int faceLayout = 1;
    int faceFrameCount = 1;
    std::shared_ptr<OVImage> faceImage;
    OVControlsListener* controlsListener = nullptr;

protected:
    std::shared_ptr<juce::ComboBoxParameterAttachment> parameterAttachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVComboBox)
};
