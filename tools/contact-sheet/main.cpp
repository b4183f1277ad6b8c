// Contact sheet: one PNG that shows every embedded interface image at 1x and at 2x, with its name
// and pixel sizes, and a line of each embedded font, so that people can look at the artwork.
//
//   contact-sheet <output.png> [--max-width N] [--only name,name...]
//
// Images wider than N pixels (default 560) at 1x are shown reduced, 1x and 2x alike, keeping the
// 2x image at twice the width of the 1x one. --only keeps the images whose names contain one of
// the given texts (the sheet of all images is long).

#include "core/ImageFileRegistry.h"
#include "ui/toolkit/EmbeddedResources.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "tools/sheets/SheetDrawing.h"

#include <iostream>

namespace
{
    constexpr int margin = 24, labelHeight = 22, gap = 24;
    const juce::Colour sheetColour = SheetDrawing::sheetColour, labelColour = SheetDrawing::labelColour, frameColour (0x40ffffff);

    juce::Typeface::Ptr embeddedTypeface (const char* name)
    {
        int size = 0;
        const auto* data = EmbeddedResources::getEmbeddedResource (name, size);
        return data != nullptr ? juce::Typeface::createSystemTypefaceFor (data, (size_t) size) : nullptr;
    }

    /** One row of the sheet: the 1x and the 2x rendering of one registry name. */
    struct Row
    {
        juce::String name, sizes;
        juce::Image oneX, twoX;
        std::shared_ptr<juce::Drawable> vector;
        juce::Point<int> oneXSize, twoXSize;   // as shown on the sheet
    };
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    if (argc < 2)
    {
        std::cerr << "usage: contact-sheet <output.png> [--max-width N] [--only name,name...]" << std::endl;
        return 1;
    }

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    int maxWidth = 560;
    juce::StringArray only;

    for (int i = 2; i + 1 < argc; ++i)
    {
        if (juce::String (argv[i]) == "--max-width")
            maxWidth = juce::jmax (16, juce::String (argv[i + 1]).getIntValue());
        else if (juce::String (argv[i]) == "--only")
            only.addTokens (juce::String::fromUTF8 (argv[i + 1]), ",", "");
    }

    const auto isShown = [&only] (const juce::String& name)
    {
        if (only.isEmpty())
            return true;

        for (const auto& text : only)
            if (name.contains (text))
                return true;

        return false;
    };

    MRImagesContainer images;
    images.loadEmbeddedImages();

    // Rows in the order of the resource list; each raster name once, for its plain file.
    std::vector<Row> rows;
    juce::StringArray seen;

    for (int i = 0; i < EmbeddedResources::embeddedResourceCount; ++i)
    {
        const juce::String resource (EmbeddedResources::embeddedResourceNames[i]);
        juce::String base;
        float scale = 1.0f;

        if (! ImageFileRegistry::parseScaleSuffix (resource, base, scale) || seen.contains (base) || ! isShown (base))
            continue;

        seen.add (base);
        const auto image = images.getImage (base);

        if (image == nullptr)
        {
            std::cerr << "contact-sheet: " << base << " is not registered" << std::endl;
            return 1;
        }

        Row row;
        row.name = base;

        if (image->isVectorImage())
        {
            row.vector = image->getDrawable();
            const auto w = (int) std::round (image->getWidth());
            const auto h = (int) std::round (image->getHeight());
            row.sizes = "SVG " + juce::String (w) + " x " + juce::String (h);
            row.oneXSize = { w, h };
            row.twoXSize = { 2 * w, 2 * h };
        }
        else
        {
            float one = 1.0f, two = 2.0f;
            row.oneX = image->getBestImage (one);
            row.twoX = image->getBestImage (two);
            row.sizes = juce::String (row.oneX.getWidth()) + " x " + juce::String (row.oneX.getHeight()) + "  /  "
                      + juce::String (row.twoX.getWidth()) + " x " + juce::String (row.twoX.getHeight());
            const auto reduction = juce::jmin (1.0, (double) maxWidth / row.oneX.getWidth());
            row.oneXSize = { juce::roundToInt (row.oneX.getWidth() * reduction), juce::roundToInt (row.oneX.getHeight() * reduction) };
            row.twoXSize = { juce::roundToInt (row.twoX.getWidth() * reduction), juce::roundToInt (row.twoX.getHeight() * reduction) };
        }

        rows.push_back (row);
    }

    const auto regular = embeddedTypeface ("OpenSansRegular_ttf");
    const auto bold = embeddedTypeface ("OpenSansBold_ttf");
    const auto inter = embeddedTypeface ("InterRegular_ttf");

    if (regular == nullptr || bold == nullptr || inter == nullptr)
    {
        std::cerr << "contact-sheet: an embedded font does not load" << std::endl;
        return 1;
    }

    // Layout: two columns (1x, 2x) per row, rows below each other.
    const int fontsHeight = 3 * 30 + gap;
    int width = 0, height = margin + fontsHeight;

    for (const auto& row : rows)
    {
        width = juce::jmax (width, margin + row.oneXSize.x + gap + row.twoXSize.x + margin);
        height += labelHeight + row.twoXSize.y + gap;
    }

    width = juce::jmax (width, 900);
    juce::Image sheet (juce::Image::ARGB, width, height + margin, true);
    juce::Graphics g (sheet);
    g.fillAll (sheetColour);

    int y = margin;
    const std::pair<juce::Typeface::Ptr, const char*> fonts[] = { { bold, "OpenSansBold_ttf" }, { regular, "OpenSansRegular_ttf" }, { inter, "InterRegular_ttf" } };

    for (const auto& [face, name] : fonts)
    {
        g.setColour (labelColour);
        g.setFont (juce::Font (face).withHeight (20.0f));
        g.drawText (juce::String (name) + ": Spaces, headphones and news 0123456789", margin, y, width - 2 * margin, 30, juce::Justification::centredLeft);
        y += 30;
    }

    y += gap;

    for (const auto& row : rows)
    {
        g.setColour (labelColour);
        g.setFont (juce::Font (bold).withHeight (14.0f));
        g.drawText (row.name, margin, y, 400, labelHeight, juce::Justification::centredLeft);
        g.setFont (juce::Font (regular).withHeight (13.0f));
        g.drawText (row.sizes, margin + 400, y, 400, labelHeight, juce::Justification::centredLeft);
        y += labelHeight;

        const juce::Rectangle<int> oneX (margin, y, row.oneXSize.x, row.oneXSize.y);
        const juce::Rectangle<int> twoX (oneX.getRight() + gap, y, row.twoXSize.x, row.twoXSize.y);

        for (const auto& area : { oneX, twoX })
            SheetDrawing::drawChecks (g, area);

        if (row.vector != nullptr)
        {
            row.vector->draw (g, 1.0f, juce::AffineTransform::translation ((float) oneX.getX(), (float) oneX.getY()));
            row.vector->draw (g, 1.0f, juce::AffineTransform::scale (2.0f).translated ((float) twoX.getX(), (float) twoX.getY()));
        }
        else
        {
            g.drawImage (row.oneX, oneX.toFloat());
            g.drawImage (row.twoX, twoX.toFloat());
        }

        g.setColour (frameColour);

        for (const auto& area : { oneX, twoX })
            g.drawRect (area.expanded (1), 1);

        y += row.twoXSize.y + gap;
    }

    if (! SheetDrawing::writePng (sheet, output))
    {
        std::cerr << "contact-sheet: cannot write " << output.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << "contact-sheet: " << rows.size() << " images on " << output.getFullPathName() << std::endl;
    return 0;
}
