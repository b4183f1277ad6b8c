#include "plugin/OrbisonicAudioProcessor.h"
#include "content/ContentFolders.h"
#include "core/Constants.h"
#include "core/ContentLoadMessages.h"
#include "plugin/NonParameterDataManager.h"
#include "core/Numeric.h"
#include "plugin/ParameterLayouts.h"
#include "platform/PlatformFolders.h"

#include <cmath>

namespace
{
    enum PublicParameterIndex  { pluginStateIndex = 0, volumeIndex = 1, internalStateIndex = 2 };
    enum PrivateParameterIndex { selectedViewIndex = 0, safeHeadroomIndex = 1, autoBypassRenderIndex = 2 };

    // Entries of the non-parameter store.
    enum NonParameterIndex
    {
        itemEntry = 0, playbackSystemEntry, compensationEntry, profileEntry,
        headtrackerEntry, spatialEngineOnEntry, spatialEngineOrderEntry,
        spacesFilterEntry, spacesOrderEntry, spacesOrderDirectionEntry,
        headphonesFilterEntry, headphonesOrderEntry, headphonesOrderDirectionEntry
    };

    constexpr int tickPeriodMs = 1000;

    /** How long the constructor, where the host waits, tries for a lock that another host may hold. */
    constexpr double shortLockWaitMs = 100;

}

//==============================================================================
OrbisonicAudioProcessor::OrbisonicAudioProcessor()
    : OrbisonicAudioProcessor (ActiveTimeCounter::Clock())
{
}

OrbisonicAudioProcessor::OrbisonicAudioProcessor (ActiveTimeCounter::Clock sessionClock)
    : settingsHandler (std::make_unique<PersistanceSettingsHandler>()),
      sessionCounter (std::move (sessionClock))
{
    createStateXML();
    createNonParameterDataManager();
    nonParameterData->setDefaults();

    // The compensation and profile chosen last in any instance.
    settingsHandler->load();
    setNonParameterData (compensationEntry, juce::var (settingsHandler->getUserHeadphoneCompensation()));
    setNonParameterData (profileEntry, juce::var (settingsHandler->getUserBinauralProfile()));

    const auto documents = PlatformFolders::getProductDocumentsFolder();

    for (const auto& name : { Constants::News, Constants::BinauralProfiles, Constants::Compensations })
    {
        const auto folder = documents.getChildFile (name.toString());

        if (! folder.exists())
            folder.createDirectory();
    }

    getUserContentFolder (dcHeadphones);
    getUserContentFolder (dcSpace);

    auto downloadManager = ProcessorServices::makeDownloadManager();
    contentLoader = std::make_shared<OrbisonicDCLoader> (downloadManager);
    audioPath.getHeadphoneCompensation().setContentLoader (contentLoader.get());
    audioPath.getHeadphoneEmulation().setContentLoader (contentLoader.get());
    audioPath.getSpatialWrapper().setContentLoader (contentLoader.get());
    audioPath.getSpatialWrapper().setPrerenderedGainDb (ProcessorAudioPath::prerenderedPassThroughGainDb);

    // Online: listens and reads the token file here; nothing is sent from this thread.
    services = std::make_unique<ProcessorServices> (std::move (downloadManager), contentLoader, *settingsHandler,
                                                    getWrapperTypeDescription (wrapperType),
                                                    [this] (juce::int64 id) { selectDefaultRoomAfterDownload (id); });

    // The settings file is written once at every start, with what it holds by now: another
    // instance may have changed a setting since it was loaded above.
    settingsHandler->save();
    services->setSendUsageData (settingsHandler->getSendUsageData());

    contentLoader->loadAll();
    validateStoredSelection();

    audioPath.setAutoBypassSource (hiddenProcessor.privateParameters.getRawParameterValue ((*privateParameterIds)[autoBypassRenderIndex]));

    if (const auto room = contentLoader->findDefaultSpace())
    {
        selectSpace (room->ID);
    }
    else
    {
        applySelection (false);
        notifyHostOfStateChange();
    }

    // One short try here, where the host waits: an installation of another host may hold a
    // folder, and the start-up routine tidies it then on its own thread.
    OrbisonicDCLoader::removeEmptyItemFolders (true, dcNone, shortLockWaitMs);

    services->startStartUpRoutine();
    startTimer (tickPeriodMs);
    ContentLoadMessages::clear();
}

OrbisonicAudioProcessor::~OrbisonicAudioProcessor()
{
    stopTimer();

    // The services go before the engine and the content library: no service thread is left to
    // reach them once they are destroyed.
    services->sendSessionLength (sessionCounter);
    services.reset();
}

void OrbisonicAudioProcessor::timerCallback()
{
    announceTailChange();
    services->timerTick();
}

void OrbisonicAudioProcessor::createNonParameterDataManager()
{
    nonParameterData = std::make_shared<NonParameterDataManager>();
}

//==============================================================================
void OrbisonicAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    audioPath.prepare (sampleRate, maximumExpectedSamplesPerBlock,
                       isNonRealtime() && getPrivateParameterValue (autoBypassRenderIndex) > 0.5f);

    // The session counts from the first preparation; bypassed time counts while "PluginState" is off.
    if (auto* pluginState = parameters.getRawParameterValue (publicParameterIds[pluginStateIndex]))
        sessionCounter.setActive (pluginState->load() < 0.5f);

    sessionCounter.start();
}

void OrbisonicAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioPath.process (buffer);
}

void OrbisonicAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioPath.processBypassed (buffer);
}

double OrbisonicAudioProcessor::getTailLengthSeconds() const
{
    return audioPath.getTailLengthSeconds();
}

void OrbisonicAudioProcessor::announceTailChange()
{
    const auto tail = getTailLengthSeconds();

    if (std::abs (tail - announcedTailSeconds) < 1.0e-9)
        return;

    announcedTailSeconds = tail;

    // The host asks for the tail again when it learns of a latency change.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails{}.withLatencyChanged (true));
}

//==============================================================================
juce::AudioProcessorEditor* OrbisonicAudioProcessor::createEditor()
{
    return createOrbisonicEditor (*this);
}

bool OrbisonicAudioProcessor::hasEditor() const
{
    return true;
}

//==============================================================================
bool OrbisonicAudioProcessor::isSafeHeadroomOn()
{
    return getPrivateParameterValue (safeHeadroomIndex) > 0.5f;
}

void OrbisonicAudioProcessor::setVolumeParameterDb (float decibels, bool asGesture)
{
    auto* volume = parameters.getParameter (publicParameterIds[volumeIndex]);
    if (volume == nullptr)
        return;

    if (asGesture)
        volume->beginChangeGesture();

    volume->setValueNotifyingHost (volume->convertTo0to1 (decibels));

    if (asGesture)
        volume->endChangeGesture();
}

void OrbisonicAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    OVPluginProcessorBase::parameterChanged (parameterID, newValue);

    switch (publicParameterIds.indexOf (parameterID))
    {
        case pluginStateIndex:
        {
            const bool on = newValue > 0.5f;
            audioPath.setPluginStateOn (on);
            sessionCounter.setActive (! on);
            break;
        }

        case volumeIndex:
            if (isSafeHeadroomOn())
            {
                if (! Numeric::approximatelyEqual (newValue, ParameterLayouts::safeHeadroomVolumeDb))
                    setVolumeParameterDb (ParameterLayouts::safeHeadroomVolumeDb, false);
            }
            else
            {
                audioPath.setVolumeStageDb (newValue);
                rememberedVolumeDb.store (newValue);
            }
            break;

        default:
            break;
    }

    const auto privateIndex = privateParameterIds->indexOf (parameterID);

    // A private parameter is saved with the state but never published: the host learns that the
    // state changed from the change details alone.
    if (privateIndex >= 0)
        markStateChanged();

    if (privateIndex == safeHeadroomIndex)
    {
        if (isSafeHeadroomOn())
        {
            if (parameters.getParameter (publicParameterIds[volumeIndex]) != nullptr)
            {
                setVolumeParameterDb (ParameterLayouts::safeHeadroomVolumeDb, true);
                audioPath.setVolumeStageDb (ParameterLayouts::safeHeadroomVolumeDb);
            }
        }
        else
        {
            setVolumeParameterDb (rememberedVolumeDb.load(), true);
        }
    }
}

//==============================================================================
void OrbisonicAudioProcessor::selectSpace (juce::int64 id)
{
    setNonParameterData (itemEntry, juce::var (id));
    services->trackRoomSelected (id);
    reApplySelection (false);
}

void OrbisonicAudioProcessor::selectHeadphones (juce::int64 id)
{
    setNonParameterData (itemEntry, juce::var (id));
    setNonParameterData (playbackSystemEntry, juce::var ((juce::int64) 0));
    services->trackHeadphonesSelected (id);
    reApplySelection (false);
}

void OrbisonicAudioProcessor::selectHeadphoneCompensation (juce::int64 id)
{
    const juce::int64 value = contentLoader->findCompensation (id) != nullptr ? id : 0;
    setNonParameterData (compensationEntry, juce::var (value));
    settingsHandler->setUserHeadphoneCompensation (value);
    services->trackCompensationSelected (value);
    reApplySelection (false);
}

void OrbisonicAudioProcessor::selectBinauralProfile (juce::int64 id)
{
    const juce::int64 value = contentLoader->findBinauralProfile (id) != nullptr ? id : 0;
    setNonParameterData (profileEntry, juce::var (value));
    services->trackBinauralProfileSelected (value);
    settingsHandler->setUserBinauralProfile (value);
    reApplySelection (false);
}

void OrbisonicAudioProcessor::selectPlaybackSystem (juce::int64 id)
{
    setNonParameterData (playbackSystemEntry, juce::var (id));
    services->trackPlaybackSystemSelected ((juce::int64) getNonParameterData (itemEntry), id);
    reApplySelection (false);
}

void OrbisonicAudioProcessor::reApplySelection (bool restoringState)
{
    applySelection (restoringState);

    // The open editor reads the selection now on the message thread, at its next tick otherwise.
    auto& editors = services->getEditorRegistration();

    if (juce::MessageManager::existsAndIsCurrentThread())
        editors.visitOnMessageThread ([] (OrbisonicEditorInterface& e) { e.updateFromNonParameterData(); });
    else
        editors.visit ([] (OrbisonicEditorInterface& e) { e.raiseNonParameterDataChanged(); });

    notifyHostOfStateChange();
}

void OrbisonicAudioProcessor::applySelection (bool restoringState)
{
    auto& spatialWrapper = audioPath.getSpatialWrapper();
    const auto item = (juce::int64) getNonParameterData (itemEntry);
    auto profile = (juce::int64) getNonParameterData (profileEntry);

    if (restoringState && contentLoader->findBinauralProfile (profile) == nullptr)
    {
        profile = contentLoader->getDefaultBinauralProfileId();
        setNonParameterData (profileEntry, juce::var (profile));
    }

    const auto realTime = (bool) getNonParameterData (spatialEngineOnEntry);
    const auto order = (int) getNonParameterData (spatialEngineOrderEntry);
    const auto kind = contentLoader->getContentType (item);

    // A new mode is asked for together with its trim, in one store and before anything here
    // that may wait (a wrapper request waits for a running load to stop): a trim that came later
    // could find the mode's fade already finished and step the output.
    if ((kind == dcSpace || kind == dcHeadphones) && kind != audioPath.getRequestedRenderMode())
        audioPath.setRequestedRenderModeAndTrim (kind, kind == dcHeadphones ? ProcessorAudioPath::headphoneEmulationTrimDb
                                                                            : ProcessorAudioPath::defaultTrimDb);

    if (realTime != spatialWrapper.isHeadTrackingEnabled())
        spatialWrapper.setHeadTrackingEnabled (realTime);

    if (order != spatialWrapper.getAmbisonicOrder())
        spatialWrapper.setAmbisonicOrder (order);

    const auto mode = audioPath.getRequestedRenderMode();

    if (kind == dcNone)
    {
        // An unknown item leaves the engine as it is; no item at all asks for the empty room.
        if (item == 0)
        {
            spatialWrapper.setRenderTarget (0, 0, 0);
            audioPath.setRequestedRenderModeAndTrim (ProcessorAudioPath::roomRenderMode, ProcessorAudioPath::defaultTrimDb);
        }

        audioPath.setOutputTrimDb (ProcessorAudioPath::defaultTrimDb);
    }
    else if (mode == ProcessorAudioPath::roomRenderMode)
    {
        // A compensation's identifier names no room: the engine's target stays as it is.
        // The compensation is not touched here: the audio thread runs it. An unchanged one plays
        // on, a changed one cross-fades, and a new room resets it at the silent point of the swap.
        if (kind == dcSpace)
        {
            applyRoomTarget (item, profile, restoringState);
            audioPath.setOutputTrimDb (ProcessorAudioPath::defaultTrimDb);
        }
    }
    else if (mode == ProcessorAudioPath::headphoneEmulationRenderMode)
    {
        audioPath.getHeadphoneEmulation().setSelectedId (item);
        audioPath.setOutputTrimDb (ProcessorAudioPath::headphoneEmulationTrimDb);
    }

    audioPath.getHeadphoneCompensation().setSelectedId ((juce::int64) getNonParameterData (compensationEntry));
}

void OrbisonicAudioProcessor::applyRoomTarget (juce::int64 item, juce::int64 profile, bool restoringState)
{
    auto& spatialWrapper = audioPath.getSpatialWrapper();
    auto room = contentLoader->findSpace (item);
    if (room == nullptr)
        return;

    // A restored state names its own playback system, also for the room that is already
    // requested (a new instance has requested its default room before the host restores).
    if (! restoringState && spatialWrapper.getRequestedRoomId() == item)
    {
        setNonParameterData (playbackSystemEntry, juce::var (room->selectedPlaybackSystem));
    }
    else
    {
        auto playbackSystem = room->selectedPlaybackSystem;

        if (restoringState)
            playbackSystem = (juce::int64) getNonParameterData (playbackSystemEntry);

        if (playbackSystem == 0)
            playbackSystem = room->DefaultPlaybackSystem;

        if (playbackSystem != room->selectedPlaybackSystem)
        {
            contentLoader->updateSpace (item, [playbackSystem] (SpaceContentDescription& r) { r.selectedPlaybackSystem = playbackSystem; });
            room = contentLoader->findSpace (item);
        }

        setNonParameterData (playbackSystemEntry, juce::var (playbackSystem));
        services->trackPlaybackSystemSelected (item, playbackSystem);
    }

    spatialWrapper.setRenderTarget (item, profile, room->selectedPlaybackSystem);
}

void OrbisonicAudioProcessor::notifyHostOfStateChange()
{
    // The first choice, inside the host's normalised range: the framework hands the value to the
    // host unchanged, and the stored value stays what it always was.
    if (auto* internalState = parameters.getParameter (publicParameterIds[internalStateIndex]))
    {
        internalState->beginChangeGesture();
        internalState->setValueNotifyingHost (0.0f);
        internalState->endChangeGesture();
    }

    // Named explicitly: the framework's default details leave out the non-parameter state.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails{}.withLatencyChanged (true)
                                                                    .withParameterInfoChanged (true)
                                                                    .withProgramChanged (true)
                                                                    .withNonParameterStateChanged (true));
}

void OrbisonicAudioProcessor::markStateChanged()
{
    // No parameter edit: the host marks its project modified and records no automation.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails{}.withNonParameterStateChanged (true));
}

void OrbisonicAudioProcessor::deleteUserContent()
{
    contentLoader->deleteUserContent();
    setNonParameterData (itemEntry, juce::var (0));
    setNonParameterData (profileEntry, juce::var (0));
    reApplySelection (false);
    services->getEditorRegistration().raiseContentChanged();
}

void OrbisonicAudioProcessor::validateStoredSelection()
{
    if (contentLoader->findBinauralProfile (settingsHandler->getUserBinauralProfile()) == nullptr)
    {
        const auto defaultProfile = contentLoader->getDefaultBinauralProfileId();
        setNonParameterData (profileEntry, juce::var (defaultProfile));
        settingsHandler->setUserBinauralProfile (defaultProfile);
    }

    if (contentLoader->findCompensation (settingsHandler->getUserHeadphoneCompensation()) == nullptr)
    {
        setNonParameterData (compensationEntry, juce::var ((juce::int64) 0));
        settingsHandler->setUserHeadphoneCompensation (0);
    }
}

void OrbisonicAudioProcessor::setSendUsageData (bool send)
{
    settingsHandler->setSendUsageData (send);

    if (services != nullptr)
        services->setSendUsageData (send);
}

void OrbisonicAudioProcessor::selectDefaultRoomAfterDownload (juce::int64 id)
{
    const auto mode = audioPath.getRequestedRenderMode();
    const auto requestedRoom = audioPath.getSpatialWrapper().getRequestedRoomId();

    if (mode == 0 || (mode == ProcessorAudioPath::roomRenderMode && (requestedRoom == -3 || requestedRoom == 0)))
        selectSpace (id);
}

void OrbisonicAudioProcessor::setHeadtrackerOnOff (bool on)                  { setNonParameterData (headtrackerEntry, on); reApplySelection (false); }
void OrbisonicAudioProcessor::setSpatialEngineOn (bool on)                   { setNonParameterData (spatialEngineOnEntry, on); reApplySelection (false); }
void OrbisonicAudioProcessor::setSpatialEngineOrder (int order)              { setNonParameterData (spatialEngineOrderEntry, order); reApplySelection (false); }
void OrbisonicAudioProcessor::setSelectedSpacesFilter (int filter)           { setNonParameterData (spacesFilterEntry, filter); markStateChanged(); }
void OrbisonicAudioProcessor::setSelectedSpacesOrder (int order)             { setNonParameterData (spacesOrderEntry, order); markStateChanged(); }
void OrbisonicAudioProcessor::setSelectedSpacesOrderDirection (bool d)       { setNonParameterData (spacesOrderDirectionEntry, d); markStateChanged(); }
void OrbisonicAudioProcessor::setSelectedHeadphonesFilter (int filter)       { setNonParameterData (headphonesFilterEntry, filter); markStateChanged(); }
void OrbisonicAudioProcessor::setSelectedHeadphonesOrder (int order)         { setNonParameterData (headphonesOrderEntry, order); markStateChanged(); }
void OrbisonicAudioProcessor::setSelectedHeadphonesOrderDirection (bool d)   { setNonParameterData (headphonesOrderDirectionEntry, d); markStateChanged(); }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrbisonicAudioProcessor();
}
