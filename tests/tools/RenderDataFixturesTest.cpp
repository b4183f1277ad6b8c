/*
 * Checks the render-data fixtures: the direct DFT against the spectrum of a delayed impulse and
 * back, the checksum against the standard CRC-32 of nine digits, the lengths of generated filters,
 * and the byte sizes and header words the writer produces for the tagged and versioned room
 * layouts and for a decoder.
 */
#include "tools/fixtures/DirectDft.h"
#include "tools/fixtures/FixtureChecksum.h"
#include "tools/fixtures/RenderDataEditor.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace fixtures;

TEST (RenderDataFixturesTest, DirectDftOfADelayedImpulseIsAPhaseRamp)
{
    const std::vector<float> impulse { 0.0f, 0.0f, 1.0f };
    const auto spectrum = DirectDft::halfSpectrum (impulse, 16);
    // A 16-point transform of real input keeps bins 0 to 8, each as a real and an imaginary value:
    // 9 × 2 = 18; the three samples are zero-padded to 16.
    ASSERT_EQ (spectrum.size(), 18u);
    for (int k = 0; k <= 8; ++k)
    {
        // A delay of 2 samples turns bin k into exp(-2πi·2k/16); e.g. k = 4 gives angle -π, so
        // (-1, 0).
        const double angle = -2.0 * 3.14159265358979 * 2 * k / 16;
        EXPECT_NEAR (spectrum[2 * (size_t) k], std::cos (angle), 1.0e-6);
        EXPECT_NEAR (spectrum[2 * (size_t) k + 1], std::sin (angle), 1.0e-6);
    }

    const auto back = DirectDft::inverseHalfSpectrum (spectrum, 16);
    for (int n = 0; n < 16; ++n)
        EXPECT_NEAR (back[(size_t) n], n == 2 ? 1.0f : 0.0f, 1.0e-6f);
}

TEST (RenderDataFixturesTest, StoredChecksumIsZlibsWithoutFinalInversion)
{
    const std::string digits = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*> (digits.data());
    // 0xCBF43926 is the standard CRC-32 of these nine digits.
    EXPECT_EQ (FixtureChecksum::conventional (bytes, digits.size()), 0xCBF43926u);
    // The stored form skips the final inversion: 0x340BC6D9 is the bitwise NOT of 0xCBF43926.
    EXPECT_EQ (FixtureChecksum::stored (bytes, digits.size()), 0x340BC6D9u);
    // With no bytes the register keeps its starting value of all ones.
    EXPECT_EQ (FixtureChecksum::stored (nullptr, 0), 0xFFFFFFFFu);
}

TEST (RenderDataFixturesTest, FiltersStayWithinTheLengthsOverlapSaveDoesNotWrap)
{
    for (const auto shape : { RenderDataGenerator::Shape::random, RenderDataGenerator::Shape::delta })
    {
        const auto room = RenderDataGenerator::makeRoom (9, 4, 3, shape);
        // Two early inputs and as many late partitions as the third argument; the bounds 192, 768
        // and 129 are the filter lengths that overlap-save can take without wrapping around.
        ASSERT_EQ (room.early.size(), 2u);
        for (const auto& input : room.early)
            for (const auto& partition : input)
                for (const auto& filter : partition)
                    EXPECT_LE (filter.size(), 192u);
        ASSERT_EQ (room.late.size(), 3u);
        for (const auto& partition : room.late)
            for (const auto& filter : partition)
                EXPECT_LE (filter.size(), 768u);

        const auto decoder = RenderDataGenerator::makeDecoder (9, shape);
        for (const auto& ear : decoder.filters)
            for (const auto& filter : ear)
                EXPECT_LE (filter.size(), 129u);
    }
}

TEST (RenderDataFixturesTest, WritesTheHeaderAndSizeOfEachLayout)
{
    const auto room = RenderDataGenerator::makeRoom (16, 10, 2, RenderDataGenerator::Shape::delta);
    const auto tagged = RenderDataWriter::writeRoom (room);
    // The early part is 2·10·16 filters of 257 values and the late part 2·2 filters of 2049, at 8
    // bytes per value; the tagged header adds 80 bytes.
    const size_t taggedData = (2u * 10 * 16 * 257 + 2u * 2 * 2049) * 8;
    ASSERT_EQ (tagged.size(), 80 + taggedData);
    EXPECT_EQ (std::string (tagged.begin(), tagged.begin() + 3), "ENC");
    // The length word counts every byte after the first 12, which hold the tag, this length and
    // the checksum; the checksum covers the same bytes.
    EXPECT_EQ (RenderDataEditor::readWord (tagged, 4), tagged.size() - 12);
    EXPECT_EQ (RenderDataEditor::readWord (tagged, 8), FixtureChecksum::stored (tagged.data() + 12, tagged.size() - 12));
    // Header words by byte offset, e.g. 257 at 48 and 2049 at 64, the value counts per filter of
    // the two parts.
    const std::pair<size_t, uint32_t> words[] = { { 12, 68 }, { 20, 192 }, { 44, 16 }, { 48, 257 }, { 52, 10 },
                                                  { 56, 2 }, { 64, 2049 }, { 68, 2 }, { 76, 2 } };
    for (const auto& [offset, value] : words)
        EXPECT_EQ (RenderDataEditor::readWord (tagged, offset), value) << offset;

    RenderDataWriter::Options options;
    options.layout = RenderDataWriter::Layout::versioned;
    const auto versioned = RenderDataWriter::writeRoom (room, options);
    // The versioned layout carries the same data behind a 36-byte header; its length word again
    // counts all but the first 12 bytes: 36 + data − 12 = 24 + data.
    ASSERT_EQ (versioned.size(), 36 + taggedData);
    EXPECT_EQ (versioned[0], 1);
    EXPECT_EQ (versioned[1], 1);
    EXPECT_EQ (RenderDataEditor::readWord (versioned, 4), 24 + taggedData);

    const auto decoder = RenderDataWriter::writeDecoder (RenderDataGenerator::makeDecoder (36, RenderDataGenerator::Shape::delta), options);
    // The decoder holds 16·36·257 bytes of data behind a 20-byte header, and its first byte is 2
    // where a versioned room's is 1.
    EXPECT_EQ (decoder.size(), 20 + 16u * 36 * 257);
    EXPECT_EQ (decoder[0], 2);
}
