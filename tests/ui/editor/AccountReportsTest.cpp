// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "core/JsonFiles.h"
#include "plugin/OrbisonicAudioProcessor.h"
#include "services/ContentStatusHandler.h"
#include "services/OVAPIWrapper.h"
#include "support/FakeContentService.h"
#include "support/FakeServiceEnvironment.h"
#include "support/GuiHarness.h"
#include "support/IsolatedInstall.h"
#include "support/OtherProcessLock.h"
#include "tools/fixtures/ContentSet.h"
#include "ui/editor/OrbisonicAudioProcessorEditor.h"

#include <iostream>

namespace
{
    using Answer = FakeContentService::Answer;

    /** The editor of a processor on an isolated install, offline unless a test goes online
        before opening it; what the services report reaches it through the processor's and the
        editor's own timers, run here by hand. */
    class AccountReportsTest : public ::testing::Test
    {
    protected:
        AccountReportsTest()    { service.reset(); }

        ~AccountReportsTest() override
        {
            service.release();
            editor.reset();
            processor.reset();
        }

        /** Opens the editor once the processor's own start-up run has ended, or at once. */
        void open (bool afterStartUp = true)
        {
            fixtures::ContentSet::write (install.factoryFolder (dcSpace).parent_path());
            processor = std::make_unique<OrbisonicAudioProcessor>();
            if (afterStartUp)
                ASSERT_TRUE (routineEnded());
            editor = std::make_unique<OrbisonicAudioProcessorEditor> (*processor);
            tick();
        }

        bool routineEnded()
        {
            return GuiHarness::pumpUntil ([this] { return ! processor->getServices().isStartUpRoutineRunning(); }, 60000);
        }

        /** Waits until the service has received a request on the route (usage events may come
            before it). */
        bool waitForRequestTo (const juce::String& route)
        {
            return GuiHarness::pumpUntil ([&]
            {
                for (const auto& request : service.getRequests())
                    if (request.path.endsWith (route))
                        return true;
                return false;
            }, 60000);
        }

        /** The processor's timer, then the editor's. */
        void tick()
        {
            processor->getServices().applyServiceReports();
            if (editor != nullptr)
                editor->timerCallback();
        }

        /** Ticks until the condition holds. */
        bool tickUntil (const std::function<bool()>& condition)
        {
            return GuiHarness::pumpUntil ([&] { tick(); return condition(); }, 60000);
        }

        static void writeTokens (const juce::String& token)
        {
            TokensDescription tokens;
            tokens.loginSuccessful = true;
            tokens.token = token;
            tokens.username = "anna";
            tokens.user_id = 42;
            ASSERT_TRUE (ContentStatusHandler::saveTokens (tokens).isEmpty());
        }

        juce::String accountMessage()
        {
            auto& dialog = editor->getAccountDialog();
            return dialog.isVisible() && dialog.getMessagePanel().isVisible() ? dialog.getMessageText().getText().trim() : juce::String();
        }

        juce::String errorTitle()
        {
            auto& dialog = editor->getErrorDialog();
            return dialog.isVisible() ? dialog.getTitleLabel().getText() : juce::String();
        }

        void clickSync()
        {
            GuiHarness::click (*editor->getTopBar().syncButton);
        }

        FakeContentService& service = FakeContentService::shared();
        IsolatedInstall install;
        FakeServiceEnvironment serviceEnvironment { service };
        std::unique_ptr<OrbisonicAudioProcessor> processor;
        std::unique_ptr<OrbisonicAudioProcessorEditor> editor;
    };
}

//==================================================================================================
TEST_F (AccountReportsTest, ASyncWhileNobodyIsLoggedInReportsNoFailedLogIn)
{
    serviceEnvironment.goOnline();
    open();

    // The sync's run holds at the service's status until the test lets it go.
    service.setAnswer (Answer::route ("/status").body ("{}").hang());
    service.clearRequests();
    clickSync();
    ASSERT_TRUE (waitForRequestTo ("/status"));
    service.release();
    ASSERT_TRUE (routineEnded());

    for (int i = 0; i < 3; ++i)
        tick();

    EXPECT_EQ (accountMessage(), juce::String());
    EXPECT_EQ (errorTitle(), juce::String());
    EXPECT_FALSE (editor->getAccountDialog().isLoggedIn());

    // A log-in the user started and the service refused still says that it failed.
    service.setAnswer (Answer::route ("/user/login").status (401).body ("{}"));
    ASSERT_TRUE (processor->getServices().getContentStatusHandler()->loginAsync ("anna", "wrong"));
    EXPECT_TRUE (tickUntil ([&] { return accountMessage().isNotEmpty(); }));
    EXPECT_EQ (accountMessage(), "Log in process failed!");
}

TEST_F (AccountReportsTest, AnExpiredSessionSaysThatItEndedAndNotThatALogInFailed)
{
    writeTokens ("tok-OLD");
    service.setAnswer (Answer::route ("/user/loginstatus").body (R"({"status":1})"));
    service.setAnswer (Answer::route ("/user/refresh").status (401).body ("{}").hang());
    serviceEnvironment.goOnline();
    open (false);

    // The processor's own start is still waiting for its renewal when the editor opens.
    ASSERT_TRUE (waitForRequestTo ("/user/refresh"));
    ASSERT_TRUE (editor->getAccountDialog().isLoggedIn());
    EXPECT_EQ (editor->getSettingsPage().getInner().accountNameLabel.getText(), "anna");
    EXPECT_TRUE (editor->getSettingsPage().getInner().logOutRow.isVisible());
    service.release();
    ASSERT_TRUE (routineEnded());

    EXPECT_TRUE (tickUntil ([&] { return accountMessage().isNotEmpty(); }));
    EXPECT_EQ (accountMessage(), "Your myORVANE session has ended. Please log in again.");
    EXPECT_FALSE (editor->getAccountDialog().isLoggedIn());
    EXPECT_EQ (editor->getSettingsPage().getInner().accountNameLabel.getText(), "Not logged in");
    EXPECT_FALSE (editor->getSettingsPage().getInner().logOutRow.isVisible());
    EXPECT_FALSE (ContentStatusHandler::getTokensFile().exists()) << "the service ended the session: its file goes too";
}

TEST_F (AccountReportsTest, ASessionThatEndedBeforeTheWindowOpenedIsToldByTheNextEditorOnly)
{
    writeTokens ("tok-OLD");
    service.setAnswer (Answer::route ("/user/loginstatus").body (R"({"status":1})"));
    service.setAnswer (Answer::route ("/user/refresh").status (401).body ("{}"));
    serviceEnvironment.goOnline();

    // The host loads the project: the processor's start-up ends the session and its timer takes
    // the report while no window is open.
    fixtures::ContentSet::write (install.factoryFolder (dcSpace).parent_path());
    processor = std::make_unique<OrbisonicAudioProcessor>();
    ASSERT_TRUE (routineEnded());
    tick();
    ASSERT_FALSE (processor->getServices().getContentStatusHandler()->getAPIWrapper()->hasToken());

    // Later the user opens the window: it says why nobody is logged in any more.
    editor = std::make_unique<OrbisonicAudioProcessorEditor> (*processor);
    EXPECT_TRUE (tickUntil ([&] { return accountMessage().isNotEmpty(); }));
    EXPECT_EQ (accountMessage(), "Your myORVANE session has ended. Please log in again.");
    EXPECT_FALSE (editor->getAccountDialog().isLoggedIn());

    // Told once: "OK" leaves the log-in page, and the message does not come back.
    GuiHarness::click (editor->getAccountDialog().getMessageOkButton());
    EXPECT_TRUE (tickUntil ([&] { return editor->getAccountDialog().getShownPage() == AccountDialog::Page::logIn; }));
    EXPECT_EQ (accountMessage(), juce::String());

    // The next window opens on the log-in page without it.
    editor.reset();
    editor = std::make_unique<OrbisonicAudioProcessorEditor> (*processor);
    EXPECT_TRUE (tickUntil ([&] { return editor->getAccountDialog().getShownPage() == AccountDialog::Page::logIn; }));
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ (accountMessage(), juce::String());
}

TEST_F (AccountReportsTest, OfflineTheSettingsPageSaysNobodyIsLoggedInAndChecksSayTheyCouldNotReachTheService)
{
    open();
    auto& page = editor->getSettingsPage();
    auto& inner = page.getInner();
    GuiHarness::click (*editor->getTopBar().settingsButton);
    ASSERT_TRUE (page.isVisible());

    EXPECT_EQ (inner.accountNameLabel.getText(), "Not logged in");
    EXPECT_FALSE (inner.logOutRow.isVisible());

    // "Check updates" cannot reach the service: it says so.
    GuiHarness::click (inner.checkUpdatesButton);
    EXPECT_TRUE (tickUntil ([&] { return errorTitle().isNotEmpty(); }));
    EXPECT_EQ (errorTitle(), "Could not check for updates");
    GuiHarness::click (editor->getErrorDialog().getOkButton());
    ASSERT_EQ (errorTitle(), juce::String());

    // Neither can the sync.
    clickSync();
    ASSERT_TRUE (routineEnded());
    EXPECT_TRUE (tickUntil ([&] { return errorTitle().isNotEmpty(); }));
    EXPECT_EQ (errorTitle(), "Could not sync with myORVANE");
    GuiHarness::click (editor->getErrorDialog().getOkButton());

    // A run that nobody asked for stays quiet.
    processor->getServices().getContentStatusHandler()->startStartUpRoutine();
    ASSERT_TRUE (routineEnded());
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ (errorTitle(), juce::String());
    EXPECT_EQ (accountMessage(), juce::String());
}

//==================================================================================================
// A measurement, run by hand (--gtest_also_run_disabled_tests --gtest_filter='*Measure*'): the time
// of each account step through the processor and its editor, with the token file's or the
// session check's lock free and held by another process, and how soon after that process lets go
// the token file holds the instance's session. Prints the figures; asserts nothing about time.
TEST_F (AccountReportsTest, DISABLED_MeasureTheAccountStepsWhileAnotherProcessHoldsATokenLock)
{
    const auto tokensFile = ContentStatusHandler::getTokensFile();
    fixtures::ContentSet::write (install.factoryFolder (dcSpace).parent_path());
    const auto secondsOf = [] (const std::function<void()>& step)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        step();
        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    };
    const auto storedToken = [&tokensFile]
    {
        juce::var stored;
        readEncryptedJSONFile (tokensFile, stored, TokensDescription::getFileKeyText());
        return stored["token"].toString();
    };

    for (int round = 0; round < 3; ++round)
    {
        for (const juce::String lockedName : { "", ContentStatusHandler::tokensFileName, ContentStatusHandler::sessionCheckName })
        {
            service.reset();
            service.keepSessions ({ "token-5" });
            writeTokens ("token-5");
            serviceEnvironment.goOnline();

            std::unique_ptr<OtherProcessLock> otherHost;
            const auto holdLock = [&]
            {
                if (lockedName.isNotEmpty())
                {
                    otherHost = std::make_unique<OtherProcessLock> (tokensFile.getSiblingFile (lockedName));
                    ASSERT_TRUE (otherHost->isHeld());
                }
            };

            holdLock();
            const auto load = secondsOf ([&] { processor = std::make_unique<OrbisonicAudioProcessor>(); });
            const auto openEditor = secondsOf ([&] { editor = std::make_unique<OrbisonicAudioProcessorEditor> (*processor); tick(); });
            auto& dialog = editor->getAccountDialog();

            const auto logOut = secondsOf ([&] { GuiHarness::click (dialog.getLogOutButton()); });
            tickUntil ([&] { return ! dialog.isLoggedIn(); });

            dialog.getUserNameEditor().setText ("anna");
            dialog.getPasswordEditor().setText ("secret");
            const auto logIn = secondsOf ([&]
            {
                GuiHarness::click (dialog.getSubmitButton());
                tickUntil ([&] { return dialog.isLoggedIn(); });
            });

            // The other process lets go: the session this instance holds (renewed meanwhile, maybe)
            // reaches the file.
            const auto& handler = *processor->getServices().getContentStatusHandler();
            otherHost.reset();
            const auto landed = secondsOf ([&] { GuiHarness::pumpUntil ([&] { return storedToken() == handler.getTokens().token; }, 60000); });
            routineEnded();

            // Closing while the lock is held again, with a log-out not yet written.
            holdLock();
            GuiHarness::click (dialog.getLogOutButton());
            const auto unload = secondsOf ([&] { editor.reset(); processor.reset(); });
            otherHost.reset();

            std::cout << "round " << round << ", lock " << (lockedName.isEmpty() ? juce::String ("free") : "held: " + lockedName)
                      << juce::String::formatted (": load %.3f s, open editor %.3f s, log-out %.3f s, log-in %.3f s, "
                                                  "written %.3f s after release, unload %.3f s", load, openEditor, logOut, logIn,
                                                  lockedName.isEmpty() ? 0.0 : landed, unload)
                      << std::endl;
        }
    }
}
