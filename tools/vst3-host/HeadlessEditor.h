#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The plug-in's editor in a window of its own on the message thread, as a host shows it: opened
    at construction, closed after the given time (or when the object goes). It reports how long the
    editor took to open and what memory it added. */
class HeadlessEditor : private juce::Timer
{
public:
    /** Clicks of the left button at points of the editor (in its own coordinates), as the window
        system's test extension sends a user's click. The first goes once the editor's first frame
        has been on the screen for a while (its views settle meanwhile); each other once the
        picture around the point of the one before has changed, which shows that the message
        thread handled that click and painted what it did (or after `changeWaitMs`, when it has
        not). The editor stays open until the last has shown its change in the same way.
        `clicked` is told of each as it has been sent, `unchanged` of each whose change never
        showed; both on the message thread. */
    struct Clicks
    {
        std::vector<juce::Point<int>> points;
        std::function<void (juce::Point<int>, bool sent)> clicked;
        std::function<void (juce::Point<int>)> unchanged;
    };

    /** How long a click's change may take to show, however busy the machine. */
    static constexpr double changeWaitMs = 30000.0;

    /** Message thread. Opens the editor at once; `closed` runs on the message thread once the
        window has gone, whether it could be opened or not, and `shown` once its first frame is
        on the screen (before any click). */
    HeadlessEditor (juce::AudioPluginInstance& plugin, double seconds, std::function<void()> closed, Clicks clicks = {},
                    std::function<void()> shown = {});
    ~HeadlessEditor() override;

    /** One line for each of: opened (or why not), first frame on the screen with the time from the
        request and the message thread's processor time, each click's change with the time from
        sending the click until the change was on the screen, memory, closed. */
    juce::String getReport() const                      { return report; }
    bool wasOpened() const noexcept                     { return opened; }

    /** Resident memory of this process, in bytes (0 where it cannot be read). */
    static juce::int64 residentBytes();

private:
    void timerCallback() override;
    void close();

    juce::AudioPluginInstance& plugin;
    std::function<void()> closedCallback, shownCallback;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    juce::String report;
    double requestedAtMs = 0.0, cpuAtRequestMs = 0.0, openedAtMs = 0.0;
    juce::int64 residentBeforeOpen = 0;
    bool opened = false, painted = false;
    juce::int64 closeAtMs = 0;
    Clicks clicks;
    size_t clicksSent = 0;
    double firstClickAtMs = 0.0, changeDeadlineMs = 0.0, clickSentAtMs = 0.0;
    std::optional<std::vector<juce::uint32>> awaitedChange;   // the picture around the last click before it
    // The time the editor's views are given after its first frame, before the first click.
    static constexpr double settleMs = 2500.0;

    void clickTimerStep();
    juce::Rectangle<int> areaAround (juce::Point<int> point) const;

    JUCE_DECLARE_NON_COPYABLE (HeadlessEditor)
};
