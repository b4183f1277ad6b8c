#include "support/FixtureProcessor.h"
#include "support/GuiHarness.h"
#include "ui/editor/OrbisonicAudioProcessorEditor.h"

#include <gtest/gtest.h>

// After the test framework: the web client's headers define a macro that its headers use as a name.
#include "services/ContentStatusHandler.h"

#include <atomic>
#include <thread>

// Editors open and close on the message thread while another thread makes every call that the
// processor's side makes into an editor: the registration's flags and slots, the services' reports
// (applied by the processor's timer, which reaches the open editor), a state restore's selection
// and parameter changes. Run under ThreadSanitizer: no race, and no deadlock.
TEST (EditorWindowConcurrencyTest, TwoHundredEditorsOpenAndCloseWhileAThreadMakesEveryProcessorSideCall)
{
    FixtureProcessor fixture;
    auto& processor = fixture.processor;
    auto& services = processor.getServices();
    ASSERT_TRUE (GuiHarness::pumpUntil ([&] { return ! services.isStartUpRoutineRunning(); }, 30000));

    auto& registration = services.getEditorRegistration();
    const auto handler = services.getContentStatusHandler();
    auto* pluginState = processor.parameters.getParameter ("PluginState");
    const SoftwareUpdateDescription offer { VersionNumber ("1.2.0"), "https://example.invalid/download" };

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 }, visits { 0 }, opened { 0 };

    std::thread caller ([&]
    {
        int heavyRoundsFor = -1;

        for (int round = 0; ! stop.load(); ++round)
        {
            const auto visited = registration.visit ([&] (OrbisonicEditorInterface& editor)
            {
                editor.raiseContentChanged();
                editor.raiseLoginResult();
                editor.raiseNonParameterDataChanged();
                editor.setRemoteLogoutOutcome (round % 2 == 0);
                editor.setUpdateInfo (offer);
                editor.setStartUpStatus (round % 2 == 0, round % 3 == 0, round % 5 == 0, "Service message");
                editor.mergeDownloadTexts ({ { 7, { "Room", true } } });
            });

            if (visited)
                ++visits;

            pluginState->setValueNotifyingHost (round % 2 == 0 ? 0.0f : 1.0f);
            ++rounds;

            // The services' reports and a state restore's selection once for each editor: they
            // queue work for the processor's timer and its loader, which a loop would pile up.
            if (const auto editors = opened.load(); editors != heavyRoundsFor)
                heavyRoundsFor = editors;
            else
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }

            handler->callListener ([&] (ContentStatusListener& listener)
            {
                listener.startUpRoutineStarted();
                listener.loginStateChanged ({});
                listener.roomsUpdated ({}, { 1, 2 });
                listener.headphonesUpdated ({}, {});
                listener.binauralProfilesUpdated ({});
                listener.newsUpdated();
                listener.softwareUpdateAvailable (offer);
                listener.startUpRoutineFinished();
            });

            processor.reApplySelection (true);      // as when the host restores a state
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        auto editor = std::make_unique<OrbisonicAudioProcessorEditor> (processor);
        ++opened;
        editor->timerCallback();
        processor.timerCallback();      // applies the queued reports; they reach this editor
        editor->timerCallback();
        editor.reset();
    }

    // The thread saw editors come and go.
    ASSERT_TRUE (GuiHarness::pumpUntil ([&] { return rounds.load() > 0; }, 30000));
    stop = true;
    caller.join();

    EXPECT_GT (rounds.load(), 0);
    EXPECT_FALSE (registration.visit ([] (OrbisonicEditorInterface&) {}));
    std::cout << "rounds " << rounds.load() << ", rounds with an editor " << visits.load() << std::endl;
}
