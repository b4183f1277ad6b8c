#pragma once

#include "core/SoftwareUpdateDescription.h"
#include "core/TokensDescription.h"

#include <juce_core/juce_core.h>

/** What the online services report to the plug-in. Called on the services' own threads (and on
    the task runtime's threads for an update notice), one call at a time, never after the
    listener has been removed; an implementation must not wait for the message thread.
    Nothing is ever deleted through this interface.
*/
class ContentStatusListener
{
public:
    /** After every log-in attempt (and only then): a copy of the record then held. */
    virtual void loginStateChanged (TokensDescription tokens) = 0;
    /** The start-up routine found that the service no longer accepts the held log-in, emptied
        the record and removed the token file. Never sent when nobody was logged in, nor for a
        session that a log-in or log-out had replaced meanwhile, nor when the token file held
        another session (renewed or logged in by another instance or host): the handler then
        holds that one, and the run goes on with it. */
    virtual void sessionEnded() = 0;
    /** The token file changed elsewhere (another instance or host logged out, in or anew, or
        renewed) and the held record followed it: a copy of the record now held (empty when the
        file is gone). No log-in of this instance's, and no ended session to tell the user of. */
    virtual void sessionFollowed (TokensDescription) {}
    /** The item folders that changed and the ids of every room the service listed; sent only after
        a complete catalogue answer, so items missing from the ids may be removed. */
    virtual void roomsUpdated (const juce::StringArray& changedFolders, const juce::Array<juce::int64>& listedIds) = 0;
    virtual void headphonesUpdated (const juce::StringArray& changedFolders, const juce::Array<juce::int64>& listedIds) = 0;
    /** The ids of every binaural profile the service listed; only after a complete answer. */
    virtual void binauralProfilesUpdated (const juce::Array<juce::int64>& listedIds) = 0;
    virtual void newsUpdated() = 0;
    /** The installed compensation bundle is the service's, but not the one the content library
        read (another instance or host installed it): the compensations are to be read again. */
    virtual void compensationsInstalled() {}
    /** Items whose folders an installation elsewhere was replacing when the content library was
        read have been loaded into it since: what lists them is to be shown again. */
    virtual void itemsLoadedAfterReplacement() {}
    virtual void startUpRoutineStarted() = 0;
    /** Exactly once at the end of every run of the start-up routine. */
    virtual void startUpRoutineFinished() = 0;
    virtual void softwareUpdateAvailable (SoftwareUpdateDescription update) = 0;
    /** An update check started with startUpdateCheck got no answer from the service. */
    virtual void softwareUpdateCheckFailed() = 0;

protected:
    ~ContentStatusListener() = default;
};
