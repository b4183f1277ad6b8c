#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the interface's raster artwork by resource base name ("bottomPanel", "Image_3"), in
    logical (scale 1.0) coordinates: the caller scales the context for the 2x files. Film strips
    are drawn as frames stacked top to bottom, each as high as the control. */
class ArtworkPainter
{
public:
    ArtworkPainter (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold);

    /** Draws the named artwork into area (logical size); false for an unknown name. */
    bool paint (const juce::String& name, juce::Graphics& g, juce::Rectangle<float> area) const;

    //==============================================================================================
    /** The interface palette: near-black greys and one green accent. */
    struct Palette
    {
        static constexpr juce::uint32 deepest = 0xff0b0c0e, base = 0xff121316, panel = 0xff17191c,
            raised = 0xff22252a, raisedHover = 0xff2b2f35, border = 0xff33373d, borderLight = 0xff484d55,
            textLight = 0xffd9d9d9, textMid = 0xff9ba0a7, icon = 0xffb4b9bf,
            accent = 0xff96be0d, accentLight = 0xffb0d82c, accentDark = 0xff6d8a09, accentTint = 0xff20270f;
    };

    /** The six looks of a button frame: off/on, each normal, hovered and pressed. */
    enum class ButtonLook { offNormal, offHover, offPressed, onNormal, onHover, onPressed };

    /** A rounded button face in the given look. */
    static void drawButtonFace (juce::Graphics& g, juce::Rectangle<float> area, ButtonLook look, float corner);

    juce::Font font (bool bold, float height) const;

private:
    using Area = juce::Rectangle<float>;

    void drawButtonStrip (juce::Graphics& g, Area area, int frames, float frameHeight) const;
    void drawIconStrip (juce::Graphics& g, Area area, const juce::String& icon) const;
    static void drawIcon (juce::Graphics& g, const juce::String& icon, Area box, juce::Colour colour);

    void drawDialogPanel (juce::Graphics& g, Area area, float corner) const;
    void drawBottomPanel (juce::Graphics& g, Area area) const;
    void drawSettingsBackground (juce::Graphics& g, Area area) const;
    void drawStartScreen (juce::Graphics& g, Area area) const;
    void drawGainWheel (juce::Graphics& g, Area area) const;
    void drawToggleSlice (juce::Graphics& g, Area area, bool roundLeft, bool roundRight) const;
    void drawMenuFace (juce::Graphics& g, Area area, bool withChevron) const;
    void drawNamePlate (juce::Graphics& g, Area area) const;
    void drawPositionPlate (juce::Graphics& g, Area area, bool lineAtBottom) const;
    void drawOnOffSwitch (juce::Graphics& g, Area area) const;
    void drawFavouriteStar (juce::Graphics& g, Area area) const;
    void drawMeter (juce::Graphics& g, Area area) const;
    void drawSlot (juce::Graphics& g, Area area, float corner) const;
    void drawPeakLed (juce::Graphics& g, Area area) const;
    void drawNoInternet (juce::Graphics& g, Area area) const;
    void drawMenuSelector (juce::Graphics& g, Area area) const;

    juce::Typeface::Ptr regularFace, boldFace;
};
