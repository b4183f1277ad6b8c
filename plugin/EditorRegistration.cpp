/*
 * Keeps a pointer to the processor's one open editor behind a mutex, so that any thread can raise
 * the editor's flags while the message thread attaches and detaches it. A session-ended report
 * that finds no editor is kept in sessionEndedPending and delivered on the next attach.
 * visitOnMessageThread copies the pointer under the lock and calls the work after releasing it.
 */
#include "plugin/EditorRegistration.h"

#include <juce_events/juce_events.h>

#include <utility>

void EditorRegistration::attach (OrbisonicEditorInterface& newEditor)
{
    const std::lock_guard<std::mutex> guard (lock);
    editor = &newEditor;

    // std::exchange clears the pending report as it reads it, so the report goes to the newly
    // attached editor and is not delivered twice.
    if (std::exchange (sessionEndedPending, false))
        newEditor.raiseSessionEnded();
}

void EditorRegistration::detach (OrbisonicEditorInterface& leaving)
{
    const std::lock_guard<std::mutex> guard (lock);

    // An editor that is no longer the registered one, because a newer one has attached, leaves the
    // registration and any pending report alone.
    if (editor != &leaving)
        return;

    editor = nullptr;

    // Not shown yet: the next editor shows it.
    if (leaving.takeSessionEnded())
        sessionEndedPending = true;
}

bool EditorRegistration::visit (const std::function<void (OrbisonicEditorInterface&)>& raise) const
{
    const std::lock_guard<std::mutex> guard (lock);

    if (editor == nullptr)
        return false;

    // The callback runs with the lock held, so it must not call any method of this object that
    // takes the lock again.
    raise (*editor);
    return true;
}

bool EditorRegistration::visitOnMessageThread (const std::function<void (OrbisonicEditorInterface&)>& work) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    OrbisonicEditorInterface* current = nullptr;

    {
        const std::lock_guard<std::mutex> guard (lock);
        current = editor;
    }

    if (current == nullptr)
        return false;

    // The lock is already released, so long work here does not hold up visits from other threads.
    work (*current);
    return true;
}

void EditorRegistration::raiseContentChanged() const
{
    visit ([] (OrbisonicEditorInterface& e) { e.raiseContentChanged(); });
}

void EditorRegistration::raiseSessionEnded()
{
    const std::lock_guard<std::mutex> guard (lock);

    if (editor != nullptr)
        editor->raiseSessionEnded();
    else
        sessionEndedPending = true;
}
