/*
 * Draws the artwork of named user-interface assets with JUCE graphics. paint maps an asset name to
 * one drawing routine and returns false for a name it does not know or for an onboarding page out
 * of range; names of the form "Image_N" go to OnboardingPages, which is built around this painter.
 * Many assets are vertical strips of state frames drawn one below another: button and toggle faces
 * every 28 px, switch frames every 18 px, and icon and star frames one square each, with the plain
 * state above the accent one. Colours are Palette constants or literal ARGB words, and most
 * coordinates are fixed pixels, so each routine fits the size of its own asset.
 */
#include "asset-generator/ArtworkPainter.h"

#include "asset-generator/OnboardingPages.h"

using juce::Colour;
using juce::Path;
using juce::PathStrokeType;

namespace
{
    using P = ArtworkPainter::Palette;

    // Turns a 32-bit ARGB word, with alpha in the top byte, into a colour. Words starting 0xff are
    // opaque; those starting 0xc8, 0xe0 or 0xf0 are translucent.
    Colour c (juce::uint32 argb)   { return Colour (argb); }

    // Both gradient points share the same x, so the colour changes only from the top edge to the
    // bottom edge.
    void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, Colour top, Colour bottom)
    {
        g.setGradientFill (juce::ColourGradient (top, area.getX(), area.getY(), bottom, area.getX(), area.getBottom(), false));
        g.fillRect (area);
    }

    // Rounds only the corners whose flag is set, with the same radius in x and y. The toggle
    // slices round just their outer ends, and the name plate just its lower corners.
    Path roundedCorners (juce::Rectangle<float> r, float corner, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
    {
        Path p;
        p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner,
                               topLeft, topRight, bottomLeft, bottomRight);
        return p;
    }

    // Builds a five-pointed star with its tips at the outer radius and the notches between them at
    // the inner radius.
    Path star (juce::Point<float> centre, float outer, float inner)
    {
        Path p;
        p.addStar (centre, 5, inner, outer, 0.0f);
        return p;
    }
}

// Either typeface may be null; font handles that case.
ArtworkPainter::ArtworkPainter (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold)
    : regularFace (std::move (regular)), boldFace (std::move (bold))
{
}

// Uses the stored typeface of the requested weight at the given height. When that face is null it
// falls back to the default font with the bold or plain style flag.
juce::Font ArtworkPainter::font (bool bold, float height) const
{
    auto face = bold ? boldFace : regularFace;
    return face != nullptr ? juce::Font (face).withHeight (height) : juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

//==================================================================================================
bool ArtworkPainter::paint (const juce::String& name, juce::Graphics& g, Area area) const
{
    if (name.startsWith ("Image_"))
    {
        // The suffix is a 1-based page number, so "Image_3" gives page 2. A suffix that is not a
        // number reads as 0 and gives -1, which the range check rejects, as it does pages past
        // numPages.
        const auto page = name.fromFirstOccurrenceOf ("Image_", false, false).getIntValue() - 1;

        if (page < 0 || page >= OnboardingPages::numPages)
            return false;

        // A fresh OnboardingPages is made for each call and draws with this painter.
        OnboardingPages (*this).paint (page, g, area);
        return true;
    }

    // Two-frame strips put the off-normal face on top and the on-pressed face below, 28 px apart.
    if (name == "PreviewDlgBtn" || name == "Button_L" || name == "Button_M")     drawButtonStrip (g, area, 2, 28.0f);
    else if (name == "ORBISONIC_trigger_L")
    {
        drawButtonStrip (g, area, 2, 28.0f);

        for (int frame = 0; frame < 2; ++frame)
        {
            // Draws a plus sign in each frame. The 10 px box at x 12 has its centre at x 17 and at
            // y 14 + 28 × frame, the middle of each 28 px frame, and two 1.6 px bars cross inside
            // it.
            const auto plus = Area (12.0f, 9.0f + 28.0f * (float) frame, 10.0f, 10.0f);
            g.setColour (c (P::accent));
            g.fillRect (plus.withSizeKeepingCentre (10.0f, 1.6f));
            g.fillRect (plus.withSizeKeepingCentre (1.6f, 10.0f));
        }
    }
    else if (name == "button_large" || name == "button_small")                  drawButtonStrip (g, area, 6, 28.0f);
    else if (name == "Preview_bg_position_top")                                 drawPositionPlate (g, area, true);
    else if (name == "Preview_bg_position_bott")                                drawPositionPlate (g, area, false);
    else if (name == "PreviewDlgBckg")
    {
        drawDialogPanel (g, area, 10.0f);
        // The well is the fixed 504 × 216 content region grown by 1 px on every side. Its 1 px
        // outline, stroked centred on the grown edge, therefore lies wholly outside that region.
        const auto well = Area (54.0f, 73.0f, 504.0f, 216.0f).expanded (1.0f);
        g.setColour (c (P::deepest));
        g.fillRoundedRectangle (well, 4.0f);
        g.setColour (c (P::border));
        g.drawRoundedRectangle (well, 4.0f, 1.0f);
    }
    else if (name == "Frame_5")                                                 drawDialogPanel (g, area, 12.0f);
    else if (name == "bg_position")                                             drawNamePlate (g, area);
    else if (name == "bottomPanel")                                             drawBottomPanel (g, area);
    else if (name == "Settings_background")                                     drawSettingsBackground (g, area);
    else if (name == "ORBISONIC_Startscreen")                                   drawStartScreen (g, area);
    else if (name == "ORBISONIC_gain_wheel")                                    drawGainWheel (g, area);
    else if (name == "Toggle_L_left_slice")                                     drawToggleSlice (g, area, true, false);
    else if (name == "Toggle_L_center_slice")                                   drawToggleSlice (g, area, false, false);
    else if (name == "Toggle_L_right_slice")                                    drawToggleSlice (g, area, false, true);
    else if (name == "ORBISONIC_menu")                                          drawMenuFace (g, area, true);
    else if (name == "Single_item_menu")                                        drawMenuFace (g, area, false);
    else if (name == "menu_selector")                                           drawMenuSelector (g, area);
    else if (name == "ORBISONIC_ONOFF")                                         drawOnOffSwitch (g, area);
    else if (name == "FavouriteStar")                                           drawFavouriteStar (g, area);
    else if (name == "Meter_green")                                             drawMeter (g, area);
    else if (name == "Meter_bckg")                                              drawSlot (g, area, 2.0f);
    else if (name == "Peak_bckg")                                               drawSlot (g, area, 1.5f);
    else if (name == "Peak_red")                                                drawPeakLed (g, area);
    else if (name == "noInternet")                                              drawNoInternet (g, area);
    else if (name == "ORBSIONIC_settings")                                      drawIconStrip (g, area, "settings");
    else if (name == "ORBSIONIC_synchronize")                                   drawIconStrip (g, area, "sync");
    else if (name == "ORBISONIC_feedback")                                      drawIconStrip (g, area, "feedback");
    else if (name == "ORBISONIC_headtracker_reset")                             drawIconStrip (g, area, "calibrate");
    else return false;

    return true;
}

//==================================================================================================
void ArtworkPainter::drawButtonFace (juce::Graphics& g, Area area, ButtonLook look, float corner)
{
    // Holds the top and bottom colours of the face gradient and the outline colour for one look.
    struct Style { juce::uint32 top, bottom, edge; };
    Style style {};

    switch (look)
    {
        case ButtonLook::offNormal:  style = { 0xff2a2d33, 0xff1f2226, P::border };      break;
        case ButtonLook::offHover:   style = { 0xff33373e, 0xff272a2f, P::borderLight }; break;
        case ButtonLook::offPressed: style = { 0xff191b1e, 0xff1e2024, P::accentDark };  break;
        case ButtonLook::onNormal:   style = { 0xff262e12, 0xff1c220d, P::accent };      break;
        case ButtonLook::onHover:    style = { 0xff2e3816, 0xff222a10, P::accentLight }; break;
        case ButtonLook::onPressed:  style = { 0xff171c0a, 0xff1d240e, P::accent };      break;
    }

    // The face is inset by half a pixel so that the 1 px outline, stroked centred on its edge,
    // ends exactly at the area's edge.
    const auto face = area.reduced (0.5f);
    g.setGradientFill (juce::ColourGradient (c (style.top), 0.0f, face.getY(), c (style.bottom), 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, corner);

    // A faint inner top edge makes the unpressed faces read as raised.
    if (look != ButtonLook::offPressed && look != ButtonLook::onPressed)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        // The highlight is inset by the corner radius on both sides so it stays clear of the
        // rounded corners, and it sits one pixel below the top edge.
        g.fillRect (face.reduced (corner, 0.0f).withY (face.getY() + 1.0f).withHeight (1.0f));
    }

    g.setColour (c (style.edge));
    g.drawRoundedRectangle (face, corner, 1.0f);
}

void ArtworkPainter::drawButtonStrip (juce::Graphics& g, Area area, int frames, float frameHeight) const
{
    const ButtonLook two[] = { ButtonLook::offNormal, ButtonLook::onPressed };
    const ButtonLook six[] = { ButtonLook::offNormal, ButtonLook::offHover, ButtonLook::offPressed,
                               ButtonLook::onNormal, ButtonLook::onHover, ButtonLook::onPressed };

    for (int frame = 0; frame < frames; ++frame)
    {
        // Frames are stacked from the top at frameHeight each. Removing 1 px above and below every
        // face leaves a 2 px gap between neighbours. Callers pass 2 frames, which take their looks
        // from two, or 6, which take theirs from six in order.
        const auto face = Area (area.getX(), area.getY() + frameHeight * (float) frame, area.getWidth(), frameHeight).reduced (0.0f, 1.0f);
        drawButtonFace (g, face, frames == 2 ? two[frame] : six[frame], 6.0f);
    }
}

void ArtworkPainter::drawIconStrip (juce::Graphics& g, Area area, const juce::String& icon) const
{
    // The square size is the strip's width. The plain icon fills the top square and the accent one
    // the square below, and both squares start at the origin, not at the area's position.
    const auto size = area.getWidth();
    drawIcon (g, icon, Area (0.0f, 0.0f, size, size), c (P::icon));
    drawIcon (g, icon, Area (0.0f, size, size, size), c (P::accent));
}

void ArtworkPainter::drawIcon (juce::Graphics& g, const juce::String& icon, Area box, Colour colour)
{
    // Draws one icon centred in box in the given colour. A name not matched below only sets the
    // colour.
    const auto centre = box.getCentre();
    g.setColour (colour);

    if (icon == "settings")
    {
        Path gear;
        constexpr int teeth = 8;

        // The gear outline has 32 vertices, four per tooth. Positions 1 and 2 of each four lie on
        // radius 9, the tooth top, and positions 0 and 3 on radius 7. With steps of 11.25°, vertex
        // 1 sits at 5.625° and vertex 2 at 16.875°.
        for (int i = 0; i < teeth * 4; ++i)
        {
            const auto angle = juce::MathConstants<float>::twoPi * ((float) i - 0.5f) / (float) (teeth * 4);
            const auto radius = (i % 4 == 1 || i % 4 == 2) ? 9.0f : 7.0f;
            const auto point = centre.getPointOnCircumference (radius, angle);
            i == 0 ? gear.startNewSubPath (point) : gear.lineTo (point);
        }

        gear.closeSubPath();
        gear.addEllipse (Area (6.0f, 6.0f).withCentre (centre));
        // Even-odd filling turns the 6 px ellipse inside the outline into a hole instead of
        // filling it.
        gear.setUsingNonZeroWinding (false);
        g.fillPath (gear);
    }
    else if (icon == "sync")
    {
        for (int half = 0; half < 2; ++half)
        {
            // Each arc starts 0.35 rad into its half turn and spans π − 0.7 rad, which leaves 0.7
            // rad gaps between the two arcs.
            const auto start = (float) half * juce::MathConstants<float>::pi + 0.35f;
            const auto end = start + juce::MathConstants<float>::pi - 0.7f;
            Path arc;
            arc.addCentredArc (centre.x, centre.y, 7.5f, 7.5f, 0.0f, start, end, true);
            g.strokePath (arc, PathStrokeType (1.8f, PathStrokeType::curved, PathStrokeType::rounded));

            const auto tip = centre.getPointOnCircumference (7.5f, end);
            const auto along = centre.getPointOnCircumference (7.5f, end - 0.5f);
            // The arrowhead direction is the unit vector from a point 0.5 rad back along the arc
            // to the arc's end. The head reaches 3 px beyond that end and 3.2 px to either side.
            const auto direction = (tip - along) / tip.getDistanceFrom (along);
            const juce::Point<float> normal (-direction.y, direction.x);
            Path head;
            head.addTriangle (tip + direction * 3.0f, tip + normal * 3.2f, tip - normal * 3.2f);
            g.fillPath (head);
        }
    }
    else if (icon == "feedback")
    {
        // The 17 × 12 px bubble is lifted 1.5 px to leave room for its tail. The tail is an open
        // sub-path that runs down 4.5 px from 4 px inside the left edge and back up to 8.5 px in;
        // the whole path is stroked, not filled.
        const auto bubble = Area (17.0f, 12.0f).withCentre (centre.translated (0.0f, -1.5f));
        Path p;
        p.addRoundedRectangle (bubble, 3.0f);
        p.startNewSubPath (bubble.getX() + 4.0f, bubble.getBottom() - 0.5f);
        p.lineTo (bubble.getX() + 4.0f, bubble.getBottom() + 4.0f);
        p.lineTo (bubble.getX() + 8.5f, bubble.getBottom() - 0.5f);
        g.strokePath (p, PathStrokeType (1.6f, PathStrokeType::curved, PathStrokeType::rounded));

        // Draws three dots 4 px apart, centred in the bubble.
        for (int dot = -1; dot <= 1; ++dot)
            g.fillEllipse (Area (2.4f, 2.4f).withCentre (bubble.getCentre().translated ((float) dot * 4.0f, 0.0f)));
    }
    else if (icon == "calibrate")
    {
        g.drawEllipse (Area (15.0f, 15.0f).withCentre (centre), 1.6f);
        g.fillEllipse (Area (4.0f, 4.0f).withCentre (centre));

        // Four spokes at quarter turns run from radius 5 to 10.5. They cross the 7.5 px ring and
        // leave a gap around the 4 px centre dot.
        for (int i = 0; i < 4; ++i)
        {
            const auto angle = juce::MathConstants<float>::halfPi * (float) i;
            g.drawLine (juce::Line<float> (centre.getPointOnCircumference (5.0f, angle),
                                           centre.getPointOnCircumference (10.5f, angle)), 1.6f);
        }
    }
}

//==================================================================================================
void ArtworkPainter::drawDialogPanel (juce::Graphics& g, Area area, float corner) const
{
    // The gradient runs from y 0 to the area's bottom. The outline is stroked on the area inset by
    // half a pixel so it stays inside.
    const auto panel = area.reduced (0.5f);
    g.setGradientFill (juce::ColourGradient (c (0xff1d1f23), 0.0f, 0.0f, c (0xff131417), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (panel, corner);
    g.setColour (c (P::border));
    g.drawRoundedRectangle (panel, corner, 1.0f);

    // The accent tab at the top edge marks every dialog of the product.
    g.setColour (c (P::accent));
    g.fillRoundedRectangle (Area (48.0f, 3.0f).withCentre ({ area.getCentreX(), 1.5f }), 1.5f);

    g.setColour (juce::Colours::white.withAlpha (0.04f));
    // Draws a faint highlight on pixel row 1, kept between the rounded corners.
    g.drawHorizontalLine (1, panel.getX() + corner, panel.getRight() - corner);
}

void ArtworkPainter::drawBottomPanel (juce::Graphics& g, Area area) const
{
    // Fills dark at the top and the palette base colour at the bottom, with a 1 px separator on
    // the top row.
    fillVertical (g, area, c (0xff16181b), c (P::base));
    g.setColour (c (0xff26292e));
    g.fillRect (area.withHeight (1.0f));

    // The meters (left) and binaural profile (right) sit on raised cards, the content grid in a well.
    for (const auto card : { Area (8.0f, 51.0f, 256.0f, 204.0f), Area (832.0f, 51.0f, 256.0f, 204.0f) })
    {
        g.setGradientFill (juce::ColourGradient (c (0xff1c1e22), 0.0f, card.getY(), c (0xff17191c), 0.0f, card.getBottom(), false));
        g.fillRoundedRectangle (card, 8.0f);
        g.setColour (c (0xff2a2d32));
        g.drawRoundedRectangle (card, 8.0f, 1.0f);
    }

    // The well overlaps both cards by 6 px: it spans x 258 to 838, while the left card ends at 264
    // and the right card begins at 832. Drawing the well after the cards puts it on top of those
    // overlaps.
    const auto well = Area (258.0f, 51.0f, 580.0f, 204.0f);
    g.setColour (c (0xff0f1012));
    g.fillRoundedRectangle (well, 8.0f);
    g.setColour (c (0xff222529));
    g.drawRoundedRectangle (well, 8.0f, 1.0f);

    // A thin accent line under the playback-system holder ties the room view to the panel.
    juce::ColourGradient line (c (P::accent).withAlpha (0.0f), 300.0f, 0.0f, c (P::accent).withAlpha (0.0f), 796.0f, 0.0f, false);
    // The line fades in from x 300 and out at x 796 and peaks at 55 % opacity at the midpoint, x
    // 548, on the panel's top row.
    line.addColour (0.5, c (P::accent).withAlpha (0.55f));
    g.setGradientFill (line);
    g.fillRect (Area (300.0f, 0.0f, 496.0f, 1.0f));
}

void ArtworkPainter::drawSettingsBackground (juce::Graphics& g, Area area) const
{
    // The layout in pixels is a 274 px sidebar with a divider at x 274 and a 32 px top bar with
    // its divider at y 32. A 2 px accent tab centred on y 31 ends where that divider begins, and a
    // faint content card starts at (297, 38).
    g.fillAll (c (P::base));
    fillVertical (g, area.withWidth (274.0f), c (P::panel), c (0xff141518));
    g.setColour (c (0xff26292e));
    g.fillRect (Area (274.0f, 0.0f, 1.0f, area.getHeight()));

    fillVertical (g, area.withHeight (32.0f), c (0xff0e0f11), c (0xff111214));
    g.setColour (c (0xff26292e));
    g.fillRect (Area (0.0f, 32.0f, area.getWidth(), 1.0f));
    g.setColour (c (P::accent));
    g.fillRoundedRectangle (Area (48.0f, 2.0f).withCentre ({ area.getCentreX(), 31.0f }), 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.025f));
    g.fillRoundedRectangle (Area (297.0f, 38.0f, 793.0f, 318.0f), 8.0f);
}

void ArtworkPainter::drawStartScreen (juce::Graphics& g, Area area) const
{
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // The vanishing point is centred horizontally and sits 52 % of the way down. The floor,
    // speakers, seat and vignette are placed from it or from the area's size.
    const juce::Point<float> vanishing (w * 0.5f, h * 0.52f);

    // In this radial gradient the radius is the distance from the vanishing point to the top-left
    // corner, so the glow reaches the darkest colour at the top corners.
    g.setGradientFill (juce::ColourGradient (c (0xff1b2111), vanishing.x, vanishing.y, c (P::deepest), 0.0f, 0.0f, true));
    g.fillAll();

    // Back wall: acoustic panels.
    for (int i = 0; i < 14; ++i)
    {
        // Fourteen panels, each 4 % of the width, start at 22 % and end at 22 + 14 × 4 = 78 %,
        // which is symmetric about the centre. Every other panel is slightly brighter.
        const auto x = w * 0.22f + (float) i * w * 0.04f;
        const auto panel = Area (x + 2.0f, h * 0.18f, w * 0.04f - 4.0f, h * 0.34f);
        g.setColour (juce::Colours::white.withAlpha (i % 2 == 0 ? 0.035f : 0.02f));
        g.fillRoundedRectangle (panel, 2.0f);
    }

    // Floor: a perspective grid running towards the stage.
    g.setColour (c (P::accent).withAlpha (0.16f));

    // The 29 rays leave the horizon 1.2 % of the width apart and reach the bottom edge 9 % apart,
    // so they fan out towards the viewer.
    for (int i = -14; i <= 14; ++i)
        g.drawLine (vanishing.x + (float) i * w * 0.012f, vanishing.y, vanishing.x + (float) i * w * 0.09f, h, 1.0f);

    for (int i = 1; i < 9; ++i)
    {
        // Raising i / 9 to the power 1.8 crowds the cross lines towards the horizon: i = 1 gives t
        // ≈ 0.02 of the floor depth, and i = 8 about 0.81.
        const auto t = std::pow ((float) i / 9.0f, 1.8f);
        g.drawHorizontalLine ((int) (vanishing.y + t * (h - vanishing.y)), 0.0f, w);
    }

    // Two loudspeakers and the waves between them.
    for (const auto side : { -1.0f, 1.0f })
    {
        // The speakers stand 24 % of the width either side of the centre. The small driver is 20
        // px above the box centre and the large one 12 px below it.
        const auto centre = juce::Point<float> (vanishing.x + side * w * 0.24f, h * 0.46f);
        const auto box = Area (44.0f, 78.0f).withCentre (centre);
        g.setGradientFill (juce::ColourGradient (c (0xff2b2e34), box.getX(), box.getY(), c (0xff15171a), box.getX(), box.getBottom(), false));
        g.fillRoundedRectangle (box, 5.0f);
        g.setColour (c (0xff3a3e45));
        g.drawRoundedRectangle (box, 5.0f, 1.0f);
        g.setColour (c (0xff0c0d0f));
        g.fillEllipse (Area (12.0f, 12.0f).withCentre (centre.translated (0.0f, -20.0f)));
        g.fillEllipse (Area (30.0f, 30.0f).withCentre (centre.translated (0.0f, 12.0f)));
        g.setColour (c (0xff3a3e45));
        g.drawEllipse (Area (30.0f, 30.0f).withCentre (centre.translated (0.0f, 12.0f)), 1.0f);
        g.drawEllipse (Area (12.0f, 12.0f).withCentre (centre.translated (0.0f, -20.0f)), 1.0f);

        for (int ring = 1; ring <= 5; ++ring)
        {
            Path arc;
            const auto radius = 40.0f + (float) ring * 26.0f;
            // JUCE arc angles run clockwise from 12 o'clock, so π/2 points right and −π/2 left,
            // and each speaker's waves face the middle. The five rings grow from radius 66 to 170
            // in 26 px steps, each spanning ±0.55 rad, and their opacity 0.5 / ring falls from 0.5
            // to 0.1.
            const auto facing = side < 0 ? juce::MathConstants<float>::halfPi : -juce::MathConstants<float>::halfPi;
            arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, facing - 0.55f, facing + 0.55f, true);
            g.setColour (c (P::accent).withAlpha (0.5f / (float) ring));
            g.strokePath (arc, PathStrokeType (2.0f, PathStrokeType::curved, PathStrokeType::rounded));
        }
    }

    // The listener's place.
    const auto seat = juce::Point<float> (vanishing.x, h * 0.78f);
    // Draws a soft 120 × 26 halo with a solid 10 px dot, centred horizontally at 78 % of the
    // height.
    g.setColour (c (P::accent).withAlpha (0.18f));
    g.fillEllipse (Area (120.0f, 26.0f).withCentre (seat));
    g.setColour (c (P::accent));
    g.fillEllipse (Area (10.0f, 10.0f).withCentre (seat));

    // Vignette.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, vanishing.x, vanishing.y,
                                             juce::Colours::black.withAlpha (0.6f), 0.0f, vanishing.y, true));
    // The vignette's radius reaches x 0 at the horizon, which is half the width. It darkens
    // outward to 60 % black, and that edge colour holds beyond the radius.
    g.fillAll();
}

void ArtworkPainter::drawGainWheel (juce::Graphics& g, Area area) const
{
    // The knob paints its pointer from (w / 2, h / 2 - 0.5) out to radius 61 and its gain arc
    // between 0.9 and 1.0 of that radius over 270 degrees from the lower left.
    const juce::Point<float> centre (area.getCentreX(), area.getWidth() * 0.5f);
    const auto startAngle = juce::MathConstants<float>::pi * 1.25f;   // pie angles: clockwise from 12 o'clock
    // 1.25π is 225°, lower left. Adding 1.5π ends at 2.75π, the same direction as 135°, lower
    // right, giving the 270° sweep.
    const auto endAngle = startAngle + juce::MathConstants<float>::pi * 1.5f;

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (Area (140.0f, 140.0f).withCentre (centre.translated (0.0f, 2.0f)));

    Path track;
    // The 122 px box gives radius 61, and the inner fraction 0.9 leaves a ring from about 54.9 to
    // 61 px.
    track.addPieSegment (Area (122.0f, 122.0f).withCentre (centre), startAngle, endAngle, 0.9f);
    g.setColour (c (0xff2a2d32));
    g.fillPath (track);

    // Scale: ticks every 6 dB, 0 dB in the accent colour.
    for (int step = 0; step <= 8; ++step)
    {
        // Nine ticks sit 33.75° apart, and step 4 falls at 1.25π + 0.75π = 2π, straight up. Ticks
        // run from radius 64 to 69; the centre tick reaches 72 and is thicker.
        const auto angle = startAngle + (endAngle - startAngle) * (float) step / 8.0f;
        const auto isZero = step == 4;
        g.setColour (isZero ? c (P::accent) : c (0xff5b6067));
        g.drawLine (juce::Line<float> (centre.getPointOnCircumference (64.0f, angle),
                                       centre.getPointOnCircumference (isZero ? 72.0f : 69.0f, angle)),
                    isZero ? 2.0f : 1.2f);
    }

    // The cap: brushed mid grey, so that the dark pointer line reads on it.
    const auto cap = Area (104.0f, 104.0f).withCentre (centre);
    // The 104 px cap, radius 52, stays inside the track's inner radius of about 54.9 and leaves a
    // dark gap. Its diagonal gradient is lighter at the top left, and a highlight then fades from
    // the top edge to the centre on the cap inset by 3 px.
    g.setGradientFill (juce::ColourGradient (c (0xff7d838a), cap.getX(), cap.getY(), c (0xff42464b), cap.getRight(), cap.getBottom(), false));
    g.fillEllipse (cap);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.18f), centre.x, cap.getY(),
                                             juce::Colours::white.withAlpha (0.0f), centre.x, centre.y, false));
    g.fillEllipse (cap.reduced (3.0f));
    g.setColour (c (0xff1b1d20));
    g.drawEllipse (cap, 1.5f);
    g.setColour (c (0xff5f646b));
    g.fillEllipse (Area (8.0f, 8.0f).withCentre (centre));
}

void ArtworkPainter::drawToggleSlice (juce::Graphics& g, Area area, bool roundLeft, bool roundRight) const
{
    for (int frame = 0; frame < 2; ++frame)
    {
        const auto on = frame == 1;
        // Frames sit at y 0 and 28 regardless of the area's top, and frame 1 is the on state. The
        // 13.5 corner is half the 27 px face height after the half-pixel inset, so the rounded
        // ends are full semicircles.
        const auto face = Area (area.getX(), 28.0f * (float) frame, area.getWidth(), 28.0f).reduced (0.5f);
        const auto path = roundedCorners (face, 13.5f, roundLeft, roundRight, roundLeft, roundRight);

        g.setGradientFill (juce::ColourGradient (c (on ? 0xff2a3313 : 0xff202327), 0.0f, face.getY(),
                                                 c (on ? 0xff1d240d : 0xff191b1e), 0.0f, face.getBottom(), false));
        g.fillPath (path);
        g.setColour (c (on ? P::accent : P::border));
        g.strokePath (path, PathStrokeType (1.0f));
    }
}

void ArtworkPainter::drawMenuFace (juce::Graphics& g, Area area, bool withChevron) const
{
    // With a chevron, the face comes from drawButtonFace, which insets the full area itself; face
    // then serves only to place the chevron.
    const auto face = area.reduced (0.5f);

    if (withChevron)
    {
        drawButtonFace (g, area, ButtonLook::offNormal, 6.0f);

        Path chevron;
        // The tip lies 16 px left of the right edge and 2.5 px below the centre. The arms go 4.5
        // px up and out on both sides, forming a downward V.
        const auto tip = juce::Point<float> (face.getRight() - 16.0f, face.getCentreY() + 2.5f);
        chevron.startNewSubPath (tip.translated (-4.5f, -4.5f));
        chevron.lineTo (tip);
        chevron.lineTo (tip.translated (4.5f, -4.5f));
        g.setColour (c (P::accent));
        g.strokePath (chevron, PathStrokeType (1.8f, PathStrokeType::mitered, PathStrokeType::rounded));
    }
    else
    {
        g.setColour (c (0xff1a1c1f));
        g.fillRoundedRectangle (face, 6.0f);
        g.setColour (c (0xff2a2d32));
        g.drawRoundedRectangle (face, 6.0f, 1.0f);
    }
}

void ArtworkPainter::drawMenuSelector (juce::Graphics& g, Area area) const
{
    // The accent wash fades horizontally from 22 % opacity at x 0 to clear at the right edge. A 3
    // px accent bar, inset 3 px at top and bottom, marks the left side.
    g.setGradientFill (juce::ColourGradient (c (P::accent).withAlpha (0.22f), 0.0f, 0.0f, c (P::accent).withAlpha (0.0f), area.getRight(), 0.0f, false));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (c (P::accent));
    g.fillRoundedRectangle (area.withWidth (3.0f).reduced (0.0f, 3.0f), 1.5f);
}

void ArtworkPainter::drawNamePlate (juce::Graphics& g, Area area) const
{
    // The plate hangs from the top of the room picture: its upper part is hidden under the top bar.
    const auto plate = area.withTrimmedBottom (4.0f).reduced (0.5f, 0.0f);
    const auto path = roundedCorners (plate, 14.0f, false, false, true, true);
    g.setGradientFill (juce::ColourGradient (c (0xf00c0d0f), 0.0f, plate.getY(), c (0xe0141518), 0.0f, plate.getBottom(), false));
    g.fillPath (path);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.strokePath (path, PathStrokeType (1.0f));
    g.setColour (c (P::accent));
    // Draws a 64 × 2 accent bar centred 6 px above the plate's lower edge.
    g.fillRoundedRectangle (Area (64.0f, 2.0f).withCentre ({ area.getCentreX(), plate.getBottom() - 6.0f }), 1.0f);
}

void ArtworkPainter::drawPositionPlate (juce::Graphics& g, Area area, bool lineAtBottom) const
{
    const auto plate = area.reduced (0.5f);
    g.setColour (c (0xc80c0d0f));
    g.fillRoundedRectangle (plate, 5.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRoundedRectangle (plate, 5.0f, 1.0f);
    g.setColour (c (P::accent));
    g.fillRoundedRectangle (Area (40.0f, 1.5f).withCentre ({ area.getCentreX(), lineAtBottom ? area.getBottom() - 2.5f : 2.5f }), 0.75f);
}

void ArtworkPainter::drawOnOffSwitch (juce::Graphics& g, Area area) const
{
    for (int frame = 0; frame < 2; ++frame)
    {
        const auto on = frame == 1;
        // Frames are 18 px apart, with tracks centred at y 9 and 27 regardless of the area's top.
        // The 14 px tall track with corner radius 7 has semicircular ends.
        const auto track = Area (30.0f, 14.0f).withCentre ({ area.getCentreX(), 18.0f * (float) frame + 9.0f });

        g.setColour (c (on ? P::accent : 0xff2b2e33));
        g.fillRoundedRectangle (track, 7.0f);
        g.setColour (c (on ? P::accentDark : P::borderLight));
        g.drawRoundedRectangle (track.reduced (0.5f), 6.5f, 1.0f);

        // The knob centre sits 7 px in from the track's right end when on and its left end when
        // off, which is the centre of that end's semicircle. Its shadow is the same circle 0.6 px
        // lower.
        const auto knob = Area (10.0f, 10.0f).withCentre ({ on ? track.getRight() - 7.0f : track.getX() + 7.0f, track.getCentreY() });
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillEllipse (knob.translated (0.0f, 0.6f));
        g.setColour (on ? c (0xfff4f6ef) : c (0xff9ba0a7));
        g.fillEllipse (knob);
    }
}

void ArtworkPainter::drawFavouriteStar (juce::Graphics& g, Area area) const
{
    const auto size = area.getWidth();
    // The strip is two squares of the area's width: an outlined star in the top square, and a
    // filled and outlined star one square lower. Each centre is 52 % of the way down its square,
    // with radii of 38 % and 16 % of the width.
    const auto offStar = star ({ size * 0.5f, size * 0.52f }, size * 0.38f, size * 0.16f);
    g.setColour (c (P::textMid));
    g.strokePath (offStar, PathStrokeType (1.3f, PathStrokeType::curved));

    const auto onStar = star ({ size * 0.5f, size + size * 0.52f }, size * 0.38f, size * 0.16f);
    g.setColour (c (P::accent));
    g.fillPath (onStar);
    g.setColour (c (P::accentLight));
    g.strokePath (onStar, PathStrokeType (1.0f, PathStrokeType::curved));
}

void ArtworkPainter::drawMeter (juce::Graphics& g, Area area) const
{
    // The bar shows from its bottom up to the level; the meter samples its hold colours from it.
    juce::ColourGradient gradient (c (0xffff3b2f), 0.0f, area.getY(), c (0xff3f8f12), 0.0f, area.getBottom(), false);
    // Stop positions count from the top edge, where 0 is red and 1 is green. A bar revealed to
    // half height shows positions 0.5 to 1, all below the 0.46 stop, so only greens appear; a full
    // bar adds yellow and red near the top.
    gradient.addColour (0.07, c (0xffff5a26));
    gradient.addColour (0.16, c (0xfff2c418));
    gradient.addColour (0.30, c (0xffc9d21a));
    gradient.addColour (0.46, c (0xff96be0d));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (area, 1.5f);

    g.setColour (juce::Colours::white.withAlpha (0.16f));
    // Draws a gloss stripe a quarter of the width, 1 px in from the left and 1 px short at the top
    // and bottom.
    g.fillRect (area.withWidth (area.getWidth() * 0.25f).withX (area.getX() + 1.0f).reduced (0.0f, 1.0f));
}

void ArtworkPainter::drawSlot (juce::Graphics& g, Area area, float corner) const
{
    // The fill covers the whole area, while the outline is stroked half a pixel in so the 1 px
    // line stays inside.
    g.setColour (c (0xff08090a));
    g.fillRoundedRectangle (area, corner);
    g.setColour (c (0xff2a2d32));
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);
}

void ArtworkPainter::drawPeakLed (juce::Graphics& g, Area area) const
{
    g.setGradientFill (juce::ColourGradient (c (0xffff6a5e), 0.0f, area.getY(), c (0xffd3261b), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    // The highlight covers the top 30 % of the height, inset 1.5 px at the sides and 1 px from the
    // top.
    g.fillRoundedRectangle (area.reduced (1.5f, 1.0f).withHeight (area.getHeight() * 0.3f), 0.75f);
}

void ArtworkPainter::drawNoInternet (juce::Graphics& g, Area area) const
{
    // s scales a 24-unit design grid to the asset width: a 48 px wide area gives s = 2, which
    // makes the outline stroke 6 px.
    const auto s = area.getWidth() / 24.0f;
    Path cloud;
    cloud.addEllipse (4.0f * s, 9.5f * s, 8.0f * s, 8.0f * s);
    cloud.addEllipse (8.0f * s, 5.5f * s, 10.0f * s, 10.0f * s);
    cloud.addEllipse (13.0f * s, 9.5f * s, 7.5f * s, 7.5f * s);
    cloud.addRoundedRectangle (6.5f * s, 12.5f * s, 11.0f * s, 5.0f * s, 2.0f * s);

    // Each lobe is stroked, then the filled union hides the strokes inside the cloud.
    g.setColour (c (P::textLight));
    // The 3 s stroke is centred on each lobe's outline, so only its outer half, 1.5 s wide, still
    // shows once the black fill covers the rest.
    g.strokePath (cloud, PathStrokeType (3.0f * s));
    g.setColour (juce::Colours::black);
    g.fillPath (cloud);

    // A slash across the cloud, with a dark gap around it.
    const juce::Line<float> slash (5.0f * s, 4.0f * s, 19.0f * s, 20.0f * s);
    g.setColour (juce::Colours::black);
    // The black 4 s line under the 1.6 s light line leaves a dark margin of (4 − 1.6) / 2 = 1.2 s
    // on each side.
    g.drawLine (slash, 4.0f * s);
    g.setColour (c (P::textLight));
    g.drawLine (slash, 1.6f * s);
}
