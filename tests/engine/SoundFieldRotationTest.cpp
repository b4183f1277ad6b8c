/*
 * Tests SoundFieldRotation, which rotates spherical-harmonic channels. Each channel here holds 2 ×
 * bins floats, and the channels are stored back to back. The tests check that zero angles pass
 * channels through exactly and that the channel count is (order + 1)², a 90° yaw mapping on degree
 * 1, that pure yaw mixes only channels of equal |m|, and that each degree block is orthogonal
 * while off-block entries are zero. They also check that degree 2 rotates a plane wave
 * consistently with degree 1, that angle changes of 0.01° or less are ignored, and that apply
 * copes with fewer or more channels than the stage has.
 */
#include "engine/SoundFieldRotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // Number of bins per channel. Each channel takes 2 × bins = 10 floats.
    constexpr int bins = 5;

    // Fills 2 × channels × bins floats with seeded uniform values in [-1, 1]. Each test passes its
    // own seed so that its inputs are repeatable.
    std::vector<float> randomSpectra (int channels, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> values (2 * (size_t) channels * bins);
        for (auto& value : values)
            value = uniform (random);
        return values;
    }

    // Pointer to channel `index`. The offset is 2 × bins × index, so channel 3 starts at float 30.
    const float* channel (const std::vector<float>& spectra, int index) { return spectra.data() + 2 * bins * index; }

    /** Real spherical harmonics of degrees 0 to 2 at a unit direction (orthonormal up to a factor
        per degree), in channel order l² + l + m. */
    std::vector<double> harmonics (double x, double y, double z)
    {
        // The index follows l² + l + m, so indices 1, 2 and 3 (m = -1, 0, 1 of degree 1) hold y, z
        // and x.
        const double root3 = std::sqrt (3.0);
        return { 1.0, y, z, x, root3 * x * y, root3 * y * z, 0.5 * (3.0 * z * z - 1.0), root3 * x * z,
                 0.5 * root3 * (x * x - y * y) };
    }

    // Each set is passed to setAngles in this order. The tests below show that the first value is
    // yaw and the third is roll.
    const float angleSets[][3] = { { 90.0f, 0.0f, 0.0f }, { 30.0f, 20.0f, 10.0f }, { -135.0f, 60.0f, -45.0f },
                                   { 0.0f, -90.0f, 0.0f }, { 12.5f, 0.0f, 170.0f } };
}

// For orders 0 to 5 this checks that a new stage is stale until its first apply, and that zero
// angles reproduce every float exactly.
TEST (SoundFieldRotationTest, ZeroAnglesPassEveryChannelUnchanged)
{
    for (int order = 0; order <= 5; ++order)
    {
        SoundFieldRotation rotation (order);
        const int channels = rotation.getChannelCount();
        // For example, order 5 gives 6² = 36 channels.
        EXPECT_EQ (channels, (order + 1) * (order + 1));
        EXPECT_TRUE (rotation.isStale());

        const auto source = randomSpectra (channels, (unsigned) order);
        std::vector<float> destination (source.size(), 9.0f);
        // The destination is prefilled with 9, so a channel left unwritten would break the exact
        // comparison below.
        rotation.apply (source.data(), destination.data(), channels, bins);
        EXPECT_FALSE (rotation.isStale());
        EXPECT_EQ (destination, source) << "order " << order;
    }
}

// With indices 1 = y and 3 = x, a 90° yaw must put the source's x into y and the negated source y
// into x. Channels 0 and 2 (z) keep their values, and channel 0 must do so exactly.
TEST (SoundFieldRotationTest, YawOf90DegreesMovesTheXChannelOntoTheYChannel)
{
    SoundFieldRotation rotation (3);
    rotation.setAngles (90.0f, 0.0f, 0.0f);
    const auto source = randomSpectra (16, 4);
    std::vector<float> destination (source.size(), 0.0f);
    rotation.apply (source.data(), destination.data(), 16, bins);

    for (int i = 0; i < 2 * bins; ++i)
    {
        EXPECT_EQ (channel (destination, 0)[i], channel (source, 0)[i]);
        EXPECT_NEAR (channel (destination, 1)[i], channel (source, 3)[i], 1.0e-6f);
        EXPECT_NEAR (channel (destination, 2)[i], channel (source, 2)[i], 1.0e-6f);
        EXPECT_NEAR (channel (destination, 3)[i], -channel (source, 1)[i], 1.0e-6f);
    }
}

// Within degree l, row l² + l + m and column l² + l + n may be non-zero only when |m| = |n|. For
// example, at l = 2 the entry (5, 7) (m = -1, n = 1) may be non-zero, but (5, 6) must be zero.
TEST (SoundFieldRotationTest, PureYawMixesOnlyChannelsOfEqualAbsoluteOrder)
{
    SoundFieldRotation rotation (5);
    rotation.setAngles (37.0f, 0.0f, 0.0f);
    rotation.updateMatrix();

    for (int l = 0; l <= 5; ++l)
        for (int m = -l; m <= l; ++m)
            for (int n = -l; n <= l; ++n)
                if (std::abs (m) != std::abs (n))
                    EXPECT_NEAR (rotation.getMatrixEntry (l * l + l + m, l * l + l + n), 0.0f, 1.0e-6f)
                        << "degree " << l << " m " << m << " n " << n;
}

// For several angle sets at order 5 (36 channels), every entry outside the diagonal blocks must be
// exactly zero. Inside each block, the rows must be orthonormal to within 2e-5.
TEST (SoundFieldRotationTest, EveryDegreeBlockIsOrthogonalAndNothingLeavesItsDegree)
{
    for (const auto& angles : angleSets)
    {
        SoundFieldRotation rotation (5);
        rotation.setAngles (angles[0], angles[1], angles[2]);
        rotation.updateMatrix();

        for (int row = 0; row < 36; ++row)
        {
            // Degree from the integer square root. Row 8 gives 2 and row 9 gives 3, which is where
            // degree 3 starts at 3².
            const int degree = (int) std::sqrt ((double) row);
            for (int column = 0; column < 36; ++column)
            {
                const int columnDegree = (int) std::sqrt ((double) column);
                if (columnDegree != degree)
                {
                    EXPECT_EQ (rotation.getMatrixEntry (row, column), 0.0f);
                    continue;
                }

                double dot = 0.0; // row · row' over the block gives the identity
                // The sum covers only the columns of this degree, which is enough because the
                // entries outside the block were just shown to be zero.
                for (int k = degree * degree; k < (degree + 1) * (degree + 1); ++k)
                    dot += (double) rotation.getMatrixEntry (row, k) * rotation.getMatrixEntry (column, k);
                EXPECT_NEAR (dot, row == column ? 1.0 : 0.0, 2.0e-5) << angles[0] << " " << angles[1] << " "
                                                                     << angles[2] << " row " << row << " column " << column;
            }
        }
    }
}

TEST (SoundFieldRotationTest, DegreeTwoRotatesAPlaneWaveLikeDegreeOne)
{
    // A plane wave from direction d has channel values Y(d). Degree 1 of the rotated field names the
    // new direction d'; degree 2 must then equal Y2(d').
    std::mt19937 random (8);
    // Three independent normal draws, once normalised, give a random direction on the unit sphere.
    std::normal_distribution<double> normal;

    for (const auto& angles : angleSets)
    {
        SoundFieldRotation rotation (2);
        rotation.setAngles (angles[0], angles[1], angles[2]);
        rotation.updateMatrix();

        for (int trial = 0; trial < 4; ++trial)
        {
            double x = normal (random), y = normal (random), z = normal (random);
            const double length = std::sqrt (x * x + y * y + z * z);
            const auto before = harmonics (x / length, y / length, z / length);

            std::vector<double> after (9, 0.0);
            for (int row = 0; row < 9; ++row)
                for (int column = 0; column < 9; ++column)
                    after[(size_t) row] += rotation.getMatrixEntry (row, column) * before[(size_t) column];

            // The rotated degree-1 values are passed back as (x, y, z) = (after[3], after[1],
            // after[2]). Degree 2 of that direction is what the matrix's degree-2 block must have
            // produced.
            const auto expected = harmonics (after[3], after[1], after[2]);
            for (int i = 4; i < 9; ++i)
                EXPECT_NEAR (after[(size_t) i], expected[(size_t) i], 1.0e-5) << "channel " << i;
        }
    }
}

// A change of at most 0.01° in every angle leaves the stage up to date and does not store the new
// angles, so yaw stays 0. A 0.02° roll counts: it marks the stage stale and stores only that
// angle, so yaw is still 0.
TEST (SoundFieldRotationTest, AngleChangesOf001DegreesOrLessAreIgnored)
{
    SoundFieldRotation rotation (1);
    // The matrix is updated first so that the stage starts from a non-stale state, against which
    // the ignored change can be seen.
    rotation.updateMatrix();

    rotation.setAngles (0.01f, -0.01f, 0.005f);
    EXPECT_FALSE (rotation.isStale());
    EXPECT_EQ (rotation.getYaw(), 0.0f);

    rotation.setAngles (0.0f, 0.0f, 0.02f);
    EXPECT_TRUE (rotation.isStale());
    EXPECT_EQ (rotation.getRoll(), 0.02f);
    EXPECT_EQ (rotation.getYaw(), 0.0f);
}

TEST (SoundFieldRotationTest, AppliesOnlyToTheChannelsThatExist)
{
    // Ten channels into an order-3 stage: degree 3 has only its first channel; 40 channels are
    // capped at the stage's 16. Neither reads or writes beyond its buffers (ASan).
    SoundFieldRotation rotation (3);
    rotation.setAngles (0.0f, 0.0f, 0.0f);
    // Ten channels: degree 3 is present only in its first channel (index 9). At zero angles the
    // output must equal the input exactly.
    const auto ten = randomSpectra (10, 1);
    std::vector<float> out (ten.size());
    rotation.apply (ten.data(), out.data(), 10, bins);
    EXPECT_EQ (out, ten);

    const auto forty = randomSpectra (40, 2);
    std::vector<float> wide (forty.size(), 3.0f);
    // Forty channels with the output prefilled with 3: only the first 16 channels (160 floats) are
    // written, so float 160 must still hold 3.
    rotation.apply (forty.data(), wide.data(), 40, bins);
    EXPECT_EQ (std::vector<float> (wide.begin(), wide.begin() + 16 * 2 * bins),
               std::vector<float> (forty.begin(), forty.begin() + 16 * 2 * bins));
    EXPECT_EQ (wide[16 * 2 * bins], 3.0f);
}
