#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

/** The framework's current logger for its scope: keeps every line written to the log, from any
    thread, and puts the previous logger back at the end. */
class RecordingLogger final : public juce::Logger
{
public:
    RecordingLogger() : previous (juce::Logger::getCurrentLogger())   { juce::Logger::setCurrentLogger (this); }
    ~RecordingLogger() override                                       { juce::Logger::setCurrentLogger (previous); }

    /** The lines so far that contain the text (all of them for an empty text). */
    juce::StringArray getLines (const juce::String& containing = {}) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        juce::StringArray found;

        for (const auto& line : lines)
            if (line.contains (containing))
                found.add (line);

        return found;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.clear();
    }

private:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.add (message);
    }

    juce::Logger* const previous;
    mutable std::mutex lock;
    juce::StringArray lines;

    JUCE_DECLARE_NON_COPYABLE (RecordingLogger)
};
