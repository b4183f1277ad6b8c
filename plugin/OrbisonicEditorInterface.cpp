/*
 * Implements the slots that need more than one atomic. Each setter copies its value under slotLock
 * and raises the slot's flag only after the lock is released, so a taker that sees the flag also
 * finds the value. Each taker clears the flag first and only then copies the value under the lock.
 * The download outcome maps have no flag: they are merged under the lock and handed over by
 * swapping in an empty map.
 */
#include "plugin/OrbisonicEditorInterface.h"

void OrbisonicEditorInterface::setUpdateInfo (const SoftwareUpdateDescription& update)
{
    {
        const std::lock_guard<std::mutex> guard (slotLock);
        offeredUpdate = update;
    }

    // Raised outside the lock, so a taker that sees the flag never waits for this setter.
    updateAvailable.store (true);
}

void OrbisonicEditorInterface::setStartUpStatus (bool startUpRunning, bool noInternet, bool backendProblem,
                                                 const juce::String& backendMessage)
{
    {
        const std::lock_guard<std::mutex> guard (slotLock);
        startUpStatus = { startUpRunning, noInternet, backendProblem, backendMessage };
    }

    startUpStatusChanged.store (true);
}

void OrbisonicEditorInterface::mergeDownloadTexts (const DownloadOutcomes& outcomes)
{
    const std::lock_guard<std::mutex> guard (slotLock);
    downloadTexts.insert (outcomes.begin(), outcomes.end());
}

void OrbisonicEditorInterface::addRefusedDownloadStarts (const DownloadOutcomes& refused)
{
    const std::lock_guard<std::mutex> guard (slotLock);

    // A repeated identifier takes the newer outcome here, while mergeDownloadTexts keeps the older
    // one.
    for (const auto& [id, outcome] : refused)
        refusedDownloadStarts[id] = outcome;
}

std::optional<SoftwareUpdateDescription> OrbisonicEditorInterface::takeUpdateInfo()
{
    // The flag is cleared before the slot is read, so a set that arrives during the take raises it
    // again for the next timer tick.
    if (! updateAvailable.exchange (false))
        return std::nullopt;

    const std::lock_guard<std::mutex> guard (slotLock);
    return offeredUpdate;
}

std::optional<OrbisonicEditorInterface::StartUpStatus> OrbisonicEditorInterface::takeStartUpStatus()
{
    if (! startUpStatusChanged.exchange (false))
        return std::nullopt;

    const std::lock_guard<std::mutex> guard (slotLock);
    return startUpStatus;
}

std::optional<bool> OrbisonicEditorInterface::takeRemoteLogoutOutcome() noexcept
{
    // The exchange with -1 returns a pending outcome only once: 1 becomes true and 0 becomes
    // false.
    const auto outcome = remoteLogoutOutcome.exchange (-1);
    return outcome < 0 ? std::nullopt : std::optional<bool> (outcome == 1);
}

DownloadOutcomes OrbisonicEditorInterface::takeDownloadTexts()
{
    const std::lock_guard<std::mutex> guard (slotLock);
    // Leaves an empty map behind, so each outcome is handed to the editor once.
    return std::exchange (downloadTexts, {});
}

DownloadOutcomes OrbisonicEditorInterface::takeRefusedDownloadStarts()
{
    const std::lock_guard<std::mutex> guard (slotLock);
    return std::exchange (refusedDownloadStarts, {});
}
