#pragma once

#include "core/ChangeStampFile.h"
#include "platform/BackgroundFileWriter.h"
#include "plugin/OVJSONFileHandler.h"

#include <array>
#include <string>
#include <mutex>

/** The user's settings, shared by every instance of the plug-in on the machine through the file
    "Settings.json": tooltips, onboarding, the newest software update offered, the compensation
    and binaural profile chosen last, and whether usage data may be sent.

    The file is the truth that every instance and host shares. A change reads it again under its
    shared lock (SharedFileLock), applies only the setting that changed and writes it back, so
    that no other instance's change is lost; load() takes up what the others wrote before a value
    is shown or used. The values are read and written from the message thread and from the
    services' threads, so they are kept behind a lock: read them through the getters.

    No caller waits for another process: a change makes one short try for the lock, and while
    another process holds it the change is kept and written by a thread of its own as soon as
    the lock is free (BackgroundFileWriter); the tries that follow meanwhile do not wait. A change
    whose write fails (a full disk, a folder in the file's place), at once or on that thread, is
    kept the same way, and that thread tries it again until it lands.

    Of two changes of one setting, in any instances or hosts, the one made later stands, whichever
    is written first: each write records when its settings were changed beside the file
    (ChangeStampFile), and a change kept here gives way to a later one found there.
*/
class PersistanceSettingsHandler final : public OVJSONFileHandler
{
public:
    /** The eight settings, with the defaults of a new handler (and of a key missing from the file). */
    struct Values
    {
        bool tooltips_enabled = true;
        bool onboard_shown = false;
        juce::String new_update_version;
        juce::String new_update_link;
        bool new_update_skip_this_version = false;
        juce::int64 user_headphone_compensation = 0;
        juce::int64 user_binaural_profile = 0;
        bool send_usage_data = true;

        bool operator== (const Values&) const = default;
    };

    //==============================================================================
    /** Uses the given file; reads nothing. */
    explicit PersistanceSettingsHandler (juce::File settingsFile = getDefaultFile());

    /** A change still waiting for the file's lock, or for a write that failed, gets one more try
        that does not wait for the lock; when that fails too, the log names the settings that were
        not saved. A start-up save of a missing file alone gets no try. */
    ~PersistanceSettingsHandler() override;

    /** "Settings.json" in the "Settings" folder of the product's documents folder. */
    static juce::File getDefaultFile();

    //==============================================================================
    /** Reads the file when it exists and parses; every key then takes the file's value or, when
        the file lacks it (or its root is not an object), its default. A missing or invalid file
        leaves the values as they are.

        A file that is there but cannot be read as settings (it is not UTF-8 text, it does not
        parse, it is too large, its root is not an object, or it is an object without any of the
        eight keys, as another program's file behind a link would be) has its bytes kept beside
        it before anything replaces it (see keepUnreadableFile), and the log says where.

        A setting changed here that could not be written yet keeps its value: it goes with the
        next save. Any thread; reads the file without its lock (it is only ever replaced whole), so
        it never waits for another process. */
    void load() override;

    /** Under the file's shared lock, reads it again (load) and writes all eight values, keys in
        ascending order, creating the folder when needed. Callers may ignore the result: the values
        stay in memory, settings changed here and not written (and a missing file) are tried again
        on the writer's thread until they land, and the log says so when saving starts to fail (a
        link loop, a folder in the file's place, a full disk). Fails, writing nothing, while the
        bytes of an unreadable file could not be kept, or when the lock could not be taken at its
        short try (a file that is there holds what was read from it, and so what a save would
        write: nothing of it is lost). */
    juce::Result save() override;

    //==============================================================================
    Values getValues() const;
    bool getTooltipsEnabled() const;
    bool getOnboardShown() const;
    juce::String getNewUpdateVersion() const;
    juce::String getNewUpdateLink() const;
    bool getSkipThisVersion() const;
    juce::int64 getUserHeadphoneCompensation() const;
    juce::int64 getUserBinauralProfile() const;
    bool getSendUsageData() const;

    //==============================================================================
    // Each setter changes its one setting in the file as another instance or host left it (see
    // save); the value stays in memory when it cannot be written, and the writer's thread writes
    // it once the lock is free (another process held it) or a write succeeds (the write failed).
    void setTooltipsEnabled (bool enabled);

    /** True when the onboarding had not been shown before, in any instance or host: only the
        caller that gets true shows it. A claim that cannot be written at once (another process
        holds the file's lock, or the write fails) answers false and is kept: a later call answers
        true once the claim is written, and getOnboardShown() stays false until then, unless the
        file shows another instance's claim first (then nothing is shown here). */
    bool setOnboardShown();

    void setSkipThisVersion (bool skip);
    void setSendUsageData (bool send);
    void setUserHeadphoneCompensation (juce::int64 id);
    void setUserBinauralProfile (juce::int64 id);

    /** Remembers the newest version offered and its link, and saves. A version newer than the one
        remembered clears "skip this version", so a newer update is offered again. */
    void setNewUpdateInfo (const juce::String& version, const juce::String& link);

private:
    /** One bit a setting, for the settings changed here and not written yet. */
    enum Setting : unsigned
    {
        tooltipsSetting = 1u << 0, onboardSetting = 1u << 1, updateVersionSetting = 1u << 2,
        updateLinkSetting = 1u << 3, skipVersionSetting = 1u << 4, compensationSetting = 1u << 5,
        profileSetting = 1u << 6, usageDataSetting = 1u << 7
    };

    static constexpr int numSettings = 8;

    /** Calls visit (bit, index, key, member) for each of the eight settings. */
    template <typename Visit>
    static void forEachSetting (Visit&& visit);

    /** Each setting's value as text, by the settings' order, for the record of changes. */
    using Texts = std::array<std::string, numSettings>;
    static Texts textsOf (const Values& from);

    /** The settings' values as text, by their keys in the record of changes. */
    static ChangeStampFile::Values recordValuesOf (const Texts& texts);

    /** Under the file's shared lock, taken at one short try unless a change waits for it already:
        reads the file again, applies the change to the values and writes them; without the lock,
        or when the write fails, the change is handed to the writer. The change returns the
        settings it changed. A change that the file holds already writes nothing, unless it is a
        save of the whole file. `kept`, when given, tells whether the change was not written (and
        is kept). */
    template <typename Change>
    juce::Result changeAndSave (Change&& change, bool wholeFile = false, bool* kept = nullptr);

    /** The writer's try: under the file's lock (waited for as given), reads the file again and
        writes the values. */
    BackgroundFileWriter::Outcome writePending (double timeoutMs, const std::function<bool()>& shouldStop);

    /** Reads the file and its record of changes again, finding out anew whether it is unreadable;
        a change kept here that a later one written elsewhere replaced gives way to it (and is logged),
        and one that a later change to the same value followed is dropped. True when one gave way.
        The caller holds the file's shared lock. */
    bool reloadLocked();

    /** Reads the file into `loaded` (a key it lacks takes its default); false, leaving `loaded`
        alone, when it is missing or cannot be read as settings (which is logged, and its bytes kept). */
    bool readFile (Values& loaded);

    /** load(), with the record of changes or without it (for a change, which reads it then). */
    void loadFile (bool withRecord);

    /** Takes note of the file's values as read (the defaults for a missing file). */
    void noteFileRead (const Values& fromFile);

    /** Takes note of the latest change of each setting that the record names: a change made here
        follows them. */
    void noteChangesSeen (const ChangeStampFile& record);

    /** Reads the record of changes without the file's lock, for noteChangesSeen. */
    void readChangesSeen();

    /** Logs that saving fails, with the reason, once until a save succeeds, and gives the reason
        to the writer for the closing line. The caller holds saveLock. */
    void noteSaveFailureLocked (const juce::String& reason);

    /** Writes the values; the caller holds the file's shared lock. */
    juce::Result writeLocked();

    /** Takes the file's values, except for the settings changed here and not written yet, unless
        the values known are newer than the file read (readTicket: from startRead). */
    void takeFromFile (const Values& fromFile, juce::uint64 readTicket);

    /** A ticket for a read of the file that begins now. */
    juce::uint64 startRead();

    /** The keys of the settings not written yet, for the log; with leaveOutHeld, less those whose
        value the file held when it was last read or written here. */
    juce::String describeUnsaved (bool leaveOutHeld = false) const;

    /** The onboarding claim of this handler that could not be written at once. */
    enum class OnboardClaim { none, waiting, won };

    mutable std::mutex valuesLock;  // guards values and what follows up to saveLock
    Values values;
    unsigned unsavedSettings = 0;   // Setting bits changed here and not written yet
    bool saveDue = false;           // a save found the lock held and no file: it is to be written
    juce::uint64 changeCount = 0;   // counts the changes of the values
    OnboardClaim onboardClaim = OnboardClaim::none;
    bool claimBeingWritten = false; // a write of the waiting claim is under way: the file's value is its own
    // Reads and writes of the file, in the order they began: a read is taken only when nothing
    // newer (a later read or a write) was taken before it.
    juce::uint64 fileTicket = 0, takenTicket = 0;
    // When each setting changed here and not written yet was changed, and the latest change of
    // each setting known here (a change made here follows it, whatever the clock says).
    std::array<juce::int64, numSettings> changedAt {}, seenAt {};
    // Each setting's value as text in the file as last read or written here, and, for each
    // setting changed here and not written yet, the file's value when it was changed.
    Texts fileTexts = textsOf ({});
    Texts baseOf;

    /** Keeps the bytes of the unreadable file beside it and logs where; false when they could
        not be kept (logged when asked). The caller holds saveLock. */
    bool keepUnreadableFileLocked (const juce::String& reason, bool logFailure);
    /** Logs the line unless it was the last one logged. The caller holds saveLock. */
    void logOnceLocked (const juce::String& line);

    std::mutex saveLock;            // guards what follows; the file's shared lock keeps saves apart

    // A file that could not be read and whose bytes are not kept yet is never replaced.
    bool unreadableFileNotKept = false;     // guarded by saveLock
    juce::String unreadableReason;          // guarded by saveLock
    juce::String lastLogged;                // guarded by saveLock

    bool saveFailureLogged = false;         // guarded by saveLock: the log has said that saves fail
    ChangeStampFile changeStamps;           // guarded by saveLock, read and written under the file's lock

    // Last: its thread is gone before anything it writes.
    BackgroundFileWriter writer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PersistanceSettingsHandler)
};
