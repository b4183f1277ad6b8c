#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A control for choosing a frequency band: two handles on a logarithmic axis from 20 Hz to
    20,480 Hz over a curve, each bound to a slider (not owned) that holds its frequency in hertz,
    with the chosen bands shaded and each handle's frequency printed in a small box below it. */
class OVFrequencyRangeControl : public juce::Component,
                                private juce::Slider::Listener
{
public:
    /** The handles; also the values of the active handle. */
    enum Handle { noHandle = -1, lowHandle = 0, highHandle = 1 };

    static constexpr double minimumFrequency = 20.0;
    static constexpr double maximumFrequency = 20480.0;
    /** Octaves from the axis' left end to its right end. */
    static constexpr double axisOctaves = 10.0;

    /** The curve as a function of frequency: the height at that frequency as a proportion of the
        plot, 0 at its bottom and 1 at its top. */
    using CurveFunction = std::function<double (double frequency)>;

    OVFrequencyRangeControl (const juce::String& lowTitle, const juce::String& highTitle);
    ~OVFrequencyRangeControl() override;

    //==============================================================================================
    /** The sliders whose values the handles show and set. A slider deleted before this control
        counts as missing: a missing slider's handle is not drawn and cannot be dragged. */
    void setSliders (juce::Slider* low, juce::Slider* high);

    /** The plot's distance from each edge of the component (none by default). */
    void setPlotInset (juce::BorderSize<int> inset);

    /** How close (in pixels) the mouse has to be to a handle's line to take it; 4 by default. */
    void setHitTolerance (float pixels);

    /** Drawn at each handle instead of a plain line; nullptr for the plain lines. */
    void setHandleDrawable (std::unique_ptr<juce::Drawable> drawable);

    /** Which bands are shaded: below the low handle, between the handles, above the high one. */
    void setShading (bool belowLow, bool between, bool aboveHigh);

    /** A curve given in component coordinates. */
    void setCurve (const juce::Path& curve);

    /** A curve given as a function of frequency, sampled once per pixel across the plot whenever
        the control is resized; samples that are not finite leave a gap. */
    void setCurve (CurveFunction curve);

    //==============================================================================================
    juce::Rectangle<int> getPlotArea() const noexcept        { return plotArea; }
    Handle getActiveHandle() const noexcept                  { return activeHandle; }
    int getGrabOffset() const noexcept                       { return grabOffset; }
    bool isDragging() const noexcept                         { return dragging; }
    const juce::Path& getCurve() const noexcept              { return curve; }

    /** Where a handle's value box is drawn, and where the mouse takes it (empty while its slider
        is missing). */
    juce::Rectangle<int> getValueBoxArea (Handle handle) const;

    /** The x of a frequency on the plot, unrounded. Frequencies off the axis, and values that
        are no positive finite frequency, lie at the nearer end (NaN and non-positive values at
        the left). */
    static double frequencyToX (double frequency, juce::Rectangle<int> plot) noexcept;

    /** The frequency at an x of the plot; the plot must have a positive width. */
    static double xToFrequency (double x, juce::Rectangle<int> plot) noexcept;

    /** The texts of the value boxes, built without the process locale: whole hertz for the low
        handle, kilohertz with two decimals (exactly 10 kHz as "10 kHz") for the high one. Values
        that are no positive finite frequency read as the axis end their handle is drawn at. */
    static juce::String lowHandleText (double frequency);
    static juce::String highHandleText (double frequency);

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void stopListening();
    juce::Slider* sliderOf (Handle handle) const noexcept;
    int handleX (Handle handle) const;
    void updateHover (juce::Point<int> mouse);
    void sampleCurve();
    void paintHandles (juce::Graphics&);
    void paintShading (juce::Graphics&);
    void paintValueBoxes (juce::Graphics&);
    void paintTitles (juce::Graphics&);

    juce::String titles[2];
    juce::Rectangle<int> titleAreas[2];
    juce::Rectangle<int> plotArea;
    juce::BorderSize<int> plotInset;
    float hitTolerance = 4.0f;

    Handle activeHandle = noHandle, draggedHandle = noHandle;
    int grabOffset = 0;
    bool dragging = false;

    juce::Path curve;
    CurveFunction curveFunction;

    juce::Component::SafePointer<juce::Slider> sliders[2];
    std::unique_ptr<juce::Drawable> handleDrawable;
    bool shadeBelowLow = false, shadeBetween = false, shadeAboveHigh = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVFrequencyRangeControl)
};
