#pragma once

#include "core/NewsDescription.h"

#include <juce_core/juce_core.h>

/*  The news item's JSON file, read leniently, key by key, like the other description files. Its
    readers load and parse the file themselves; the writer is NewsDescription::toVar.
*/

/** The fields of a parsed news file. Unlike a new record, a parsed one counts as not read unless
    the file says "WasRead": true; a value that is not an object gives identifier 0, empty texts
    and not read. */
NewsDescription parseNewsDescription (const juce::var& description);
