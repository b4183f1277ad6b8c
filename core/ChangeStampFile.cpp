#include "core/ChangeStampFile.h"

#include "core/AtomicFileWriter.h"
#include "core/BoundedFileReader.h"
#include "core/JsonText.h"

#include <algorithm>
#include <cstring>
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
void ChangeStampFile::read (const Values& current)
{
    // A record that is missing, unreadable or not a regular file vouches for nothing: every value
    // then counts as changed when the user file was written. The same bytes as last time are
    // not parsed again.
    juce::MemoryBlock bytes;

    if (BoundedFileReader::read (recordFile, bytes, (juce::int64) JsonText::defaultMaximumSize) == BoundedFileReader::Outcome::read)
    {
        if (bytes.getSize() != lastBytes.size() || std::memcmp (bytes.getData(), lastBytes.data(), lastBytes.size()) != 0)
        {
            auto parsed = ChangeStampText::parse (bytes.getData(), bytes.getSize());
            lastRecorded = parsed.has_value() ? std::move (*parsed) : ChangeStampText::Entries();
            lastBytes.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
    }
    else
    {
        lastRecorded.clear();
        lastBytes.clear();
    }

    // The file's time of change to the millisecond (the framework's gives whole seconds here).
    struct stat node {};
    const bool exists = ::stat (guarded.getFullPathName().toRawUTF8(), &node) == 0 && S_ISREG (node.st_mode);
    const auto fileChanged = exists ? (juce::int64) node.st_mtim.tv_sec * 1000 + (juce::int64) node.st_mtim.tv_nsec / 1000000
                                    : (juce::int64) 0;

    // Both maps are in key order: one walk along the two.
    entries.clear();
    auto recorded = lastRecorded.cbegin();
    auto held = current.cbegin();

    while (recorded != lastRecorded.cend() || held != current.cend())
    {
        const bool takeRecorded = held == current.cend() || (recorded != lastRecorded.cend() && ! (held->first < recorded->first));
        const bool takeHeld = recorded == lastRecorded.cend() || (held != current.cend() && ! (recorded->first < held->first));
        const auto& key = takeRecorded ? recorded->first : held->first;
        const auto value = takeHeld ? std::optional<juce::String> (held->second) : std::nullopt;

        if (takeRecorded && recorded->second.value == value)
            entries.emplace_hint (entries.end(), key, Known { recorded->second.when, value, true });
        else
            entries.emplace_hint (entries.end(), key, Known { exists ? fileChanged : 0, value, false });

        if (takeRecorded)
            ++recorded;
        if (takeHeld)
            ++held;
    }
}

juce::int64 ChangeStampFile::changedAt (const juce::String& key) const
{
    const auto found = entries.find (key);
    return found == entries.end() ? 0 : found->second.when;
}

juce::StringArray ChangeStampFile::getKeys() const
{
    juce::StringArray keys;

    for (const auto& entry : entries)
        keys.add (entry.first);

    return keys;
}

ChangeStampFile::KeptChange ChangeStampFile::judge (const juce::String& key, juce::int64 madeAt,
                                                     const std::optional<juce::String>& value,
                                                     const std::optional<juce::String>& base) const
{
    // A key that neither the file nor the record names is not there, and nothing says since when.
    const auto found = entries.find (key);
    const auto known = found != entries.end() ? found->second : Known { 0, std::nullopt, false };

    const bool laterThere = known.vouched ? known.when > madeAt : known.value != base;

    if (! laterThere)
        return KeptChange::stands;

    return known.value == value ? KeptChange::followed : KeptChange::gaveWay;
}

void ChangeStampFile::note (const juce::String& key, juce::int64 when, const std::optional<juce::String>& value)
{
    entries[key] = { when, value, true };
}

ChangeStampFile::WriteResult ChangeStampFile::write()
{
    // A key without a value matters only against a change still waiting somewhere: the latest are
    // kept, the rest go.
    std::vector<std::pair<juce::int64, juce::String>> removed;

    for (const auto& [key, entry] : entries)
        if (! entry.value.has_value())
            removed.emplace_back (entry.when, key);

    if ((int) removed.size() > maximumRemovedKeys)
    {
        std::sort (removed.begin(), removed.end(), std::greater<>());

        for (auto it = removed.begin() + maximumRemovedKeys; it != removed.end(); ++it)
            entries.erase (it->second);
    }

    ChangeStampText::Entries record;

    for (const auto& [key, entry] : entries)
        record.emplace_hint (record.end(), key, ChangeStampText::Entry { entry.when, entry.value });

    // Not flushed to the disk: a record that a power cut loses or empties only makes the values
    // it names count as changed when the user file was written.
    auto text = ChangeStampText::write (record);
    const auto written = AtomicFileWriter::write (recordFile, text.data(), text.size(),
                                                  AtomicFileWriter::keepCurrentMode, AtomicFileWriter::Durability::notFlushed);

    if (written.wasWritten())
    {
        // What the file holds now vouches for what it was written with.
        for (auto& entry : entries)
            entry.second.vouched = true;

        lastBytes = std::move (text);
        lastRecorded = std::move (record);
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

    // A folder, a device or a pipe in the record's place stays there, whatever a later try does.
    struct stat node {};
    const bool folder = ::stat (recordFile.getFullPathName().toRawUTF8(), &node) == 0 && S_ISDIR (node.st_mode);
    const bool never = folder || written.outcome == AtomicFileWriter::Outcome::notRegular;
    const auto reason = folder ? juce::String ("it is a folder")
                      : written.outcome == AtomicFileWriter::Outcome::notRegular ? "it is " + written.systemError
                                                                                 : written.systemError;
    if (never)
        noteNeverWritable (recordFile, guarded, reason);

    return { false, never, reason };
}

//==============================================================================
juce::int64 ChangeStampFile::stampAfter (const juce::File& guardedFile, const juce::String& key, juce::int64 seen)
{
    // Every change of one value made in this process follows the ones made before, in any of its
    // instances, even within one millisecond.
    static std::mutex lock;
    static std::map<juce::String, juce::int64> lastMade;

    const std::lock_guard<std::mutex> guard (lock);
    auto& last = lastMade[guardedFile.getFullPathName() + "\n" + key];
    last = std::max ({ juce::Time::currentTimeMillis(), seen + 1, last + 1 });
    return last;
}

void ChangeStampFile::setWrittenHook (std::function<void (const juce::File&)> hook)
{
    const std::lock_guard<std::mutex> guard (writtenHookLock);
    writtenHook = std::move (hook);
}
