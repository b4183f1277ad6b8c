/*
 * Draws a tagged button from one frame of a vertical film strip, with its on or off text inside
 * the margins. setButtonImage maps the frame count to a layout and sizes the button to one frame.
 * paintButton hands over to the subclass's paintButtonContent, which picks an Appearance and calls
 * paintAppearance to draw the frame and then the text. The parameter constructor adds an
 * attachment, and the destructor removes it first.
 */
#include "ui/toolkit/OVButton.h"

OVButton::OVButton (int tag, std::shared_ptr<OVImage> strip, int count)
    : OVTextButtonWithTag (tag)
{
    // The default point puts the button at 0,0.
    setButtonImage ({}, std::move (strip), count);
}

OVButton::OVButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, int tag,
                    std::shared_ptr<OVImage> strip)
    : OVButton (tag, std::move (strip), 2)
{
    // A missing parameter leaves the button without an attachment, but it still works as a plain
    // button.
    if (auto* parameter = state.getParameter (parameterId))
        parameterAttachment = std::make_shared<juce::ButtonParameterAttachment> (*parameter, *this);

    setComponentID (parameterId);
}

OVButton::~OVButton()
{
    // The attachment goes before the button it listens to.
    parameterAttachment.reset();
}

//==================================================================================================
void OVButton::setButtonImage (juce::Point<int> position, std::shared_ptr<OVImage> strip, int count)
{
    jassert (count >= 1);
    frameCount = count;
    filmStrip = std::move (strip);

    // Any other count, such as 3, gives layout -1: the count is still stored and the bounds still
    // set, but paintAppearance draws nothing.
    switch (count)
    {
        case 1:  frameLayout = 0; break;
        case 2:  frameLayout = 1; break;
        case 4:  frameLayout = 2; break;
        case 6:  frameLayout = 3; break;
        default: frameLayout = -1; break;
    }

    // This is checked again because jassert does nothing in release builds; a count below 1 would
    // otherwise divide by zero or by a negative number below.
    if (filmStrip == nullptr || count < 1)
        return;

    if (filmStrip->isVectorImage())
        setBounds (position.x, position.y, (int) filmStrip->getWidth(), (int) (filmStrip->getHeight() / (float) count));
    else
        setBounds (position.x, position.y, filmStrip->getLogicalSize().x, filmStrip->getLogicalSize().y / count);
}

void OVButton::setButtonTexts (const juce::String& on, const juce::String& off)
{
    onText = on;
    offText = off.isEmpty() ? on : off;
    repaint();
}

void OVButton::setTextJustification (juce::Justification justification)
{
    textJustification = justification;
    repaint();
}

void OVButton::indentText()
{
    marginLeft = 18;
    marginRight = marginTop = marginBottom = 0;
    repaint();
}

juce::Rectangle<int> OVButton::getTextArea() const
{
    int x = 0, y = 0, width = getWidth(), height = getHeight();

    // Each margin is clamped to the space left, so the area never goes negative. Example: a width
    // of 10 with marginLeft 18 gives x 10 and width 0.
    const auto left = juce::jmin (width, marginLeft);
    x += left;
    width -= left;
    width -= juce::jmin (width, marginRight);

    const auto top = juce::jmin (height, marginTop);
    y += top;
    height -= top;
    height -= juce::jmin (height, marginBottom);

    return { x, y, width, height };
}

juce::Colour OVButton::getTextColour (bool onColour) const
{
    // With false, the colour comes from the button or its look-and-feel and is not inherited from
    // a parent component.
    auto colour = findColour (onColour ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId, false);

    if (! isEnabled())
        colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.5)));

    return colour;
}

//==================================================================================================
void OVButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintButtonContent (g, highlighted, down);
}

void OVButton::paintAppearance (juce::Graphics& g, Appearance appearance)
{
    if (frameLayout == -1)
        return;

    const auto width = getWidth(), height = getHeight();

    if (filmStrip != nullptr)
    {
        // Frame n's source rows start at n * height. Example: frame 1 of a 30 px high button reads
        // rows 30 to 59.
        if (! filmStrip->isVectorImage())
            filmStrip->drawWithin (g, { 0, 0, width, height }, { 0, appearance.frame * height, width, height });
        else if (auto drawable = filmStrip->getDrawable())
            drawable->draw (g, 1.0f, juce::AffineTransform::translation (0.0f, (float) (-appearance.frame * height)));
    }

    const auto& text = appearance.onText ? onText : offText;

    if (text.isEmpty())
        return;

    g.setColour (getTextColour (appearance.onColour));
    g.setFont (getLookAndFeel().getTextButtonFont (*this, height));
    // Drawn after the frame so the text lies on top, and clipped to the margin area.
    g.drawText (text, getTextArea(), textJustification, true);
}
