#pragma once

#include "vst3-host/StrictRestoreLock.h"

#include <juce_core/juce_core.h>

/** Restores a component state into a plug-in loaded straight from its bundle's factory, keeping
    the parameter values as a host does that holds a copy of each of its own (Ardour 7.3): a copy
    the host set is marked and pushed into the controller when the host next reads it; the copies
    are read again from the controller after setComponentState only when it answers kResultOk, and
    whenever the plug-in asks for a restart with changed parameter values, on whatever thread that
    comes. Nothing is processed, as with the transport stopped. Message thread of the host. */
class ShadowValueHost
{
public:
    /** The component state of a VST3 preset file (".vstpreset") or of the host's own state file;
        empty when there is none. */
    static juce::MemoryBlock componentStateOfPreset (const juce::MemoryBlock& preset);
    static juce::MemoryBlock componentStateOfHostState (const juce::MemoryBlock& hostState);

    /** Loads the first plug-in of the bundle, lets the host set every parameter (as at the load of
        a session), restores the state holding `lock` across the restore and reading each value
        right after it, and checks a moment after the restart that followed that the host's copies,
        the controller and the plug-in's own state (byte for byte) still hold what was restored.
        Returns one line per finding ("values: ..."); what went wrong is added to the lock's
        failures. */
    static juce::String restoreAndCheck (const juce::File& bundle, const juce::MemoryBlock& componentState,
                                         StrictRestoreLock& lock);

private:
    ShadowValueHost() = delete;
};
