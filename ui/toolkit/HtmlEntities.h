#pragma once

#include <juce_core/juce_core.h>

/** Decodes the five common HTML character entities (numeric with and without the leading zero,
    and named) of a content text before it is shown. Each entity is decoded once, left to right:
    "&amp;lt;" gives "&lt;". Matching is case-sensitive; anything else is kept as it is. */
juce::String replaceHtmlEntities (const juce::String& text);
