/*
 * Drives the onboarding tour through its pages, its button bar and its visibility. The fixture
 * builds the view as the editor does: each page gets an image and the point where the four-button
 * bar is centred, then setupButtons runs, and the view is hidden until start. Each reported page
 * change is recorded through pageChangedCallback, so tests compare the order of shown pages with
 * the current page, the bar's centre and which of back, next, finish and skip show. Snapshots at
 * scales 1 and 2 capture the first and last pages.
 */
#include "support/GuiHarness.h"
#include "ui/editor/OVOnBoardingView.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    struct OnBoardingViewTest : ::testing::Test
    {
        /** The view with the editor's six pages, as the editor builds it. */
        std::unique_ptr<OVOnBoardingView> makeTour (int pageCount = 6)
        {
            // Bar centre for each page in view coordinates; page i reads entry i, so pageCount
            // must be at most six.
            const juce::Point<int> centres[] { { 121, 347 }, { 208, 283 }, { 208, 326 }, { 208, 326 }, { 208, 363 }, { 678, 310 } };

            auto view = std::make_unique<OVOnBoardingView> (&images);
            view->setBounds (0, 0, 1096, 632);
            for (int i = 0; i < pageCount; ++i)
                view->addPage ((juce::uint16) i, { images.getImage ("Image_" + juce::String (i + 1) + "_png"), centres[i] });
            // The buttons are set up once all pages are in; the view is then hidden, so start is
            // what shows it.
            view->setupButtons();
            view->setVisible (false);
            // Records every page the view reports, in order; the vector is a fixture member, so
            // tests can copy it and compare it later.
            view->pageChangedCallback = [this] (juce::uint16 page) { shownPages.push_back (page); };
            return view;
        }

        /** Which buttons show: back, next, finish, skip. */
        static std::vector<bool> buttons (OVOnBoardingView& view)
        {
            return { view.getBackButton().isVisible(), view.getNextButton().isVisible(),
                     view.getFinishButton().isVisible(), view.getSkipButton().isVisible() };
        }

        SharedOrbisonicLookAndFeel lookAndFeel;
        // The list holds more images than the tour uses; SetUp loads all of them before any test
        // builds a tour.
        MRImagesContainer images { juce::StringArray { "Image_1_png", "Image_12x_png", "Image_6_png", "Image_62x_png",
                                                       "Image_2_png", "Image_3_png", "Image_4_png", "Image_5_png",
                                                       "Onboarding_btn1_svg", "Onboarding_btn2_svg", "Onboarding_btn3_svg" } };
        std::vector<juce::uint16> shownPages;

        void SetUp() override  { images.loadEmbeddedImages(); }
    };
}

TEST_F (OnBoardingViewTest, TheBarHoldsItsFourButtonsAndMovesWithThePage)
{
    auto view = makeTour();
    // The bar is 240 by 36; back, next and skip sit at x 2, 89 and 176 with 25 px gaps, and finish
    // shares next's slot.
    EXPECT_EQ (view->getButtonBar().getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 240, 36));
    EXPECT_EQ (view->getBackButton().getBounds(), juce::Rectangle<int> (2, 2, 62, 32));
    EXPECT_EQ (view->getNextButton().getBounds(), juce::Rectangle<int> (89, 2, 62, 32));
    EXPECT_EQ (view->getFinishButton().getBounds(), juce::Rectangle<int> (89, 2, 62, 32));
    EXPECT_EQ (view->getSkipButton().getBounds(), juce::Rectangle<int> (176, 2, 62, 32));
    EXPECT_EQ (view->getNextButton().getOnText(), "Next");
    EXPECT_EQ (view->getBackButton().findColour (juce::TextButton::textColourOffId), juce::Colour (0xff96be0d));
    EXPECT_EQ (view->getFinishButton().findColour (juce::TextButton::textColourOnId), juce::Colour (0xff000000));

    view->start();
    EXPECT_TRUE (view->isVisible());
    EXPECT_EQ (view->getCurrentPage(), 0);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1096, 632));
    EXPECT_EQ (view->getButtonBar().getBounds().getCentre(), juce::Point<int> (121, 347));
    // On the first page neither back nor finish shows.
    EXPECT_EQ (buttons (*view), (std::vector<bool> { false, true, false, true }));
    for (const auto scale : { 1.0f, 2.0f })
        GuiHarness::snapshot (*view, scale, "first-page");

    // Five clicks on next from page 0 reach page 5, the last.
    for (int i = 1; i < 6; ++i)
        GuiHarness::click (view->getNextButton());
    EXPECT_EQ (view->getCurrentPage(), 5);
    EXPECT_EQ (view->getButtonBar().getBounds().getCentre(), juce::Point<int> (678, 310));
    EXPECT_EQ (buttons (*view), (std::vector<bool> { true, false, true, false }));
    for (const auto scale : { 1.0f, 2.0f })
        GuiHarness::snapshot (*view, scale, "last-page");

    GuiHarness::click (view->getBackButton());
    EXPECT_EQ (view->getCurrentPage(), 4);
    EXPECT_EQ (buttons (*view), (std::vector<bool> { true, true, false, true }));
    // Every change is reported once, starting with page 0 from start and ending with the step back
    // from 5 to 4.
    EXPECT_EQ (shownPages, (std::vector<juce::uint16> { 0, 1, 2, 3, 4, 5, 4 }));

    GuiHarness::click (view->getSkipButton());
    EXPECT_FALSE (view->isVisible());

    // A new start begins at the first page again; "Finish" hides too.
    view->start();
    // Start goes back to page 0 even though the tour was last on page 4.
    EXPECT_EQ (view->getCurrentPage(), 0);
    // showPage jumps straight to the last page, so finish is on screen for the click.
    view->showPage (5);
    GuiHarness::click (view->getFinishButton());
    EXPECT_FALSE (view->isVisible());
    // Hiding the tour keeps all six pages.
    EXPECT_EQ (view->getNumPages(), 6);
}

TEST_F (OnBoardingViewTest, OnePageShowsOnlyFinishAndUnknownPagesChangeNothing)
{
    auto single = makeTour (1);
    single->start();
    // A single page is both first and last, so only finish shows.
    EXPECT_EQ (buttons (*single), (std::vector<bool> { false, false, true, false }));

    auto view = makeTour();
    view->start();
    view->showPage (2);
    const auto bar = view->getButtonBar().getBounds();
    // Copies taken here so the ignored calls below can be checked against them.
    const auto picture = view->backgroundImage;
    const auto shown = shownPages;

    // 6 is one past the last index and 65535 is the largest uint16; neither changes the page, bar,
    // picture or buttons, nor reports a change.
    view->showPage (6);
    view->showPage (65535);
    EXPECT_EQ (view->getCurrentPage(), 2);
    EXPECT_EQ (view->getButtonBar().getBounds(), bar);
    EXPECT_EQ (view->backgroundImage, picture);
    EXPECT_EQ (buttons (*view), (std::vector<bool> { true, true, false, true }));
    EXPECT_EQ (shownPages, shown);

    // "Back" on the first page is hidden and would do nothing.
    view->showPage (0);
    // Back from page 0 leaves the page at 0; it does not wrap to the last page.
    GuiHarness::click (view->getBackButton());
    EXPECT_EQ (view->getCurrentPage(), 0);
}

TEST_F (OnBoardingViewTest, StartWithoutPagesOnlyShowsTheViewAndAReplacedPageShowsNextTime)
{
    // Built without any page, but with buttons set up and hidden as the fixture does.
    OVOnBoardingView empty (&images);
    empty.setBounds (0, 0, 1096, 632);
    empty.setupButtons();
    empty.setVisible (false);
    int calls = 0;
    empty.pageChangedCallback = [&] (juce::uint16) { ++calls; };
    // With no pages, start shows the view but reports no page and sets no background image.
    empty.start();
    EXPECT_TRUE (empty.isVisible());
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (empty.backgroundImage, nullptr);

    auto view = makeTour();
    view->start();
    const auto replacement = images.getImage ("Image_6_png");
    // Replacing page 0 while it shows does not move the bar; the new image and centre take effect
    // at the next showPage.
    view->addPage (0, { replacement, { 500, 500 } });
    EXPECT_EQ (view->getButtonBar().getBounds().getCentre(), juce::Point<int> (121, 347));
    view->showPage (0);
    EXPECT_EQ (view->backgroundImage, replacement);
    EXPECT_EQ (view->getButtonBar().getBounds().getCentre(), juce::Point<int> (500, 500));
}
