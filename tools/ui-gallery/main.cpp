// Interface gallery: every page of the interface in each of its states, rendered without a
// display at 1x and 2x into "<page>-<state>@1x.png" and "@2x.png", plus "overview.png" with all
// 1x pictures on one sheet, so that a person can look at the whole interface at once.
//
//   ui-gallery <output-folder> [--only text]
//
// Afterwards it reads every picture back and fails (exit status 1) when one is missing, empty or
// its 2x picture is not twice the size of the 1x one.

#include "tools/sheets/SheetDrawing.h"
#include "tools/ui-gallery/GalleryPage.h"
#include "tools/ui-gallery/ViewGalleryPages.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <iostream>

namespace
{
    constexpr int margin = 24, labelHeight = 22, gap = 24, sheetWidth = 1096 + 2 * margin;

    /** The picture's name of one page, state and scale. */
    juce::String fileName (const GalleryPage& page, int scale)
    {
        return juce::File::createLegalFileName (page.page + "-" + page.state) + "@" + juce::String (scale) + "x.png";
    }

    /** All 1x pictures below each other with their page and state; wide ones reduced. */
    juce::Image overviewSheet (const std::vector<std::pair<juce::String, juce::Image>>& pictures)
    {
        const auto shownSize = [] (const juce::Image& image)
        {
            const auto maxWidth = sheetWidth - 2 * margin;
            return image.getWidth() <= maxWidth ? juce::Point<int> (image.getWidth(), image.getHeight())
                                                : juce::Point<int> (maxWidth, image.getHeight() * maxWidth / image.getWidth());
        };

        int height = margin;
        for (const auto& [title, image] : pictures)
            height += labelHeight + shownSize (image).y + gap;

        juce::Image sheet (juce::Image::ARGB, sheetWidth, height, true);
        juce::Graphics g (sheet);
        g.fillAll (SheetDrawing::sheetColour);
        g.setFont (15.0f);

        int y = margin;
        for (const auto& [title, image] : pictures)
        {
            g.setColour (SheetDrawing::labelColour);
            g.drawText (title + "  (" + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()) + ")",
                        margin, y, sheetWidth - 2 * margin, labelHeight, juce::Justification::centredLeft);
            y += labelHeight;

            const auto size = shownSize (image);
            const juce::Rectangle<int> area (margin, y, size.x, size.y);
            SheetDrawing::drawChecks (g, area);
            g.drawImage (image, area.toFloat());
            y += size.y + gap;
        }

        return sheet;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    if (argc < 2)
    {
        std::cerr << "usage: ui-gallery <output-folder> [--only text]" << std::endl;
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const juce::String only = argc >= 4 && juce::String (argv[2]) == "--only" ? juce::String::fromUTF8 (argv[3]) : juce::String();

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    // The interface's look-and-feel and fonts, as an open editor has them.
    SharedOrbisonicLookAndFeel lookAndFeel;

    MRImagesContainer images;
    images.loadEmbeddedImages();

    std::vector<GalleryPage> pages;
    auto allPages = makeGalleryPages();
    for (auto& page : makeViewGalleryPages())
        allPages.push_back (std::move (page));
    for (auto& page : allPages)
        if (only.isEmpty() || (page.page + "-" + page.state).contains (only))
            pages.push_back (std::move (page));

    std::vector<std::pair<juce::String, juce::Image>> pictures;
    bool ok = true;

    for (const auto& page : pages)
    {
        auto component = page.build (images);
        if (component == nullptr || component->getWidth() <= 0 || component->getHeight() <= 0)
        {
            std::cerr << page.page << " " << page.state << ": the builder gave no sized component" << std::endl;
            ok = false;
            continue;
        }

        for (const auto scale : { 1, 2 })
        {
            const auto image = component->createComponentSnapshot (component->getLocalBounds(), true, (float) scale);
            const auto file = folder.getChildFile (fileName (page, scale));
            if (! SheetDrawing::writePng (image, file))
            {
                std::cerr << "cannot write " << file.getFullPathName() << std::endl;
                ok = false;
            }
            if (scale == 1)
                pictures.emplace_back (page.page + " / " + page.state, image);
        }
    }

    if (! SheetDrawing::writePng (overviewSheet (pictures), folder.getChildFile ("overview.png")))
    {
        std::cerr << "cannot write the overview sheet" << std::endl;
        ok = false;
    }

    // Every page exists at both scales, and the 2x picture is twice the 1x one.
    for (const auto& page : pages)
    {
        const auto oneX = juce::ImageFileFormat::loadFrom (folder.getChildFile (fileName (page, 1)));
        const auto twoX = juce::ImageFileFormat::loadFrom (folder.getChildFile (fileName (page, 2)));
        const auto fits = oneX.isValid() && twoX.isValid() && oneX.getWidth() > 0 && oneX.getHeight() > 0
                          && twoX.getWidth() == 2 * oneX.getWidth() && twoX.getHeight() == 2 * oneX.getHeight();
        std::cout << (fits ? "ok    " : "FAIL  ") << fileName (page, 1) << " " << oneX.getWidth() << "x" << oneX.getHeight()
                  << ", 2x " << twoX.getWidth() << "x" << twoX.getHeight() << std::endl;
        ok = ok && fits;
    }

    std::cout << pages.size() << " pages in " << folder.getFullPathName() << std::endl;
    return ok ? 0 : 1;
}
