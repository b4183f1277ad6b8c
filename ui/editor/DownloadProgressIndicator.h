#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A download's progress as a grey ring with a pie that fills clockwise from twelve o'clock: on
    a room's tile while it downloads and in the preview dialog. */
class DownloadProgressIndicator : public juce::Component
{
public:
    DownloadProgressIndicator() = default;
    ~DownloadProgressIndicator() override = default;

    /** Stores the value clamped to 0 … 1 (anything that is not a number counts as 0) and repaints. */
    void setProgress (float value);
    float getProgress() const noexcept      { return progress; }

    void paint (juce::Graphics&) override;

private:
    float progress = 0.0f;
    const float ringSizeFactor = 0.7f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadProgressIndicator)
};
