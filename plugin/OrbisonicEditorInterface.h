#pragma once

#include "core/SoftwareUpdateDescription.h"
#include "plugin/DownloadOutcome.h"

#include <atomic>
#include <mutex>
#include <optional>

/** What the processor hands to its open editor, from any thread: flags and slots that the
    editor's own timer takes on the message thread. Raising a flag or filling a slot only stores
    an atomic or copies a value under the slot's lock, so that it may be done under the processor's
    editor-registration lock. The editor implements updateFromNonParameterData, which the
    processor calls directly on the message thread only.
*/
class OrbisonicEditorInterface
{
public:
    virtual ~OrbisonicEditorInterface() = default;

    /** The start-up routine's state as the top bar shows it. */
    struct StartUpStatus
    {
        bool running = false, noInternet = false, backendProblem = false;
        juce::String backendMessage;
    };

    //==============================================================================
    // Raised by the processor (any thread).
    void raiseContentChanged() noexcept                 { contentChanged.store (true); }
    void raiseLoginResult() noexcept                    { loginResult.store (true); }
    void raiseSessionEnded() noexcept                   { sessionEnded.store (true); }
    /** The account changed without a log-in here (another instance or host logged out or in). */
    void raiseAccountChanged() noexcept                 { accountChanged.store (true); }
    void raiseUpdateCheckFailed() noexcept              { updateCheckFailed.store (true); }
    void raiseNonParameterDataChanged() noexcept        { nonParameterDataChanged.store (true); }
    void setRemoteLogoutOutcome (bool accepted) noexcept { remoteLogoutOutcome.store (accepted ? 1 : 0); }

    /** Stores the offered update for the update dialog and raises the update-available flag. */
    void setUpdateInfo (const SoftwareUpdateDescription& update);

    /** Stores the start-up status for the top bar and raises the status-changed flag. */
    void setStartUpStatus (bool startUpRunning, bool noInternet, bool backendProblem, const juce::String& backendMessage);

    /** Adds the texts of identifiers that the editor does not hold yet (an identifier already
        there keeps its text). */
    void mergeDownloadTexts (const DownloadOutcomes& outcomes);

    /** Adds downloads that the editor asked for and that could not start, each with its first
        error text. */
    void addRefusedDownloadStarts (const DownloadOutcomes& refused);

    /** Reads the processor's non-parameter values into the views (message thread). */
    virtual void updateFromNonParameterData() = 0;

    //==============================================================================
    // Taken by the editor's timer (message thread): each returns what was raised and clears it.
    bool takeContentChanged() noexcept                  { return contentChanged.exchange (false); }
    bool takeLoginResult() noexcept                     { return loginResult.exchange (false); }
    bool takeSessionEnded() noexcept                    { return sessionEnded.exchange (false); }
    bool takeAccountChanged() noexcept                  { return accountChanged.exchange (false); }
    bool takeUpdateCheckFailed() noexcept               { return updateCheckFailed.exchange (false); }
    bool takeNonParameterDataChanged() noexcept         { return nonParameterDataChanged.exchange (false); }
    std::optional<SoftwareUpdateDescription> takeUpdateInfo();
    std::optional<StartUpStatus> takeStartUpStatus();
    std::optional<bool> takeRemoteLogoutOutcome() noexcept;
    DownloadOutcomes takeDownloadTexts();
    DownloadOutcomes takeRefusedDownloadStarts();

private:
    std::atomic<bool> contentChanged { false }, loginResult { false }, nonParameterDataChanged { false };
    std::atomic<bool> updateAvailable { false }, startUpStatusChanged { false };
    std::atomic<bool> sessionEnded { false }, updateCheckFailed { false }, accountChanged { false };
    std::atomic<int> remoteLogoutOutcome { -1 };         // -1 none, 0 refused, 1 accepted

    std::mutex slotLock;
    SoftwareUpdateDescription offeredUpdate;            // guarded by slotLock
    StartUpStatus startUpStatus;                        // guarded by slotLock
    DownloadOutcomes downloadTexts;                     // guarded by slotLock
    DownloadOutcomes refusedDownloadStarts;             // guarded by slotLock
};
