/*
 * Tests OVPresetsManager through a TestPluginProcessor. It checks how preset files below a folder
 * are listed and filtered, how saving, loading and resetting move state, how the current preset
 * and its edited flag are kept, and how a new folder is seeded with factory presets. PresetTree
 * writes preset files that wrap a test processor's state, so each test controls the root tag, the
 * BuiltIn text and the state contents. The manager lists nothing until reloadPresets is called.
 * Ids are 1-based positions in the list, and 0 means no current preset.
 */
#include "core/Constants.h"
#include "support/TestEnvironment.h"
#include "TestPluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    juce::StringArray relativeNames (OVPresetsManager& manager)
    {
        juce::StringArray names;
        // Keeps list order, so comparing against an expected list checks the sort as well as the
        // contents.
        for (const auto& preset : manager.getPresets())
            names.add (preset.relativeName);
        return names;
    }

    juce::StringArray list (std::initializer_list<juce::String> items)
    {
        return juce::StringArray (items.begin(), (int) items.size());
    }

    juce::String native (const juce::String& path)
    {
        // Expected names are written with '/' and converted, because the manager reports relative
        // names with the platform separator.
        return path.replace ("/", juce::File::getSeparatorString());
    }

    /** Writes preset files below a presets folder, built from a test processor's state. */
    struct PresetTree
    {
        juce::File folder = TestEnvironment::makeTemporaryFolder ("presets");
        TestPluginProcessor source;

        /** A preset file: root tag, optional "BuiltIn" text and a state edited by the callback. */
        juce::File write (const juce::String& relativePath, const juce::String& rootTag = "PlugInPreset",
                          const juce::String& builtIn = "0", std::function<void (juce::XmlElement&)> editState = {})
        {
            // A fresh copy of the source state for each file, so one file's edit never reaches the
            // next.
            auto state = source.stateElement();
            if (editState)
                editState (*state);

            juce::XmlElement root (rootTag);
            // An empty builtIn omits the attribute entirely, which is not the same as writing "0".
            if (builtIn.isNotEmpty())
                root.setAttribute ("BuiltIn", builtIn);
            // release hands ownership of the state element to root, which deletes it.
            root.addChildElement (state.release());

            auto file = folder.getChildFile (relativePath);
            // Creates the intermediate folders so nested relative paths can be written.
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (root.writeTo (file));
            return file;
        }
    };
}

TEST (PresetsManagerTest, ListsOwnPresetsBeforeSubfoldersIgnoringCaseUpToTwoLevelsDeep)
{
    // The paths mix case, depth and extension: "More/e.xml" sits three levels below the folder and
    // "notes.txt" is not XML.
    PresetTree tree;
    for (auto path : { "b.xml", "A.xml", "alpha/x.xml", "Sub/z.xml", "Sub/Deep/d.xml", "Sub/Deep/More/e.xml", "Sub/notes.txt" })
        tree.write (path);

    TestPluginProcessor processor;
    processor.createPresetsManagerIn (tree.folder);
    auto& manager = *processor.presetsManager;
    EXPECT_TRUE (manager.getPresets().empty());   // nothing is listed before the first reload

    manager.reloadPresets();
    // Case is ignored in the order ("A" before "b", "alpha" before "Sub"), a folder's own files
    // come before its subfolders ("Sub/z" before "Sub/Deep/d"), and the third level and the .txt
    // file are left out.
    EXPECT_EQ (relativeNames (manager), list ({ "A", "b", native ("alpha/x"), native ("Sub/z"), native ("Sub/Deep/d") }));

    const auto presets = manager.getPresets();
    ASSERT_EQ (presets.size(), 5u);
    // Presets directly in the presets folder report "." as their folder.
    EXPECT_EQ (presets[0].folder, ".");
    EXPECT_EQ (presets[4].folder, native ("Sub/Deep"));
    EXPECT_EQ (presets[4].displayName, "d");
    // state holds the inner PlugInState element, not the PlugInPreset root it was read from.
    EXPECT_EQ (presets[4].state->getTagName(), "PlugInState");
}

TEST (PresetsManagerTest, AcceptsOrRejectsEachFileOnItsOwnAndIdsCloseUp)
{
    PresetTree tree;
    auto otherProduct = [] (juce::XmlElement& state) { state.setAttribute ("ProductName", "Other"); };
    auto noPrivateTree = [] (juce::XmlElement& state) { state.removeChildElement (state.getChildByName ("privateParameters"), true); };

    // Rejected: another product name, a missing private tree, broken XML, no state child and the
    // hidden dot file. A different root tag or a missing BuiltIn flag still lists.
    tree.write ("01 plain.xml");
    tree.write ("02 other root.xml", "SomethingElse");
    tree.write ("03 no flag.xml", "PlugInPreset", {});
    tree.write ("04 yes.xml", "PlugInPreset", " yes");
    tree.write ("05 no.xml", "PlugInPreset", "no");
    tree.write ("06 other product.xml", "PlugInPreset", "1", otherProduct);
    tree.write ("07 no private tree.xml", "PlugInPreset", "1", noPrivateTree);
    tree.write ("08 true.xml", "PlugInPreset", "True");
    tree.folder.getChildFile ("09 broken.xml").replaceWithText ("<PlugInPreset><PlugInState");
    tree.folder.getChildFile ("10 no state.xml").replaceWithText ("<PlugInPreset BuiltIn=\"1\"><Other/></PlugInPreset>");
    tree.folder.getChildFile (".11 hidden.xml").replaceWithText (tree.folder.getChildFile ("01 plain.xml").loadFileAsString());

    TestPluginProcessor processor;
    processor.createPresetsManagerIn (tree.folder);
    processor.presetsManager->reloadPresets();

    const auto presets = processor.presetsManager->getPresets();
    EXPECT_EQ (relativeNames (*processor.presetsManager), list ({ "01 plain", "02 other root", "03 no flag", "04 yes", "05 no", "08 true" }));
    ASSERT_EQ (presets.size(), 6u);

    // Only " yes" and "True" give a built-in preset; "0", "no" and a missing attribute do not. The
    // six accepted files take ids 1 to 6 with no gaps.
    const bool expectedBuiltIn[] { false, false, false, true, false, true };
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].builtIn, expectedBuiltIn[i]) << presets[i].relativeName;
}

TEST (PresetsManagerTest, EmptyFolderListsNothingAndNamesNoCurrentPreset)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("presets");
    TestPluginProcessor processor;
    processor.createPresetsManagerIn (folder);
    auto& manager = *processor.presetsManager;
    manager.reloadPresets();

    EXPECT_TRUE (manager.getPresets().empty());
    // With nothing listed, id 1 is out of range, so loading fails and no preset becomes current.
    EXPECT_FALSE (manager.loadPreset (1));
    EXPECT_EQ (manager.getCurrentPresetId(), 0);
    EXPECT_EQ (manager.getCurrentPresetFile(), juce::File());
    EXPECT_EQ (processor.stateElement()->getChildByName ("LastPresetInfo")->getStringAttribute ("Name"), "");
}

TEST (PresetsManagerTest, SaveLoadAndEditedFlag)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("presets");
    TestPluginProcessor processor;
    processor.createPresetsManagerIn (folder);
    auto& manager = *processor.presetsManager;

    processor.setParameter ("Volume", 0.3f);
    processor.setNonParameterData (6, 5);
    EXPECT_TRUE (manager.isCurrentPresetEdited());   // every parameter change marks it

    const auto file = folder.getChildFile ("Live").getChildFile ("Club.xml");
    file.getParentDirectory().createDirectory();
    // An empty file cannot be parsed as a preset, so the list after saving holds only the saved
    // one.
    folder.getChildFile ("Aaa.xml").replaceWithText (juce::String());   // not a preset: not listed
    EXPECT_EQ (manager.savePreset (file, false), OVPresetsManager::saved);
    EXPECT_FALSE (manager.isCurrentPresetEdited());

    // The file: "PlugInPreset" with "BuiltIn" false and the state without its last-preset info.
    const auto written = juce::parseXML (file);
    // Besides the checks below, the file uses CRLF line endings, and the stored LastPresetInfo is
    // blank even though a preset is about to become current.
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "PlugInPreset");
    EXPECT_EQ (written->getStringAttribute ("BuiltIn"), "0");
    const auto* lastPreset = written->getChildByName ("PlugInState")->getChildByName ("LastPresetInfo");
    EXPECT_EQ (lastPreset->getStringAttribute ("Name"), "");
    EXPECT_EQ (lastPreset->getStringAttribute ("Edited"), "0");
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    EXPECT_EQ (relativeNames (manager), list ({ native ("Live/Club") }));
    // Saving reloads the list and makes the new file current with id 1.
    EXPECT_EQ (manager.getCurrentPresetId(), 1);
    EXPECT_EQ (manager.getCurrentPresetFile(), file);

    // The state that the host saves names the current preset and its edited flag.
    processor.setParameter ("Volume", 0.6f);
    // Name holds the full path of the current preset file, and any parameter change after a save
    // sets Edited to "1".
    auto state = processor.stateElement();
    EXPECT_EQ (state->getChildByName ("LastPresetInfo")->getStringAttribute ("Name"), file.getFullPathName());
    EXPECT_EQ (state->getChildByName ("LastPresetInfo")->getStringAttribute ("Edited"), "1");

    // Saving onto the existing file without overwrite changes nothing.
    const auto bytesBefore = file.loadFileAsString();
    // Without overwrite, an existing file yields fileExists, keeps its bytes and leaves the edited
    // flag set.
    EXPECT_EQ (manager.savePreset (file, false), OVPresetsManager::fileExists);
    EXPECT_EQ (file.loadFileAsString(), bytesBefore);
    EXPECT_TRUE (manager.isCurrentPresetEdited());

    // Loading brings the saved values back and clears the flag.
    processor.setNonParameterData (6, 1);
    // The count is taken before loading so the check below can show exactly one re-apply per load.
    const auto reApplies = processor.reApplyCount;
    EXPECT_TRUE (manager.loadPreset (1));
    EXPECT_FLOAT_EQ (processor.getParameter ("Volume"), 0.3f);
    EXPECT_TRUE (processor.getNonParameterData (6).equals (5));
    EXPECT_EQ (processor.reApplyCount, reApplies + 1);
    EXPECT_FALSE (manager.isCurrentPresetEdited());
    EXPECT_EQ (manager.getCurrentPresetId(), 1);

    // Overwriting rewrites the file, and the saved preset is current.
    const auto other = folder.getChildFile ("Bar.xml");
    // "Bar" sorts before "Live", so after this save Bar is id 1 and Live/Club moves to id 2, which
    // the overwrite below then makes current.
    processor.setParameter ("Volume", 0.1f);
    EXPECT_EQ (manager.savePreset (other, false), OVPresetsManager::saved);
    EXPECT_EQ (relativeNames (manager), list ({ "Bar", native ("Live/Club") }));
    EXPECT_EQ (manager.getCurrentPresetId(), 1);
    processor.setParameter ("Volume", 0.9f);
    EXPECT_EQ (manager.savePreset (file, true), OVPresetsManager::saved);
    EXPECT_EQ (manager.getCurrentPresetId(), 2);
    EXPECT_NE (file.loadFileAsString(), bytesBefore);

    EXPECT_TRUE (manager.loadPreset (1));
    EXPECT_FLOAT_EQ (processor.getParameter ("Volume"), 0.1f);
    EXPECT_TRUE (manager.loadPreset (2));
    EXPECT_FLOAT_EQ (processor.getParameter ("Volume"), 0.9f);
    // An out-of-range id fails and also clears the current preset to 0.
    EXPECT_FALSE (manager.loadPreset (3));
    EXPECT_EQ (manager.getCurrentPresetId(), 0);
}

TEST (PresetsManagerTest, SaveFailuresReportTheirCode)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("presets");
    TestPluginProcessor processor;
    processor.createPresetsManagerIn (folder);
    auto& manager = *processor.presetsManager;

    // A missing parent folder and a default-constructed File both give writeFailed; the manager
    // does not create folders when saving.
    EXPECT_EQ (manager.savePreset (folder.getChildFile ("missing folder").getChildFile ("x.xml"), false), OVPresetsManager::writeFailed);
    EXPECT_EQ (manager.savePreset (juce::File(), false), OVPresetsManager::writeFailed);

    // A file that the list cannot hold is written but leaves no preset current.
    EXPECT_EQ (manager.savePreset (folder.getChildFile ("First.xml"), false), OVPresetsManager::saved);
    EXPECT_EQ (manager.getCurrentPresetId(), 1);
    // "a/b/c" is deeper than the list reaches, so this file is written but cannot be listed, and
    // the current id drops to 0.
    const auto deep = folder.getChildFile ("a/b/c/Deep.xml");
    deep.getParentDirectory().createDirectory();
    EXPECT_EQ (manager.savePreset (deep, false), OVPresetsManager::saved);
    EXPECT_TRUE (deep.existsAsFile());
    EXPECT_EQ (manager.getCurrentPresetId(), 0);

    // With the state handler gone, saving reports noStateHandler before any file is created.
    processor.stateXML.reset();
    EXPECT_EQ (manager.savePreset (folder.getChildFile ("Other.xml"), false), OVPresetsManager::noStateHandler);
    EXPECT_FALSE (folder.getChildFile ("Other.xml").exists());
}

TEST (PresetsManagerTest, RestoredStateMakesTheNamedPresetCurrent)
{
    PresetTree tree;
    tree.write ("One.xml");
    const auto two = tree.write ("Two.xml");

    TestPluginProcessor processor;
    processor.createPresetsManagerIn (tree.folder);
    processor.presetsManager->reloadPresets();

    auto state = processor.stateElement();
    auto* lastPreset = state->getChildByName ("LastPresetInfo");
    lastPreset->setAttribute ("Name", two.getFullPathName());
    lastPreset->setAttribute ("Edited", "1");
    // Restoring a state whose LastPresetInfo names Two.xml by full path makes it current as id 2,
    // and its Edited "1" sets the flag.
    processor.stateXML->restoreStateTree (*state);

    EXPECT_EQ (processor.presetsManager->getCurrentPresetId(), 2);
    EXPECT_TRUE (processor.presetsManager->isCurrentPresetEdited());

    // A name that no listed preset has keeps the current one; the flag follows the state.
    lastPreset->setAttribute ("Name", tree.folder.getChildFile ("Gone.xml").getFullPathName());
    // A path no listed preset has keeps id 2 current, while the edited flag still follows the
    // restored "0".
    lastPreset->setAttribute ("Edited", "0");
    processor.stateXML->restoreStateTree (*state);
    EXPECT_EQ (processor.presetsManager->getCurrentPresetId(), 2);
    EXPECT_FALSE (processor.presetsManager->isCurrentPresetEdited());
}

TEST (PresetsManagerTest, ResetToDefaultsSetsEveryParameterAndClearsTheCurrentPreset)
{
    PresetTree tree;
    tree.write ("One.xml");
    TestPluginProcessor processor;
    processor.createPresetsManagerIn (tree.folder);
    auto& manager = *processor.presetsManager;
    manager.reloadPresets();
    // Loading first gives the reset a current preset to clear.
    ASSERT_TRUE (manager.loadPreset (1));

    processor.setParameter ("Volume", 0.2f);
    processor.setParameter ("PluginState", 0.0f);
    EXPECT_TRUE (manager.resetToDefaults());

    // Every exposed parameter, including those changed above, must be back at its own default.
    for (auto* parameter : processor.getParameters())
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (100);
    EXPECT_EQ (manager.getCurrentPresetId(), 0);
}

TEST (PresetsManagerTest, FactoryPresetsAreCopiedOnlyIntoANewlyCreatedFolder)
{
    const auto dataFolder = TestEnvironment::makeTemporaryFolder ("data");
    {
        PresetTree factory;
        // The folder is replaced before any write, so the factory files go into the data folder's
        // "Presets" subfolder.
        factory.folder = dataFolder.getChildFile ("Presets");
        factory.write ("Factory.xml", "PlugInPreset", "1");
        factory.write ("Rooms/Hall.xml", "PlugInPreset", "1");
    }

    const auto scratch = TestEnvironment::makeTemporaryFolder ("user");
    const auto missing = scratch.getChildFile ("new").getChildFile ("Presets");
    const auto existing = scratch.getChildFile ("Existing");
    existing.createDirectory();

    // The processor is given the data folder, which is where factory presets are copied from.
    TestPluginProcessor processor (dataFolder);
    // This path and its parent do not exist yet; creating the manager here copies in both factory
    // presets, nested ones included, and they list as built-in.
    processor.createPresetsManagerIn (missing);
    processor.presetsManager->reloadPresets();
    EXPECT_EQ (relativeNames (*processor.presetsManager), list ({ "Factory", native ("Rooms/Hall") }));
    EXPECT_TRUE (processor.presetsManager->getPresets()[0].builtIn);

    // An existing folder receives no factory files, so it stays empty and lists nothing.
    processor.createPresetsManagerIn (existing);
    processor.presetsManager->reloadPresets();
    EXPECT_TRUE (processor.presetsManager->getPresets().empty());
    EXPECT_EQ (existing.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (PresetsManagerTest, BaseCreatesTheManagerOnTheUsersPresetsFolder)
{
    // The folder constant is resolved at load time: only safe to use when the test runner
    // pointed the documents folder into the scratch folder before the program started.
    if (! OVPresetsManager::userPresetsFolder.isAChildOf (TestEnvironment::getScratchFolder()))
        GTEST_SKIP() << "documents folder not redirected before start-up";

    // Constructing the processor alone creates no manager; createPresetsManager makes one on
    // userPresetsFolder and creates that folder.
    TestPluginProcessor processor;
    EXPECT_EQ (processor.presetsManager, nullptr);
    processor.createPresetsManager();
    ASSERT_NE (processor.presetsManager, nullptr);
    EXPECT_EQ (processor.presetsManager->getPresetsFolder(), OVPresetsManager::userPresetsFolder);
    EXPECT_TRUE (OVPresetsManager::userPresetsFolder.isDirectory());
}
