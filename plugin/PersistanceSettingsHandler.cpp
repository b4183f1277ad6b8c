#include "plugin/PersistanceSettingsHandler.h"

#include "core/BoundedFileReader.h"
#include "core/Constants.h"
#include "core/JsonFiles.h"
#include "core/JsonValues.h"
#include "core/VersionNumber.h"
#include "platform/PlatformFolders.h"
#include "platform/SharedFileLock.h"

#include <utility>

namespace
{
    /** A setting's key as the record of changes names it. */
    std::string nameOf (const juce::Identifier& key)
    {
        return key.toString().toStdString();
    }
}

PersistanceSettingsHandler::PersistanceSettingsHandler (juce::File settingsFile)
    : OVJSONFileHandler (std::move (settingsFile)),
      changeStamps (file),
      writer ("The settings file " + file.getFullPathName(),
              [this] (double timeoutMs, const std::function<bool()>& shouldStop) { return writePending (timeoutMs, shouldStop); })
{
}

PersistanceSettingsHandler::~PersistanceSettingsHandler()
{
    // A save of the start-up alone, of a file that was missing, loses nothing: the next
    // instance writes the defaults again.
    if (writer.close (describeUnsaved().isNotEmpty()))
        return;

    // Named as they are now: the closing try may have found that some gave way to later changes.
    // A change whose value the file holds already (only its record could not be written) is in
    // the file, and not named.
    if (const auto unsaved = describeUnsaved (true); unsaved.isNotEmpty())
        juce::Logger::writeToLog ("The settings file " + file.getFullPathName()
                                  + (writer.lastTryFailedToWrite() ? " could not be written (" + writer.getLastWriteFailure() + ")"
                                                                   : juce::String (" was still locked by another process"))
                                  + " when the plug-in closed: these settings were not saved: " + unsaved + ".");
}

juce::File PersistanceSettingsHandler::getDefaultFile()
{
    return PlatformFolders::getProductDocumentsFolder()
               .getChildFile (Constants::Settings.toString())
               .getChildFile (Constants::SettingsJson.toString());
}

//==============================================================================
template <typename Visit>
void PersistanceSettingsHandler::forEachSetting (Visit&& visit)
{
    visit (tooltipsSetting, 0, Constants::tooltips_enabled, &Values::tooltips_enabled);
    visit (onboardSetting, 1, Constants::onboard_shown, &Values::onboard_shown);
    visit (updateVersionSetting, 2, Constants::new_update_version, &Values::new_update_version);
    visit (updateLinkSetting, 3, Constants::new_update_link, &Values::new_update_link);
    visit (skipVersionSetting, 4, Constants::new_update_skip_this_version, &Values::new_update_skip_this_version);
    visit (compensationSetting, 5, Constants::user_headphone_compensation, &Values::user_headphone_compensation);
    visit (profileSetting, 6, Constants::user_binaural_profile, &Values::user_binaural_profile);
    visit (usageDataSetting, 7, Constants::send_usage_data, &Values::send_usage_data);
}

void PersistanceSettingsHandler::load()
{
    loadFile (true);
}

void PersistanceSettingsHandler::loadFile (bool withRecord)
{
    const auto ticket = startRead();

    Values loaded;
    const bool read = readFile (loaded);

    if (! read && file.exists())
        return;

    noteFileRead (loaded);

    if (withRecord)
        readChangesSeen();

    if (read)
        takeFromFile (loaded, ticket);
}

void PersistanceSettingsHandler::readChangesSeen()
{
    // A change made here after this read follows every change that the record names, whatever
    // the clock says. (Read without the file's lock: a record a moment ahead of the file names
    // changes made before this read all the same.)
    ChangeStampFile seen (file);
    Texts texts;

    {
        const std::lock_guard<std::mutex> lock (valuesLock);
        texts = fileTexts;
    }

    seen.read (recordValuesOf (texts));
    noteChangesSeen (seen);
}

void PersistanceSettingsHandler::noteFileRead (const Values& fromFile)
{
    const std::lock_guard<std::mutex> lock (valuesLock);
    fileTexts = textsOf (fromFile);
}

void PersistanceSettingsHandler::noteChangesSeen (const ChangeStampFile& record)
{
    const std::lock_guard<std::mutex> lock (valuesLock);

    forEachSetting ([&] (Setting, int index, const juce::Identifier& key, auto)
    {
        seenAt[(size_t) index] = juce::jmax (seenAt[(size_t) index], record.changedAt (nameOf (key)));
    });
}

PersistanceSettingsHandler::Texts PersistanceSettingsHandler::textsOf (const Values& from)
{
    Texts texts;

    forEachSetting ([&] (Setting, int index, const juce::Identifier&, auto member)
    {
        texts[(size_t) index] = juce::var (from.*member).toString().toStdString();
    });

    return texts;
}

ChangeStampFile::Values PersistanceSettingsHandler::recordValuesOf (const Texts& texts)
{
    ChangeStampFile::Values values;

    forEachSetting ([&] (Setting, int index, const juce::Identifier& key, auto)
    {
        values.emplace_back (nameOf (key), texts[(size_t) index]);
    });

    return values;
}

bool PersistanceSettingsHandler::readFile (Values& loaded)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    juce::var root;

    if (const auto read = loadJSONFile (file, root, JsonFileEncoding::utf8Only); read.failed())
    {
        const std::lock_guard<std::mutex> lock (saveLock);

        // A device, a pipe or a socket is never read, copied or replaced: saves are refused.
        if (! BoundedFileReader::isRegularFile (file))
        {
            logOnceLocked ("The settings file " + file.getFullPathName() + " is not a regular file: the settings "
                           "start from their defaults and are not saved to it.");
            saveFailureLogged = true;   // said here: the saves that fail on it say nothing more
            return false;
        }

        keepUnreadableFileLocked (read.getErrorMessage(), true);
        return false;
    }

    // A key the file lacks takes its default; a value of another type is converted with the
    // checked conversions (an object read as a text gives an empty text, a huge number saturates).
    const Values defaults;
    int settingsFound = 0;
    const auto read = [&root, &settingsFound] (const juce::Identifier& key, auto fallback, auto convert)
    {
        if (! JsonValues::hasKey (root, key))
            return fallback;

        ++settingsFound;
        return convert (JsonValues::getValue (root, key));
    };

    loaded = {};
    loaded.tooltips_enabled = read (Constants::tooltips_enabled, defaults.tooltips_enabled, JsonValues::toBool);
    loaded.onboard_shown = read (Constants::onboard_shown, defaults.onboard_shown, JsonValues::toBool);
    loaded.new_update_version = read (Constants::new_update_version, defaults.new_update_version, JsonValues::toText);
    loaded.new_update_link = read (Constants::new_update_link, defaults.new_update_link, JsonValues::toText);
    loaded.new_update_skip_this_version = read (Constants::new_update_skip_this_version, defaults.new_update_skip_this_version, JsonValues::toBool);
    loaded.user_headphone_compensation = read (Constants::user_headphone_compensation, defaults.user_headphone_compensation, JsonValues::toInt64);
    loaded.user_binaural_profile = read (Constants::user_binaural_profile, defaults.user_binaural_profile, JsonValues::toInt64);
    loaded.send_usage_data = read (Constants::send_usage_data, defaults.send_usage_data, JsonValues::toBool);

    // Some other program's JSON (behind a link, say) holds none of the settings: it is kept too,
    // as every key then takes its default and the next save replaces it.
    auto* object = root.getDynamicObject();
    const bool notSettings = object == nullptr ? ! root.isVoid()
                                               : ! object->getProperties().isEmpty() && settingsFound == 0;

    if (notSettings)
    {
        const std::lock_guard<std::mutex> lock (saveLock);
        keepUnreadableFileLocked (object == nullptr ? "its root is not a JSON object" : "it holds none of the settings", true);
    }

    return true;
}

juce::uint64 PersistanceSettingsHandler::startRead()
{
    const std::lock_guard<std::mutex> lock (valuesLock);
    return ++fileTicket;
}

void PersistanceSettingsHandler::takeFromFile (const Values& fromFile, juce::uint64 readTicket)
{
    const std::lock_guard<std::mutex> lock (valuesLock);

    // A write of this handler, or a read that began later, while the file was read holds newer
    // values. Changes made meanwhile are not written yet, and so not taken from the file.
    if (readTicket < takenTicket)
        return;

    takenTicket = readTicket;

    // Another instance's claim of the onboarding, seen before this one's was written: this one
    // shows nothing. While this one's is being written, the file's value may be its own.
    if (onboardClaim == OnboardClaim::waiting && fromFile.onboard_shown && ! claimBeingWritten)
    {
        onboardClaim = OnboardClaim::none;
        unsavedSettings &= ~(unsigned) onboardSetting;
    }

    forEachSetting ([&] (Setting setting, int, const juce::Identifier&, auto member)
    {
        if ((unsavedSettings & setting) == 0)
            values.*member = fromFile.*member;
    });
}

juce::String PersistanceSettingsHandler::describeUnsaved (bool leaveOutHeld) const
{
    const std::lock_guard<std::mutex> lock (valuesLock);
    const auto texts = textsOf (values);
    juce::StringArray keys;

    forEachSetting ([&] (Setting setting, int index, const juce::Identifier& key, auto)
    {
        if ((unsavedSettings & setting) != 0 && ! (leaveOutHeld && texts[(size_t) index] == fileTexts[(size_t) index]))
            keys.add (key.toString());
    });

    return keys.joinIntoString (", ");
}

bool PersistanceSettingsHandler::keepUnreadableFileLocked (const juce::String& reason, bool logFailure)
{
    unreadableReason = reason;
    juce::File copy;

    if (const auto kept = keepUnreadableFile (file, copy); kept.failed())
    {
        unreadableFileNotKept = true;

        if (logFailure)
            logOnceLocked ("The settings file " + file.getFullPathName() + " could not be read (" + reason
                           + ") and its content could not be kept (" + kept.getErrorMessage()
                           + "): the settings start from their defaults and the file is left as it is.");
        return false;
    }

    unreadableFileNotKept = false;
    logOnceLocked ("The settings file " + file.getFullPathName() + " could not be read (" + reason
                   + "): its content was kept in " + copy.getFullPathName() + ".");
    return true;
}

void PersistanceSettingsHandler::logOnceLocked (const juce::String& line)
{
    // The file is read again before every change: the same finding is told once.
    if (std::exchange (lastLogged, line) != line)
        juce::Logger::writeToLog (line);
}

juce::Result PersistanceSettingsHandler::save()
{
    return changeAndSave ([] (Values&) { return 0u; }, true);
}

juce::Result PersistanceSettingsHandler::writeLocked()
{
    const std::lock_guard<std::mutex> lock (saveLock);

    // A file that is gone meanwhile has nothing left to lose.
    if (unreadableFileNotKept && file.exists() && ! keepUnreadableFileLocked (unreadableReason, false))
        return juce::Result::fail ("The settings file could not be read and its content could not be kept: it was not replaced.");

    unreadableFileNotKept = false;

    Values current;
    juce::uint64 firstChange = 0;
    unsigned changesWritten = 0;
    std::array<juce::int64, numSettings> changesMadeAt {};

    {
        const std::lock_guard<std::mutex> valuesGuard (valuesLock);
        current = values;
        firstChange = changeCount;
        changesWritten = unsavedSettings;
        changesMadeAt = changedAt;
        claimBeingWritten = onboardClaim == OnboardClaim::waiting;
    }

    if (const auto folder = file.getParentDirectory(); ! folder.isDirectory())
        folder.createDirectory();

    // First, beside the file, when each setting about to be written was changed: the changes made
    // here now, the others as the record had them (a value that the record did not vouch for
    // counts as changed when the file was written). Written first, so that a process ending before
    // the file follows leaves a record ahead of the file, which vouches for nothing it does not
    // hold, never one that is behind it. A record that cannot be written now (a full disk) fails
    // the save before the file changes: the changes are tried again, with their record. One that
    // can never be written (a folder in its place) is left out, and said once.
    std::array<juce::int64, numSettings> writtenAt {};
    const auto texts = textsOf (current);

    forEachSetting ([&] (Setting setting, int index, const juce::Identifier& key, auto)
    {
        writtenAt[(size_t) index] = (changesWritten & setting) != 0 ? changesMadeAt[(size_t) index]
                                                                    : changeStamps.changedAt (nameOf (key));
        changeStamps.note (nameOf (key), writtenAt[(size_t) index], texts[(size_t) index]);
    });

    auto written = juce::Result::ok();

    if (const auto record = changeStamps.write(); ! record.wasWritten() && ! record.neverWritable)
        written = juce::Result::fail ("its record of changes " + ChangeStampFile::getFileFor (file).getFullPathName()
                                      + " could not be written: " + record.reason);
    else
        written = saveJSONFile (file, mapToJsonObject ({
            { Constants::tooltips_enabled.toString(), current.tooltips_enabled },
            { Constants::onboard_shown.toString(), current.onboard_shown },
            { Constants::new_update_version.toString(), current.new_update_version },
            { Constants::new_update_link.toString(), current.new_update_link },
            { Constants::new_update_skip_this_version.toString(), current.new_update_skip_this_version },
            { Constants::user_headphone_compensation.toString(), current.user_headphone_compensation },
            { Constants::user_binaural_profile.toString(), current.user_binaural_profile },
            { Constants::send_usage_data.toString(), current.send_usage_data },
        }));

    if (written.failed())
        noteSaveFailureLocked (written.getErrorMessage());
    else
        saveFailureLogged = false;

    const std::lock_guard<std::mutex> valuesGuard (valuesLock);

    if (written.wasOk())
    {
        // The waiting claim of the onboarding is in the file: the next ask shows it here.
        if (std::exchange (claimBeingWritten, false) && onboardClaim == OnboardClaim::waiting)
        {
            onboardClaim = OnboardClaim::won;
            unsavedSettings &= ~(unsigned) onboardSetting;
        }

        // A change made meanwhile without the file's lock is still to be written.
        if (changeCount == firstChange)
        {
            unsavedSettings = 0;
            saveDue = false;
        }

        // What was written is newer than any read under way.
        takenTicket = ++fileTicket;
        fileTexts = texts;

        for (size_t index = 0; index < writtenAt.size(); ++index)
            seenAt[index] = juce::jmax (seenAt[index], writtenAt[index]);
    }

    claimBeingWritten = false;
    return written;
}

void PersistanceSettingsHandler::noteSaveFailureLocked (const juce::String& reason)
{
    // Said when saving starts to fail (so at the start of an instance, which saves), not again
    // at every change while it goes on failing.
    writer.noteWriteFailure (reason);

    if (! std::exchange (saveFailureLogged, true))
        juce::Logger::writeToLog ("The settings could not be saved to " + file.getFullPathName() + " (" + reason
                                  + "): they are kept in memory and tried again.");
}

//==============================================================================
PersistanceSettingsHandler::Values PersistanceSettingsHandler::getValues() const
{
    const std::lock_guard<std::mutex> lock (valuesLock);
    auto shown = values;

    // A claim of the onboarding not written yet, or not shown yet, has not shown it here.
    shown.onboard_shown = values.onboard_shown && onboardClaim == OnboardClaim::none;
    return shown;
}

bool PersistanceSettingsHandler::getTooltipsEnabled() const               { return getValues().tooltips_enabled; }
bool PersistanceSettingsHandler::getOnboardShown() const                  { return getValues().onboard_shown; }
juce::String PersistanceSettingsHandler::getNewUpdateVersion() const      { return getValues().new_update_version; }
juce::String PersistanceSettingsHandler::getNewUpdateLink() const         { return getValues().new_update_link; }
bool PersistanceSettingsHandler::getSkipThisVersion() const               { return getValues().new_update_skip_this_version; }
juce::int64 PersistanceSettingsHandler::getUserHeadphoneCompensation() const { return getValues().user_headphone_compensation; }
juce::int64 PersistanceSettingsHandler::getUserBinauralProfile() const    { return getValues().user_binaural_profile; }
bool PersistanceSettingsHandler::getSendUsageData() const                 { return getValues().send_usage_data; }

//==============================================================================
template <typename Change>
juce::Result PersistanceSettingsHandler::changeAndSave (Change&& change, bool wholeFile, bool* kept)
{
    if (! wholeFile)
    {
        // A value that this instance shows and the file holds already (as the start-up checks'
        // mostly are) is no change, and needs no write and so no lock: the file is read as it is
        // now without it (it is only ever replaced whole). A value that the file holds but this
        // instance did not show is the user's change all the same: it follows whatever set the
        // file's value, and is recorded as such. A claim of the onboarding that the file holds
        // already is no claim.
        const auto shown = [this]
        {
            const std::lock_guard<std::mutex> lock (valuesLock);
            return values;
        }();

        // (The record of changes is read below, with the lock or without it.)
        loadFile (false);

        const std::lock_guard<std::mutex> lock (valuesLock);
        auto changed = values;
        const auto settings = change (changed);
        bool asShown = true;

        forEachSetting ([&] (Setting setting, int, const juce::Identifier&, auto member)
        {
            if ((settings & setting) != 0 && changed.*member != shown.*member)
                asShown = false;
        });

        if (changed == values && (asShown || settings == onboardSetting))
            return juce::Result::ok();
    }

    // Every instance and host keeps its settings in this file: under its lock, what the others
    // wrote is read first and only this change is applied to it. The caller may be one the host or
    // the user waits on: the lock gets one short try, and while an earlier change waits for it (or
    // after a try that failed) a try that does not wait at all.
    const auto sharedLock = writer.lockForOwner (file);
    const bool locked = sharedLock->isLocked();

    if (locked)
        reloadLocked();
    else
        readChangesSeen();

    bool claimed = false;

    {
        const std::lock_guard<std::mutex> lock (valuesLock);
        const bool onboardShown = values.onboard_shown;
        const auto changed = change (values);
        unsavedSettings |= changed;
        ++changeCount;

        // Made now, after every change of these settings seen here, over the file's value as this
        // instance last read it.
        forEachSetting ([&] (Setting setting, int index, const juce::Identifier& key, auto)
        {
            if ((changed & setting) == 0)
                return;

            seenAt[(size_t) index] = changedAt[(size_t) index] = ChangeStampFile::stampAfter (file, nameOf (key), seenAt[(size_t) index]);
            baseOf[(size_t) index] = fileTexts[(size_t) index];
        });
        claimed = ! onboardShown && values.onboard_shown;

        // Without the lock the file cannot say whether another instance claimed the onboarding
        // meanwhile: the claim waits until it is written (or another one is seen).
        if (! locked && claimed)
            onboardClaim = OnboardClaim::waiting;
    }

    // A lock that cannot be made (a read-only file system, a permission denied) is no other
    // process's doing: it fails like a write, with the system's reason.
    const auto lockFailure = sharedLock->getFailure();
    const bool failedToWrite = locked || lockFailure.isNotEmpty();
    auto written = juce::Result::fail ("The settings file could not be locked: a change is written once it can be.");

    if (locked)
        written = writeLocked();
    else if (lockFailure.isNotEmpty())
    {
        const std::lock_guard<std::mutex> lock (saveLock);
        noteSaveFailureLocked (lockFailure);
        written = juce::Result::fail (lockFailure);
    }

    bool handOver = false;

    if (written.failed())
    {
        const std::lock_guard<std::mutex> lock (valuesLock);

        // So does a claim whose write failed: it is not in the file. The file's lock, still held,
        // keeps the writer's thread from writing it meanwhile.
        if (failedToWrite && claimed && (unsavedSettings & onboardSetting) != 0)
            onboardClaim = OnboardClaim::waiting;

        // A change not written, for want of the lock or because the write failed, waits for the
        // writer's thread, which tries it again until it lands. A save without a change, of a
        // file that is there, loses nothing when it is not made.
        saveDue = saveDue || (wholeFile && ! file.existsAsFile());
        handOver = unsavedSettings != 0 || saveDue;
    }

    if (kept != nullptr)
        *kept = written.failed();

    if (handOver)
        writer.handOver (failedToWrite ? BackgroundFileWriter::Outcome::writeFailed : BackgroundFileWriter::Outcome::notWritten);

    return written;
}

bool PersistanceSettingsHandler::reloadLocked()
{
    {
        // Whether the file is unreadable is found out again by reading it.
        const std::lock_guard<std::mutex> lock (saveLock);
        unreadableFileNotKept = false;
    }

    const auto ticket = startRead();
    Values loaded;
    const bool read = readFile (loaded);
    const bool known = read || ! file.exists();
    juce::StringArray gaveWay;

    {
        const std::lock_guard<std::mutex> lock (saveLock);
        changeStamps.read (recordValuesOf (textsOf (loaded)));

        if (known)
        {
            noteFileRead (loaded);
            noteChangesSeen (changeStamps);
        }

        // Of two changes of a setting the later one stands, whichever is written first: a change
        // kept here that another instance or host followed with its own gives way to that one,
        // and one that a later change to the same value followed has nothing left to write. A
        // file that cannot be read says nothing against a change.
        const std::lock_guard<std::mutex> valuesGuard (valuesLock);
        const auto texts = textsOf (values);

        forEachSetting ([&] (Setting setting, int index, const juce::Identifier& key, auto member)
        {
            if (! read || (unsavedSettings & setting) == 0)
                return;

            const auto verdict = changeStamps.judge (nameOf (key), changedAt[(size_t) index], texts[(size_t) index], baseOf[(size_t) index]);

            if (verdict == ChangeStampFile::KeptChange::stands)
                return;

            unsavedSettings &= ~(unsigned) setting;
            values.*member = loaded.*member;

            if (verdict == ChangeStampFile::KeptChange::gaveWay)
                gaveWay.add (key.toString());

            if (setting == onboardSetting && onboardClaim == OnboardClaim::waiting)
                onboardClaim = OnboardClaim::none;
        });
    }

    if (read)
        takeFromFile (loaded, ticket);

    if (gaveWay.isEmpty())
        return false;

    juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + ": the changes of " + gaveWay.joinIntoString (", ")
                              + " kept here gave way to later changes made in another instance or host.");
    writer.noteGaveWay();
    return true;
}

BackgroundFileWriter::Outcome PersistanceSettingsHandler::writePending (double timeoutMs, const std::function<bool()>& shouldStop)
{
    using Outcome = BackgroundFileWriter::Outcome;

    const auto nothingLeft = [this]
    {
        const std::lock_guard<std::mutex> lock (valuesLock);
        return unsavedSettings == 0 && ! saveDue;
    };

    // A change made since, which found the lock free, wrote what waited.
    if (nothingLeft())
        return Outcome::written;

    const SharedFileLock sharedLock (file, timeoutMs, shouldStop);

    if (! sharedLock.isLocked())
    {
        const auto lockFailure = sharedLock.getFailure();

        if (lockFailure.isEmpty())
            return Outcome::notWritten;

        const std::lock_guard<std::mutex> lock (saveLock);
        noteSaveFailureLocked (lockFailure);
        return Outcome::writeFailed;
    }

    const bool gaveWay = reloadLocked();

    // Another instance's claim of the onboarding, read now, or later changes made elsewhere, may
    // have been all that waited.
    if (nothingLeft())
        return gaveWay ? Outcome::gaveWay : Outcome::written;

    // A write that fails is logged once until one succeeds, and tried again.
    if (writeLocked().failed())
        return Outcome::writeFailed;

    return nothingLeft() ? Outcome::written : Outcome::notWritten;
}

void PersistanceSettingsHandler::setTooltipsEnabled (bool enabled)
{
    changeAndSave ([enabled] (Values& v) { v.tooltips_enabled = enabled; return tooltipsSetting; });
}

bool PersistanceSettingsHandler::setOnboardShown()
{
    {
        // A claim kept earlier is shown once it is written, and never while it waits.
        const std::lock_guard<std::mutex> lock (valuesLock);

        if (onboardClaim == OnboardClaim::waiting)
            return false;

        if (std::exchange (onboardClaim, OnboardClaim::none) == OnboardClaim::won)
            return true;
    }

    bool wasShown = true, kept = false;
    changeAndSave ([&wasShown] (Values& v) { wasShown = std::exchange (v.onboard_shown, true); return onboardSetting; },
                   false, &kept);
    return ! wasShown && ! kept;
}

void PersistanceSettingsHandler::setSkipThisVersion (bool skip)
{
    changeAndSave ([skip] (Values& v) { v.new_update_skip_this_version = skip; return skipVersionSetting; });
}

void PersistanceSettingsHandler::setSendUsageData (bool send)
{
    changeAndSave ([send] (Values& v) { v.send_usage_data = send; return usageDataSetting; });
}

void PersistanceSettingsHandler::setUserHeadphoneCompensation (juce::int64 id)
{
    changeAndSave ([id] (Values& v) { v.user_headphone_compensation = id; return compensationSetting; });
}

void PersistanceSettingsHandler::setUserBinauralProfile (juce::int64 id)
{
    changeAndSave ([id] (Values& v) { v.user_binaural_profile = id; return profileSetting; });
}

void PersistanceSettingsHandler::setNewUpdateInfo (const juce::String& version, const juce::String& link)
{
    // Compared with the version the file holds now, which another instance may have stored.
    changeAndSave ([&] (Values& v)
    {
        unsigned changed = updateVersionSetting | updateLinkSetting;

        if (VersionNumber (v.new_update_version) < VersionNumber (version))
        {
            v.new_update_skip_this_version = false;
            changed |= skipVersionSetting;
        }

        v.new_update_version = version;
        v.new_update_link = link;
        return changed;
    });
}
