#pragma once

#include <juce_core/juce_core.h>

/** Guarded JSON parsing and the one way JSON text is written.

    The framework's parser has no depth limit, so every JSON text that comes from a file or the
    network passes a size and nesting-depth check here first.
*/
class JsonText
{
public:
    /** Largest JSON text accepted by default (16 MiB). */
    static constexpr size_t defaultMaximumSize = 16u * 1024u * 1024u;

    /** Deepest nesting of arrays and objects accepted by default. */
    static constexpr int defaultMaximumDepth = 64;

    /** True when the text is within the size limit and nests no deeper than the depth limit
        (brackets inside strings do not count). */
    static bool isWithinLimits (const juce::String& text,
                                size_t maximumSize = defaultMaximumSize,
                                int maximumDepth = defaultMaximumDepth);

    /** Parses the text after the limit check. A failed check or a parse error gives a failed
        result and leaves `result` void. */
    static juce::Result parse (const juce::String& text, juce::var& result,
                               size_t maximumSize = defaultMaximumSize,
                               int maximumDepth = defaultMaximumDepth);

    /** Writes the value as JSON text. */
    static juce::String toText (const juce::var& value, bool allOnOneLine = false, int maximumDecimalPlaces = 15);

private:
    JsonText() = delete;
};
