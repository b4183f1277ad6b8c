#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

/** When each value of a shared user file (the settings, a favourites file) was last changed, kept
    in a hidden file beside it ("." + name + ".changes"), so that of two changes of one value made
    in different instances or hosts the later one stands, whichever of them is written first. The
    user file itself keeps its format: versions that keep no such record read and write it as
    before.

    Read and written under the user file's shared lock, right after the user file. Each entry holds
    the time of the change (milliseconds of the system clock) and the value as text, so that a value
    that another program (an earlier version, an editor) changed without a word here is seen: the
    user file's own time of change stands for it.
*/
class ChangeStampFile
{
public:
    /** Key -> the value as text, for the values the user file holds; a key missing is a value that
        is not there (a favourite removed). */
    using Values = std::map<juce::String, juce::String>;

    /** The record of the given user file. Reads nothing. */
    explicit ChangeStampFile (const juce::File& guardedFile);

    /** The hidden file beside the user file that holds the record. */
    static juce::File getFileFor (const juce::File& guardedFile);

    //==============================================================================
    /** Reads the record (none when it is missing or unreadable) and finds when each value that the
        user file holds now was last changed: the record's time when it names the same value; the
        user file's time of change when the record names another value (changed by a program that
        keeps no record); 0, "long ago", when the record does not name the key or the user file is
        missing. `current` is what the user file holds now. Under the user file's lock. */
    void read (const Values& current);

    /** When the key's value was last changed, as found by read() or set by note(); 0 when unknown. */
    juce::int64 changedAt (const juce::String& key) const;

    /** Every key that read() found or note() set. */
    juce::StringArray getKeys() const;

    /** Records the key's value (nothing: not there) and when it was changed, for write(). */
    void note (const juce::String& key, juce::int64 when, const std::optional<juce::String>& value);

    /** Writes the record, replacing it whole (AtomicFileWriter), without waiting for the disk: a
        record that a power cut loses only makes its values count as changed long ago, or when the
        user file was written. Of the keys whose value is not there, only the latest few hundred are
        kept (their time matters only against changes still waiting in a running instance). Empty
        when written, else the system's reason. Under the user file's lock. */
    juce::String write();

    //==============================================================================
    /** The time of a change of the user file made now that follows one seen at `seen`: the system
        clock's time, or just after `seen`, or after the last change of the file made in this
        process, when the clock reads earlier (a clock set back, or two changes within a
        millisecond, never put a change before one that it followed). Any thread. */
    static juce::int64 stampAfter (const juce::File& guardedFile, juce::int64 seen);

    /** At most this many keys without a value are kept. */
    static constexpr int maximumRemovedKeys = 512;

private:
    struct Entry
    {
        juce::int64 when = 0;
        std::optional<juce::String> value;
    };

    const juce::File guarded, recordFile;
    std::map<juce::String, Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeStampFile)
};
