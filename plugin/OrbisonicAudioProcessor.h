#pragma once

#include "content/OrbisonicDCLoader.h"
#include "core/ActiveTimeCounter.h"
#include "plugin/OVPluginProcessorBase.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "plugin/ProcessorAudioPath.h"
#include "plugin/ProcessorServices.h"

#include <atomic>
#include <memory>

/** The product's audio processor: the object the host creates for each plug-in instance. It
    keeps the host interface, the content selection and the lifecycle; its audio path
    (ProcessorAudioPath) processes the signal.

    At construction it loads the user's settings and all installed content, checks the stored
    compensation and binaural profile against it and selects the default room. The selection
    (room, playback system, headphone emulation, compensation, binaural profile and the engine
    switches) lives in the non-parameter store and is applied to the engine objects from there.

    Parameter and selection changes may arrive on any thread. What they change on the audio path
    is stored in atomics there and taken over by the audio thread at the start of its next block. */
class OrbisonicAudioProcessor : public OVPluginProcessorBase
{
public:
    OrbisonicAudioProcessor();

    /** As the default constructor, with the clock that the session counter reads. */
    explicit OrbisonicAudioProcessor (ActiveTimeCounter::Clock sessionClock);

    ~OrbisonicAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    /** The room's response and the latency in room mode, the latency alone otherwise; a selected
        room counts from the moment it is selected, so that a host that reads the tail when it
        activates the plug-in finds it covered. The timer tells the host of a change, as a latency
        change (the only one the VST3 wrapper passes on). Any thread. */
    double getTailLengthSeconds() const override;

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void createNonParameterDataManager() override;

    void timerCallback() override;

    //==============================================================================
    // Content selection (message thread; reApplySelection (true) on the thread restoring state)

    /** Selects a room: stored as the selected item and applied with the room's own playback system. */
    void selectSpace (juce::int64 id);

    /** Selects a headphone emulation; the stored playback system is cleared. */
    void selectHeadphones (juce::int64 id);

    /** Selects a headphone compensation (0 or an unknown identifier: none), remembered in the settings. */
    void selectHeadphoneCompensation (juce::int64 id);

    /** Selects a binaural profile (an unknown identifier becomes 0), remembered in the settings. */
    void selectBinauralProfile (juce::int64 id);

    /** Selects a playback system of the selected room; the caller has set the room record's
        selected playback system to it first. */
    void selectPlaybackSystem (juce::int64 id);

    /** Applies the stored selection, then tells the host that the state changed. */
    void reApplySelection (bool restoringState) override;

    /** Applies the stored selection to the render mode, the spatial wrapper, the headphone
        emulation, the compensation and the output trim. After a state restore a binaural profile
        that is no longer installed is replaced by the default profile. */
    void applySelection (bool restoringState);

    /** Deletes all downloaded content and clears the selected item and binaural profile. */
    void deleteUserContent();

    /** Replaces a stored binaural profile that is not installed by the default profile, and a
        stored compensation that is not installed by none, in the store and in the settings. */
    void validateStoredSelection();

    /** Stores the "send usage data" setting (the settings file is written). */
    void setSendUsageData (bool send);

    // Setters of the engine switches (then applied) and of the views' filters and sort orders.
    void setHeadtrackerOnOff (bool on);
    void setSpatialEngineOn (bool on);
    void setSpatialEngineOrder (int order);
    void setSelectedSpacesFilter (int filter);
    void setSelectedSpacesOrder (int order);
    void setSelectedSpacesOrderDirection (bool direction);
    void setSelectedHeadphonesFilter (int filter);
    void setSelectedHeadphonesOrder (int order);
    void setSelectedHeadphonesOrderDirection (bool direction);

    /** The content library, the user settings and the session counter. */
    OrbisonicDCLoader& getContentLoader() noexcept                    { return *contentLoader; }
    PersistanceSettingsHandler& getSettingsHandler() noexcept         { return *settingsHandler; }
    ActiveTimeCounter& getSessionCounter() noexcept                   { return sessionCounter; }

    /** The online side: download manager, services handler, usage events, the open editor. */
    ProcessorServices& getServices() noexcept                         { return *services; }

    /** Selects a default room that a download has just installed, unless another room is
        requested already (message thread). */
    void selectDefaultRoomAfterDownload (juce::int64 id);

    //==============================================================================
    /** The audio path: render mode, trim, engine objects, meters and the state of the set-up. */
    ProcessorAudioPath& getAudioPath() noexcept                     { return audioPath; }
    const ProcessorAudioPath& getAudioPath() const noexcept         { return audioPath; }

private:
    // Message thread
    void announceTailChange();

    // Selection
    void notifyHostOfStateChange();
    void markStateChanged();
    void applyRoomTarget (juce::int64 item, juce::int64 profile, bool restoringState);

    // Parameter rules
    void setVolumeParameterDb (float decibels, bool asGesture);
    bool isSafeHeadroomOn();

    //==============================================================================
    // Declared first so that the engine objects, which hold plain pointers to the library, go
    // before it.
    std::shared_ptr<OrbisonicDCLoader> contentLoader;
    std::unique_ptr<PersistanceSettingsHandler> settingsHandler;
    ActiveTimeCounter sessionCounter;
    std::unique_ptr<ProcessorServices> services;    // released first by the destructor

    // Written by parameterChanged on any thread: the volume to go back to when the safe headroom
    // is switched off.
    std::atomic<float> rememberedVolumeDb { 0.0f };

    double announcedTailSeconds = 0.0;          // message thread

    // After the library: the engine objects hold plain pointers to it.
    ProcessorAudioPath audioPath { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicAudioProcessor)
};

/** The processor's editor window. Defined by the interface layer above this one, which is linked
    into the same module, so that the processor never includes the interface. Message thread. */
juce::AudioProcessorEditor* createOrbisonicEditor (OrbisonicAudioProcessor& processor);
