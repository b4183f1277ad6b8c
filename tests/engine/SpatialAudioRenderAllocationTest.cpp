// Counts heap allocations made by the renderer's audio path. This file replaces the global
// operator new and delete of the engine test program: while a thread has opened a counting
// window, every allocation it makes is counted.

#include "engine/SpatialAudioRender.h"
#include "engine/RendererFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
    thread_local bool countingAllocations = false;
    thread_local long allocationCount = 0;

    void* allocate (std::size_t size, std::size_t alignment = 0) noexcept
    {
        if (countingAllocations)
            ++allocationCount;

        if (size == 0)
            size = 1;
        if (alignment <= alignof (std::max_align_t))
            return std::malloc (size);

        void* pointer = nullptr;
        return posix_memalign (&pointer, alignment, size) == 0 ? pointer : nullptr;
    }

    void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
    {
        if (auto* pointer = allocate (size, alignment))
            return pointer;
        throw std::bad_alloc();
    }

    /** Counts the allocations the calling thread makes while it lives. */
    struct AllocationWindow
    {
        AllocationWindow() { allocationCount = 0; countingAllocations = true; }
        ~AllocationWindow() { countingAllocations = false; }
        long count() const { return allocationCount; }
    };
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

using namespace rendererFixtures;

TEST (SpatialAudioRenderAllocationTest, CounterCountsTheAllocationsOfItsThread)
{
    // Called directly: a new-expression whose result is unused may be left out by the compiler.
    AllocationWindow window;
    void* block = ::operator new (100);
    ::operator delete (block);
    void* aligned = ::operator new[] (100, std::align_val_t { 64 });
    ::operator delete[] (aligned, std::align_val_t { 64 });
    EXPECT_EQ (window.count(), 2);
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
        AllocationWindow window;
        renderer.process (in, out, 2, 500);
        EXPECT_EQ (window.count(), 0) << "not ready";
    }

    ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));

    AllocationWindow window;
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
    EXPECT_EQ (window.count(), 0);
}
