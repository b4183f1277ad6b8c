#include "plugin/SpatialAudioRenderDataLoader.h"

#include "content/OrbisonicDCLoader.h"
#include "engine/RenderDataBlock.h"
#include "plugin/SpatialAudioPrerenderedConvolver.h"
#include "engine/SpatialAudioRender.h"
#include "plugin/SpatialWrapper.h"

SpatialAudioRenderDataLoader::SpatialAudioRenderDataLoader (SpatialWrapper& ownerToUse)
    : owner (ownerToUse)
{
}

SpatialAudioRenderDataLoader::~SpatialAudioRenderDataLoader()
{
    stop();
}

void SpatialAudioRenderDataLoader::stop()
{
    thread.signalThreadShouldExit();
    thread.waitForThreadToExit (-1);
}

bool SpatialAudioRenderDataLoader::isLoading() const
{
    return thread.isThreadRunning() && ! finished.load();
}

void SpatialAudioRenderDataLoader::requestLoad (const Request& request)
{
    stop();

    finished.exchange (false);
    succeeded.exchange (false);

    thread.request = request;
    thread.contentLoader = request.contentLoader;

    // A thread that cannot start would leave the wrapper waiting at silence: the load ends at once,
    // as a failed one.
    if (! thread.startThread())
        thread.finish (false);
}

//==================================================================================================
SpatialAudioRenderDataLoader::LoaderThread::LoaderThread (SpatialAudioRenderDataLoader& ownerToUse)
    : juce::Thread ("SpatialAudioRenderDataLoader::LoaderThread"),
      dataLoader (ownerToUse)
{
}

SpatialAudioRenderDataLoader::LoaderThread::~LoaderThread()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
    contentLoader = nullptr;
}

void SpatialAudioRenderDataLoader::LoaderThread::run()
{
    const bool result = load();

    // A load that was told to stop leaves every flag as it is: a new request follows.
    if (! threadShouldExit())
        finish (result);
}

void SpatialAudioRenderDataLoader::LoaderThread::finish (bool result)
{
    dataLoader.finished.exchange (true);
    dataLoader.succeeded.exchange (result);
    // A room that a content library could not give: the wrapper loads it again when it is asked
    // for again. (Without a library the wrapper's members are given their data directly.)
    const bool withoutData = ! result && request.roomId > 0 && request.contentLoader != nullptr;
    dataLoader.owner.loadFinished (request.generation, result ? responseLengthOf (request) : 0, withoutData);
}

int SpatialAudioRenderDataLoader::LoaderThread::responseLengthOf (const Request& loaded) noexcept
{
    // The member that plays the request: the convolver for prerendered responses, else the renderer.
    if (loaded.usePrerendered)
        return loaded.targetConvolver != nullptr ? loaded.targetConvolver->getResponseLength() : 0;

    return loaded.targetRenderer != nullptr ? SpatialWrapper::responseLengthOf (*loaded.targetRenderer) : 0;
}

bool SpatialAudioRenderDataLoader::LoaderThread::load()
{
    auto* const library = contentLoader.get();

    if (library == nullptr || request.targetRenderer == nullptr)
        return false;

    // Prerendered responses come from the library's cache, or from prerendering the room now; a
    // prerender that fails leaves the convolver as it was and loads the real-time renderer.
    if (request.usePrerendered && request.targetConvolver != nullptr)
    {
        bool cached = false;
        library->findPrerendered (request.binauralProfileId, request.playbackSystemId, request.order, cached);

        if (cached)
        {
            request.targetConvolver->loadPrerendered (request.binauralProfileId, request.playbackSystemId, request.order);
            return true;
        }
    }

    if (threadShouldExit())
        return false;

    // The room's file for the current rate, read once and checked against its checksum.
    if (! library->loadRoomRenderData (request.roomId, request.playbackSystemId))
        return false;

    if (request.usePrerendered && request.targetConvolver != nullptr
        && library->prerenderRoom (request.binauralProfileId, request.roomId, request.playbackSystemId, request.order,
                                   [this] { return threadShouldExit(); }))
    {
        request.targetConvolver->loadPrerendered (request.binauralProfileId, request.playbackSystemId, request.order);
        return true;
    }

    if (threadShouldExit())
        return false;

    return loadRealTime (*library);
}

bool SpatialAudioRenderDataLoader::LoaderThread::loadRealTime (OrbisonicDCLoader& library)
{
    auto* const renderer = request.targetRenderer;

    // Identifiers out of range leave the renderer reset, so that it passes its input through.
    // The profile 0 stands for the default profile.
    if (request.roomId < 0 || request.binauralProfileId < 0 || request.playbackSystemId < 1)
    {
        renderer->reset();
        return false;
    }

    OrbisonicDCLoader::RenderData roomBlock, profileBlock;
    const bool found = library.getRenderData (request.binauralProfileId, request.roomId, request.playbackSystemId,
                                              roomBlock, profileBlock);

    if (threadShouldExit() || ! found)
        return false;

    // The renderer checks both blocks (checksums, sizes, the profile's channels for its order) and
    // copies what it needs; on any failure it is left reset.
    return renderer->loadRenderData (RenderDataBlock (*roomBlock), RenderDataBlock (*profileBlock));
}
