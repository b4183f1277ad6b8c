#pragma once

/** The category values of rooms and headphone emulations. An item's Category holds one of them;
    a catalogue item holds the sum of all of its categories. */
enum ContentCategory : int
{
    categoryStudios = 1,
    categoryConsumer = 2,
    categoryLiveVenues = 4,
    categoryOther = 8
};
