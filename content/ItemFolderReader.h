#pragma once

#include "content/LoadedBinauralProfile.h"
#include "content/LoadedHeadphoneCompensation.h"
#include "content/LoadedHeadphones.h"
#include "core/SpaceContentDescription.h"

#include <juce_core/juce_core.h>

/*  Reads an item folder of each kind as the content library loads it, storing nothing: the
    description, its checks and the data files the item needs. The installer reads a new item the
    same way before it puts it in place, so that an item that would not load is never installed.
*/
namespace ItemFolderReader
{
    /** Where reading an item folder stopped. */
    enum class Failure
    {
        none,
        noDescription,          ///< the folder holds no "Description.json"
        unreadableDescription,  ///< the description does not read
        failedChecks,           ///< a picture it names is missing, or an installed room has no playback system
        missingData,            ///< the impulse responses, filters or render data do not read
        refusedValues           ///< they read, but hold a value no measured response can have
    };

    /** A room: its description and playback systems, validated (validateSpaceDescription).
        descriptionFile receives the description's file once found. */
    Failure readSpace (const juce::File& folder, SpaceContentDescription& room, juce::File& descriptionFile);

    /** A headphone emulation: its description, validated, and the impulse responses of an
        installed one. */
    Failure readHeadphones (const juce::File& folder, LoadedHeadphones& item, juce::File& descriptionFile);

    /** A binaural profile with both render data files. */
    Failure readBinauralProfile (const juce::File& folder, LoadedBinauralProfile& profile, juce::File& descriptionFile);

    /** A single compensation with both filters. */
    Failure readCompensation (const juce::File& folder, LoadedHeadphoneCompensation& compensation, juce::File& descriptionFile);

    /** Why the item folder of the kind (rooms, headphone emulations, binaural profiles, single
        compensations) would not load, in words for the user ("the picture "Tile.jpg" that the
        description names is missing"); empty when it loads, and for any other kind. A room's
        render data are read too here (the library reads them only when the room is played): data
        that read with the right checksum but hold a value no measured response can have refuse it. */
    juce::String findLoadFailure (int kind, const juce::File& folder);
}
