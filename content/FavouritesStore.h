#pragma once

#include "core/ContentDescriptionVariant.h"

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>

/** The favourite rooms (dcSpace) and headphone emulations (dcHeadphones): identifier -> the name
    stored with it, one file a kind. Any thread; a file is written under the same lock as the
    changes, so that the files follow the order of changes. */
class FavouritesStore
{
public:
    using Favourites = std::map<juce::int64, juce::String>;

    /** Replaces the kind's favourites with those of its file and returns them. A missing or broken
        file, or one whose root is not "Favourites", gives none. */
    Favourites load (eDCType kind);

    /** Writes the kind's favourites to its file at once (the old file stays whole when writing
        fails). True when written. */
    bool save (eDCType kind) const;

    /** Adds a favourite (an entry that is there keeps its name) or removes one. */
    void set (eDCType kind, juce::int64 id, bool on, const juce::String& name);

    bool contains (eDCType kind, juce::int64 id) const;

    //==============================================================================================
    /** The favourites file's text: a "Favourites" root with one child "fav<n>" per entry in
        identifier order, each with the attributes "ID" and "Name", in the framework's default XML
        text format. */
    static juce::String toXml (const Favourites& favourites);

    /** The favourites of a parsed favourites file; none when it did not parse or its root is not
        "Favourites". Of several children with one identifier the first wins; a child without "ID"
        counts as identifier -1. */
    static Favourites fromXml (const juce::XmlElement* root);

private:
    Favourites& favouritesOf (eDCType kind);
    const Favourites& favouritesOf (eDCType kind) const;

    Favourites spaceFavourites, headphoneFavourites;     // under lock
    mutable std::mutex lock;
};
