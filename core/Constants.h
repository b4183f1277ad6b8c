/*
 * Holds text keys, file names, IDs and fixed tables that other code matches exactly, so each value
 * here is part of a stored or exchanged format. Identifier and String comparisons are
 * case-sensitive: "ID" and "id", "Name" and "name", and the parameter "PluginState" and the state
 * key "PlugInState" are all distinct. Several tables are read by position: the non-parameter keys
 * and both parameter ID lists by index, the menus by 1-based row, and the category names by
 * getCategoryName. The array sizes (13, 3, 3) must change with their row counts, since std::array
 * fills missing rows with empty values without any error.
 */
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

/** The product's immutable shared constants: keys of stored values, content file and folder
    names, parameter IDs, menu tables, web links and a few interface values.

    Every constant is defined once (inline variables) and built while the module loads; none is
    written afterwards, so any thread may read them.
*/
namespace Constants
{
    using juce::Identifier;

    //==============================================================================
    // Content description keys
    inline const Identifier DescriptionType { "DescriptionType" };
    // The toVar methods here write these capitalised keys (ID, Version, Name, Brand,
    // BinFileBaseName and the others), so anything reading those objects must use the same case.
    inline const Identifier ID { "ID" };
    inline const Identifier Version { "Version" };
    inline const Identifier Name { "Name" };
    inline const Identifier Tooltip { "Tooltip" };
    inline const Identifier TileImage { "TileImage" };
    inline const Identifier PreviewDialogImage { "PreviewDialogImage" };
    inline const Identifier PreviewDialogText { "PreviewDialogText" };
    inline const Identifier CapturedBy { "CapturedBy" };
    // Its first letter is lower-case, so in a key map ordered by code point it sorts after every
    // capitalised key.
    inline const Identifier autoDownload { "autoDownload" };
    inline const Identifier Category { "Category" };
    inline const Identifier Sort { "Sort" };
    inline const Identifier apiResponse { "apiResponse" };
    inline const Identifier BigImage { "BigImage" };
    inline const Identifier ReverbLength { "ReverbLength" };
    inline const Identifier DefaultPlaybackSystem { "DefaultPlaybackSystem" };
    inline const Identifier PlaybackSystemsJSONs { "PlaybackSystemsJSONs" };
    inline const Identifier ImageName { "ImageName" };
    inline const Identifier BinFileBaseName { "BinFileBaseName" };
    inline const Identifier Brand { "Brand" };
    // The bundle's toVar writes this key; a single compensation's toVar leaves its own zipFileLink
    // out.
    inline const Identifier zipFileLink { "zipFileLink" };
    // Names the bundle object's array of compensation objects; the Compensations identifier
    // further down differs only by case and names a content folder.
    inline const Identifier compensations { "compensations" };
    // These are lower-case twins of ID, version, name, brand and binFileBaseName. The toVar
    // methods here write only the capitalised forms, so the two sets must not be swapped.
    inline const Identifier id { "id" };
    inline const Identifier version { "version" };
    inline const Identifier name { "name" };
    inline const Identifier brand { "brand" };
    inline const Identifier binFileBaseName { "binFileBaseName" };
    inline const Identifier binauralId { "binauralId" };
    inline const Identifier isDefaultProfile { "isDefaultProfile" };
    inline const Identifier isUserProfile { "isUserProfile" };
    inline const Identifier Title { "Title" };
    inline const Identifier Subtitle { "Subtitle" };
    inline const Identifier Text { "Text" };
    inline const Identifier Link { "Link" };
    inline const Identifier LinkText { "LinkText" };
    inline const Identifier ImgName { "ImgName" };
    inline const Identifier WasRead { "WasRead" };

    //==============================================================================
    // Sample-rate suffixes of impulse-response and render-data files
    inline const juce::String suffixWav44100 { "_44100.wav" };
    // Each suffix is appended to a base name to pick the file for one sample rate: base "B" at
    // 48000 Hz gives "B_48000.wav" or "B_48000.bin".
    inline const juce::String suffixWav48000 { "_48000.wav" };
    inline const juce::String suffixBin44100 { "_44100.bin" };
    inline const juce::String suffixBin48000 { "_48000.bin" };

    /** "BinFileBaseName" given to a headphone emulation built from a catalogue entry. */
    inline const juce::String catalogueBinFileBaseName { "ENC_VST" };

    //==============================================================================
    // Content folders and files
    inline const Identifier Spaces { "Spaces" };
    // These are used as folder and file names, so their text must match the names on disk exactly,
    // including case on case-sensitive file systems.
    inline const Identifier Headphones { "Headphones" };
    inline const Identifier Compensations { "Compensations" };
    inline const Identifier BinauralProfiles { "BinauralProfiles" };
    inline const Identifier News { "News" };
    inline const Identifier DescriptionJson { "Description.json" };
    // This is the single file for the object that HeadphoneCompensationBundleDescription::toVar
    // builds.
    inline const Identifier CompensationsBundleJson { "CompensationsBundle.json" };
    inline const Identifier compensationsBin { "compensations.bin" };
    inline const Identifier compensationsJson { "compensations.json" };
    inline const Identifier NewsJson { "News.json" };
    inline const Identifier SpacesXml { "Spaces.xml" };
    inline const Identifier HeadphonesXml { "Headphones.xml" };
    inline const Identifier Favourites { "Favourites" };
    inline const Identifier fav { "fav" };

    /** Registry value that names the factory content folder. */
    inline const Identifier InstallFolder { "InstallFolder" };

    // Item image file names
    inline const std::string tileImageFileName { "TileImage.jpg" };
    inline const std::string previewImageFileName { "PreviewImage.jpg" };
    inline const std::string newsImageFileName { "NewsImage.jpg" };
    inline const std::string bigImageFileName { "BigImage.jpg" };
    inline const std::string bigImage2xFileName { "BigImage@2x.jpg" };

    //==============================================================================
    // Plug-in state keys
    inline const Identifier PlugInState { "PlugInState" };
    inline const Identifier ProductName { "ProductName" };
    inline const Identifier ProductVersion { "ProductVersion" };
    inline const Identifier NonParData { "NonParData" };
    inline const Identifier LastPresetInfo { "LastPresetInfo" };
    inline const Identifier Edited { "Edited" };

    //==============================================================================
    /** Type codes of the non-parameter values. */
    enum NonParameterType : int
    {
        // Explicit values keep each code fixed whatever the enumerator order. The plain enum with
        // an int base converts to the int stored beside each key below.
        nonParameterInt = 0,
        nonParameterInt64 = 1,
        nonParameterBool = 2
    };

    /** The non-parameter values: key and type code; the position is the value's index. */
    inline const std::array<std::pair<Identifier, int>, 13> nonParameterKeys {{
        { Identifier ("kSelectedEnvironment"), nonParameterInt64 },
        { Identifier ("kSelectedSpacePlaybackSystem"), nonParameterInt64 },
        { Identifier ("kHeadphoneCompensation"), nonParameterInt64 },
        { Identifier ("kSelectedBinauralprofile"), nonParameterInt64 },
        { Identifier ("kHeadtrackerOnOff"), nonParameterBool },
        { Identifier ("kSpatialEngineOn"), nonParameterBool },
        { Identifier ("kSpatialEngineOrder"), nonParameterInt },
        { Identifier ("kSelectedSpacesFilter"), nonParameterInt },
        { Identifier ("kSelectedSpacesOrder"), nonParameterInt },
        { Identifier ("kSelectedSpacesOrderDirection"), nonParameterBool },
        { Identifier ("kSelectedHeadphonesFilter"), nonParameterInt },
        { Identifier ("kSelectedHeadphonesOrder"), nonParameterInt },
        { Identifier ("kSelectedHeadphonesOrderDirection"), nonParameterBool },
    }};

    //==============================================================================
    // Parameter IDs; the position is the parameter's index in its list
    inline const std::array<juce::String, 3> publicParameterIds { "PluginState", "Volume", "InternalState" };
    // This is a separate index space from publicParameterIds: index 0 is SelectedView here but
    // PluginState there, so an index means nothing without its list.
    inline const std::array<juce::String, 3> privateParameterIds { "SelectedView", "SafeHeadroom", "AutoBypassRender" };

    //==============================================================================
    // Account token record keys
    inline const Identifier loginSuccessful { "loginSuccessful" };
    // These keys are matched as written, so the mix of camelCase and snake_case spellings must be
    // kept.
    inline const Identifier token { "token" };
    inline const Identifier logout_token { "logout_token" };
    inline const Identifier username { "username" };
    inline const Identifier user_id { "user_id" };
    inline const Identifier hrttfTrainingLink { "hrttfTrainingLink" };
    inline const Identifier account_link { "account_link" };
    inline const Identifier privacy_link { "privacy_link" };
    inline const Identifier online_guide_link { "online_guide_link" };
    inline const Identifier online_support_form { "online_support_form" };
    inline const Identifier timeStamp { "timeStamp" };

    //==============================================================================
    // User settings keys
    inline const Identifier Settings { "Settings" };
    inline const Identifier SettingsJson { "Settings.json" };
    inline const Identifier tooltips_enabled { "tooltips_enabled" };
    inline const Identifier onboard_shown { "onboard_shown" };
    inline const Identifier new_update_version { "new_update_version" };
    inline const Identifier new_update_link { "new_update_link" };
    inline const Identifier new_update_skip_this_version { "new_update_skip_this_version" };
    inline const Identifier user_headphone_compensation { "user_headphone_compensation" };
    inline const Identifier user_binaural_profile { "user_binaural_profile" };
    inline const Identifier send_usage_data { "send_usage_data" };

    // Preset keys
    inline const Identifier PlugInPreset { "PlugInPreset" };
    inline const Identifier BuiltIn { "BuiltIn" };

    //==============================================================================
    // Menu tables; a menu item's ID is its row's 1-based position
    inline const juce::StringArray spaceFilterItems { "All spaces", "Favourites", "Studios", "Consumer", "Live venues", "Other" };
    // IDs follow the row: Default 1, Name 2, Type 3. JUCE menus need non-zero item IDs, which is
    // why counting starts at 1.
    inline const juce::StringArray spaceSortItems { "Default", "Name", "Type" };
    // The headphone filter rows match neither spaceFilterItems nor the content categories:
    // Favourites is 2, Over-ear 3 and In-ear 4.
    inline const juce::StringArray headphoneFilterItems { "All", "Favourites", "Over-ear", "In-ear" };
    inline const juce::StringArray headphoneSortItems { "Default", "Name", "Type" };
    // These are the four category names with Audio in front, so a category's page index is its
    // index in settingsCategoryNames plus one (Version is 1 there and 2 here).
    inline const juce::StringArray settingsPageNames { "Audio", "User account", "Version", "Options", "Resources" };
    /** The settings page's categories, in page order: menu entries and category titles. */
    inline const juce::StringArray settingsCategoryNames { "User account", "Version", "Options", "Resources" };
    /** The product's name and version as the editor shows them. */
    inline const juce::String productName { "Venue Simulacrum" };
    // This is text only, so comparing two version strings as text would rank "1.10.0" below
    // "1.9.0".
    inline const juce::String productVersion { "1.1.0" };
    // getCategoryName indexes this by row: 0 for any value that is not a single category, and 1 to
    // 4 for the values 1, 2, 4 and 8. Reordering the names therefore changes what each category is
    // called.
    inline const juce::StringArray spaceCategoryNames { "None", "Studios", "Consumer", "Live venues", "Other" };

    //==============================================================================
    // Web links
    inline const juce::URL supportFormLink { "https://go.orvane.com/vs-bug" };
    inline const juce::URL binauralProfileLink { "https://go.orvane.com/vs-binaural-profile" };
    inline const juce::URL accountPageLink { "https://my.orvane.com/user/login" };
    inline const juce::URL privacyPageLink { "https://www.orvane.com/about/privacy" };
    inline const juce::URL onlineGuideLink { "https://www.orvane.com/support/online-guides/venuesimulacrum" };
    inline const juce::URL createAccountLink { "https://go.orvane.com/vs-register" };
    inline const juce::URL forgotPasswordLink { "https://go.orvane.com/vs-pwd" };

    //==============================================================================
    /** HTML entities: three-digit numeric, short numeric and named form, then the character. */
    inline const std::vector<std::array<juce::String, 4>> htmlEntityTable {
        { "&#034;", "&#34;", "&quot;", "\"" },
        { "&#039;", "&#39;", "&apos;", "'" },
        { "&#038;", "&#38;", "&amp;", "&" },
        { "&#060;", "&#60;", "&lt;", "<" },
        { "&#062;", "&#62;", "&gt;", ">" },
    };

    /** Background of the pop-up menus. */
    inline const juce::Colour menuBackgroundColour { (juce::uint8) 22, (juce::uint8) 22, (juce::uint8) 22, (juce::uint8) 252 };
}
