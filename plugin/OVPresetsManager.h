#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <memory>

class OVPluginProcessorBase;

/** Lists the preset files below the user's presets folder, loads a listed preset into the
    processor, saves the processor's state as a preset file and remembers the current preset and
    whether the processor was edited since. Fills a newly created presets folder with the
    factory presets. */
class OVPresetsManager
{
public:
    /** Result codes of savePreset. */
    enum SaveResult : int
    {
        saved = 0,
        fileExists = 1,
        noStateHandler = 3,
        writeFailed = 4
    };

    /** Prepares the presets folder (created with the factory presets when missing); the list
        stays empty until reloadPresets. The folder is the user's presets folder unless given. */
    OVPresetsManager (OVPluginProcessorBase* processor, juce::AudioProcessorValueTreeState& parameters);
    OVPresetsManager (OVPluginProcessorBase* processor, juce::AudioProcessorValueTreeState& parameters,
                      const juce::File& presetsFolder);
    virtual ~OVPresetsManager() = default;

    /** The user's presets folder (resolved once, when the module loads). */
    static const juce::File userPresetsFolder;

    //==============================================================================
    /** Loads the listed preset with that id; false (and no current preset) when it is not listed. */
    virtual bool loadPreset (int id);

    /** Saves the processor's state as a preset file and makes it current; a SaveResult code. */
    virtual int savePreset (const juce::File& file, bool overwrite);

    //==============================================================================
    /** Rebuilds the list from the presets folder; ids count from 1 in list order. */
    void reloadPresets();

    /** Makes the listed preset stored in that file current, if any, and sets the edited flag. */
    void setCurrentPresetFile (const juce::File& file, bool edited);

    /** The current preset's file; a file without a path when no listed preset is current. */
    juce::File getCurrentPresetFile();

    bool isCurrentPresetEdited() const noexcept            { return edited.load(); }

    /** Marks the processor as changed since the current preset was loaded. Any thread. */
    void setCurrentPresetEdited() noexcept                 { edited.store (true); }

    /** Sets every parameter of the processor to its default; no preset is current afterwards. */
    bool resetToDefaults();

    //==============================================================================
    /** One listed preset. */
    struct ListedPreset
    {
        juce::String relativeName;   // path below the presets folder, without ".xml"
        juce::String displayName;    // file name without extension
        juce::String folder;         // parent folder below the presets folder; "." for the folder itself
        bool builtIn = false;
        std::shared_ptr<const juce::XmlElement> state;
    };

    /** The listed presets in id order (id = position + 1). */
    std::vector<ListedPreset> getPresets();

    /** The current preset's id; 0 when none is current. */
    int getCurrentPresetId();

    const juce::File& getPresetsFolder() const noexcept   { return presetsFolder; }

private:
    //==============================================================================
    struct FoundFile
    {
        int level = 0;
        juce::File file;
    };

    using FoundFiles = std::vector<FoundFile>;

    void preparePresetsFolder();
    void orderFiles (FoundFiles::iterator begin, FoundFiles::iterator end, const juce::File& folder, int level) const;
    juce::String relativeNameOf (const juce::File& file) const;
    bool isWithinDepthLimit (const juce::File& file) const;

    //==============================================================================
    OVPluginProcessorBase* processor;
    juce::AudioProcessorValueTreeState& parameters;
    const juce::File presetsFolder;
    int currentPresetId = 0;

    // The list: five maps by id and one from relative name to the first id listed under it.
    std::map<int, juce::String> relativeNames;
    std::map<int, juce::String> displayNames;
    std::map<int, juce::String> folders;
    std::map<int, bool> builtInFlags;
    std::map<int, std::shared_ptr<const juce::XmlElement>> states;
    std::map<juce::String, int> idsByRelativeName;

    const int folderDepthLimit = 2;
    const juce::String separator;

    /** Guards the list and the current id; recursive, since loading a preset re-enters it. */
    juce::CriticalSection lock;

    /** Written on whichever thread changes a parameter (the audio thread included). */
    std::atomic<bool> edited { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVPresetsManager)
};
