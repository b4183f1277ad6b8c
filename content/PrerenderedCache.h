#pragma once

#include "content/PrerenderedResponses.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class SpatialAudioPrerender;

/** The rooms' responses rendered ahead through binaural profiles, by profile and playback system,
    kept for the library's life, and the prerender that makes them, one at a time. Any thread. */
class PrerenderedCache
{
public:
    PrerenderedCache();
    ~PrerenderedCache();

    /** Renders the room's responses through the profile at the order from the two render data
        blocks of the rate, on the calling thread, and keeps them under the profile, the playback
        system, the rate and the order, described by the room when there is one. shouldExit is
        asked at least every 256 samples; true stops the prerender. False, with nothing stored,
        at a rate other than 44100 or 48000 Hz, when a block is refused, when the responses hold a
        value no measured response can have (FilterValueCheck) or when the prerender was stopped. A second caller waits for a running prerender. */
    bool render (juce::int64 profileId, juce::int64 playbackSystemId, int order, double rate,
                 const juce::MemoryBlock& roomBlock, const juce::MemoryBlock& profileBlock,
                 const SpaceContentDescription* room, const std::function<bool()>& shouldExit);

    /** The prerendered responses of the profile and playback system, or null. */
    std::shared_ptr<const PrerenderedResponses> find (juce::int64 profileId, juce::int64 playbackSystemId) const;

private:
    // Renders rooms, one at a time (under prerenderLock).
    const std::unique_ptr<SpatialAudioPrerender> prerenderer;
    std::mutex prerenderLock;

    // Binaural-profile identifier -> playback-system identifier -> prerendered responses; under
    // entriesLock (held only to look up or replace an entry).
    std::map<juce::int64, std::map<juce::int64, std::shared_ptr<const PrerenderedResponses>>> entries;
    mutable std::mutex entriesLock;

    JUCE_DECLARE_NON_COPYABLE (PrerenderedCache)
};
