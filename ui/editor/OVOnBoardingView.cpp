/*
 * Runs a guided tour over the editor with pages kept in a map keyed by page number. setupButtons
 * cuts the three button strips into a bar with Back, Next, Finish and Skip, addPage stores
 * pictures, and start shows the lowest-numbered page. showPage moves the bar to the page's point,
 * sets the picture and picks which buttons show from the page's place in the map. buttonClicked
 * walks to neighbouring map entries, so page numbers need not be consecutive. The expected order
 * is addPage for every page, then setupButtons, then start.
 */
#include "ui/editor/OVOnBoardingView.h"

#include "ui/editor/DialogParts.h"

OVOnBoardingView::OVOnBoardingView (MRImagesContainer* registry)
    : images (registry),
      backButton (-1, nullptr, 6), nextButton (-1, nullptr, 6), finishButton (-1, nullptr, 6), skipButton (-1, nullptr, 6)
{
}

void OVOnBoardingView::setupButtons()
{
    const auto firstStrip = DialogParts::image (images, "Onboarding_btn1_svg");
    const auto secondStrip = DialogParts::image (images, "Onboarding_btn2_svg");
    const auto thirdStrip = DialogParts::image (images, "Onboarding_btn3_svg");

    // Each strip holds six frames of 62 x 32.
    const auto w = firstStrip != nullptr ? juce::roundToInt (firstStrip->getWidth()) : 62;
    // With the fallback size, 62 by 192, the bar is 3 × 80 = 240 px wide and 36 px high.
    const auto h = firstStrip != nullptr ? juce::roundToInt (firstStrip->getHeight()) : 192;
    buttonBar.setBounds (0, 0, 3 * (w + 18), h / 6 + 4);

    const auto place = [this, w, h] (OVKickButton& button, std::shared_ptr<OVImage> strip, juce::Point<int> position,
                                     const juce::String& text)
    {
        button.setButtonImage (position, std::move (strip), 6);
        // Each button is one frame high, a sixth of the strip's height, for example 32 of 192.
        button.setBounds (position.x, position.y, w, h / 6);
        button.setButtonTexts (text, {});
        button.addListener (this);
        buttonBar.addAndMakeVisible (button);
    };

    place (backButton, firstStrip, { 2, 2 }, "Back");
    // Next and Finish share a strip and a place; showPage makes exactly one of them visible.
    place (nextButton, secondStrip, { w + 27, 2 }, "Next");
    place (finishButton, secondStrip, { w + 27, 2 }, "Finish");
    // With w = 62 the three buttons sit at x = 2, 89 and 176, which leaves a gap between each.
    place (skipButton, thirdStrip, { 2 * w + 52, 2 }, "Skip");

    // Skip keeps its default text colours; only Back, Next and Finish are recoloured.
    for (const auto id : { juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
    {
        backButton.setColour (id, juce::Colour (0xff96be0d));
        nextButton.setColour (id, juce::Colours::black);
        finishButton.setColour (id, juce::Colours::black);
    }

    addAndMakeVisible (buttonBar);
}

void OVOnBoardingView::addPage (juce::uint16 number, Page page)
{
    // Adding a number again replaces that page; the change is seen at the next showPage.
    pages.insert_or_assign (number, std::move (page));
}

void OVOnBoardingView::showPage (juce::uint16 number)
{
    const auto found = pages.find (number);
    if (found == pages.end())
        return;

    currentPage = number;
    buttonBar.setCentrePosition (found->second.barCentre);
    setBackgroundImage (found->second.picture);
    repaint();

    // First and last are judged by position in the map, not by number. With one page, Back, Next
    // and Skip hide and only Finish shows.
    const auto isFirst = found == pages.begin();
    const auto isLast = std::next (found) == pages.end();
    backButton.setVisible (! isFirst);
    nextButton.setVisible (! isLast);
    skipButton.setVisible (! isLast);
    finishButton.setVisible (isLast);

    if (pageChangedCallback)
        pageChangedCallback (number);
}

void OVOnBoardingView::start()
{
    if (! pages.empty())
        showPage (pages.begin()->first);

    setVisible (true);
    toFront (false);
}

void OVOnBoardingView::buttonClicked (juce::Button* button)
{
    // Skip and Finish only hide the view; the current page number stays, so a later showPage or
    // start picks up from there.
    if (button == &skipButton || button == &finishButton)
    {
        setVisible (false);
    }
    else if (button == &nextButton)
    {
        // The neighbouring entries of the map, so that a gap in the numbering is stepped over.
        if (const auto next = pages.upper_bound (currentPage); next != pages.end())
            showPage (next->first);
    }
    else if (button == &backButton)
    {
        // lower_bound finds the current page's entry, and the entry before it is the previous
        // page; on the first page nothing happens.
        if (const auto here = pages.lower_bound (currentPage); here != pages.begin())
            showPage (std::prev (here)->first);
    }
}
