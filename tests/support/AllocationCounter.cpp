/*
 * Replaces the global operator new and delete so that heap allocations and releases are counted
 * per thread while an AllocationCounter is alive on that thread. Every form of new goes through
 * allocate, which counts and then uses malloc or posix_memalign. Every form of delete goes through
 * release, which counts non-null pointers and frees them. A counter takes a snapshot of the
 * thread's running totals when it is constructed and reports the difference. Its destructor
 * restores the earlier counting flag, so counters can nest.
 */
#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
    // The state is thread-local, so counts from other threads never mix into a counter's totals.
    thread_local bool countingOnThisThread = false;
    thread_local long allocationsOnThisThread = 0;
    thread_local long deallocationsOnThisThread = 0;

    void* allocate (std::size_t size, std::size_t alignment = 0) noexcept
    {
        // The count is taken before the request, so an allocation that fails still counts.
        if (countingOnThisThread)
            ++allocationsOnThisThread;

        // A size of 0 becomes 1 so that malloc returns a usable, distinct pointer rather than a
        // null that the throwing forms would turn into bad_alloc.
        if (size == 0)
            size = 1;

        // Alignment 0 (the unaligned forms) and anything up to max_align_t are served by malloc.
        // Larger alignments use posix_memalign, whose memory free also releases, so one release
        // path serves all forms.
        if (alignment <= alignof (std::max_align_t))
            return std::malloc (size);

        void* memory = nullptr;
        return posix_memalign (&memory, alignment, size) == 0 ? memory : nullptr;
    }

    void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
    {
        if (auto* memory = allocate (size, alignment))
            return memory;

        // The throwing forms turn a null result into std::bad_alloc, while the nothrow forms
        // return null.
        throw std::bad_alloc();
    }

    void release (void* memory) noexcept
    {
        // A null pointer is neither counted nor freed, which matches the header's definition of a
        // release.
        if (memory == nullptr)
            return;

        if (countingOnThisThread)
            ++deallocationsOnThisThread;

        std::free (memory);
    }
}

//==================================================================================================
AllocationCounter::AllocationCounter() noexcept
    : allocationsAtStart (allocationsOnThisThread),
      deallocationsAtStart (deallocationsOnThisThread),
      wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

AllocationCounter::~AllocationCounter()
{
    // Restoring rather than clearing the flag keeps an outer counter counting after an inner one
    // ends.
    countingOnThisThread = wasCounting;
}

// These are differences of running totals. An inner counter sees only its own span, and an outer
// counter includes the inner one's allocations.
long AllocationCounter::getNumAllocations() const noexcept      { return allocationsOnThisThread - allocationsAtStart; }
long AllocationCounter::getNumDeallocations() const noexcept    { return deallocationsOnThisThread - deallocationsAtStart; }

//==================================================================================================
// The replaced global operators (every throwing, non-throwing, sized and aligned form).
void* operator new (std::size_t size)                                             { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                           { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept             { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept           { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment)                 { return allocateOrThrow (size, (std::size_t) alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment)               { return allocateOrThrow (size, (std::size_t) alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept    { return allocate (size, (std::size_t) alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept  { return allocate (size, (std::size_t) alignment); }

// The sized, aligned and nothrow deletes ignore their extra arguments because free accepts any
// pointer from malloc or posix_memalign.
void operator delete (void* memory) noexcept                                      { release (memory); }
void operator delete[] (void* memory) noexcept                                    { release (memory); }
void operator delete (void* memory, std::size_t) noexcept                         { release (memory); }
void operator delete[] (void* memory, std::size_t) noexcept                       { release (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept               { release (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept             { release (memory); }
void operator delete (void* memory, std::align_val_t) noexcept                    { release (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept                  { release (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept       { release (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept     { release (memory); }
void operator delete (void* memory, std::align_val_t, const std::nothrow_t&) noexcept    { release (memory); }
void operator delete[] (void* memory, std::align_val_t, const std::nothrow_t&) noexcept  { release (memory); }
