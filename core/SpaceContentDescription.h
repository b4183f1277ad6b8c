#pragma once

#include "core/ItemFolderName.h"
#include "core/PlaybackSystemDescription.h"

#include <map>

/** One room (a space): an installed item (DescriptionType 0) or a catalogue preview that can be
    downloaded (DescriptionType 1), with its playback systems. */
struct SpaceContentDescription
{
    juce::int64 ID = 0;
    juce::int64 Sort = 0;                   ///< catalogue order; the first installed room with Sort 1 is the default room
    int Version = 0;
    int DescriptionType = 0;                ///< 0 installed, 1 catalogue preview (not an eDCType)
    bool autoDownload = false;
    int Category = 0;                       ///< a ContentCategory value, or the sum of several for a catalogue item
    juce::String Name;
    juce::String Tooltip;
    juce::int64 DefaultPlaybackSystem = 0;
    juce::String TileImage;                 ///< web address in a catalogue answer, file name in a description file
    float ReverbLength = 0.0f;
    juce::String PreviewDialogImage;
    juce::String PreviewDialogText;
    juce::String CapturedBy;
    juce::int64 selectedPlaybackSystem = 0; ///< the playback system in use for this room
    bool isFavourite = false;
    bool isNew = false;                     ///< loaded again after a download and not selected since

    /** The playback systems keyed by their position (from 1) in the room's list; look one up by
        its ID by walking the map in key order. */
    std::map<int, PlaybackSystemDescription> playbackSystems;

    juce::String folderPath;                ///< the item folder that holds "Description.json"

    /** True for a catalogue preview (DescriptionType 1). */
    bool isPreview() const noexcept          { return DescriptionType == 1; }

    /** The name of the folder the room is installed in: ID "_" Name (see ItemFolderName). */
    juce::String getFolderName() const       { return ItemFolderName::make (ID, Name); }

    /** The room's "Description.json" object: the 14 keyed fields, keys in ascending code-point
        order. Playback systems, the folder path, the selection and the marks are not written. */
    juce::var toVar() const;
};
