#pragma once

#include <juce_core/juce_core.h>

/** The category values of rooms and headphone emulations. An item's Category holds one of them;
    a catalogue item holds the sum of all of its categories. */
enum ContentCategory : int
{
    categoryStudios = 1,
    categoryConsumer = 2,
    categoryLiveVenues = 4,
    categoryOther = 8
};

/** The display name of a category value: "Studios", "Consumer", "Live venues" or "Other" for the
    four single values, "None" for any other value (0 or a sum of several). */
juce::String getCategoryName (int category);
