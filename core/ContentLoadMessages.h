#pragma once

#include <juce_core/juce_core.h>

/** The process-wide list of content load messages: one text per content file or item folder that
    could not be read. It is diagnostic only; nothing shows it. Readers on any thread append to
    it, so every access goes through one lock. */
class ContentLoadMessages
{
public:
    /** Appends the text to the list. */
    static void append (const juce::String& text);

    /** A copy of the list as it stands. */
    static juce::StringArray getAll();

    /** Empties the list (the processor does this at the end of its construction). */
    static void clear();

private:
    ContentLoadMessages() = delete;
};

/** Appends the text to the process-wide content load message list. */
void appendContentLoadMessage (const juce::String& text);

/** Appends the text to the list and writes it to the log: for content that read but was refused
    (it is never played), which the user may well notice. */
void appendContentRefusalMessage (const juce::String& text);
