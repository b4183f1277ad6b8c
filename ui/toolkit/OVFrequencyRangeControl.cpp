/*
 * Draws a black plot with a curve and two draggable handles for a low and a high frequency on a
 * 10-octave log axis. Each handle mirrors a slider it listens to. updateHover picks the active
 * handle and the grab offset under the mouse. mouseDrag turns the pointer's x into a frequency and
 * writes it into that slider synchronously, and the slider's callback repaints, so handles follow
 * their sliders whether moved here or elsewhere. resized derives the plot area and resamples a
 * function curve, which paint strokes before drawing handles, shading, value boxes and titles.
 */
#include "ui/toolkit/OVFrequencyRangeControl.h"

#include "ui/toolkit/UiFonts.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
    const juce::Colour lowLineColour { 0xff0000ff }, highLineColour { 0xff008000 };
    const juce::Colour boxOutlineColour { 0xff595959 }, activeBoxOutlineColour { 0xff96be0d };
    const juce::Colour titleColour { 0xffd9d9d9 }, shadeColour { 0x6dffffff };

    // A value box is centred on its handle and sits on the plot's bottom edge; e.g. a handle at x
    // = 200 gets a box from x 177 to 223.
    constexpr int valueBoxWidth = 46, valueBoxHeight = 14;
    constexpr float textHeight = 11.0f;
    // How many pixels the top of a handle drawable sits above the top of the plot.
    constexpr int drawableRise = 9;

    /** A frequency the axis can place: the nearer end for values off it, the left end for NaN. */
    double onAxis (double frequency) noexcept
    {
        // The test is written negated so that NaN, which fails every comparison, also lands at the
        // left end; +infinity is clamped to the right end by std::min.
        if (! (frequency > OVFrequencyRangeControl::minimumFrequency))
            return OVFrequencyRangeControl::minimumFrequency;
        return std::min (frequency, OVFrequencyRangeControl::maximumFrequency);
    }

    /** The frequency a value box reads: values that are no positive finite frequency read as
        the end of the axis their handle is drawn at. */
    double shownFrequency (double frequency) noexcept
    {
        // +infinity reads as 20480 Hz. Zero, negatives, -infinity and NaN fail the > 0 test and
        // read as 20 Hz, matching where onAxis draws them.
        if (std::isinf (frequency) && frequency > 0.0)
            return OVFrequencyRangeControl::maximumFrequency;
        return frequency > 0.0 ? frequency : OVFrequencyRangeControl::minimumFrequency;
    }

    /** Digits of a non-negative finite value with a fixed number of decimals and a point. */
    juce::String fixedDecimals (double value, int decimals)
    {
        char text[400];     // the largest double has 309 digits
        // std::to_chars ignores the locale, so the decimal point is always '.'; e.g. 12.5 with 2
        // decimals gives "12.50".
        const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
        jassert (result.ec == std::errc());
        // to_chars writes no terminator, so the length comes from the end pointer it returns.
        return juce::String (text, (size_t) (result.ptr - text));
    }

    /** The whole part of a positive frequency for the "%u" text; what does not fit reads as the limit. */
    unsigned int wholeHertz (double frequency) noexcept
    {
        constexpr auto largest = std::numeric_limits<unsigned int>::max();
        // The comparison is done in double before converting, because converting a value beyond
        // the unsigned range is undefined. E.g. 5e9 reads as the limit, and 440.7 truncates to
        // 440.
        return frequency >= (double) largest ? largest : (unsigned int) frequency;
    }
}

OVFrequencyRangeControl::OVFrequencyRangeControl (const juce::String& lowTitle, const juce::String& highTitle)
    : titles { lowTitle, highTitle }
{
}

OVFrequencyRangeControl::~OVFrequencyRangeControl()
{
    // Detaches from the sliders that still exist so they stop calling into this control; deleted
    // sliders are null SafePointers and are skipped.
    stopListening();
}

void OVFrequencyRangeControl::stopListening()
{
    for (auto& slider : sliders)
        if (slider != nullptr)
            slider->removeListener (this);
}

void OVFrequencyRangeControl::sliderValueChanged (juce::Slider*)
{
    // A value set elsewhere (a host, a text box) moves its handle too.
    repaint();
}

//==================================================================================================
void OVFrequencyRangeControl::setSliders (juce::Slider* low, juce::Slider* high)
{
    // The old sliders are detached first so a replaced slider no longer repaints this control.
    stopListening();
    sliders[lowHandle] = low;
    sliders[highHandle] = high;
    for (auto& slider : sliders)
        if (slider != nullptr)
            slider->addListener (this);
    // Hover and drag state is reset because the old active handle may refer to a slider that has
    // been swapped out.
    activeHandle = draggedHandle = noHandle;
    dragging = false;
    repaint();
}

void OVFrequencyRangeControl::setPlotInset (juce::BorderSize<int> inset)
{
    plotInset = inset;
    // resized is called directly so the plot area and any sampled curve follow the new inset even
    // when the size has not changed.
    resized();
    repaint();
}

void OVFrequencyRangeControl::setHitTolerance (float pixels)
{
    // Takes effect at the next mouse move; nothing is repainted.
    hitTolerance = pixels;
}

void OVFrequencyRangeControl::setHandleDrawable (std::unique_ptr<juce::Drawable> drawable)
{
    handleDrawable = std::move (drawable);
    repaint();
}

void OVFrequencyRangeControl::setShading (bool belowLow, bool between, bool aboveHigh)
{
    shadeBelowLow = belowLow;
    shadeBetween = between;
    shadeAboveHigh = aboveHigh;
    repaint();
}

void OVFrequencyRangeControl::setCurve (const juce::Path& newCurve)
{
    // Clearing the function stops resized from resampling over the given path.
    curveFunction = nullptr;
    curve = newCurve;
    repaint();
}

void OVFrequencyRangeControl::setCurve (CurveFunction function)
{
    curveFunction = std::move (function);
    // Sampled at once against the current plot area; while the plot has no width the curve stays
    // empty until the next resize.
    sampleCurve();
    repaint();
}

//==================================================================================================
double OVFrequencyRangeControl::frequencyToX (double frequency, juce::Rectangle<int> plot) noexcept
{
    // A negative width counts as 0, which puts every frequency at the plot's left edge. E.g. for a
    // plot at x 0 that is 500 wide, 640 Hz is log2(32) = 5 octaves up, so x = 250, and 20480 Hz
    // gives 500.
    const auto width = std::max (0, plot.getWidth());
    return plot.getX() + width * std::log2 (onAxis (frequency) / minimumFrequency) / axisOctaves;
}

double OVFrequencyRangeControl::xToFrequency (double x, juce::Rectangle<int> plot) noexcept
{
    jassert (plot.getWidth() > 0);
    // The inverse of frequencyToX, without clamping: x left of the plot gives less than 20 Hz.
    // E.g. x = 250 on a 500-wide plot at 0 gives 20 * 2^5 = 640 Hz.
    return minimumFrequency * std::exp2 (axisOctaves * (x - plot.getX()) / plot.getWidth());
}

juce::String OVFrequencyRangeControl::lowHandleText (double frequency)
{
    // E.g. 440.7 reads as "440 Hz", and a NaN value reads as "20 Hz".
    return juce::String (wholeHertz (shownFrequency (frequency))) + " Hz";
}

juce::String OVFrequencyRangeControl::highHandleText (double frequency)
{
    const auto shown = shownFrequency (frequency);
    // This is an exact comparison only. 1500 reads as "1.50 kHz", and 9999 rounds to "10.00 kHz"
    // through fixedDecimals.
    if (shown == 10000.0)
        return "10 kHz";
    return fixedDecimals (shown / 1000.0, 2) + " kHz";
}

juce::Slider* OVFrequencyRangeControl::sliderOf (Handle handle) const noexcept
{
    // A SafePointer reads null once its slider is deleted, so callers' null checks also cover
    // deleted sliders.
    return handle == noHandle ? nullptr : sliders[handle].getComponent();
}

int OVFrequencyRangeControl::handleX (Handle handle) const
{
    const auto* slider = sliderOf (handle);
    // Every caller checks that the slider exists before asking for its handle's x.
    jassert (slider != nullptr);
    return juce::roundToInt (frequencyToX (slider->getValue(), plotArea));
}

juce::Rectangle<int> OVFrequencyRangeControl::getValueBoxArea (Handle handle) const
{
    // An empty rectangle contains no point, so a missing slider's box never takes the mouse.
    if (sliderOf (handle) == nullptr)
        return {};
    return { handleX (handle) - valueBoxWidth / 2, plotArea.getBottom() - valueBoxHeight, valueBoxWidth, valueBoxHeight };
}

//==================================================================================================
void OVFrequencyRangeControl::resized()
{
    // The plot is the local bounds minus the inset. Each title area starts 3 px above the
    // component's top and lies 7 px in from its side.
    plotArea = plotInset.subtractedFrom (getLocalBounds());
    titleAreas[lowHandle] = { 7, -3, 100, 14 };
    titleAreas[highHandle] = { getWidth() - 107, -3, 100, 14 };

    // Only a function curve depends on the plot size; a given path is in component coordinates and
    // is kept as it is.
    if (curveFunction != nullptr)
        sampleCurve();
}

void OVFrequencyRangeControl::sampleCurve()
{
    curve.clear();
    // With no function, or a plot with no width, the curve stays empty and paint strokes nothing.
    if (curveFunction == nullptr || plotArea.getWidth() <= 0)
        return;

    const auto bottom = (double) plotArea.getBottom();
    const auto height = (double) plotArea.getHeight();
    bool drawing = false;

    // Samples one point per pixel column with both ends included; e.g. a plot at x 10 that is 100
    // wide samples x 10 to 110, which is 101 points.
    for (int x = plotArea.getX(); x <= plotArea.getRight(); ++x)
    {
        const auto level = curveFunction (xToFrequency (x, plotArea));
        // A non-finite level ends the current subpath, so the next finite sample starts a new one
        // and leaves a gap.
        if (! std::isfinite (level))
        {
            drawing = false;
            continue;
        }

        // Far beyond the plot the curve is clipped anyway; the limit keeps its coordinates small.
        const auto y = (float) (bottom - juce::jlimit (-1.0, 2.0, level) * height);
        // E.g. level 0.5 with plot bottom 200 and height 100 gives y = 150; level 5 is limited to
        // 2, which gives y = 0.
        if (drawing)
            curve.lineTo ((float) x, y);
        else
            curve.startNewSubPath ((float) x, y);
        drawing = true;
    }
}

//==================================================================================================
void OVFrequencyRangeControl::mouseMove (const juce::MouseEvent& event)
{
    updateHover (event.getPosition());
}

void OVFrequencyRangeControl::mouseExit (const juce::MouseEvent&)
{
    // Leaving the control lets go of the hovered handle, unless it is being dragged.
    if (! dragging && activeHandle != noHandle)
    {
        activeHandle = noHandle;
        grabOffset = 0;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint (plotArea);
    }
}

void OVFrequencyRangeControl::updateHover (juce::Point<int> mouse)
{
    // A handle can only be taken inside the plot and while both sliders are present; otherwise the
    // code below clears the hover state.
    if (plotArea.contains (mouse) && sliderOf (lowHandle) != nullptr && sliderOf (highHandle) != nullptr)
    {
        // The low handle is tested first, so when both handles are within reach the low one wins.
        for (const auto handle : { lowHandle, highHandle })
        {
            const auto d = handleX (handle) - mouse.x;
            // A handle is taken within hitTolerance of its line or anywhere on its value box.
            // grabOffset stores the distance from the mouse to the line: the mouse at 203 and the
            // handle at 200 stores -3, so a drag keeps that gap instead of snapping the line to
            // the pointer.
            if (std::abs ((float) d) < hitTolerance || getValueBoxArea (handle).contains (mouse))
            {
                setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
                grabOffset = d;
                // Repaints only when the active handle changes, since the drawable's opacity and
                // the box outline depend on it.
                if (activeHandle != handle)
                {
                    activeHandle = handle;
                    repaint (plotArea);
                }
                return;
            }
        }
    }

    activeHandle = noHandle;
    grabOffset = 0;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint (plotArea);
}

void OVFrequencyRangeControl::mouseDrag (const juce::MouseEvent& event)
{
    // A drag moves a handle only if one was active when the drag began; a drag that starts
    // elsewhere does nothing.
    if (activeHandle == noHandle)
        return;

    // The handle is fixed at the first drag event, so passing over the other handle during the
    // drag does not switch to it.
    if (! dragging)
    {
        dragging = true;
        draggedHandle = activeHandle;
    }

    auto* slider = sliderOf (draggedHandle);
    if (slider == nullptr || plotArea.getWidth() <= 0)
        return;

    const auto frequency = xToFrequency (grabOffset + event.getPosition().x, plotArea);
    // The frequency is clamped to the axis and sent with a synchronous notification, so the
    // slider's listeners, including this control's repaint, run before setValue returns.
    slider->setValue (juce::jlimit (minimumFrequency, maximumFrequency, frequency), juce::sendNotificationSync);
}

void OVFrequencyRangeControl::mouseUp (const juce::MouseEvent&)
{
    // Only the drag ends here; the active handle stays until the next mouse move or mouse exit.
    dragging = false;
    draggedHandle = noHandle;
}

//==================================================================================================
void OVFrequencyRangeControl::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    {
        // The saved state confines the curve's clip to the plot, so the handles and boxes drawn
        // afterwards are not clipped.
        juce::Graphics::ScopedSaveState state (g);
        if (g.reduceClipRegion (plotArea))
        {
            g.setColour (juce::Colours::white);
            g.strokePath (curve, juce::PathStrokeType (1.0f));
        }
    }

    // The call order sets the layering: shading covers the handles, and the value boxes and titles
    // cover both.
    paintHandles (g);
    paintShading (g);
    paintValueBoxes (g);
    paintTitles (g);
}

void OVFrequencyRangeControl::paintHandles (juce::Graphics& g)
{
    for (const auto handle : { lowHandle, highHandle })
    {
        if (sliderOf (handle) == nullptr)
            continue;

        const auto x = handleX (handle);

        if (handleDrawable != nullptr)
        {
            // Its content's left edge and top, wherever the drawable's own origin lies.
            const auto bounds = handleDrawable->getDrawableBounds();
            // Centres the drawable's content on the handle's pixel column. E.g. content 9 px wide
            // at x = 200 gives left 196, so columns 196 to 204 are centred on 200.
            const auto left = (float) x - (bounds.getWidth() - 1.0f) * 0.5f;
            const auto top = (float) (plotArea.getY() - drawableRise);
            // Subtracting the bounds' origin makes left and top the content's own edges. The
            // active handle draws opaque and the other at 0.8.
            handleDrawable->drawAt (g, left - bounds.getX(), top - bounds.getY(), handle == activeHandle ? 1.0f : 0.8f);
        }
        else
        {
            g.setColour (handle == lowHandle ? lowLineColour : highLineColour);
            g.fillRect (x, plotArea.getY(), 1, plotArea.getHeight());
        }
    }
}

void OVFrequencyRangeControl::paintShading (juce::Graphics& g)
{
    const auto* low = sliderOf (lowHandle);
    const auto* high = sliderOf (highHandle);
    // A missing slider's x falls back to 0, but every band that needs that slider is skipped
    // below.
    const auto lowX = low != nullptr ? handleX (lowHandle) : 0;
    const auto highX = high != nullptr ? handleX (highHandle) : 0;
    const auto top = plotArea.getY(), height = plotArea.getHeight();

    juce::RectangleList<int> bands;
    if (shadeBelowLow && low != nullptr)
        bands.addWithoutMerging (juce::Rectangle<int>::leftTopRightBottom (plotArea.getX(), top, lowX, top + height));
    if (shadeBetween && low != nullptr && high != nullptr)
        bands.addWithoutMerging (juce::Rectangle<int>::leftTopRightBottom (std::min (lowX, highX), top, std::max (lowX, highX), top + height));
    if (shadeAboveHigh && high != nullptr)
        bands.addWithoutMerging (juce::Rectangle<int>::leftTopRightBottom (highX, top, plotArea.getRight(), top + height));

    // Parts of bands outside the plot are removed; if nothing is left, nothing is shaded.
    bands.clipTo (plotArea);
    if (bands.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    if (! g.reduceClipRegion (bands))
        return;

    // The gradient runs from y 0 to the plot's bottom in component coordinates. It is transparent
    // at both ends and fully shadeColour from 30% to 70%; e.g. with bottom 200, the full shade
    // covers y 60 to 140.
    juce::ColourGradient gradient (juce::Colours::transparentWhite, 0.0f, 0.0f,
                                   juce::Colours::transparentWhite, 0.0f, (float) plotArea.getBottom(), false);
    gradient.addColour (0.3, shadeColour);
    gradient.addColour (0.7, shadeColour);
    g.setGradientFill (gradient);
    // The fill covers the whole plot but is clipped to the bands, so only they are shaded.
    g.fillRect (plotArea);
}

void OVFrequencyRangeControl::paintValueBoxes (juce::Graphics& g)
{
    g.setFont (createUiFont (textHeight));

    for (const auto handle : { lowHandle, highHandle })
    {
        const auto* slider = sliderOf (handle);
        if (slider == nullptr)
            continue;

        const auto box = getValueBoxArea (handle);
        g.setColour (juce::Colours::black);
        g.fillRect (box);
        // The active handle's box gets the highlight outline.
        g.setColour (handle == activeHandle ? activeBoxOutlineColour : boxOutlineColour);
        // Reduced by half a pixel so the 1 px stroke lies inside the box.
        g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 2.0f, 1.0f);

        const auto value = slider->getValue();
        g.setColour (juce::Colours::white);
        g.drawText (handle == lowHandle ? lowHandleText (value) : highHandleText (value), box, juce::Justification::centred, false);
    }
}

void OVFrequencyRangeControl::paintTitles (juce::Graphics& g)
{
    g.setFont (createUiFont (textHeight));
    g.setColour (titleColour);
    // The low title is aligned left and the high title right, each in the fixed area set by
    // resized.
    g.drawText (titles[lowHandle], titleAreas[lowHandle], juce::Justification::centredLeft, false);
    g.drawText (titles[highHandle], titleAreas[highHandle], juce::Justification::centredRight, false);
}
