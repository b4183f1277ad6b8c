#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

/** A map of installed content items by identifier, shared between threads: items are immutable
    and handed out as std::shared_ptr<const Value>, walks use immutable snapshots, and each change
    builds the next map beside the current one and publishes it at once (copy-on-write). */
template <typename Value>
class ContentMap
{
public:
    using Item = std::shared_ptr<const Value>;
    using Entries = std::map<juce::int64, Item>;
    using Snapshot = std::shared_ptr<const Entries>;

    ContentMap() = default;

    //==============================================================================================
    /** The map as it stands now; it never changes afterwards. Keep the snapshot in a variable
        while walking it: `for (auto& e : *map.getSnapshot())` walks a map that is already gone. */
    Snapshot getSnapshot() const
    {
        const std::lock_guard<std::mutex> lock (snapshotMutex);
        return current;
    }

    /** The item of the identifier, or null. */
    Item find (juce::int64 id) const
    {
        const auto snapshot = getSnapshot();
        const auto found = snapshot->find (id);
        return found != snapshot->end() ? found->second : nullptr;
    }

    bool contains (juce::int64 id) const           { return find (id) != nullptr; }

    //==============================================================================================
    /** Stores the item under the identifier, replacing an item of the same identifier. */
    void store (juce::int64 id, Value value)
    {
        auto item = std::make_shared<const Value> (std::move (value));
        change ([&] (Entries& entries) { entries[id] = std::move (item); });
    }

    /** Replaces the item of the identifier with a changed copy of it; false when there is none. */
    bool modify (juce::int64 id, const std::function<void (Value&)>& changeItem)
    {
        bool found = false;

        change ([&] (Entries& entries)
        {
            const auto entry = entries.find (id);
            if (entry == entries.end())
                return;

            auto changed = std::make_shared<Value> (*entry->second);
            changeItem (*changed);
            entry->second = std::move (changed);
            found = true;
        });

        return found;
    }

    /** Removes the items of the identifiers. */
    void erase (const std::vector<juce::int64>& ids)
    {
        change ([&] (Entries& entries)
        {
            for (const auto id : ids)
                entries.erase (id);
        });
    }

    /** Removes every item. */
    void clear()
    {
        change ([] (Entries& entries) { entries.clear(); });
    }

    /** Applies a change to a copy of the map and publishes the copy. Changes run one at a time,
        so none is lost; readers go on with the map they hold meanwhile. */
    template <typename Change>
    void change (Change&& changeEntries)
    {
        const std::lock_guard<std::mutex> lock (changeMutex);

        auto next = std::make_shared<Entries> (*getSnapshot());
        changeEntries (*next);

        const std::lock_guard<std::mutex> publishLock (snapshotMutex);
        current = std::move (next);
    }

private:
    //==============================================================================================
    mutable std::mutex snapshotMutex;   // guards `current` (held only to copy or swap the pointer)
    std::mutex changeMutex;             // serialises changes
    Snapshot current { std::make_shared<const Entries>() };

    JUCE_DECLARE_NON_COPYABLE (ContentMap)
};
