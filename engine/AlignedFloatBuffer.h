#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** A zero-initialised array of floats that starts on a 64-byte boundary, so that the engine's
    vector loops read whole cache lines. It allocates only when built; moving it moves the block.
*/
class AlignedFloatBuffer
{
public:
    //==============================================================================
    static constexpr size_t alignment = 64;

    AlignedFloatBuffer() noexcept = default;
    explicit AlignedFloatBuffer (size_t numFloats);
    ~AlignedFloatBuffer();

    AlignedFloatBuffer (AlignedFloatBuffer&& other) noexcept;
    AlignedFloatBuffer& operator= (AlignedFloatBuffer&& other) noexcept;

    //==============================================================================
    float* data() noexcept { return values; }
    const float* data() const noexcept { return values; }
    size_t size() const noexcept { return numValues; }

    float& operator[] (size_t index) noexcept { return values[index]; }
    float operator[] (size_t index) const noexcept { return values[index]; }

    /** Sets every value to 0. */
    void clear() noexcept;

private:
    void release() noexcept;

    float* values = nullptr;
    size_t numValues = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlignedFloatBuffer)
};
