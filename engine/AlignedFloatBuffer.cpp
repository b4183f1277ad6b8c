/*
 * Allocates the block with the aligned operator new[] and zeroes it; moves hand over the pointer
 * and count and leave the source empty, and release() frees with the matching aligned delete.
 */
#include "engine/AlignedFloatBuffer.h"

#include <cstring>
#include <new>
#include <utility>

AlignedFloatBuffer::AlignedFloatBuffer (size_t numFloats)
{
    // Zero floats allocate nothing, so data() stays null and size() 0.
    if (numFloats == 0)
        return;

    values = static_cast<float*> (::operator new[] (numFloats * sizeof (float), std::align_val_t { alignment }));
    numValues = numFloats;
    clear();
}

AlignedFloatBuffer::~AlignedFloatBuffer()
{
    release();
}

AlignedFloatBuffer::AlignedFloatBuffer (AlignedFloatBuffer&& other) noexcept
    : values (std::exchange (other.values, nullptr)), numValues (std::exchange (other.numValues, 0))
{
}

AlignedFloatBuffer& AlignedFloatBuffer::operator= (AlignedFloatBuffer&& other) noexcept
{
    // Without this check, a self-move would free the block it keeps.
    if (this != &other)
    {
        release();
        values = std::exchange (other.values, nullptr);
        numValues = std::exchange (other.numValues, 0);
    }
    return *this;
}

void AlignedFloatBuffer::clear() noexcept
{
    if (values != nullptr)
        std::memset (values, 0, numValues * sizeof (float));
}

void AlignedFloatBuffer::release() noexcept
{
    // Must pass the same alignment as the allocation.
    if (values != nullptr)
        ::operator delete[] (values, std::align_val_t { alignment });
    values = nullptr;
    numValues = 0;
}
