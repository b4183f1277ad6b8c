// Checks that the renderer's audio path makes no heap allocation (tests/support/AllocationCounter
// replaces the program's operator new and delete with counting ones).

#include "engine/SpatialAudioRender.h"
#include "engine/RendererFixtures.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <new>

using namespace rendererFixtures;

TEST (SpatialAudioRenderAllocationTest, CounterCountsTheAllocationsOfItsThread)
{
    // Called directly: a new-expression whose result is unused may be left out by the compiler.
    AllocationCounter window;
    void* block = ::operator new (100);
    ::operator delete (block);
    void* aligned = ::operator new[] (100, std::align_val_t { 64 });
    ::operator delete[] (aligned, std::align_val_t { 64 });
    EXPECT_EQ (window.getNumAllocations(), 2);
    EXPECT_EQ (window.getNumDeallocations(), 2);
}

TEST (SpatialAudioRenderAllocationTest, ProcessAllocatesNothingReadyOrNot)
{
    // The product's sizes (10 early and 100 late partitions) at order 5, with sparse filters so
    // that the fixture is quick to make; the work done does not depend on the filter values.
    const auto pair = makePair (36, 36, 10, 100, Shape::delta);
    SpatialAudioRender renderer (5, frameSize, 2);

    const auto length = (size_t) 25 * pair.room.lateBlockSize(); // every frame of many late blocks
    auto input = randomSignal (length, 3), other = randomSignal (length, 4);
    std::vector<float> left (length), right (length);
    const float* in[2] = { input.data(), other.data() };
    float* out[2] = { left.data(), right.data() };

    {
        AllocationCounter window;
        renderer.process (in, out, 2, 500);
        EXPECT_EQ (window.getNumAllocations(), 0) << "not ready";
    }

    ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));

    AllocationCounter window;
    for (const int channels : { 2, 1 })
    {
        for (size_t done = 0; done < length;)
        {
            const auto count = std::min<size_t> (333, length - done);
            const float* chunkIn[2] = { in[0] + done, in[1] + done };
            float* chunkOut[2] = { out[0] + done, out[1] + done };
            renderer.process (chunkIn, chunkOut, channels, (int) count);
            done += count;
        }
    }
    renderer.clearBuffers();
    EXPECT_EQ (window.getNumAllocations(), 0);
}
