/*
 * Runs the headless host for twenty instances in a row while a fake content service hangs on every
 * request, with every folder the plug-in may write to pointed by environment variables into one
 * temporary tree. It then checks the host's printed counts of processed and saved instances and of
 * threads, and compares a snapshot of the scratch folder taken before the run with one taken
 * after, both leaving the tree out.
 */
#include "support/FakeContentService.h"
#include "tools/fixtures/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "tests/tools/HostProgram.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace
{
    /** Size and modification time of every file and folder below the folder, leaving one out. */
    std::map<juce::String, std::pair<juce::int64, juce::int64>> snapshotBelow (const juce::File& folder, const juce::File& except)
    {
        std::map<juce::String, std::pair<juce::int64, juce::int64>> entries;

        // Recursive, without following symbolic links; a folder records size -1, so only its
        // modification time can differ, and the excluded folder and everything below it are
        // skipped.
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (entry != except && ! entry.isAChildOf (except))
                entries[entry.getFullPathName()] = { entry.isDirectory() ? -1 : entry.getSize(),
                                                     entry.getLastModificationTime().toMilliseconds() };

        return entries;
    }

    // The integer just after the first occurrence of the label; 0 when the label is absent or no
    // digits follow it.
    int numberAfter (const juce::String& text, const juce::String& label)
    {
        return text.fromFirstOccurrenceOf (label, false, false).getIntValue();
    }
}

TEST (HostServicesTest, TwentyInstancesInARowWithTheServiceHangingLeaveNoThreadAndWriteOnlyIntoTheirTree)
{
    // Every request of the service hangs; the plug-in gives up on each after a short time-out.
    FakeContentService service (FakeContentService::Mode::plain, FakeContentService::getScenarioFolder ("hanging"));

    const auto tree = TestEnvironment::makeTemporaryFolder ("host-services");
    const auto in = [&tree] (const char* name) { return tree.getChildFile (name).getFullPathName().toStdString(); };
    // Every home, data, cache, config and temporary location lies inside the tree, so a write
    // anywhere else in the scratch folder shows up in the final comparison.
    const auto home = in ("home"), documents = in ("home/Documents"), data = in ("data"), cache = in ("cache"),
               registry = in ("registry.json"), config = in ("home/.config"), xdgCache = in ("home/.cache"),
               share = in ("home/.local/share"), temporary = in ("tmp");
    const auto origin = service.getOrigin().toStdString();
    const auto probe = "127.0.0.1:" + std::to_string (service.getProbePort());
    // Of these paths only tmp is created here, before TMPDIR is set to it.
    tree.getChildFile ("tmp").createDirectory();

    // The overrides stay alive in this vector until the test ends; the host inherits them with
    // this program's environment.
    std::vector<std::unique_ptr<ScopedEnvironment>> environment;
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const std::string*>> {
             { "HOME", &home }, { "VS_DOCUMENTS_DIR", &documents }, { "VS_DATA_DIR", &data }, { "VS_CACHE_DIR", &cache },
             { "VS_REGISTRY_FILE", &registry }, { "XDG_CONFIG_HOME", &config }, { "XDG_CACHE_HOME", &xdgCache },
             { "XDG_DATA_HOME", &share }, { "TMPDIR", &temporary }, { "VS_SERVICE_ORIGIN", &origin }, { "VS_PROBE_ENDPOINT", &probe } })
        environment.push_back (std::make_unique<ScopedEnvironment> (name, value->c_str()));
    environment.push_back (std::make_unique<ScopedEnvironment> ("VS_REQUEST_TIMEOUT_MS", "200"));

    // Taken before the run, so that only what the host adds, removes or touches outside the tree
    // changes the comparison at the end.
    const auto scratch = TestEnvironment::getScratchFolder();
    const auto before = snapshotBelow (scratch, tree);

    // One save path for all twenty instances, so every save goes to the same file and the one
    // checked afterwards is the last written.
    const auto [code, output] = HostProgram::run ({ "--seconds", "0.1", "--instances", "20",
                                                    "--save-state", tree.getChildFile ("last.state").getFullPathName() });
    ASSERT_EQ (code, 0) << output;

    // Twenty instances made, processed with, saved and destroyed; no thread stayed behind.
    int processed = 0, saved = 0;
    // Counts lines that begin with each prefix, so the same words in the middle of a line do not
    // count.
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        processed += line.startsWith ("processed: ") ? 1 : 0;
        saved += line.startsWith ("state: saved ") ? 1 : 0;
    }

    EXPECT_EQ (processed, 20) << output;
    EXPECT_EQ (saved, 20) << output;
    EXPECT_EQ (numberAfter (output, "instances: "), 20) << output;
    // The thread count printed after the last instance may not exceed the one after the first; a
    // rise would mean instances left threads behind.
    EXPECT_LE (numberAfter (output, ", after the last "), numberAfter (output, "threads after the first ")) << output;
    EXPECT_TRUE (tree.getChildFile ("last.state").existsAsFile());

    // The service was asked and kept every answer back.
    EXPECT_FALSE (service.getRequests().empty());

    // The instances wrote their settings into the tree and nothing anywhere else in the scratch folder.
    EXPECT_TRUE (tree.getChildFile ("home/Documents/ORVANE/Venue Simulacrum/Settings/Settings.json").existsAsFile());
    // Equal maps mean no file or folder outside the tree was added, removed, resized or modified
    // in the scratch folder during the run.
    EXPECT_EQ (snapshotBelow (scratch, tree), before);
}
