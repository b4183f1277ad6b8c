/*
 * Builds and paints a content tile. The constructor adds the star, the cloud icon and the progress
 * ring as children at fixed positions. setItemState switches between the installed look and the
 * cloud of an item that is not installed, and setDownloadState swaps that cloud for the ring.
 * paintTile draws everything else itself inside a rounded clip; subclasses call it from their own
 * paint and pass the installed and new-dot flags.
 */
#include "ui/editor/GridButton.h"

#include "ui/toolkit/HtmlEntities.h"
#include "ui/toolkit/UiFonts.h"

namespace
{
    std::shared_ptr<OVImage> registryImage (MRImagesContainer* images, const char* name)
    {
        return images != nullptr ? images->getImage (name) : nullptr;
    }
}

GridButton::GridButton (juce::Point<int> size, const juce::String& name, std::shared_ptr<OVImage> image,
                        MRImagesContainer* images)
    : juce::TextButton (name),
      favouriteStar (std::make_shared<OVOnOffButton> (-1, nullptr)),
      tileImage (std::move (image))
{
    setSize (size.x, size.y);
    // Clicks toggle until setItemState decides this from the installed state.
    setClickingTogglesState (true);

    favouriteStar->setButtonImage ({ 141, 3 }, registryImage (images, "FavouriteStar_png"), 2);
    favouriteStar->setBounds (141, 3, 25, 25);
    favouriteStar->setClickingTogglesState (true);
    addAndMakeVisible (*favouriteStar);

    cloudIcon.setBackgroundImage (registryImage (images, "UnionCloud_svg"));
    addChildComponent (cloudIcon);
    // Uses the size set above: on a 170 x 90 tile the icon's top-left is (149, 76), inside the
    // 16-pixel caption strip.
    cloudIcon.setTopLeftPosition ((int) (0.9f * (float) getWidth() - 4.0f), (int) ((float) getHeight() - 16.0f + 2.0f));

    progressIndicator.setBounds (149, 56, 15, 15);
    addChildComponent (progressIndicator);
}

GridButton::~GridButton()
{
    // The grid's star map may keep the star longer than the tile.
    removeChildComponent (favouriteStar.get());
}

void GridButton::setItemState (std::shared_ptr<OVImage> image, bool installed)
{
    tileImage = std::move (image);

    // Only an installed item's tile is selected by a click; a listed item's click opens its preview.
    setClickingTogglesState (installed);
    // Both are reset first, so only the not-installed branch below turns the cloud on.
    cloudIcon.setVisible (false);
    cloudFlag = false;

    if (installed)
    {
        favouriteStar->setVisible (true);
    }
    else
    {
        cloudIcon.setVisible (true);
        // cloudFlag lets setDownloadState bring the cloud back after a download, since the icon's
        // own visibility is overwritten while the ring shows.
        cloudFlag = true;
        favouriteStar->setVisible (false);
    }

    repaint();
}

void GridButton::setDownloadState (bool downloading, float progress)
{
    // When a download ends, the cloud returns only if the tile was last set as not installed; the
    // ring is hidden but keeps its last value.
    cloudIcon.setVisible (! downloading && cloudFlag);
    progressIndicator.setVisible (downloading);
    progressIndicator.setProgress (progress);
}

void GridButton::setItemTexts (const juce::String& name, const juce::String& tooltip)
{
    setTooltip (replaceHtmlEntities (tooltip));
    setButtonText (replaceHtmlEntities (name));
}

void GridButton::paintTile (juce::Graphics& g, bool installed, bool showNewDot)
{
    // The saved state restores the clip and colour on return, so the reduced clip does not reach
    // whatever paints after the tile.
    const juce::Graphics::ScopedSaveState saved (g);
    const auto width = getWidth(), height = getHeight();
    const auto w = (float) width, h = (float) height;

    juce::Path clip;
    // Insetting by half the 2-pixel border puts the clip's edge in the middle of the stroke band,
    // and the 4-pixel corners round off the picture.
    const auto half = borderThickness / 2.0f;
    clip.addRoundedRectangle (half, half, w - borderThickness, h - borderThickness, cornerSize);
    g.reduceClipRegion (clip);

    if (tileImage != nullptr)
        tileImage->drawFrame (g, { 0, 0, width, height });

    // A 16-pixel translucent strip along the bottom holds the caption; the text box is 2 pixels
    // shorter, so it stays clear of the border.
    g.setColour (juce::Colour (0xb2000000));
    g.fillRect (0, height - 16, width, 16);

    g.setColour (findColour (juce::TextButton::textColourOffId));
    g.setFont (createUiFont (12.0f));
    g.drawText (getButtonText(), 0, height - 16, width, 16 - (int) borderThickness, juce::Justification::centred, true);

    if (getToggleState())
    {
        // Inset 1.5 and stroked 2 wide, the frame spans 0.5 to 2.5 pixels in from the edge, which
        // keeps it mostly inside the clip.
        const auto inset = 0.75f * borderThickness;
        g.setColour (juce::Colour (accentColour));
        g.drawRoundedRectangle (inset, inset, w - 2.0f * inset, h - 2.0f * inset, cornerSize, borderThickness);
    }

    if (installed)
    {
        if (showNewDot)
        {
            g.setColour (juce::Colour (accentColour));
            // The dot sits in the caption strip: on a 170-wide tile it runs from x 158 to 164,
            // starting 11 pixels above the bottom.
            g.fillEllipse (0.9f * w + 5.0f, h - 11.0f, 6.0f, 6.0f);
        }
    }
    else
    {
        // The dimming covers the picture, caption and frame alike before the centred label is
        // drawn over them.
        g.setColour (juce::Colour (0x99000000));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);
        g.setColour (findColour (juce::TextButton::textColourOnId));
        g.setFont (createUiFontBold (20.0f));
        g.drawText ("New!", getLocalBounds(), juce::Justification::centred, true);
    }
}
