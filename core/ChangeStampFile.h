#pragma once

#include "core/ChangeStampText.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

/** When each value of a shared user file (the settings, a favourites file) was last changed, kept
    in a hidden file beside it ("." + name + ".changes"), so that of two changes of one value made
    in different instances or hosts the later one stands, whichever of them is written first. The
    user file itself keeps its format: versions that keep no such record read and write it as
    before.

    Read and written under the user file's shared lock, the record first: a record always names
    the changes in the user file that follows it, so a process that ends between the two writes
    leaves a record that is ahead of the file, never one behind it. Each entry holds the time of
    the change (milliseconds of the system clock) and the value as text. The record vouches for a
    value only where it names the value that the user file holds: any other value (written by a
    program that keeps no record, by hand, or not yet written) counts as changed when the user
    file was written.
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
    /** Reads the record (none when it is missing, unreadable or not a regular file; a record
        whose bytes are those read or written last here is not parsed again) and finds when each
        value that the user file holds now was last changed: the record's time where it vouches
        for the value; else the user file's time of change; 0, "long ago", for a key that neither
        the file nor the record names, or when the user file is missing. `current` is what the
        user file holds now. Under the user file's lock. */
    void read (const Values& current);

    /** When the key's value was last changed, as found by read() or set by note(); 0 when unknown. */
    juce::int64 changedAt (const juce::String& key) const;

    /** Every key that read() found or note() set. */
    juce::StringArray getKeys() const;

    /** What becomes of a change of a value that is kept here until it is written. */
    enum class KeptChange
    {
        stands,         ///< no later change of the value is in the file: it is written, with its time
        followed,       ///< a later change to the same value is there: nothing is left to write
        gaveWay         ///< a later change to another value is there: it gives way to that one
    };

    /** Judges a change of the key to `value` (nothing: removed), made at `madeAt` when the user
        file held `base` as this instance last read it, against the file and record as read().
        Where the record vouches for the file's value, its time tells which change came later;
        where it does not, the file is taken to hold a later change only when its value is no
        longer the base (a program that keeps no record changed it since). */
    KeptChange judge (const juce::String& key, juce::int64 madeAt, const std::optional<juce::String>& value,
                      const std::optional<juce::String>& base) const;

    /** Records the key's value (nothing: not there) and when it was changed, for write(). */
    void note (const juce::String& key, juce::int64 when, const std::optional<juce::String>& value);

    /** How write() ended. */
    struct WriteResult
    {
        bool written = false;
        bool neverWritable = false;     ///< a folder, a device or another file that is not a regular
                                        ///< file is in the record's place: no try can write it
        juce::String reason;            ///< the system's reason, or what is in the record's place

        bool wasWritten() const noexcept { return written; }
    };

    /** Writes the record, replacing it whole (AtomicFileWriter), without waiting for the disk: a
        record that a power cut loses only makes its values count as changed when the user file
        was written. Of the keys whose value is not there, only the latest few hundred are kept
        (their time matters only against changes still waiting in a running instance). The first
        time a record cannot ever be written (until it is written again), the log says so once in
        the process. Under the user file's lock. */
    WriteResult write();

    //==============================================================================
    /** The time of a change of the key's value made now that follows one seen at `seen`: the
        system clock's time, or just after `seen`, or after the last change of the same value made
        in this process, when the clock reads earlier (a clock set back, or two changes within a
        millisecond, never put a change before one that it followed). Only this value's changes
        count: a time far ahead on one value moves no other. Any thread. */
    static juce::int64 stampAfter (const juce::File& guardedFile, const juce::String& key, juce::int64 seen);

    /** At most this many keys without a value are kept. */
    static constexpr int maximumRemovedKeys = 512;

    /** For tests: a callable called on the writing thread once a record is written, before the
        user file follows it, so that a test can end the process there. Empty by default; set it
        only while no record is being written. */
    static void setWrittenHook (std::function<void (const juce::File& record)> hook);

private:
    /** A key's value in the user file and when it was changed, as read() found them. */
    struct Known
    {
        juce::int64 when = 0;
        std::optional<juce::String> value;
        bool vouched = true;    ///< the record names this value as the file holds it (or noted here)
    };

    const juce::File guarded, recordFile;
    std::map<juce::String, Known> entries;

    // The record as last read or written here: the same bytes again are not parsed again.
    std::string lastBytes;
    ChangeStampText::Entries lastRecorded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeStampFile)
};
