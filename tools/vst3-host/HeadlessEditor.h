#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/** The plug-in's editor in a window of its own on the message thread, as a host shows it: opened
    at construction, closed after the given time (or when the object goes). It reports how long the
    editor took to open and what memory it added. */
class HeadlessEditor : private juce::Timer
{
public:
    /** Clicks of the left button at points of the editor (in its own coordinates), as the window
        system's test extension sends a user's click: the first a second after the editor shows,
        each other a second after the one before; the editor stays open until a second after the
        last. `clicked` is told of each, on the message thread. */
    struct Clicks
    {
        std::vector<juce::Point<int>> points;
        std::function<void (juce::Point<int>, bool sent)> clicked;
    };

    /** Message thread. Opens the editor at once; `closed` runs on the message thread once the
        window has gone, whether it could be opened or not. */
    HeadlessEditor (juce::AudioPluginInstance& plugin, double seconds, std::function<void()> closed, Clicks clicks = {});
    ~HeadlessEditor() override;

    /** One line for each of: opened (or why not), first frame on the screen with the time from the
        request and the message thread's processor time, memory, closed. */
    juce::String getReport() const                      { return report; }
    bool wasOpened() const noexcept                     { return opened; }

    /** Resident memory of this process, in bytes (0 where it cannot be read). */
    static juce::int64 residentBytes();

private:
    void timerCallback() override;
    void close();

    juce::AudioPluginInstance& plugin;
    std::function<void()> closedCallback;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    juce::String report;
    double requestedAtMs = 0.0, cpuAtRequestMs = 0.0, openedAtMs = 0.0;
    juce::int64 residentBeforeOpen = 0;
    bool opened = false, painted = false;
    juce::int64 closeAtMs = 0;
    Clicks clicks;
    size_t clicksSent = 0;
    double nextClickAtMs = 0.0;
    // Clicks are this far apart, so that what one did reaches the host before the next, even on a
    // busy machine.
    static constexpr double clickSpacingMs = 2500.0;

    JUCE_DECLARE_NON_COPYABLE (HeadlessEditor)
};
