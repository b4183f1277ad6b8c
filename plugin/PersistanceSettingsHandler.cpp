#include "plugin/PersistanceSettingsHandler.h"

#include "core/BoundedFileReader.h"
#include "core/Constants.h"
#include "core/JsonFiles.h"
#include "core/JsonValues.h"
#include "core/VersionNumber.h"
#include "platform/PlatformFolders.h"

PersistanceSettingsHandler::PersistanceSettingsHandler (juce::File settingsFile)
    : OVJSONFileHandler (std::move (settingsFile))
{
}

juce::File PersistanceSettingsHandler::getDefaultFile()
{
    return PlatformFolders::getProductDocumentsFolder()
               .getChildFile (Constants::Settings.toString())
               .getChildFile (Constants::SettingsJson.toString());
}

//==============================================================================
void PersistanceSettingsHandler::load()
{
    if (file == juce::File() || ! file.existsAsFile())
        return;

    juce::var root;

    if (const auto read = loadJSONFile (file, root, JsonFileEncoding::utf8Only); read.failed())
    {
        const std::lock_guard<std::mutex> lock (saveLock);

        // A device, a pipe or a socket is never read, copied or replaced: saves are refused.
        if (! BoundedFileReader::isRegularFile (file))
        {
            juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " is not a regular file: the settings "
                                      "start from their defaults and are not saved to it.");
            saveFailureLogged = true;   // said here: the saves that fail on it say nothing more
            return;
        }

        keepUnreadableFileLocked (read.getErrorMessage(), true);
        return;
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

    Values loaded;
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

    const std::lock_guard<std::mutex> lock (valuesLock);
    values = loaded;
}

bool PersistanceSettingsHandler::keepUnreadableFileLocked (const juce::String& reason, bool logFailure)
{
    unreadableReason = reason;
    juce::File copy;

    if (const auto kept = keepUnreadableFile (file, copy); kept.failed())
    {
        unreadableFileNotKept = true;

        if (logFailure)
            juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " could not be read (" + reason
                                      + ") and its content could not be kept (" + kept.getErrorMessage()
                                      + "): the settings start from their defaults and the file is left as it is.");
        return false;
    }

    unreadableFileNotKept = false;
    juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " could not be read (" + reason
                              + "): its content was kept in " + copy.getFullPathName() + ".");
    return true;
}

juce::Result PersistanceSettingsHandler::save()
{
    const std::lock_guard<std::mutex> lock (saveLock);

    // A file that is gone meanwhile has nothing left to lose.
    if (unreadableFileNotKept && file.exists() && ! keepUnreadableFileLocked (unreadableReason, false))
        return juce::Result::fail ("The settings file could not be read and its content could not be kept: it was not replaced.");

    unreadableFileNotKept = false;

    const auto current = getValues();

    if (const auto folder = file.getParentDirectory(); ! folder.isDirectory())
        folder.createDirectory();

    const auto saved = saveJSONFile (file, mapToJsonObject ({
        { Constants::tooltips_enabled.toString(), current.tooltips_enabled },
        { Constants::onboard_shown.toString(), current.onboard_shown },
        { Constants::new_update_version.toString(), current.new_update_version },
        { Constants::new_update_link.toString(), current.new_update_link },
        { Constants::new_update_skip_this_version.toString(), current.new_update_skip_this_version },
        { Constants::user_headphone_compensation.toString(), current.user_headphone_compensation },
        { Constants::user_binaural_profile.toString(), current.user_binaural_profile },
        { Constants::send_usage_data.toString(), current.send_usage_data },
    }));

    // Said when saving starts to fail (so at the start of an instance, which saves), not again
    // at every change while it goes on failing.
    if (saved.failed() && ! saveFailureLogged)
        juce::Logger::writeToLog ("The settings could not be saved to " + file.getFullPathName() + " (" + saved.getErrorMessage()
                                  + "): they are kept in memory, and the next change tries again.");

    saveFailureLogged = saved.failed();
    return saved;
}

//==============================================================================
PersistanceSettingsHandler::Values PersistanceSettingsHandler::getValues() const
{
    const std::lock_guard<std::mutex> lock (valuesLock);
    return values;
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
void PersistanceSettingsHandler::changeAndSave (Change&& change)
{
    {
        const std::lock_guard<std::mutex> lock (valuesLock);
        change (values);
    }

    save();
}

void PersistanceSettingsHandler::setTooltipsEnabled (bool enabled)
{
    changeAndSave ([enabled] (Values& v) { v.tooltips_enabled = enabled; });
}

void PersistanceSettingsHandler::setOnboardShown()
{
    changeAndSave ([] (Values& v) { v.onboard_shown = true; });
}

void PersistanceSettingsHandler::setSkipThisVersion (bool skip)
{
    changeAndSave ([skip] (Values& v) { v.new_update_skip_this_version = skip; });
}

void PersistanceSettingsHandler::setSendUsageData (bool send)
{
    changeAndSave ([send] (Values& v) { v.send_usage_data = send; });
}

void PersistanceSettingsHandler::setUserHeadphoneCompensation (juce::int64 id)
{
    changeAndSave ([id] (Values& v) { v.user_headphone_compensation = id; });
}

void PersistanceSettingsHandler::setUserBinauralProfile (juce::int64 id)
{
    changeAndSave ([id] (Values& v) { v.user_binaural_profile = id; });
}

void PersistanceSettingsHandler::setNewUpdateInfo (const juce::String& version, const juce::String& link)
{
    changeAndSave ([&] (Values& v)
    {
        if (VersionNumber (v.new_update_version) < VersionNumber (version))
            v.new_update_skip_this_version = false;

        v.new_update_version = version;
        v.new_update_link = link;
    });
}
