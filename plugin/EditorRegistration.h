#pragma once

#include "plugin/OrbisonicEditorInterface.h"

#include <functional>
#include <mutex>

/** The processor's record of its open editor. The editor registers itself when it is built and
    leaves before it goes; any thread reaches it only through visit, under this object's lock,
    and may there only raise its flags or fill its slots. The message thread, on which the editor
    comes and goes, may also reach it for longer work through visitOnMessageThread.

    The end of a session is the one report kept for a later editor: the user learns of it however
    long after it the window opens.
*/
class EditorRegistration
{
public:
    void attach (OrbisonicEditorInterface& editor);
    /** Returns once no visit of the editor is under way; none begins afterwards. */
    void detach (OrbisonicEditorInterface& editor);

    /** Calls `raise` with the registered editor under the lock; false when none is registered. */
    bool visit (const std::function<void (OrbisonicEditorInterface&)>& raise) const;

    /** Message thread only: calls `work` with the registered editor without holding the lock
        (the editor cannot leave meanwhile, as it leaves on this thread). */
    bool visitOnMessageThread (const std::function<void (OrbisonicEditorInterface&)>& work) const;

    void raiseContentChanged() const;

    /** Raises the open editor's session-ended flag. With no editor open, the report waits for the
        next one to attach; an editor that leaves before its timer took the flag hands it back. */
    void raiseSessionEnded();

private:
    mutable std::mutex lock;
    OrbisonicEditorInterface* editor = nullptr;     // written under lock on the message thread
    bool sessionEndedPending = false;               // guarded by lock
};
