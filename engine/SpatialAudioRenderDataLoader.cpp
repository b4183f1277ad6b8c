#include "engine/SpatialAudioRenderDataLoader.h"

#include "content/OrbisonicDCLoader.h"
#include "engine/SpatialAudioRender.h"
#include "engine/SpatialWrapper.h"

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
    dataLoader.owner.loadFinished (request.generation);
}

bool SpatialAudioRenderDataLoader::LoaderThread::load()
{
    auto* const library = contentLoader.get();
    auto* const renderer = request.targetRenderer;

    if (library == nullptr || renderer == nullptr)
        return false;

    if (threadShouldExit())
        return false;

    // Identifiers out of range leave the renderer reset, so that it passes its input through.
    // The profile 0 stands for the default profile.
    if (request.roomId < 0 || request.binauralProfileId < 0 || request.playbackSystemId < 1)
    {
        renderer->reset();
        return false;
    }

    return false;
}
