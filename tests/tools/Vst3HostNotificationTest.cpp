#include "plugin/OrbisonicAudioProcessor.h"
#include "support/GuiHarness.h"
#include "support/IsolatedInstall.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "ui/toolkit/OVButton.h"
#include "tests/tools/HostProgram.h"
#include "tests/tools/HostStateFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace
{
    juce::Component* findComponent (juce::Component& root, const std::function<bool (juce::Component&)>& matches)
    {
        for (auto* child : root.getChildren())
        {
            if (matches (*child))
                return child;

            if (auto* found = findComponent (*child, matches))
                return found;
        }

        return nullptr;
    }

    /** Visible, and all its parents too (without a window there is nothing to show on). */
    bool isShown (juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return true;
    }

    bool hasTooltip (juce::Component& component, const juce::String& start)
    {
        auto* client = dynamic_cast<juce::SettableTooltipClient*> (&component);
        return client != nullptr && client->getTooltip().startsWith (start);
    }

    /** Where a click on the button lands in the editor's coordinates; checked to reach it. */
    juce::Point<int> clickPointOf (juce::Component& editor, juce::Component* button)
    {
        if (button == nullptr)
        {
            ADD_FAILURE() << "no such control in the editor";
            return {};
        }

        const auto point = editor.getLocalArea (button, button->getLocalBounds()).getCentre();
        auto* hit = editor.getComponentAt (point);
        EXPECT_TRUE (hit == button || button->isParentOf (hit)) << "the click at " << point.toString() << " would land elsewhere";
        return point;
    }

    /** Where the settings button, the settings page's options entry and the auto-bypass switch
        lie in the editor: the page opened and scrolled to its options by clicks of this editor. */
    std::vector<juce::Point<int>> settingsClickPoints (juce::Component& editor)
    {
        std::vector<juce::Point<int>> points;

        for (const auto* text : { "Settings", "Options" })
        {
            auto* button = dynamic_cast<juce::Button*> (findComponent (editor, [text] (auto& c)
            {
                auto* b = dynamic_cast<OVButton*> (&c);
                return b != nullptr && isShown (c) && (hasTooltip (c, text) || b->getOnText() == text);
            }));
            if (button == nullptr)
            {
                ADD_FAILURE() << "no " << text << " button";
                return points;
            }
            points.push_back (clickPointOf (editor, button));
            GuiHarness::click (*button);
        }

        auto* label = findComponent (editor, [] (auto& c)
        {
            auto* l = dynamic_cast<juce::Label*> (&c);
            return l != nullptr && l->getText() == "Auto-bypass on render";
        });
        if (label == nullptr)
        {
            ADD_FAILURE() << "no auto-bypass row";
            return points;
        }
        points.push_back (clickPointOf (editor, findComponent (*label->getParentComponent(), [] (auto& c)
        {
            return dynamic_cast<juce::Button*> (&c) != nullptr;
        })));
        return points;
    }

    /** Runs the host on a virtual display with its editor open, clicking at the points, and
        printing what the plug-in told it; returns its exit code and output. */
    std::pair<int, juce::String> runHostClicking (const juce::StringArray& options, const std::vector<juce::Point<int>>& clicks)
    {
        juce::StringArray command { "xvfb-run", "-a", "-s", "-screen 0 1280x800x24" };
        command.addArray (HostProgram::command ({ "--notifications", "--editor", "1" }));
        command.addArray (options);
        for (const auto& point : clicks)
            command.addArray ({ "--click", juce::String (point.x) + "," + juce::String (point.y) });
        return HostProgram::runCommand (command);
    }

    /** The notifications the host printed after each of its clicks (index 0: before the first). */
    std::vector<juce::StringArray> notificationsByClick (const juce::String& output)
    {
        std::vector<juce::StringArray> sections (1);
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            if (line.startsWith ("host: click"))
                sections.emplace_back();
            else if (line.startsWith ("host: "))
                sections.back().add (line);
        }
        return sections;
    }

    bool anyStartsWith (const juce::StringArray& lines, const juce::String& start)
    {
        for (const auto& line : lines)
            if (line.startsWith (start))
                return true;
        return false;
    }
}

TEST (Vst3HostNotificationTest, SwitchesOfTheSavedStateTellTheHostWithoutAnEditAndTheSignalStaysInRange)
{
    IsolatedInstall install;
    for (const auto& [id, name] : { std::pair { 4, "Studio" }, std::pair { 6, "Hall" } })
    {
        fixtures::ContentTreeWriter::Room room;
        room.id = id;
        room.name = name;
        room.sort = id == 4 ? 1 : 2;
        room.playbackSystems.front().id = 100 + id;
        fixtures::ContentTreeWriter::writeRoom (install.factoryFolder (dcSpace), room);
    }

    const auto folder = TestEnvironment::makeTemporaryFolder ("host-notifications");
    const auto first = folder.getChildFile ("first.state");
    const auto second = folder.getChildFile ("second.state");

    // Where the second room's tile, the safe-headroom switch, the settings button, the settings
    // page's options entry and the auto-bypass switch lie in the editor, found in an editor of
    // this program.
    std::vector<juce::Point<int>> clicks;
    {
        OrbisonicAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);   // as a host's window shows it

        const auto hallTile = [&editor]
        {
            return findComponent (*editor, [] (auto& c)
            {
                auto* b = dynamic_cast<juce::Button*> (&c);
                return b != nullptr && isShown (c) && b->getButtonText() == "Hall";
            });
        };
        // The editor's first ticks fill the grid and settle which view shows.
        GuiHarness::pumpUntil ([&] { return hallTile() != nullptr; }, 5000);
        GuiHarness::pumpMessages (500);
        clicks.push_back (clickPointOf (*editor, hallTile()));
        clicks.push_back (clickPointOf (*editor, findComponent (*editor, [] (auto& c) { return hasTooltip (c, "To avoid clipping"); })));

        const auto settings = settingsClickPoints (*editor);
        ASSERT_EQ (settings.size(), 3u);
        clicks.insert (clicks.end(), settings.begin(), settings.end());
    }

    auto [code, output] = HostProgram::run ({ "--seconds", "0.05", "--save-state", HostProgram::path (first) });
    ASSERT_EQ (code, 0) << output;

    // The host restores that state, then clicks in the plug-in's editor on a virtual display.
    std::tie (code, output) = runHostClicking ({ "--load-state", HostProgram::path (first), "--settle", "0.2", "--seconds", "0.2",
                                                 "--save-state", HostProgram::path (second) }, clicks);
    ASSERT_EQ (code, 0) << output;
    ASSERT_FALSE (output.contains ("not sent")) << output;
    // Each click was handled: what it did showed on the screen before the next was sent, and the
    // last before the editor closed (the host waits for that, however busy the machine).
    ASSERT_FALSE (output.contains ("showed no change")) << output;

    // Both choices of the signal have texts: the host shows one for its value.
    EXPECT_TRUE (output.contains ("name=\"Internal State\" value=0 default=0 text=\"Current\"")) << output;

    const auto sections = notificationsByClick (output);
    ASSERT_EQ (sections.size(), 6u) << output;

    // A room selected in the editor: the host heard of it through the signal, whose value lies
    // in the normalised range (as every edit of it does).
    EXPECT_TRUE (sections[1].contains ("host: edit Internal State = 0")) << output;
    EXPECT_TRUE (sections[1].contains ("host: state changed")) << output;
    for (const auto& section : sections)
        for (const auto& line : section)
            if (line.startsWith ("host: edit Internal State"))
                EXPECT_EQ (line, "host: edit Internal State = 0") << output;

    // Safe headroom: the project is modified; only the volume it pins is edited.
    EXPECT_TRUE (sections[2].contains ("host: state changed")) << output;
    EXPECT_TRUE (sections[2].contains ("host: edit Volume = 0.25")) << output;
    EXPECT_FALSE (anyStartsWith (sections[2], "host: edit Internal State")) << output;

    // Auto-bypass on render: the project is modified, and no parameter is edited.
    EXPECT_TRUE (sections[5].contains ("host: state changed")) << output;
    EXPECT_FALSE (anyStartsWith (sections[5], "host: edit")) << output;

    // The clicks did select the room and switch both, and the host saved them.
    const auto block = HostStateFile (second).pluginBlock();
    OrbisonicAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ ((juce::int64) restored.getNonParameterData (0), 6);
    EXPECT_EQ (restored.getPrivateParameterValue (1), 1.0f);
    EXPECT_EQ (restored.getPrivateParameterValue (2), 0.0f);
}

TEST (Vst3HostNotificationTest, EveryClickOnAStillPointerIsHandledBeforeTheNext)
{
    // Clicks with nothing else happening on the screen in between: the pointer stays where it
    // clicked, so no later event of the window system would bring a click that was left waiting.
    IsolatedInstall install;
    const auto state = TestEnvironment::makeTemporaryFolder ("host-still-clicks").getChildFile ("after.state");

    std::vector<juce::Point<int>> clicks;
    {
        OrbisonicAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        GuiHarness::pumpMessages (200);
        clicks = settingsClickPoints (*editor);
        ASSERT_EQ (clicks.size(), 3u);
    }

    // The auto-bypass switch five times: each turn tells the host at once.
    constexpr int turns = 5;
    for (int i = 1; i < turns; ++i)
        clicks.push_back (clicks.back());

    const auto [code, output] = runHostClicking ({ "--seconds", "0.2", "--save-state", HostProgram::path (state) }, clicks);
    ASSERT_EQ (code, 0) << output;
    ASSERT_FALSE (output.contains ("not sent")) << output;
    ASSERT_FALSE (output.contains ("showed no change")) << output;

    const auto sections = notificationsByClick (output);
    ASSERT_EQ (sections.size(), clicks.size() + 1) << output;
    for (size_t i = 3; i < sections.size(); ++i)
        EXPECT_TRUE (sections[i].contains ("host: state changed")) << "turn " << (i - 2) << "\n" << output;

    // An odd number of turns from the default (on).
    const auto block = HostStateFile (state).pluginBlock();
    OrbisonicAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.getPrivateParameterValue (2), 0.0f);
}
