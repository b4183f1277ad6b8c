/*
 * Renders a room's responses through a binaural profile and keeps them by profile and playback
 * system. render checks the slot first and runs the prerender under prerenderLock, so only one
 * runs at a time. It refuses unplayable responses, then, under entriesLock, publishes a new
 * PrerenderedResponses copied from the old entry with two slots filled. find hands out the shared
 * entry and takes no part in rendering.
 */
#include "content/PrerenderedCache.h"

#include "engine/FilterValueCheck.h"
#include "engine/RenderDataBlock.h"
#include "engine/SpatialAudioPrerender.h"

PrerenderedCache::PrerenderedCache()
    : prerenderer (std::make_unique<SpatialAudioPrerender>())
{
}

PrerenderedCache::~PrerenderedCache() = default;

bool PrerenderedCache::render (juce::int64 profileId, juce::int64 playbackSystemId, int order, double rate,
                               const juce::MemoryBlock& roomBlock, const juce::MemoryBlock& profileBlock,
                               const SpaceContentDescription* room, const std::function<bool()>& shouldExit)
{
    // The right input's slot is always leftSlot + 1; order 5 at 48000 Hz, for example, fills slots
    // 6 and 7.
    const auto leftSlot = PrerenderedResponses::slotFor (order, rate, 0);
    if (leftSlot < 0)
        return false;

    auto leftInputResponse = std::make_shared<juce::AudioBuffer<float>>();
    auto rightInputResponse = std::make_shared<juce::AudioBuffer<float>>();

    {
        // Only the prerender is serialised; entriesLock is not held here, so find does not wait
        // for a render.
        const std::lock_guard<std::mutex> lock (prerenderLock);
        if (! prerenderer->prerender (RenderDataBlock (roomBlock), RenderDataBlock (profileBlock),
                                      *leftInputResponse, *rightInputResponse, order, shouldExit))
            return false;
    }

    // Responses that no measured room can give are never stored, so never played.
    if (! FilterValueCheck::holdsPlayableSamples (*leftInputResponse) || ! FilterValueCheck::holdsPlayableSamples (*rightInputResponse))
        return false;

    const std::lock_guard<std::mutex> lock (entriesLock);
    auto& entry = entries[profileId][playbackSystemId];

    // A new entry replaces the old one: a convolver that is loading from the old entry keeps it.
    auto next = entry != nullptr ? std::make_shared<PrerenderedResponses> (*entry) : std::make_shared<PrerenderedResponses>();
    if (room != nullptr)
        next->description = *room;

    next->responses[(size_t) leftSlot] = std::move (leftInputResponse);
    next->responses[(size_t) leftSlot + 1] = std::move (rightInputResponse);
    entry = std::move (next);
    return true;
}

std::shared_ptr<const PrerenderedResponses> PrerenderedCache::find (juce::int64 profileId, juce::int64 playbackSystemId) const
{
    const std::lock_guard<std::mutex> lock (entriesLock);

    if (const auto profile = entries.find (profileId); profile != entries.end())
        if (const auto system = profile->second.find (playbackSystemId); system != profile->second.end())
            return system->second;

    return nullptr;
}
