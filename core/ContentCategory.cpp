#include "core/ContentCategory.h"

#include "core/Constants.h"

juce::String getCategoryName (int category)
{
    // Row 0 of the name table is "None"; rows 1 to 4 name the four categories in flag order.
    int row = 0;

    switch (category)
    {
        case categoryStudios:    row = 1; break;
        case categoryConsumer:   row = 2; break;
        case categoryLiveVenues: row = 3; break;
        case categoryOther:      row = 4; break;
        default:                 break;
    }

    return Constants::spaceCategoryNames[row];
}
