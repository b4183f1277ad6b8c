/*
 * Keeps an in-memory list of the preset files under the presets folder and moves state between
 * them and the processor through the processor's state handler. reloadPresets walks the folder,
 * orders the files with orderFiles and keeps those within the depth limit whose PlugInState child
 * the handler accepts, numbering them from 1. loadPreset and savePreset go through the handler's
 * restore and create calls. A recursive lock guards the list and the current id, while any thread
 * may set the atomic edited flag.
 */
#include "plugin/OVPresetsManager.h"
#include "core/AtomicFileWriter.h"
#include "core/Constants.h"
#include "plugin/OVPluginProcessorBase.h"
#include "plugin/OVPluginStateXML.h"
#include "core/XmlText.h"
#include "platform/PlatformFolders.h"

#include <algorithm>

namespace
{
    const juce::String presetExtension { ".xml" };
}

const juce::File OVPresetsManager::userPresetsFolder = PlatformFolders::getProductDocumentsFolder().getChildFile ("Presets");

OVPresetsManager::OVPresetsManager (OVPluginProcessorBase* processorToUse, juce::AudioProcessorValueTreeState& parametersToUse)
    : OVPresetsManager (processorToUse, parametersToUse, userPresetsFolder)
{
}

OVPresetsManager::OVPresetsManager (OVPluginProcessorBase* processorToUse, juce::AudioProcessorValueTreeState& parametersToUse,
                                    const juce::File& presetsFolderToUse)
    : processor (processorToUse),
      parameters (parametersToUse),
      presetsFolder (presetsFolderToUse),
      separator (juce::File::getSeparatorString())
{
    preparePresetsFolder();
}

void OVPresetsManager::preparePresetsFolder()
{
    // An existing folder is left untouched; otherwise a failed createDirectory ends the
    // preparation.
    if (presetsFolder.getFullPathName().isNotEmpty() && presetsFolder.exists())
        return;

    // Factory presets are copied only when the folder is created here, never into an existing one.
    if (! presetsFolder.createDirectory().wasOk() || processor == nullptr)
        return;

    // Factory presets come from a Presets subfolder of the data folder, copied whole with its
    // subfolders.
    const auto dataFolder = processor->getDataFolder();
    if (dataFolder.getFullPathName().isEmpty())
        return;

    const auto factoryPresets = dataFolder.getChildFile ("Presets");
    if (factoryPresets.exists())
        factoryPresets.copyDirectoryTo (presetsFolder);
}

//==============================================================================
juce::String OVPresetsManager::relativeNameOf (const juce::File& file) const
{
    if (file.getFullPathName().isEmpty())
        return {};

    // For "<folder>/Rooms/Small.xml" the relative path is "Rooms/Small.xml" and the name
    // "Rooms/Small"; lastIndexOf removes only the final ".xml".
    const auto path = file.getRelativePathFrom (presetsFolder);
    const auto extension = path.lastIndexOf (presetExtension);
    return extension >= 0 ? path.substring (0, extension) : path;
}

bool OVPresetsManager::isWithinDepthLimit (const juce::File& file) const
{
    // A file directly in the folder gives "." with no separator and passes; "A/B/x.xml" gives
    // "A/B", two tokens, which meets the limit; "A/B/C/x.xml" gives three and fails.
    const auto folder = file.getParentDirectory().getRelativePathFrom (presetsFolder);
    if (! folder.contains (separator))
        return true;

    return juce::StringArray::fromTokens (folder, separator, {}).size() <= folderDepthLimit;
}

void OVPresetsManager::orderFiles (FoundFiles::iterator begin, FoundFiles::iterator end, const juce::File& folder, int level) const
{
    // A folder's own presets come first, ordered by path ignoring case, then one block per
    // subfolder, each ordered the same way.
    bool anyInSubfolder = false;

    for (auto it = begin; it != end; ++it)
    {
        if (it->file.getRelativePathFrom (folder).contains (separator))
        {
            it->level = level + 1;
            anyInSubfolder = true;
        }
    }

    // Within one level, full paths compare ignoring case, so "Rooms/Big" sorts before
    // "Rooms/small".
    std::sort (begin, end, [] (const FoundFile& a, const FoundFile& b)
    {
        if (a.level != b.level)
            return a.level < b.level;
        return a.file.getFullPathName().compareIgnoreCase (b.file.getFullPathName()) < 0;
    });

    if (! anyInSubfolder)
        return;

    for (auto it = begin; it != end;)
    {
        if (it->level == level)
        {
            ++it;
            continue;
        }

        // The first path component below this folder names the subfolder. Its files form one
        // contiguous block, since paths sharing a prefix sort together. The recursion then orders
        // that block one level deeper.
        const auto subfolder = folder.getChildFile (it->file.getRelativePathFrom (folder).upToFirstOccurrenceOf (separator, false, false));
        const auto blockEnd = std::find_if (std::next (it), end, [&] (const FoundFile& f) { return ! f.file.isAChildOf (subfolder); });

        orderFiles (it, blockEnd, subfolder, it->level);
        it = blockEnd;
    }
}

void OVPresetsManager::reloadPresets()
{
    const juce::ScopedLock scope (lock);

    // All maps are cleared first, so ids restart at 1 and an id from an earlier list may name
    // another preset afterwards.
    relativeNames.clear();
    displayNames.clear();
    folders.clear();
    builtInFlags.clear();
    states.clear();
    idsByRelativeName.clear();

    FoundFiles found;
    // A missing folder leaves the list empty; the search recurses, skips hidden files and follows
    // symlinks without cycles.
    if (presetsFolder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (presetsFolder, true, "*" + presetExtension,
                                                                juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::noCycles))
            found.push_back ({ 0, entry.getFile() });

    orderFiles (found.begin(), found.end(), presetsFolder, 0);

    auto stateHandler = processor != nullptr ? processor->getStateXML() : nullptr;
    int nextId = 1;

    for (const auto& [level, file] : found)
    {
        if (! isWithinDepthLimit (file))
            continue;

        const auto root = XmlText::parseFile (file);
        if (root == nullptr)
            continue;

        // The built-in flag sits on the file's root, the state in its PlugInState child. A file
        // that fails to parse or whose state the handler rejects takes no id.
        const auto builtIn = root->getBoolAttribute (Constants::BuiltIn);
        const auto* state = OVPluginStateXML::findChildIgnoringCase (*root, Constants::PlugInState.toString());

        if (state == nullptr || stateHandler == nullptr || ! stateHandler->isValidStateTree (*state))
            continue;

        const auto relativeName = relativeNameOf (file);
        relativeNames[nextId] = relativeName;
        displayNames[nextId] = file.getFileNameWithoutExtension();
        folders[nextId] = file.getParentDirectory().getRelativePathFrom (presetsFolder);
        builtInFlags[nextId] = builtIn;
        states[nextId] = std::make_shared<const juce::XmlElement> (*state);
        // emplace keeps an existing entry, so a name stays with the first id listed under it.
        idsByRelativeName.emplace (relativeName, nextId);
        ++nextId;
    }
}

//==============================================================================
bool OVPresetsManager::loadPreset (int id)
{
    const juce::ScopedLock scope (lock);

    const auto found = states.find (id);
    if (found == states.end())
    {
        currentPresetId = 0;
        return false;
    }

    currentPresetId = id;

    // The restore sets the parameters (which marks the preset edited) and re-enters the lock
    // through setCurrentPresetFile; the flag is cleared once it is done.
    const auto state = found->second;
    if (auto stateHandler = processor->getStateXML())
        stateHandler->restoreStateTree (*state);

    edited.store (false);
    return true;
}

int OVPresetsManager::savePreset (const juce::File& file, bool overwrite)
{
    auto stateHandler = processor->getStateXML();
    if (stateHandler == nullptr)
        return noStateHandler;

    // With overwrite unset, an existing file returns fileExists here.
    if (file.getFullPathName().isNotEmpty() && file.exists() && ! overwrite)
        return fileExists;

    edited.store (false);

    const auto stateElement = stateHandler->createStateTree();
    if (stateElement == nullptr)
        return writeFailed;

    // LastPresetInfo is blanked, so a preset file names no preset. Loading one later passes an
    // empty path to setCurrentPresetFile, which keeps the id loadPreset set.
    auto state = juce::ValueTree::fromXml (*stateElement);
    auto lastPreset = state.getChildWithName (Constants::LastPresetInfo);
    lastPreset.setProperty (Constants::Name, juce::String(), nullptr);
    lastPreset.setProperty (Constants::Edited, false, nullptr);

    // The root is PlugInPreset, with BuiltIn false and the state as its one child, which is the
    // shape reloadPresets reads back.
    juce::ValueTree preset (Constants::PlugInPreset);
    preset.setProperty (Constants::BuiltIn, false, nullptr);
    preset.appendChild (state, nullptr);

    // Replaced all at once, and only when the path ends at a regular file or at nothing.
    const auto xml = preset.createXml();
    if (xml == nullptr || file.getFullPathName().isEmpty())
        return writeFailed;

    const auto text = xml->toString();
    if (! AtomicFileWriter::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8()).wasWritten())
        return writeFailed;

    reloadPresets();

    // A file that the list does not hold (outside the folder, too deep, another extension)
    // leaves no preset current: the previous id may name another preset after the renumbering.
    const juce::ScopedLock scope (lock);
    const auto listed = idsByRelativeName.find (relativeNameOf (file));
    currentPresetId = listed != idsByRelativeName.end() ? listed->second : 0;
    return saved;
}

//==============================================================================
void OVPresetsManager::setCurrentPresetFile (const juce::File& file, bool isEdited)
{
    const juce::ScopedLock scope (lock);

    // An empty path or an unlisted file keeps the current id; only the edited flag is set in every
    // case.
    if (file.getFullPathName().isNotEmpty())
    {
        const auto listed = idsByRelativeName.find (relativeNameOf (file));
        if (listed != idsByRelativeName.end())
            currentPresetId = listed->second;
    }

    edited.store (isEdited);
}

juce::File OVPresetsManager::getCurrentPresetFile()
{
    const juce::ScopedLock scope (lock);

    const auto found = relativeNames.find (currentPresetId);
    if (found == relativeNames.end())
        return {};

    // The path is rebuilt from the relative name, so "Rooms/Small" gives
    // "<folder>/Rooms/Small.xml".
    return presetsFolder.getChildFile (found->second + presetExtension);
}

bool OVPresetsManager::resetToDefaults()
{
    // This runs outside the lock, since each change notifies the host; the edited flag is not
    // cleared here.
    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    const juce::ScopedLock scope (lock);
    currentPresetId = 0;
    return true;
}

//==============================================================================
std::vector<OVPresetsManager::ListedPreset> OVPresetsManager::getPresets()
{
    const juce::ScopedLock scope (lock);

    std::vector<ListedPreset> presets;
    // The list is walked in id order. operator[] on the other maps finds an existing entry,
    // because reloadPresets fills all five for each id.
    for (const auto& [id, relativeName] : relativeNames)
        presets.push_back ({ relativeName, displayNames[id], folders[id], builtInFlags[id], states[id] });

    return presets;
}

int OVPresetsManager::getCurrentPresetId()
{
    const juce::ScopedLock scope (lock);
    return currentPresetId;
}
