/*
 * Rotates spherical-harmonic channels, (order + 1)² of them grouped by degree, by a yaw, pitch and
 * roll given in degrees. setAngles only records angles and marks the matrix stale; apply rebuilds
 * it on its next call, so the cost falls on the first block after a change. The rebuild forms a 3
 * × 3 rotation, maps it onto the degree-1 block, derives each higher degree's block from degree 1
 * and the degree before with coefficient tables built once in the constructor, and places the
 * blocks on the diagonal of a full matrix. apply then mixes each channel only with its own
 * degree's channels, or copies when the matrix is the identity.
 */
#include "engine/SoundFieldRotation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
    constexpr float pi = 3.1415927f;
    constexpr float sqrtTwo = 1.4142135f;
    // Angle change in degrees at or below which a new angle is ignored.
    constexpr float angleThreshold = 0.01f;

    /** Index into a (2l + 1) × (2l + 1) block, rows m and columns n from -l to l. */
    size_t blockIndex (int l, int m, int n) noexcept
    {
        // Example: l = 1, m = -1, n = 1 gives 0 × 3 + 2 = 2; m = n = 0 gives 4, the centre.
        return (size_t) ((m + l) * (2 * l + 1) + (n + l));
    }

    // __restrict: source and destination must not overlap, here and in addScaledChannel.
    void scaleChannel (const float* __restrict source, float* __restrict destination, float gain, size_t count) noexcept
    {
        for (size_t i = 0; i < count; ++i)
            destination[i] = gain * source[i];
    }

    void addScaledChannel (const float* __restrict source, float* __restrict destination, float gain, size_t count) noexcept
    {
        for (size_t i = 0; i < count; ++i)
            destination[i] += gain * source[i];
    }
}

//==============================================================================
SoundFieldRotation::SoundFieldRotation (int orderToUse)
    : order ((uint32_t) std::max (0, orderToUse)),
      channelCount ((order + 1) * (order + 1))
{
    for (uint32_t l = 0; l <= order; ++l)
    {
        for (uint32_t m = 0; m < 2 * l + 1; ++m)
        {
            // One entry per channel: a channel of degree l mixes only channels l² to (l + 1)² - 1;
            // at order 1, channel 0 spans [0, 1) and channels 1 to 3 span [1, 4).
            bandStart.push_back (l * l);
            bandEnd.push_back ((l + 1) * (l + 1));
        }
        degreeBlocks.emplace_back ((size_t) ((2 * l + 1) * (2 * l + 1)), 0.0f);
    }

    // Starts as the identity; the parts between different degrees are never written later, so they
    // stay 0.
    matrix.assign ((size_t) channelCount * channelCount, 0.0f);
    for (uint32_t i = 0; i < channelCount; ++i)
        matrix[(size_t) i * channelCount + i] = 1.0f;

    // Recursion coefficients for degrees 2 and up.
    for (int l = 2; l <= (int) order; ++l)
    {
        const auto size = (size_t) ((2 * l + 1) * (2 * l + 1));
        std::vector<float> uTable (size), vTable (size), wTable (size);

        for (int m = -l; m <= l; ++m)
        {
            const int absM = std::abs (m);
            for (int n = -l; n <= l; ++n)
            {
                // When |n| = l the usual (l + n)(l - n) is 0, so that column uses 2l(2l - 1)
                // instead; d is never 0 for l ≥ 2.
                const int d = std::abs (n) == l ? 2 * l * (2 * l - 1) : (l + n) * (l - n);
                const auto index = blockIndex (l, m, n);

                // u is 0 where |m| = l and w is 0 where m = 0 or |m| ≥ l - 1; these zeros let
                // updateMatrix skip terms whose indices would fall outside the previous block.
                uTable[index] = std::sqrt ((float) ((l + m) * (l - m)) / (float) d);
                vTable[index] = m != 0 ? 0.5f * std::sqrt ((float) ((l + absM) * (l + absM - 1)) / (float) d)
                                       : -0.5f * std::sqrt ((float) (2 * l * (l - 1)) / (float) d);
                wTable[index] = m != 0 ? -0.5f * std::sqrt ((float) ((l - absM) * (l - absM - 1)) / (float) d)
                                       : 0.0f;
            }
        }

        // Stored from degree 2, so degree l uses entry l - 2.
        u.push_back (std::move (uTable));
        v.push_back (std::move (vTable));
        w.push_back (std::move (wTable));
    }
}

//==============================================================================
void SoundFieldRotation::setAngles (float yaw, float pitch, float roll) noexcept
{
    const float newAngles[3] = { yaw, pitch, roll };
    for (int i = 0; i < 3; ++i)
    {
        // Each angle is compared with the last stored value, not the last call's, so slow drift
        // still triggers a rebuild once it adds up past the threshold.
        if ((double) std::abs (angles[i] - newAngles[i]) > (double) angleThreshold)
        {
            angles[i] = newAngles[i];
            stale = true;
        }
    }
}

float SoundFieldRotation::recursionTerm (int i, int l, int a, int b) const noexcept
{
    // P(i, l, a, b) of the recursion: R1 indexed from -1 to 1, the previous block from -(l-1) to l-1.
    const auto& r1 = degreeBlocks[1];
    // Degree l - 1 must already be filled, so degrees are computed upward.
    const auto& previous = degreeBlocks[(size_t) l - 1];
    const auto r1At = [&] (int row, int column) { return r1[blockIndex (1, row, column)]; };
    const auto previousAt = [&] (int row, int column) { return previous[blockIndex (l - 1, row, column)]; };

    // The corner columns b = ±l lie outside the previous block and are formed from its edge
    // columns ±(l - 1) with R1's columns 1 and -1; other columns use R1's centre column.
    if (b == l)
        return r1At (i, 1) * previousAt (a, l - 1) - r1At (i, -1) * previousAt (a, -l + 1);
    if (b == -l)
        return r1At (i, 1) * previousAt (a, -l + 1) + r1At (i, -1) * previousAt (a, l - 1);
    return r1At (i, 0) * previousAt (a, b);
}

void SoundFieldRotation::updateMatrix() noexcept
{
    stale = false;

    // Degrees to radians; yaw and pitch are negated and roll is not.
    const float a = -angles[0] * pi / 180.0f;
    const float b = -angles[1] * pi / 180.0f;
    const float c = angles[2] * pi / 180.0f;

    // Axes x, y, z; R = Rr × (P × Y).
    const float yawMatrix[3][3] = { { std::cos (a), std::sin (a), 0.0f },
                                    { -std::sin (a), std::cos (a), 0.0f },
                                    { 0.0f, 0.0f, 1.0f } };
    const float pitchMatrix[3][3] = { { std::cos (b), 0.0f, -std::sin (b) },
                                      { 0.0f, 1.0f, 0.0f },
                                      { std::sin (b), 0.0f, std::cos (b) } };
    const float rollMatrix[3][3] = { { 1.0f, 0.0f, 0.0f },
                                     { 0.0f, std::cos (c), std::sin (c) },
                                     { 0.0f, -std::sin (c), std::cos (c) } };

    const auto multiply = [] (const float (&left)[3][3], const float (&right)[3][3], float (&product)[3][3])
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                product[row][column] = left[row][0] * right[0][column] + left[row][1] * right[1][column]
                                     + left[row][2] * right[2][column];
    };

    float pitchYaw[3][3], rotation[3][3];
    multiply (pitchMatrix, yawMatrix, pitchYaw);
    multiply (rollMatrix, pitchYaw, rotation);

    // Degree 0 and 1: channel order (y, z, x) for m = -1, 0, 1.
    degreeBlocks[0][0] = 1.0f;
    if (order >= 1)
    {
        // Maps m = -1, 0, 1 to the rotation's rows and columns y, z, x.
        static constexpr int axisOfOrder[3] = { 1, 2, 0 };
        for (int m = -1; m <= 1; ++m)
            for (int n = -1; n <= 1; ++n)
                degreeBlocks[1][blockIndex (1, m, n)] = rotation[axisOfOrder[m + 1]][axisOfOrder[n + 1]];
    }

    // Higher degrees by the recursion of Ivanic and Ruedenberg; a term is evaluated only when its
    // coefficient is not 0 (otherwise it could index outside the previous block).
    for (int l = 2; l <= (int) order; ++l)
    {
        auto& block = degreeBlocks[(size_t) l];
        std::fill (block.begin(), block.end(), 0.0f);
        const auto& uTable = u[(size_t) l - 2];
        const auto& vTable = v[(size_t) l - 2];
        const auto& wTable = w[(size_t) l - 2];

        for (int m = -l; m <= l; ++m)
        {
            for (int n = -l; n <= l; ++n)
            {
                const auto index = blockIndex (l, m, n);
                float value = 0.0f;

                if (uTable[index] != 0.0f)
                    value += uTable[index] * recursionTerm (0, l, m, n);

                if (vTable[index] != 0.0f)
                {
                    float term;
                    if (m == 0)
                    {
                        term = recursionTerm (1, l, 1, n) + recursionTerm (-1, l, -1, n);
                    }
                    else if (m > 0)
                    {
                        const bool first = m == 1;
                        // For m = 1 the first term is scaled by √2 and the second dropped; for m >
                        // 1 both count once. The m < 0 branch mirrors this.
                        term = recursionTerm (1, l, m - 1, n) * (first ? sqrtTwo : 1.0f)
                             - recursionTerm (-1, l, -m + 1, n) * (first ? 0.0f : 1.0f);
                    }
                    else
                    {
                        const bool first = m == -1;
                        term = recursionTerm (1, l, m + 1, n) * (first ? 0.0f : 1.0f)
                             + recursionTerm (-1, l, -m - 1, n) * (first ? sqrtTwo : 1.0f);
                    }
                    value += vTable[index] * term;
                }

                if (wTable[index] != 0.0f)
                {
                    // w is nonzero only for 0 < |m| < l - 1, so m + 1 and -m - 1 stay inside the
                    // previous block; at l = 2, w is 0 everywhere.
                    const float term = m > 0 ? recursionTerm (1, l, m + 1, n) + recursionTerm (-1, l, -m - 1, n)
                                             : recursionTerm (1, l, m - 1, n) - recursionTerm (-1, l, -m + 1, n);
                    value += wTable[index] * term;
                }

                block[index] = value;
            }
        }
    }

    // Copy every degree's block onto the diagonal of the matrix.
    for (int l = 0; l <= (int) order; ++l)
    {
        // Degree l's block starts at channel l², for rows and columns alike.
        const auto first = (size_t) (l * l);
        for (int m = -l; m <= l; ++m)
            for (int n = -l; n <= l; ++n)
                matrix[(first + (size_t) (m + l)) * channelCount + first + (size_t) (n + l)]
                    = degreeBlocks[(size_t) l][blockIndex (l, m, n)];
    }

    identity = true;
    // Exact float comparison, so apply's copy shortcut is taken only when every entry is exactly 1
    // or 0.
    for (uint32_t row = 0; row < channelCount && identity; ++row)
        for (uint32_t column = 0; column < channelCount && identity; ++column)
            identity = matrix[(size_t) row * channelCount + column] == (row == column ? 1.0f : 0.0f);
}

//==============================================================================
void SoundFieldRotation::apply (const float* source, float* destination, int channels, int bins) noexcept
{
    if (stale)
        updateMatrix();

    // Channels beyond the matrix are left untouched; fewer channels process a prefix.
    const auto count = (uint32_t) std::clamp (channels, 0, (int) channelCount);
    if (count == 0 || bins <= 0)
        return;

    // Each channel holds 2 × bins floats, one channel after another.
    const auto values = 2 * (size_t) bins;
    // Channel 0 is degree 0, whose block is 1, so it is copied even when the matrix is not the
    // identity.
    std::memcpy (destination, source, (identity ? count : 1) * values * sizeof (float));
    if (identity)
        return; // what the products would give, exactly

    for (uint32_t i = 1; i < count; ++i)
    {
        float* const target = destination + i * values;
        const uint32_t start = bandStart[i];
        // Clipped to count, so a prefix ending inside a degree mixes only the channels present;
        // count 6 at order 2 mixes channels 4 and 5 from columns 4 and 5 only.
        const uint32_t end = std::min (bandEnd[i], count);
        const float* const row = matrix.data() + (size_t) i * channelCount;

        // The first column overwrites the target and the rest add to it, so destination needs no
        // clearing; it must not overlap source, which is still read after earlier targets are
        // written.
        scaleChannel (source + start * values, target, row[start], values);
        for (uint32_t j = start + 1; j < end; ++j)
            addScaledChannel (source + j * values, target, row[j], values);
    }
}
