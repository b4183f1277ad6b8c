/*
 * Tests RenderDataBlock, which checksums a binary render-data file, recognises its layout from its
 * first bytes, and parses room and decoder files into access to packed complex spectra. Files come
 * from the fixture generators and writers. RenderDataEditor then changes single words, truncates,
 * pads or reseals them to build malformed cases, and exactBlock copies each one into a block of
 * exactly its length. Parsed spectra are read with copyComplex and compared bit for bit with
 * direct DFTs of the filters they were generated from.
 */
#include "engine/RenderDataBlock.h"
#include "tools/fixtures/DirectDft.h"
#include "tools/fixtures/FixtureChecksum.h"
#include "tools/fixtures/RenderDataEditor.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using fixtures::RenderDataEditor;
using fixtures::RenderDataGenerator;
using fixtures::RenderDataWriter;

namespace
{
    /** The bytes in a block of exactly their size, so that a read past the end is caught by the
        address sanitizer. */
    juce::MemoryBlock exactBlock (const std::vector<uint8_t>& bytes)
    {
        // An empty vector gives an empty block, which the layout test uses as its zero-length
        // case.
        return juce::MemoryBlock (bytes.data(), bytes.size());
    }

    std::vector<float> readSpectrum (const uint8_t* source, size_t bins)
    {
        // Two floats per bin; the source bytes use 8 bytes per bin, and copyComplex reads them
        // wherever they lie.
        std::vector<float> values (2 * bins);
        RenderDataBlock::copyComplex (source, values.data(), bins);
        return values;
    }

    void expectSpectrumEquals (const std::vector<float>& actual, const std::vector<float>& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());
        // memcmp requires identical bits, so a difference of -0.0 against 0.0 also fails.
        EXPECT_EQ (std::memcmp (actual.data(), expected.data(), actual.size() * sizeof (float)), 0);
    }

    /** Copies every spectrum a parse result points to (reads that ASan checks). */
    void readEverything (const RenderDataBlock::RoomData& room)
    {
        // Sized for the larger of one early block (all SH channels × earlyBins) and one late
        // spectrum, so one buffer serves both loops.
        std::vector<float> buffer (2 * (size_t) std::max (room.shChannels * RenderDataBlock::earlyBins, room.lateBins));
        for (uint32_t c = 0; c < RenderDataBlock::inputCount; ++c)
            for (uint32_t p = 0; p < room.earlyPartitions; ++p)
                RenderDataBlock::copyComplex (room.getEarlyBlock (c, p), buffer.data(), room.shChannels * RenderDataBlock::earlyBins);
        for (uint32_t q = 0; q < room.latePartitions; ++q)
            for (uint32_t e = 0; e < RenderDataBlock::earCount; ++e)
                RenderDataBlock::copyComplex (room.getLateSpectrum (q, e), buffer.data(), room.lateBins);
    }

    // 16 SH channels, 3 early and 2 late partitions, random shape, seed 5; the parse tests expect
    // these counts back.
    const auto smallRoom = RenderDataGenerator::makeRoom (16, 3, 2, RenderDataGenerator::Shape::random, 5);
    const auto smallDecoder = RenderDataGenerator::makeDecoder (16, RenderDataGenerator::Shape::random, 6);

    RenderDataWriter::Options versioned (bool swap = false)
    {
        RenderDataWriter::Options options;
        options.layout = RenderDataWriter::Layout::versioned;
        options.swapDimensions = swap;
        return options;
    }
}

//==============================================================================
TEST (RenderDataBlockTest, ChecksumKnownAnswersAndAgreementWithZlib)
{
    const std::string digits = "123456789";
    EXPECT_EQ (RenderDataBlock::crc32Update (digits.data(), (uint32_t) digits.size()), 0x340BC6D9u);
    EXPECT_EQ (RenderDataBlock::crc32Update ("abc", 3), 0xCADBBE3Du);
    // An empty input returns the starting value 0xFFFFFFFF, which is what lets an empty payload be
    // valid later in this file.
    EXPECT_EQ (RenderDataBlock::crc32Update (nullptr, 0), 0xFFFFFFFFu);

    std::mt19937 random (3);
    for (const size_t length : { 1u, 7u, 256u, 4099u })
    {
        std::vector<uint8_t> payload (length);
        for (auto& byte : payload)
            byte = (uint8_t) random();

        const auto whole = RenderDataBlock::crc32Update (payload.data(), (uint32_t) length);
        EXPECT_EQ (whole, fixtures::FixtureChecksum::stored (payload.data(), length)) << length;

        // In pieces, through the running value.
        uint32_t running = 0xFFFFFFFFu;
        // For length 1, half is 0, so the first call is empty and must leave running at its start
        // value.
        const auto half = (uint32_t) (length / 2);
        RenderDataBlock::crc32Update (payload.data(), half, &running);
        const auto result = RenderDataBlock::crc32Update (payload.data() + half, (uint32_t) length - half, &running);
        EXPECT_EQ (result, whole) << length;
        // The running value is updated in place and also returned, so both must end equal to the
        // one-pass result.
        EXPECT_EQ (running, whole) << length;
    }
}

TEST (RenderDataBlockTest, ChecksumValidityOfWholeFiles)
{
    const auto valid = RenderDataWriter::writeRoom (smallRoom);
    EXPECT_TRUE (RenderDataBlock::isCrcValid (exactBlock (valid)));

    const std::pair<const char*, std::function<void (std::vector<uint8_t>&)>> invalid[] = {
        { "conventional CRC", [] (auto& b) { RenderDataEditor::storeConventionalChecksum (b); } },
        { "payload byte changed", [] (auto& b) { RenderDataEditor::corruptPayloadByte (b, b.size() - 1); } },
        { "payload beyond the block", [] (auto& b) { RenderDataEditor::writeWord (b, 4, (uint32_t) b.size() - 11); } },
        { "payload length far too large", [] (auto& b) { RenderDataEditor::writeWord (b, 4, 0xFFFFFFFFu); } },
        { "shorter than the header", [] (auto& b) { b.resize (11); } },
        { "empty", [] (auto& b) { b.clear(); } },
    };

    for (const auto& [name, edit] : invalid)
    {
        auto bytes = valid;
        edit (bytes);
        EXPECT_FALSE (RenderDataBlock::isCrcValid (exactBlock (bytes))) << name;
    }

    // An empty payload is valid when it stores 0xFFFFFFFF.
    std::vector<uint8_t> header (12, 0);
    // Payload length 0 at offset 4, stored checksum 0xFFFFFFFF at offset 8.
    RenderDataEditor::writeWord (header, 8, 0xFFFFFFFFu);
    EXPECT_TRUE (RenderDataBlock::isCrcValid (exactBlock (header)));
}

TEST (RenderDataBlockTest, RecognisesTheFourLayoutsByTheirFirstBytes)
{
    using Layout = RenderDataBlock::Layout;
    // Tagged files match on three letters, so the fourth byte is free ("ENCX" is still an
    // encoder). Versioned files need byte 0 to be 1 or 2 and byte 1 to be 1, with the later bytes
    // free. Fewer than four bytes give none.
    const std::pair<std::vector<uint8_t>, Layout> cases[] = {
        { { 'E', 'N', 'C', 0 }, Layout::taggedEncoder },
        { { 'E', 'N', 'C', 'X' }, Layout::taggedEncoder },
        { { 'D', 'E', 'C', 0 }, Layout::taggedDecoder },
        { { 1, 1, 9, 9 }, Layout::versionedEncoder },
        { { 2, 1, 0, 0 }, Layout::versionedDecoder },
        { { 'E', 'N', 'X', 0 }, Layout::none },
        { { 1, 2, 0, 0 }, Layout::none },
        { { 3, 1, 0, 0 }, Layout::none },
        { { 'E', 'N' }, Layout::none },
        { {}, Layout::none },
    };

    for (const auto& [bytes, layout] : cases)
    {
        const auto block = exactBlock (bytes);
        // The bytes are streamed as a string only to name a failing case.
        EXPECT_EQ (RenderDataBlock (block).getLayout(), layout) << std::string (bytes.begin(), bytes.end());
    }
}

TEST (RenderDataBlockTest, ParsesRoomDataOfBothLayoutsIntoTheFixtureSpectra)
{
    RenderDataWriter::Options gap;
    gap.dataGap = 13; // data need not be aligned
    const std::pair<const char*, RenderDataWriter::Options> layouts[] = {
        { "tagged", {} }, { "tagged with gap", gap }, { "versioned", versioned() }, { "versioned swapped", versioned (true) }
    };

    for (const auto& [name, options] : layouts)
    {
        const auto bytes = exactBlock (RenderDataWriter::writeRoom (smallRoom, options));
        const RenderDataBlock block (bytes);
        ASSERT_TRUE (block.isCrcValid()) << name;

        RenderDataBlock::RoomData room;
        ASSERT_TRUE (block.parseRoom (room)) << name;
        EXPECT_EQ (room.shChannels, 16u) << name;
        EXPECT_EQ (room.earlyPartitions, 3u) << name;
        EXPECT_EQ (room.latePartitions, 2u) << name;
        EXPECT_EQ (room.lateBins, 1025u) << name; // P: 3 × 192 = 576 rounded up to 1024
        EXPECT_EQ (room.getResponseLength(), 3u * 576u) << name;

        // Last channel of input 1's last early partition, and ear 1 of the last late partition.
        const auto early = readSpectrum (room.getEarlyBlock (1, 2) + 15 * 257 * 8, 257);
        // Offset 15 × 257 × 8 skips 15 channels of 257 bins at 8 bytes each to reach channel 15,
        // compared with its 512-point DFT.
        expectSpectrumEquals (early, fixtures::DirectDft::halfSpectrum (smallRoom.early[1][2][15], 512));
        const auto late = readSpectrum (room.getLateSpectrum (1, 1), room.lateBins);
        // The late spectrum has 1025 bins, from a 2048-point DFT.
        expectSpectrumEquals (late, fixtures::DirectDft::halfSpectrum (smallRoom.late[1][1], 2048));

        RenderDataBlock::DecoderData decoder;
        // A room file must not also parse as a decoder.
        EXPECT_FALSE (block.parseDecoder (decoder)) << name;
    }
}

TEST (RenderDataBlockTest, ResponseLengthComesFromTheFirstBytesOfARoomFileAlone)
{
    const std::pair<const char*, RenderDataWriter::Options> layouts[] = { { "tagged", {} }, { "versioned", versioned() } };

    for (const auto& [name, options] : layouts)
    {
        SCOPED_TRACE (name);
        const auto bytes = RenderDataWriter::writeRoom (smallRoom, options);

        // The header of a file: the payload and its checksum are not there.
        const auto header = exactBlock ({ bytes.begin(), bytes.begin() + RenderDataBlock::roomHeaderSize });
        uint64_t length = 0;
        ASSERT_TRUE (RenderDataBlock (header).readRoomResponseLength (length));
        EXPECT_EQ (length, 3u * 576u);

        // Too short for the counts.
        const auto truncated = exactBlock ({ bytes.begin(), bytes.begin() + 30 });
        EXPECT_FALSE (RenderDataBlock (truncated).readRoomResponseLength (length));
    }

    uint64_t length = 0;
    const auto decoder = exactBlock (RenderDataWriter::writeDecoder (smallDecoder));
    // A decoder file has no room response length.
    EXPECT_FALSE (RenderDataBlock (decoder).readRoomResponseLength (length));
}

TEST (RenderDataBlockTest, ParsesDecoderDataOfBothLayoutsIntoTheFixtureSpectra)
{
    for (const auto& options : { RenderDataWriter::Options(), versioned(), versioned (true) })
    {
        const auto bytes = exactBlock (RenderDataWriter::writeDecoder (smallDecoder, options));
        const RenderDataBlock block (bytes);
        ASSERT_TRUE (block.isCrcValid());

        RenderDataBlock::DecoderData decoder;
        ASSERT_TRUE (block.parseDecoder (decoder));
        EXPECT_EQ (decoder.shChannels, 16u);
        const auto spectrum = readSpectrum (decoder.getEarBlock (1) + 15 * 257 * 8, 257);
        expectSpectrumEquals (spectrum, fixtures::DirectDft::halfSpectrum (smallDecoder.filters[1][15], 512));

        RenderDataBlock::RoomData room;
        // A decoder file must not also parse as a room.
        EXPECT_FALSE (block.parseRoom (room));
    }
}

TEST (RenderDataBlockTest, RejectsMalformedBlocksWithoutReadingOutsideThem)
{
    using Edit = std::function<void (std::vector<uint8_t>&)>;
    struct Case { const char* name; bool room; RenderDataWriter::Layout layout; Edit edit; };

    const auto set = [] (size_t offset, uint32_t value)
    {
        // Resealing the declared payload after the edit keeps the checksum right, so the parser
        // itself must reject the bad field.
        return [=] (std::vector<uint8_t>& b) { RenderDataEditor::writeWord (b, offset, value); RenderDataEditor::resealDeclaredPayload (b); };
    };
    const auto cutAndReseal = [] (size_t bytesOff)
    {
        // Truncating and resealing gives a block whose checksum passes but whose data are too
        // short.
        return [=] (std::vector<uint8_t>& b) { b.resize (b.size() - bytesOff); RenderDataEditor::reseal (b); };
    };
    const auto tailOutsidePayload = [] (size_t tailBytes)
    {
        return [=] (std::vector<uint8_t>& b) { RenderDataEditor::leaveTailOutOfPayload (b, tailBytes); };
    };
    // Appends 8 zero bytes and reseals, so the payload is longer than its dimensions.
    const auto growAndReseal = [] (std::vector<uint8_t>& b) { b.resize (b.size() + 8, 0); RenderDataEditor::reseal (b); };
    const auto tagged = RenderDataWriter::Layout::tagged;
    const auto versionedLayout = RenderDataWriter::Layout::versioned;

    const Case cases[] = {
        { "room shorter than its header", true, tagged, [] (auto& b) { b.resize (60); } },
        { "room data cut short (resealed)", true, tagged, cutAndReseal (8) },
        { "room late data after the checksummed payload", true, tagged, tailOutsidePayload (8) },
        { "room data all after the checksummed payload", true, tagged, tailOutsidePayload (RenderDataWriter::taggedHeaderSize) },
        { "room data offset past the end", true, tagged, set (12, 0xFFFFFFF0u) },
        { "room data offset moves data past the end", true, tagged, set (12, 68 + 8) },
        { "frame size 191", true, tagged, set (20, 191) },
        { "zero SH channels", true, tagged, set (44, 0) },
        { "SH channel count overflowing", true, tagged, set (44, 0x40000000u) },
        { "256 early bins", true, tagged, set (48, 256) },
        { "one early partition", true, tagged, set (52, 1) },
        { "one input", true, tagged, set (56, 1) },
        { "three inputs", true, tagged, set (56, 3) },
        { "late bins P", true, tagged, set (64, 1024) },
        { "late bins P + 2", true, tagged, set (64, 1026) },
        { "zero late partitions", true, tagged, set (68, 0) },
        { "late partition count overflowing", true, tagged, set (68, 0xFFFFFFFFu) },
        { "one late ear", true, tagged, set (76, 1) },
        { "late transform beyond the FFT", true, tagged, [] (auto& b) {
              // 171 × 192 = 32832 is more than 32768, so the late half size would be 65536 with
              // 65537 bins. That needs a 131072-point transform, which RealFFT rejects; 170 × 192
              // = 32640 still fits.
              RenderDataEditor::writeWord (b, 52, 171);
              RenderDataEditor::writeWord (b, 64, 65537);
              RenderDataEditor::resealDeclaredPayload (b); } },
        { "unknown tag", true, tagged, set (0, 0x00584E45u) }, // "ENX"
        { "versioned room shorter than its header", true, versionedLayout, [] (auto& b) { b.resize (34); } },
        { "versioned room payload longer than its dimensions", true, versionedLayout, growAndReseal },
        { "versioned room payload shorter than its dimensions", true, versionedLayout, cutAndReseal (8) },
        { "versioned room data after the checksummed payload", true, versionedLayout, tailOutsidePayload (8) },
        { "versioned room payload length beyond the block", true, versionedLayout, [] (auto& b) { RenderDataEditor::writeWord (b, 4, (uint32_t) b.size()); } },
        { "versioned room dimensions overflowing", true, versionedLayout, set (12, 0xFFFFFFFFu) },
        { "versioned room one early partition", true, versionedLayout, set (20, 1) },
        { "versioned room one late ear", true, versionedLayout, set (24, 1) },
        { "versioned room wrong late bins", true, versionedLayout, set (28, 1024) },
        { "version 2", true, versionedLayout, [] (auto& b) { b[1] = 2; RenderDataEditor::resealDeclaredPayload (b); } },
        { "decoder shorter than its header", false, tagged, [] (auto& b) { b.resize (52); } },
        { "decoder data cut short (resealed)", false, tagged, cutAndReseal (1) },
        { "decoder filters after the checksummed payload", false, tagged, tailOutsidePayload (1) },
        { "decoder frame size 384", false, tagged, set (20, 384) },
        { "decoder zero SH channels", false, tagged, set (44, 0) },
        { "decoder 513 bins", false, tagged, set (48, 513) },
        { "decoder three ears", false, tagged, set (52, 3) },
        { "decoder unknown tag", false, tagged, [] (auto& b) { b[0] = 'X'; } },
        { "versioned decoder payload longer", false, versionedLayout, growAndReseal },
        { "versioned decoder payload shorter", false, versionedLayout, cutAndReseal (16) },
        { "versioned decoder filters after the checksummed payload", false, versionedLayout, tailOutsidePayload (16) },
        { "versioned decoder kind 3", false, versionedLayout, [] (auto& b) { b[0] = 3; } },
        { "versioned decoder bins not a multiple of 257", false, versionedLayout, [] (auto& b) {
              // 10 × 10 values per ear: the payload fits the dimensions, the bin count does not.
              b.resize (20 + 2 * 100 * 8);
              // 20 + 2 × 100 × 8 = 1620 bytes: a 20-byte header and two ears of 100 values at 8
              // bytes each.
              RenderDataEditor::writeWord (b, 12, 10);
              RenderDataEditor::writeWord (b, 16, 10);
              RenderDataEditor::reseal (b); } },
    };

    for (const auto& testCase : cases)
    {
        RenderDataWriter::Options options;
        options.layout = testCase.layout;
        auto bytes = testCase.room ? RenderDataWriter::writeRoom (smallRoom, options)
                                   : RenderDataWriter::writeDecoder (smallDecoder, options);
        testCase.edit (bytes);

        const auto memory = exactBlock (bytes);
        const RenderDataBlock block (memory);
        RenderDataBlock::RoomData room;
        RenderDataBlock::DecoderData decoder;
        // Each malformed block must fail both parsers, whichever kind of file it started as.
        EXPECT_FALSE (block.parseRoom (room)) << testCase.name;
        EXPECT_FALSE (block.parseDecoder (decoder)) << testCase.name;
    }
}

TEST (RenderDataBlockTest, AcceptsTheLargestAndSmallestCountsTheRendererTakes)
{
    // 170 early partitions need a late transform of 2 × 32768 points; 2 partitions and one SH
    // channel are the least the renderer takes.
    for (const auto& [channels, early] : { std::pair { 1, 2 }, std::pair { 36, 10 }, std::pair { 1, 170 } })
    {
        const auto room = RenderDataGenerator::makeRoom (channels, early, 1, RenderDataGenerator::Shape::delta);
        const auto memory = exactBlock (RenderDataWriter::writeRoom (room));
        RenderDataBlock::RoomData parsed;
        ASSERT_TRUE (RenderDataBlock (memory).parseRoom (parsed)) << channels << " " << early;
        // The late bin count is always the late half size plus one.
        EXPECT_EQ (parsed.getLateHalfSize() + 1, parsed.lateBins);
        // Reads every spectrum, so the largest accepted file is also checked end to end for reads
        // outside the block.
        readEverything (parsed);
    }
}
