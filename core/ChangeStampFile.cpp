#include "core/ChangeStampFile.h"

#include "core/AtomicFileWriter.h"
#include "core/JsonFiles.h"
#include "core/JsonText.h"
#include "core/JsonValues.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace
{
    const juce::Identifier changedKey { "changed" }, valueKey { "value" };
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
    std::map<juce::String, Entry> recorded;
    juce::var root;

    // A record that is missing or unreadable knows no key: every value then counts as changed long
    // ago, and a change waiting here lands over it, as it did before there was a record.
    if (loadJSONFile (recordFile, root, JsonFileEncoding::utf8Only).wasOk())
        if (auto* object = root.getDynamicObject())
            for (const auto& property : object->getProperties())
                if (property.value.isObject())
                {
                    const auto& value = JsonValues::getValue (property.value, valueKey);
                    recorded[property.name.toString()] = { JsonValues::toInt64 (JsonValues::getValue (property.value, changedKey)),
                                                           value.isString() ? std::optional<juce::String> (value.toString())
                                                                            : std::nullopt };
                }

    // The file's time of change to the millisecond (the framework's gives whole seconds here).
    struct stat node {};
    const bool exists = ::stat (guarded.getFullPathName().toRawUTF8(), &node) == 0 && S_ISREG (node.st_mode);
    const auto fileChanged = exists ? (juce::int64) node.st_mtim.tv_sec * 1000 + (juce::int64) node.st_mtim.tv_nsec / 1000000
                                    : (juce::int64) 0;

    entries.clear();

    const auto find = [&current] (const juce::String& key)
    {
        const auto found = current.find (key);
        return found == current.end() ? std::nullopt : std::optional<juce::String> (found->second);
    };

    for (const auto& [key, entry] : recorded)
    {
        const auto now = find (key);

        // Another value than the record's: written by a program that keeps no record, at the
        // user file's time of change at the latest.
        entries[key] = { now == entry.value ? entry.when : (exists ? fileChanged : 0), now };
    }

    for (const auto& [key, value] : current)
        entries.try_emplace (key, Entry { 0, value });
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

void ChangeStampFile::note (const juce::String& key, juce::int64 when, const std::optional<juce::String>& value)
{
    entries[key] = { when, value };
}

juce::String ChangeStampFile::write()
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

    auto* root = new juce::DynamicObject();
    const juce::var value (root);

    for (const auto& [key, entry] : entries)
    {
        auto* item = new juce::DynamicObject();
        item->setProperty (changedKey, entry.when);
        item->setProperty (valueKey, entry.value.has_value() ? juce::var (*entry.value) : juce::var());
        root->setProperty (key, juce::var (item));
    }

    // Not flushed to the disk: a record that a power cut loses or empties only makes the values
    // it names count as changed long ago, or when the user file was written, as without it.
    const auto text = JsonText::toText (value);
    const auto written = AtomicFileWriter::write (recordFile, text.toRawUTF8(), text.getNumBytesAsUTF8(),
                                                  AtomicFileWriter::keepCurrentMode, AtomicFileWriter::Durability::notFlushed);

    if (written.wasWritten())
        return {};

    return written.outcome == AtomicFileWriter::Outcome::notRegular ? "it is " + written.systemError : written.systemError;
}

//==============================================================================
juce::int64 ChangeStampFile::stampAfter (const juce::File& guardedFile, juce::int64 seen)
{
    // Every change of the file made in this process follows the ones made before, in any of its
    // instances, even within one millisecond.
    static std::mutex lock;
    static std::map<juce::String, juce::int64> lastMade;

    const std::lock_guard<std::mutex> guard (lock);
    auto& last = lastMade[guardedFile.getFullPathName()];
    last = std::max ({ juce::Time::currentTimeMillis(), seen + 1, last + 1 });
    return last;
}
