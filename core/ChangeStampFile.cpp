#include "core/ChangeStampFile.h"

#include "core/AtomicFileWriter.h"
#include "core/BoundedFileReader.h"
#include "core/JsonText.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <vector>

#include <sys/stat.h>

namespace
{
    /** The records that cannot ever be written whose line the log has (path and reason), until
        one is written. */
    std::mutex neverWritableLock;
    std::set<juce::String> neverWritableLogged;

    /** Logs, once in the process until it is written, that a record cannot ever be written. */
    void noteNeverWritable (const juce::File& record, const juce::File& guarded, const juce::String& reason)
    {
        const std::lock_guard<std::mutex> guard (neverWritableLock);

        if (neverWritableLogged.insert (record.getFullPathName() + "\n" + reason).second)
            juce::Logger::writeToLog ("The record of changes " + record.getFullPathName() + " cannot be written (" + reason
                                      + "): " + guarded.getFileName() + " is written without it, and changes of one value "
                                      "made in different instances or hosts are no longer ordered by when they were made.");
    }

    void noteWritten (const juce::File& record)
    {
        const std::lock_guard<std::mutex> guard (neverWritableLock);

        for (auto logged = neverWritableLogged.begin(); logged != neverWritableLogged.end();)
            logged = logged->startsWith (record.getFullPathName() + "\n") ? neverWritableLogged.erase (logged) : std::next (logged);
    }

    std::mutex writtenHookLock;
    std::function<void (const juce::File&)> writtenHook;
}

ChangeStampFile::ChangeStampFile (const juce::File& guardedFile)
    : guarded (guardedFile), recordFile (getFileFor (guardedFile))
{
}

juce::File ChangeStampFile::getFileFor (const juce::File& guardedFile)
{
    return guardedFile.getSiblingFile ("." + guardedFile.getFileName() + ".changes");
}

//==============================================================================
void ChangeStampFile::read (Values values)
{
    // Sorted in place, where they are not in order already.
    current = std::move (values);
    ChangeStampText::sortByKey (current);
    readAgain();
}

void ChangeStampFile::readAgain()
{
    noted.clear();
    readRecordAndFileTime();
}

void ChangeStampFile::readRecordAndFileTime()
{
    // A record that is missing, unreadable or not a regular file vouches for nothing: every value
    // then counts as changed when the user file was written. The same bytes as last time are
    // not parsed again.
    if (BoundedFileReader::read (recordFile, readBuffer, (juce::int64) JsonText::defaultMaximumSize) == BoundedFileReader::Outcome::read)
    {
        if (! recordedBytesKnown || ! BoundedFileReader::haveSameBytes (readBuffer, recordedBytes))
        {
            // (One that is not a record vouches for nothing.)
            ChangeStampText::parse (readBuffer.getData(), readBuffer.getSize(), recorded);
            recordedBytes.swapWith (readBuffer);
            recordedBytesKnown = true;
        }
    }
    else
    {
        recorded.clear();
        recordedBytesKnown = false;
    }

    // The file's time of change to the microsecond (the framework's gives whole seconds here).
    struct stat node {};
    fileExists = ::stat (guarded.getFullPathName().toRawUTF8(), &node) == 0 && S_ISREG (node.st_mode);
    fileChanged = fileExists ? (juce::int64) node.st_mtim.tv_sec * 1000000 + (juce::int64) node.st_mtim.tv_nsec / 1000 : 0;
}

void ChangeStampFile::takeNotedValues()
{
    for (const auto& [key, noteOfKey] : noted)
    {
        const auto place = ChangeStampText::lowerBound (current, key);
        const bool there = place != current.end() && place->first == key;

        if (! noteOfKey.value.has_value())
        {
            if (there)
                current.erase (place);
        }
        else if (there)
            place->second = *noteOfKey.value;
        else
            current.emplace (place, key, *noteOfKey.value);
    }

    noted.clear();
}

ChangeStampFile::Value ChangeStampFile::currentValue (const std::string& key) const
{
    const auto* found = ChangeStampText::find (current, key);
    return found == nullptr ? std::nullopt : Value (found->second);
}

const ChangeStampText::Entry* ChangeStampFile::vouchedEntry (const std::string& key) const
{
    const auto* found = ChangeStampText::find (recorded, key);
    return found != nullptr && found->second.value == currentValue (key) ? &found->second : nullptr;
}

juce::int64 ChangeStampFile::changedAt (const std::string& key) const
{
    if (const auto* entry = vouchedEntry (key))
        return entry->when;

    // Another value than the record's, or one it does not name: written by a program that keeps
    // no record, at the user file's time of change at the latest.
    const bool named = ChangeStampText::find (current, key) != nullptr || ChangeStampText::find (recorded, key) != nullptr;
    return named && fileExists ? fileChanged : 0;
}

juce::StringArray ChangeStampFile::getKeys() const
{
    std::set<std::string, ChangeStampText::KeyOrder> keys;

    for (const auto& entry : recorded)
        keys.insert (entry.first);

    for (const auto& value : current)
        keys.insert (value.first);

    for (const auto& note : noted)
        keys.insert (note.first);

    juce::StringArray list;

    for (const auto& key : keys)
        list.add (juce::String::fromUTF8 (key.data(), (int) key.size()));

    return list;
}

ChangeStampFile::KeptChange ChangeStampFile::judge (const std::string& key, juce::int64 madeAt,
                                                     const Value& value, const Value& base) const
{
    // Where the record does not vouch for what the file holds, nothing but the value says since
    // when: a key that neither names is simply not there.
    const auto* entry = vouchedEntry (key);
    const auto now = currentValue (key);
    const bool laterThere = entry != nullptr ? entry->when > madeAt : now != base;

    if (! laterThere)
        return KeptChange::stands;

    return now == value ? KeptChange::followed : KeptChange::gaveWay;
}

void ChangeStampFile::note (const std::string& key, juce::int64 when, const Value& value)
{
    noted.insert_or_assign (key, ChangeStampText::Entry { when, value });
}

ChangeStampFile::WriteResult ChangeStampFile::write()
{
    // The record of the file about to be written, in one walk along the record, the file's values
    // and the notes (all in key order): a noted value with its time; one the record vouches for
    // with the record's; any other with the file's time of change.
    const auto otherwise = fileExists ? fileChanged : (juce::int64) 0;
    auto& next = spareEntries;
    next.clear();
    next.reserve (std::max (recorded.size(), current.size()) + noted.size());

    auto entry = recorded.begin();
    auto held = current.cbegin();
    auto note = noted.cbegin();

    while (entry != recorded.end() || held != current.cend() || note != noted.cend())
    {
        const std::string* key = nullptr;
        const std::string* const candidates[] { entry != recorded.end() ? &entry->first : nullptr,
                                                held != current.cend() ? &held->first : nullptr,
                                                note != noted.cend() ? &note->first : nullptr };

        for (const auto* candidate : candidates)
            if (candidate != nullptr && (key == nullptr || ChangeStampText::KeyOrder() (*candidate, *key)))
                key = candidate;

        const bool recordedHere = entry != recorded.end() && entry->first == *key;
        const bool heldHere = held != current.cend() && held->first == *key;
        const bool notedHere = note != noted.cend() && note->first == *key;
        const auto value = heldHere ? Value (held->second) : std::nullopt;

        if (notedHere)
            next.emplace_back (*key, note->second);
        else if (recordedHere && entry->second.value == value)
            next.emplace_back (std::move (entry->first), std::move (entry->second));
        else
            next.emplace_back (*key, ChangeStampText::Entry { otherwise, value });

        if (recordedHere)
            ++entry;
        if (heldHere)
            ++held;
        if (notedHere)
            ++note;
    }

    // A key without a value matters only against a change still waiting somewhere: the latest are
    // kept, the rest go.
    std::vector<std::pair<juce::int64, const std::string*>> removed;

    for (const auto& [key, nextEntry] : next)
        if (! nextEntry.value.has_value())
            removed.emplace_back (nextEntry.when, &key);

    if ((int) removed.size() > maximumRemovedKeys)
    {
        std::sort (removed.begin(), removed.end(), [] (const auto& first, const auto& second)
                   { return first.first != second.first ? first.first > second.first : ChangeStampText::KeyOrder() (*first.second, *second.second); });

        std::set<std::string> dropped;

        for (auto it = removed.begin() + maximumRemovedKeys; it != removed.end(); ++it)
            dropped.insert (*it->second);

        next.erase (std::remove_if (next.begin(), next.end(), [&dropped] (const auto& item) { return dropped.count (item.first) != 0; }),
                    next.end());
    }

    // What was moved out of the record is taken again from the file, whatever follows.
    recorded.clear();
    recordedBytesKnown = false;

    // Not flushed to the disk, nor the old record kept until the new one is in place (which some
    // file systems would make cost as much as a flush): a record that a power cut or a crash loses
    // or empties only makes the values it names count as changed when the user file was written.
    // Every read that judges a change holds the user file's lock, as this write does.
    auto& text = recordText;
    ChangeStampText::write (next, text);

    const auto written = AtomicFileWriter::write (recordFile, text.data(), text.size(),
                                                  AtomicFileWriter::keepCurrentMode, AtomicFileWriter::Durability::notFlushedNorKept);

    if (! written.wasWritten())
    {
        // A folder, a device or a pipe in the record's place stays there, whatever a later try does.
        struct stat node {};
        const bool folder = ::stat (recordFile.getFullPathName().toRawUTF8(), &node) == 0 && S_ISDIR (node.st_mode);
        const bool never = folder || written.outcome == AtomicFileWriter::Outcome::notRegular;
        const auto reason = folder ? juce::String ("it is a folder")
                          : written.outcome == AtomicFileWriter::Outcome::notRegular ? "it is " + written.systemError
                                                                                     : written.systemError;
        // One that can never be written is left out: the user file follows without it.
        if (never)
        {
            noteNeverWritable (recordFile, guarded, reason);
            takeNotedValues();
        }

        return { false, never, reason };
    }

    // The user file that follows holds the noted values.
    recorded.swap (next);
    recordedBytes.replaceAll (text.data(), text.size());
    recordedBytesKnown = true;
    takeNotedValues();
    noteWritten (recordFile);

    std::function<void (const juce::File&)> hook;
    {
        const std::lock_guard<std::mutex> guard (writtenHookLock);
        hook = writtenHook;
    }

    if (hook != nullptr)
        hook (recordFile);

    return { true, false, {} };
}

//==============================================================================
juce::int64 ChangeStampFile::stampAfter (const juce::File& guardedFile, const std::string& key, juce::int64 seen)
{
    // Every change of one value made in this process follows the ones made before, in any of its
    // instances, even within one millisecond.
    static std::mutex lock;
    static std::map<std::string, juce::int64> lastMade;

    // Microseconds: two changes made in different processes a moment apart (a user's clicks in
    // two hosts, well under a millisecond apart when both hosts are busy) are told apart.
    const auto now = (juce::int64) std::chrono::duration_cast<std::chrono::microseconds> (
                         std::chrono::system_clock::now().time_since_epoch()).count();

    const std::lock_guard<std::mutex> guard (lock);
    auto& last = lastMade[guardedFile.getFullPathName().toStdString() + "\n" + key];
    last = std::max ({ now, seen + 1, last + 1 });
    return last;
}

void ChangeStampFile::setWrittenHook (std::function<void (const juce::File&)> hook)
{
    const std::lock_guard<std::mutex> guard (writtenHookLock);
    writtenHook = std::move (hook);
}
