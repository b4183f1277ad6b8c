/*
 * Holds the fixed content of the six tour pages and draws one of them. Each page pairs a highlight
 * rectangle and a button-bar centre with a title and body text. paint looks a page up by index and
 * draws, in order: a dark veil with a hole over the highlight, an accent outline with a faint
 * halo, then a caption card placed above the bar centre holding a step counter, the title, the
 * wrapped text and progress dots. Colours and fonts come from the shared ArtworkPainter, which
 * must outlive this object.
 */
#include "asset-generator/OnboardingPages.h"

namespace
{
    // One tour page; the rectangle and point are in the editor's logical coordinates, the same
    // space as the area passed to paint.
    struct Page
    {
        juce::Rectangle<float> highlight;   // the explained part of the editor
        juce::Point<float> barCentre;       // where the tour centres its button bar on this page
        // Drawn in bold on one line, so it must fit the card's 276-pixel content width.
        const char* title;
        // Wrapped to at most three lines inside the card.
        const char* text;
    };

    // Positions follow the editor's layout: top bar 0..32, room picture 32..392, bottom panel
    // 345..608 with the meters at its left, the binaural profile at its right and the content
    // grid (tabs at its top) in its middle.
    const Page pages[OnboardingPages::numPages] = {
        { { 258.0f, 396.0f, 580.0f, 204.0f }, { 121.0f, 347.0f }, "Choose a space",
          "Pick a room from the grid to hear your mix as if it played over the loudspeakers of that room." },
        { { 268.0f, 348.0f, 560.0f, 50.0f }, { 208.0f, 283.0f }, "Playback systems",
          "Some rooms offer several loudspeaker set-ups. Switch between them with this menu." },
        { { 6.0f, 394.0f, 262.0f, 210.0f }, { 208.0f, 326.0f }, "Levels and volume",
          "Watch the input and output meters and set the output volume. Safe headroom lowers it by 12 dB." },
        { { 258.0f, 396.0f, 580.0f, 204.0f }, { 208.0f, 326.0f }, "Emulate headphones",
          "On the Headphones tab, choose a model to hear your mix as it sounds on those headphones." },
        { { 262.0f, 398.0f, 572.0f, 38.0f }, { 208.0f, 363.0f }, "Tabs, filter and sort",
          "Switch between spaces, headphones and news; filter the list by category and change its order." },
        { { 828.0f, 394.0f, 262.0f, 210.0f }, { 678.0f, 310.0f }, "Your headphones",
          "Select the compensation for the headphones you wear and your binaural profile." },
    };
}

OnboardingPages::OnboardingPages (const ArtworkPainter& painterToUse)
    : painter (painterToUse)
{
}

void OnboardingPages::paint (int pageIndex, juce::Graphics& g, juce::Rectangle<float> area) const
{
    using P = ArtworkPainter::Palette;
    // pageIndex is used unchecked, so it must be 0 .. numPages - 1.
    const auto& page = pages[pageIndex];

    // Dim everything but the highlighted part.
    juce::Path veil;
    veil.addRectangle (area);
    veil.addRoundedRectangle (page.highlight, 10.0f);
    // Even-odd filling counts the highlight twice, once for the outer rectangle and once for
    // itself, so it stays unfilled and the editor shows through it undimmed.
    veil.setUsingNonZeroWinding (false);
    g.setColour (juce::Colour (0xc8090a0c));
    g.fillPath (veil);

    g.setColour (juce::Colour (P::accent).withAlpha (0.25f));
    // The halo sits 3 px outside the outline, and its 13 px corner is the outline's 10 px plus 3,
    // so the two curves stay concentric.
    g.drawRoundedRectangle (page.highlight.expanded (3.0f), 13.0f, 4.0f);
    g.setColour (juce::Colour (P::accent));
    g.drawRoundedRectangle (page.highlight, 10.0f, 2.0f);

    // The caption card sits just above the button bar (240 x 36 around the bar centre).
    constexpr float cardWidth = 320.0f, cardHeight = 112.0f;
    // Keeps the card at least 12 px from both side edges. For page 1, 121 - 160 = -39 is clamped
    // to 12. The area must be at least 344 wide for the lower limit not to exceed the upper one.
    const auto cardX = juce::jlimit (12.0f, area.getWidth() - 12.0f - cardWidth, page.barCentre.x - cardWidth * 0.5f);
    // The card's bottom is 26 above the bar centre; half the 36-high bar is 18, which leaves an 8
    // px gap. For page 1 the card's top is 347 - 26 - 112 = 209.
    const juce::Rectangle<float> card (cardX, page.barCentre.y - 26.0f - cardHeight, cardWidth, cardHeight);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // A shadow offset 3 px down is drawn first, so the card covers all of it except its lower
    // edge.
    g.fillRoundedRectangle (card.translated (0.0f, 3.0f), 10.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1f2226), 0.0f, card.getY(), juce::Colour (0xff17191c), 0.0f, card.getBottom(), false));
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (juce::Colour (P::border));
    g.drawRoundedRectangle (card.reduced (0.5f), 10.0f, 1.0f);
    g.setColour (juce::Colour (P::accent));
    // An accent stripe 3 px wide, 8 px in from the card's left edge, shortened by 16 px at the top
    // and at the bottom.
    g.fillRoundedRectangle (card.withWidth (3.0f).reduced (0.0f, 16.0f).translated (8.0f, 0.0f), 1.5f);

    // Leaves a 276 x 84 content box. The step line takes its first 16 px, the title the next 26,
    // and the body starts at 44.
    const auto content = card.reduced (22.0f, 14.0f);
    g.setColour (juce::Colour (P::textMid));
    g.setFont (painter.font (false, 12.0f));
    // The counter is 1-based, so page index 0 reads "STEP 1 OF 6".
    g.drawText ("STEP " + juce::String (pageIndex + 1) + " OF " + juce::String (numPages),
                content.withHeight (16.0f), juce::Justification::centredLeft);

    g.setColour (juce::Colour (P::textLight));
    g.setFont (painter.font (true, 19.0f));
    g.drawText (page.title, content.withTrimmedTop (16.0f).withHeight (26.0f), juce::Justification::centredLeft);

    g.setColour (juce::Colour (P::textMid));
    g.setFont (painter.font (false, 13.5f));
    // The body gets 40 px and up to three lines. A minimum horizontal scale of 1.0 means the text
    // is never squeezed sideways to fit.
    g.drawFittedText (page.text, content.withTrimmedTop (44.0f).toNearestInt(), juce::Justification::topLeft, 3, 1.0f);

    // Progress dots in the card's top-right corner.
    for (int i = 0; i < numPages; ++i)
    {
        // The dots are 11 px apart, and the last dot's right edge lies on the content's right edge
        // (centre at right - 3). The first dot is centred 58 px further left, in the same row as
        // the step counter.
        const auto dot = juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ content.getRight() - (float) (numPages - 1 - i) * 11.0f - 3.0f, content.getY() + 8.0f });
        g.setColour (i == pageIndex ? juce::Colour (P::accent) : juce::Colour (P::borderLight));
        g.fillEllipse (dot);
    }
}
