#pragma once

#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVKickButton.h"

#include <functional>
#include <map>

/** The guided tour over the whole editor: full-size pictures that explain the controls beneath,
    one per page, with a small "Back" / "Next" / "Finish" / "Skip" bar that each page places
    where it explains nothing. Message thread only. */
class OVOnBoardingView : public OVComponentWithBackgroundImg,
                         public juce::Button::Listener
{
public:
    /** One page: its picture and the centre of the button bar on it. */
    struct Page
    {
        std::shared_ptr<OVImage> picture;
        juce::Point<int> barCentre;
    };

    /** An empty tour; the registry (may be null) gives the button strips. */
    explicit OVOnBoardingView (MRImagesContainer* images);
    ~OVOnBoardingView() override = default;

    /** Builds the button bar; run once. */
    void setupButtons();

    /** Inserts the page, or replaces the page of that number (seen at its next showPage). */
    void addPage (juce::uint16 number, Page page);

    /** Shows the page and tells the page callback; a number without a page changes nothing. */
    void showPage (juce::uint16 number);

    /** Shows the first page (when there is one), then the view, in front without the focus. */
    void start();

    juce::uint16 getCurrentPage() const noexcept            { return currentPage; }
    int getNumPages() const noexcept                        { return (int) pages.size(); }

    /** "Next" and "Back" move to the neighbouring page; "Skip" and "Finish" hide the view. */
    void buttonClicked (juce::Button*) override;

    /** Set by the editor: told the number of every page shown. */
    std::function<void (juce::uint16 page)> pageChangedCallback;

    //==============================================================================================
    juce::Component& getButtonBar() noexcept                { return buttonBar; }
    OVKickButton& getBackButton() noexcept                  { return backButton; }
    OVKickButton& getNextButton() noexcept                  { return nextButton; }
    OVKickButton& getFinishButton() noexcept                { return finishButton; }
    OVKickButton& getSkipButton() noexcept                  { return skipButton; }

private:
    MRImagesContainer* images = nullptr;
    juce::Component buttonBar;
    OVKickButton backButton, nextButton, finishButton, skipButton;
    std::map<juce::uint16, Page> pages;
    juce::uint16 currentPage = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVOnBoardingView)
};
