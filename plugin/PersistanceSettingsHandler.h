#pragma once

#include "plugin/OVJSONFileHandler.h"

#include <mutex>

/** The user's settings, shared by every instance of the plug-in on the machine through the file
    "Settings.json": tooltips, onboarding, the newest software update offered, the compensation
    and binaural profile chosen last, and whether usage data may be sent.

    The values are read and written from the message thread and from the update-check thread,
    so they are kept behind a lock: read them through the getters.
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
    };

    //==============================================================================
    /** Uses the given file; reads nothing. */
    explicit PersistanceSettingsHandler (juce::File settingsFile = getDefaultFile());

    /** "Settings.json" in the "Settings" folder of the product's documents folder. */
    static juce::File getDefaultFile();

    //==============================================================================
    /** Reads the file when it exists and parses; every key then takes the file's value or, when
        the file lacks it (or its root is not an object), its default. A missing or invalid file
        leaves the values as they are.

        A file that is there but cannot be read as settings (it is not UTF-8 text, it does not
        parse, it is too large, its root is not an object, or it is an object without any of the
        eight keys, as another program's file behind a link would be) has its bytes kept beside
        it before anything replaces it (see keepUnreadableFile), and the log says where. */
    void load() override;

    /** Writes all eight values, keys in ascending order, creating the folder when needed. Callers
        may ignore the result: the values stay in memory and the next save tries again; the log
        says so when saving starts to fail (a link loop, a folder in the file's place, a full
        disk). Fails, writing nothing, while the bytes of an unreadable file could not be kept. */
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
    // Each setter stores its value and saves.
    void setTooltipsEnabled (bool enabled);
    void setOnboardShown();
    void setSkipThisVersion (bool skip);
    void setSendUsageData (bool send);
    void setUserHeadphoneCompensation (juce::int64 id);
    void setUserBinauralProfile (juce::int64 id);

    /** Remembers the newest version offered and its link, and saves. A version newer than the one
        remembered clears "skip this version", so a newer update is offered again. */
    void setNewUpdateInfo (const juce::String& version, const juce::String& link);

private:
    template <typename Change>
    void changeAndSave (Change&& change);

    mutable std::mutex valuesLock;  // guards values
    Values values;

    /** Keeps the bytes of the unreadable file beside it and logs where; false when they could
        not be kept (logged when asked). The caller holds saveLock. */
    bool keepUnreadableFileLocked (const juce::String& reason, bool logFailure);

    std::mutex saveLock;            // keeps whole saves apart, so the last save holds the latest values

    // A file that could not be read and whose bytes are not kept yet is never replaced.
    bool unreadableFileNotKept = false;     // guarded by saveLock
    juce::String unreadableReason;          // guarded by saveLock

    bool saveFailureLogged = false;         // guarded by saveLock: the log has said that saves fail

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PersistanceSettingsHandler)
};
