#pragma once

#include "core/ChangeStampText.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** When each value of a shared user file (the settings, a favourites file) was last changed, kept
    in a hidden file beside it ("." + name + ".changes"), so that of two changes of one value made
    in different instances or hosts the later one stands, whichever of them is written first. The
    user file itself keeps its format: versions that keep no such record read and write it as
    before.

    Read and written under the user file's shared lock, the record first: a record always names
    the changes in the user file that follows it, so a process that ends between the two writes
    leaves a record that is ahead of the file, never one behind it. Each entry holds the time of
    the change (microseconds of the system clock: every time here is in microseconds) and the
    value as text. The record vouches for a value only where it names the value that the user file
    holds: any other value (written by a program that keeps no record, by hand, or not yet written)
    counts as changed when the user file was written.

    A record of thousands of values (the favourites) costs little while it does not change: its
    bytes are compared with those read or written last before anything is parsed, and a write
    walks the values once.
*/
class ChangeStampFile
{
public:
    /** Key and the value as text (UTF-8, as the keys), for the values the user file holds, each
        key once, in any order (sorted by key once given); a key missing is a value that is not
        there (a favourite removed). Plain byte strings in one list keep a record of thousands of
        short keys and names cheap to hold and to compare. */
    using Values = std::vector<std::pair<std::string, std::string>>;
    using Value = std::optional<std::string>;

    /** The record of the given user file. Reads nothing. */
    explicit ChangeStampFile (const juce::File& guardedFile);

    /** The hidden file beside the user file that holds the record. */
    static juce::File getFileFor (const juce::File& guardedFile);

    //==============================================================================
    /** Reads the record (none when it is missing, unreadable or not a regular file; a record
        whose bytes are those read or written last here is not parsed again) and the user file's
        time of change, and takes `current`, what the user file holds now. Forgets what note()
        noted. Under the user file's lock (or without it, for changedAt() alone). */
    void read (Values current);

    /** As read(), for a user file whose bytes are those it held when read() was last given its
        values (or that write() noted). */
    void readAgain();

    /** When the key's value was last changed: the record's time where it vouches for the value
        the user file holds; else the user file's time of change; 0, "long ago", for a key that
        neither the file nor the record names, or when the user file is missing. */
    juce::int64 changedAt (const std::string& key) const;

    /** Every key that the record or the user file names. */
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
    KeptChange judge (const std::string& key, juce::int64 madeAt, const Value& value, const Value& base) const;

    /** Notes the key's new value (nothing: not there) and when it was changed, for write(). */
    void note (const std::string& key, juce::int64 when, const Value& value);

    /** How write() ended. */
    struct WriteResult
    {
        bool written = false;
        bool neverWritable = false;     ///< a folder, a device or another file that is not a regular
                                        ///< file is in the record's place: no try can write it
        juce::String reason;            ///< the system's reason, or what is in the record's place

        bool wasWritten() const noexcept { return written; }
    };

    /** Writes the record of the user file about to be written: the values read() was given, with
        what note() noted, each with its time (a value the record did not vouch for with the user
        file's time of change). Replaces it whole (AtomicFileWriter), without waiting for the disk:
        a record that a power cut loses only makes its values count as changed when the user file
        was written. Of the keys whose value is not there, only the latest few hundred are kept
        (their time matters only against changes still waiting in a running instance). Once
        written, or when it can never be written (the user file then follows without it), the
        noted values are the user file's for readAgain(): a caller whose user file then fails to
        be written calls read() next. The first time a record cannot ever be written (until it is
        written again), the log says so once in the process. Under the user file's lock. */
    WriteResult write();

    //==============================================================================
    /** The time of a change of the key's value made now that follows one seen at `seen`: the
        system clock's time, or just after `seen`, or after the last change of the same value made
        in this process, when the clock reads earlier (a clock set back, or two changes within a
        microsecond, never put a change before one that it followed). Only this value's changes
        count: a time far ahead on one value moves no other. Any thread. */
    static juce::int64 stampAfter (const juce::File& guardedFile, const std::string& key, juce::int64 seen);

    /** At most this many keys without a value are kept. */
    static constexpr int maximumRemovedKeys = 512;

    /** For tests: a callable called on the writing thread once a record is written, before the
        user file follows it, so that a test can end the process there. Empty by default; set it
        only while no record is being written. */
    static void setWrittenHook (std::function<void (const juce::File& record)> hook);

private:
    /** The value that the user file holds for the key, as read() was given it. */
    Value currentValue (const std::string& key) const;
    /** The record's entry for the key, when it vouches for the value the user file holds. */
    const ChangeStampText::Entry* vouchedEntry (const std::string& key) const;
    /** Reads the record's bytes, and the user file's time of change. */
    void readRecordAndFileTime();
    /** The user file follows with the noted values. */
    void takeNotedValues();

    const juce::File guarded, recordFile;

    ChangeStampText::Entries recorded;      // the record as its bytes hold it (none after a failed write)
    juce::MemoryBlock recordedBytes;        // those bytes, as read or written last here,
    bool recordedBytesKnown = false;        // when known (else they are read again)
    juce::MemoryBlock readBuffer;           // the record's bytes as just read
    ChangeStampText::Entries spareEntries;  // room for the next record, and
    std::string recordText;                 // its text (the memory of thousands of keys kept)
    Values current;                         // the user file's values, in the record's key order
    std::map<std::string, ChangeStampText::Entry, ChangeStampText::KeyOrder> noted;
    bool fileExists = false;
    juce::int64 fileChanged = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeStampFile)
};
