#pragma once

/** Counts the heap allocations and releases that the calling thread makes while an instance is
    alive. Linking it replaces the program's operator new and delete with ones that count, and
    only on a thread where counting is switched on; elsewhere they cost one thread-local test. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    /** Allocations (every form of operator new) on this thread since construction. */
    long getNumAllocations() const noexcept;

    /** Releases (every form of operator delete with a non-null pointer) on this thread since construction. */
    long getNumDeallocations() const noexcept;

private:
    long allocationsAtStart, deallocationsAtStart;
    bool wasCounting;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
