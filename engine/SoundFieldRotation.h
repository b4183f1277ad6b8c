#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Rotates a spherical-harmonic (SH) sound field given as spectra: every bin's vector of SH
    channel values is multiplied by the real rotation matrix of a yaw, pitch and roll (degrees).
    Channels are ordered l² + l + m; the degree-1 channels 1, 2, 3 are the y, z and x axes.
*/
class SoundFieldRotation
{
public:
    //==============================================================================
    /** Builds the stage for SH order N (0 or more): identity matrix, angles 0, stale. */
    explicit SoundFieldRotation (int order);
    ~SoundFieldRotation() = default;

    int getOrder() const noexcept { return (int) order; }
    int getChannelCount() const noexcept { return (int) channelCount; }

    //==============================================================================
    /** Stores each angle whose change exceeds 0.01 degrees, which makes the matrix stale; smaller
        changes are ignored. */
    void setAngles (float yaw, float pitch, float roll) noexcept;

    float getYaw() const noexcept { return angles[0]; }
    float getPitch() const noexcept { return angles[1]; }
    float getRoll() const noexcept { return angles[2]; }

    /** True when the matrix will be recomputed before the next apply. */
    bool isStale() const noexcept { return stale; }

    /** Recomputes the matrix from the angles. */
    void updateMatrix() noexcept;

    /** Matrix entry (row-major, channelCount × channelCount). */
    float getMatrixEntry (int row, int column) const noexcept
    {
        return matrix[(size_t) row * channelCount + (size_t) column];
    }

    //==============================================================================
    /** destination[i][k] = Σ matrix[i][j] × source[j][k] over the channels j of i's degree, for
        channelCount SH channels of `bins` interleaved complex values each (channel-major);
        destination[0] = source[0]. Channels beyond the stage's order are not written, and a
        degree whose channels are not all present is mixed only from those that are. The matrix is
        recomputed first when stale. Source and destination must not overlap. */
    void apply (const float* source, float* destination, int channelCount, int bins) noexcept;

private:
    //==============================================================================
    float recursionTerm (int i, int l, int a, int b) const noexcept;

    uint32_t order = 0;
    uint32_t channelCount = 0;
    std::vector<uint32_t> bandStart, bandEnd;
    std::vector<float> matrix;
    std::vector<std::vector<float>> u, v, w;  // index l - 2, then (m + l) × (2l + 1) + (n + l)
    std::vector<std::vector<float>> degreeBlocks;
    float angles[3] {};
    bool stale = true;
    bool identity = true; // the matrix is exactly the identity (as with all angles 0)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundFieldRotation)
};
