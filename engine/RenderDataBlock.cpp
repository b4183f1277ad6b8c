/*
 * Reads render data in place from borrowed bytes. The first bytes pick one of four layouts, header
 * words are read little-endian at fixed offsets, and each parser checks the counts against the
 * renderer's fixed sizes before handing out pointers into the block. Every layout shares a payload
 * length word at byte 4 and a checksum word at byte 8, with the payload starting at byte 12.
 * getPayloadEnd turns these into the end of the checksummed bytes, which bounds every spectrum the
 * parsers accept. The CRC uses eight precomputed tables so that it steps eight bytes at a time.
 */
#include "engine/RenderDataBlock.h"

#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>

// copyComplex copies the stored floats byte for byte, which gives the right values only on a
// little-endian machine; the header words are assembled byte by byte and would not need this.
static_assert (std::endian::native == std::endian::little, "render data are read in place as little-endian");

namespace
{
    // Offsets shared by all four layouts: the payload length word, the checksum word, and the
    // first payload byte, which is also the base that tagged data offsets count from.
    constexpr size_t payloadLengthOffset = 4;
    constexpr size_t checksumOffset = 8;
    constexpr size_t payloadOffset = 12;

    // Tagged layout header words.
    constexpr size_t taggedDataOffset = 12;
    constexpr size_t taggedFrameSize = 20;
    constexpr size_t taggedChannels = 44;
    constexpr size_t taggedEarlyBins = 48;
    constexpr size_t taggedEarlyPartitions = 52; // ear count in decoder data
    constexpr size_t taggedInputs = 56;
    constexpr size_t taggedLateBins = 64;
    constexpr size_t taggedLatePartitions = 68;
    constexpr size_t taggedLateEars = 76;

    // Versioned layout header words and data starts.
    constexpr size_t versionedDimensionA = 12;
    constexpr size_t versionedDimensionB = 16;
    constexpr size_t versionedEarlyPartitions = 20;
    constexpr size_t versionedLateEars = 24;
    constexpr size_t versionedLateBins = 28;
    constexpr size_t versionedLatePartitions = 32;
    constexpr size_t versionedRoomData = 36;
    // Versioned data start right after the header: 36 = 12 + 24 for room data and 20 = 12 + 8 for
    // decoder data, the 24 and 8 being the fixed parts of the payload lengths quoted in the
    // parsers.
    constexpr size_t versionedDecoderData = 20;

    /** The CRC-32 tables for eight bytes at a time: table 0 is the usual byte table, table k
        steps a byte that still has k bytes after it in the group. */
    struct CrcTables
    {
        uint32_t values[8][256];
    };

    // Builds table 0 bit by bit with the reflected polynomial, then each table k from table k - 1
    // by running one more zero byte through it: shift out the low byte and fold it back with table
    // 0.
    constexpr CrcTables makeCrcTables()
    {
        CrcTables result {};
        auto& tables = result.values;
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1u) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            tables[0][i] = value;
        }
        for (size_t k = 1; k < 8; ++k)
            for (uint32_t i = 0; i < 256; ++i)
                tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
        return result;
    }

    // constexpr, so the 8192 bytes of tables are computed at compile time and nothing runs at
    // load.
    constexpr auto crcTables = makeCrcTables();

    /** The product of the factors when it does not exceed the limit (checked at every step, so
        that nothing overflows). */
    bool productWithin (std::initializer_list<uint64_t> factors, uint64_t limit, uint64_t& product) noexcept
    {
        product = 1;
        for (const auto factor : factors)
        {
            // A zero factor would divide by zero here, so it skips the check; the product becomes
            // 0 and stays 0. With limit 100, factors 10 and 11 fail at the second step because 10
            // > 100 / 11 = 9.
            if (factor != 0 && product > limit / factor)
                return false;
            product *= factor;
        }
        // Only matters for an empty list, where the product 1 was never compared; each step above
        // already keeps the product within the limit.
        return product <= limit;
    }

    /** True when the late bin count is P + 1 for the smallest power of two P not below Pe × F,
        and P is within the FFT's range. */
    bool lateBinsMatch (uint32_t earlyPartitions, uint32_t lateBins) noexcept
    {
        // Example: Pe = 2 gives a late block of 384 samples, the loop stops at 512, and only 513
        // late bins pass; Pe = 200 gives 38400, above 32768, and fails before the loop, which also
        // keeps the loop short.
        const uint64_t lateBlock = (uint64_t) earlyPartitions * RenderDataBlock::frameSize;
        if (lateBlock > RenderDataBlock::maximumLateHalfSize)
            return false;

        uint64_t halfSize = 1;
        while (halfSize < lateBlock)
            halfSize *= 2;
        return (uint64_t) lateBins == halfSize + 1;
    }

    /** SH channels of a versioned block whose dimensions A × B hold channels × early bins. */
    bool versionedChannels (uint32_t a, uint32_t b, uint32_t& channels) noexcept
    {
        // Both dimensions are 32-bit, so the 64-bit product cannot overflow. A = 4, B = 257 gives
        // 1028 values and 4 channels; 4 × 256 is not a multiple of 257 and fails. A zero dimension
        // fails, so success always means at least one channel.
        const uint64_t values = (uint64_t) a * b;
        if (values == 0 || values % RenderDataBlock::earlyBins != 0)
            return false;
        const uint64_t count = values / RenderDataBlock::earlyBins;
        if (count > 0xFFFFFFFFu)
            return false;
        channels = (uint32_t) count;
        return true;
    }
}

//==============================================================================
RenderDataBlock::RenderDataBlock (const void* data, size_t size) noexcept
    : bytes (static_cast<const uint8_t*> (data)), numBytes (data != nullptr ? size : 0)
{
}

// A null data pointer leaves the size at 0 in the delegated constructor, so every word read then
// fails.
RenderDataBlock::RenderDataBlock (const juce::MemoryBlock& block) noexcept
    : RenderDataBlock (block.getData(), block.getSize())
{
}

RenderDataBlock::Layout RenderDataBlock::getLayout() const noexcept
{
    // Four bytes are required even though at most three are compared, so a recognised block always
    // holds its first word.
    if (numBytes < 4)
        return Layout::none;

    if (bytes[0] == 'E' && bytes[1] == 'N' && bytes[2] == 'C')
        return Layout::taggedEncoder;
    if (bytes[0] == 'D' && bytes[1] == 'E' && bytes[2] == 'C')
        return Layout::taggedDecoder;
    // The versioned layouts are named by a kind byte and a version byte; they cannot collide with
    // the tagged letters, whose first bytes are not 1 or 2.
    if (bytes[0] == 1 && bytes[1] == 1)
        return Layout::versionedEncoder;
    if (bytes[0] == 2 && bytes[1] == 1)
        return Layout::versionedDecoder;
    return Layout::none;
}

bool RenderDataBlock::readWord (size_t offset, uint32_t& value) const noexcept
{
    // Comparing offset with numBytes first keeps numBytes - offset from wrapping round; a 10-byte
    // block reads the word at 6 but not at 8, and any offset past 10 fails before the subtraction.
    if (offset > numBytes || numBytes - offset < 4)
        return false;

    value = (uint32_t) bytes[offset] | ((uint32_t) bytes[offset + 1] << 8)
          | ((uint32_t) bytes[offset + 2] << 16) | ((uint32_t) bytes[offset + 3] << 24);
    return true;
}

//==============================================================================
// The checksum has no branch worth steering a fuzzer towards, and the coverage hooks on every table
// look-up made it most of the time of a render data load in the fuzzing build.
#if defined(__clang__)
__attribute__ ((no_sanitize ("coverage")))
#endif
uint32_t RenderDataBlock::crc32Update (const void* data, uint32_t length, uint32_t* running) noexcept
{
    uint32_t crc = running != nullptr ? *running : 0xFFFFFFFFu;
    const auto* source = static_cast<const uint8_t*> (data);

    const auto& t = crcTables.values;
    uint32_t i = 0;

    // i never exceeds length, so length - i cannot wrap. The four bytes nearest the start of the
    // group are folded into the running value and stepped by tables 7 to 4; the last four bytes
    // only need tables 3 to 0, since the 32-bit value has been used up.
    for (; length - i >= 8; i += 8)
    {
        const auto* b = source + i;
        const uint32_t low = crc ^ ((uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24));
        crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24]
            ^ t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
    }

    // Up to seven trailing bytes take the plain byte-at-a-time step, which gives the same result
    // as the grouped loop.
    for (; i < length; ++i)
        crc = t[0][(crc ^ source[i]) & 0xFFu] ^ (crc >> 8);

    // No final inversion: the stored checksum is compared with this raw value, and a running value
    // can be fed back for the next piece.
    if (running != nullptr)
        *running = crc;
    return crc;
}

bool RenderDataBlock::getPayloadEnd (size_t& end) const noexcept
{
    uint32_t payloadLength = 0;
    if (! readWord (payloadLengthOffset, payloadLength))
        return false;
    // The payload must begin inside the block and its declared length fit behind byte 12;
    // subtracting instead of adding avoids overflow. A 100-byte block accepts payload lengths up
    // to 88, giving an end of 100.
    if (numBytes < payloadOffset || numBytes - payloadOffset < payloadLength)
        return false;

    end = payloadOffset + (size_t) payloadLength;
    return true;
}

bool RenderDataBlock::isCrcValid() const noexcept
{
    size_t end = 0;
    uint32_t stored = 0;
    if (! getPayloadEnd (end) || ! readWord (checksumOffset, stored))
        return false;

    // The cast cannot lose bytes because the difference is the 32-bit payload length word.
    return crc32Update (bytes + payloadOffset, (uint32_t) (end - payloadOffset)) == stored;
}

bool RenderDataBlock::isCrcValid (const juce::MemoryBlock& block) noexcept
{
    return RenderDataBlock (block).isCrcValid();
}

//==============================================================================
bool RenderDataBlock::parseRoom (RoomData& result) const noexcept
{
    switch (getLayout())
    {
        case Layout::taggedEncoder:    return parseTaggedRoom (result);
        case Layout::versionedEncoder: return parseVersionedRoom (result);
        case Layout::none:
        case Layout::taggedDecoder:
        case Layout::versionedDecoder: break;
    }
    return false;
}

bool RenderDataBlock::readRoomResponseLength (uint64_t& length) const noexcept
{
    uint32_t earlyPartitions = 0, lateBins = 0, latePartitions = 0;
    bool found = false;

    switch (getLayout())
    {
        case Layout::taggedEncoder:
            found = readWord (taggedEarlyPartitions, earlyPartitions) && readWord (taggedLateBins, lateBins)
                 && readWord (taggedLatePartitions, latePartitions);
            break;
        case Layout::versionedEncoder:
            found = readWord (versionedEarlyPartitions, earlyPartitions) && readWord (versionedLateBins, lateBins)
                 && readWord (versionedLatePartitions, latePartitions);
            break;
        case Layout::none:
        case Layout::taggedDecoder:
        case Layout::versionedDecoder: break;
    }

    // Same count checks as the parsers, but without the frame, bin, input and ear checks or any
    // look at the payload, so a header prefix of roomHeaderSize bytes is enough; the highest word
    // read here is at 64 in the tagged layout.
    if (! found || earlyPartitions < minimumEarlyPartitions || latePartitions < 1
        || ! lateBinsMatch (earlyPartitions, lateBins))
        return false;

    RoomData counts;
    counts.earlyPartitions = earlyPartitions;
    counts.latePartitions = latePartitions;
    // A throwaway RoomData reuses its length formula: Pe = 2 and Pl = 3 give (3 + 1) × 2 × 192 =
    // 1536 samples.
    length = counts.getResponseLength();
    return true;
}

bool RenderDataBlock::parseDecoder (DecoderData& result) const noexcept
{
    switch (getLayout())
    {
        case Layout::taggedDecoder:    return parseTaggedDecoder (result);
        case Layout::versionedDecoder: return parseVersionedDecoder (result);
        case Layout::none:
        case Layout::taggedEncoder:
        case Layout::versionedEncoder: break;
    }
    return false;
}

bool RenderDataBlock::parseTaggedRoom (RoomData& result) const noexcept
{
    uint32_t dataOffset = 0, frame = 0, channels = 0, bins = 0, earlyPartitions = 0, inputs = 0,
             lateBins = 0, latePartitions = 0, lateEars = 0;

    // Every header word must exist before any is compared; the last, at 76, ends at byte 80.
    if (! (readWord (taggedDataOffset, dataOffset) && readWord (taggedFrameSize, frame)
           && readWord (taggedChannels, channels) && readWord (taggedEarlyBins, bins)
           && readWord (taggedEarlyPartitions, earlyPartitions) && readWord (taggedInputs, inputs)
           && readWord (taggedLateBins, lateBins) && readWord (taggedLatePartitions, latePartitions)
           && readWord (taggedLateEars, lateEars)))
        return false;

    // Channels and partition counts are the only free sizes; every other word must equal the
    // renderer's constant.
    if (frame != frameSize || bins != earlyBins || inputs != inputCount || lateEars != earCount
        || channels < 1 || earlyPartitions < minimumEarlyPartitions || latePartitions < 1
        || ! lateBinsMatch (earlyPartitions, lateBins))
        return false;

    // The data must lie inside the bytes the checksum covers, not merely inside the file.
    size_t end = 0;
    // 64-bit so that 12 plus a large offset cannot wrap. Start may equal end, which leaves no
    // room; the products below are then nonzero by the count checks and fail.
    const uint64_t start = payloadOffset + (uint64_t) dataOffset;
    if (! getPayloadEnd (end) || start > end)
        return false;

    const uint64_t available = end - start;
    uint64_t earlyBytes = 0, lateBytes = 0;
    // Early spectra come first, 2 × Pe × S × 257 values, then the late ones in the space left
    // after them, Pl × 2 × Kl values; bytes after both are allowed and ignored. The second limit
    // cannot wrap because earlyBytes is at most available.
    if (! productWithin ({ inputCount, earlyPartitions, channels, earlyBins, bytesPerComplex }, available, earlyBytes)
        || ! productWithin ({ latePartitions, earCount, lateBins, bytesPerComplex }, available - earlyBytes, lateBytes))
        return false;

    result.shChannels = channels;
    result.earlyPartitions = earlyPartitions;
    result.lateBins = lateBins;
    result.latePartitions = latePartitions;
    result.early = bytes + start;
    result.late = bytes + start + earlyBytes;
    return true;
}

bool RenderDataBlock::parseVersionedRoom (RoomData& result) const noexcept
{
    uint32_t a = 0, b = 0, earlyPartitions = 0, lateEars = 0, lateBins = 0, latePartitions = 0;
    size_t end = 0;

    // The versioned layout has no data offset, so the payload end is needed first and the sizes
    // follow from the dimensions alone.
    if (! (getPayloadEnd (end) && readWord (versionedDimensionA, a)
           && readWord (versionedDimensionB, b) && readWord (versionedEarlyPartitions, earlyPartitions)
           && readWord (versionedLateEars, lateEars) && readWord (versionedLateBins, lateBins)
           && readWord (versionedLatePartitions, latePartitions)))
        return false;

    // The payload length must be exactly 24 + 8 × (2 × A × B × Pe + El × Kl × Pl).
    if (end < versionedRoomData)
        return false;

    // Unlike the tagged layout, the sizes must fill the payload exactly. A = 1, B = 257, Pe = 2,
    // Pl = 1 and Kl = 513 give 8 × (2 × 257 × 2 + 2 × 513) = 16432 data bytes, a payload length of
    // 16456 and an end of 16468.
    const uint64_t dataBytes = end - versionedRoomData;
    uint64_t earlyBytes = 0, lateBytes = 0;
    if (! productWithin ({ inputCount, a, b, earlyPartitions, bytesPerComplex }, dataBytes, earlyBytes)
        || ! productWithin ({ lateEars, lateBins, latePartitions, bytesPerComplex }, dataBytes - earlyBytes, lateBytes)
        || earlyBytes + lateBytes != dataBytes)
        return false;

    uint32_t channels = 0;
    // Checked after the size match; lateEars only entered the size product above, so it is
    // compared with the ear count here.
    if (! versionedChannels (a, b, channels) || lateEars != earCount
        || earlyPartitions < minimumEarlyPartitions || latePartitions < 1
        || ! lateBinsMatch (earlyPartitions, lateBins))
        return false;

    result.shChannels = channels;
    result.earlyPartitions = earlyPartitions;
    result.lateBins = lateBins;
    result.latePartitions = latePartitions;
    result.early = bytes + versionedRoomData;
    result.late = bytes + versionedRoomData + earlyBytes;
    return true;
}

bool RenderDataBlock::parseTaggedDecoder (DecoderData& result) const noexcept
{
    uint32_t dataOffset = 0, frame = 0, channels = 0, bins = 0, ears = 0;

    if (! (readWord (taggedDataOffset, dataOffset) && readWord (taggedFrameSize, frame)
           && readWord (taggedChannels, channels) && readWord (taggedEarlyBins, bins)
           && readWord (taggedEarlyPartitions, ears)))
        return false;

    // ears comes from the word that holds the early partition count in room data.
    if (frame != frameSize || bins != earlyBins || ears != earCount || channels < 1)
        return false;

    // The filters must lie inside the bytes the checksum covers.
    size_t end = 0;
    const uint64_t start = payloadOffset + (uint64_t) dataOffset;
    uint64_t filterBytes = 0;
    // Only the two ears' filters must fit; the payload may extend beyond them.
    if (! getPayloadEnd (end) || start > end
        || ! productWithin ({ earCount, channels, earlyBins, bytesPerComplex }, end - start, filterBytes))
        return false;

    result.shChannels = channels;
    result.filters = bytes + start;
    return true;
}

bool RenderDataBlock::parseVersionedDecoder (DecoderData& result) const noexcept
{
    uint32_t a = 0, b = 0;
    size_t end = 0;

    if (! (getPayloadEnd (end) && readWord (versionedDimensionA, a) && readWord (versionedDimensionB, b)))
        return false;

    // The payload length must be exactly 8 + 16 × A × B.
    if (end < versionedDecoderData)
        return false;

    uint64_t filterBytes = 0;
    const uint64_t dataBytes = end - versionedDecoderData;
    // Exact size: A = 4, B = 257 gives 2 × 4 × 257 × 8 = 16448 data bytes, a payload length of
    // 16456 and an end of 16468.
    if (! productWithin ({ earCount, a, b, bytesPerComplex }, dataBytes, filterBytes) || filterBytes != dataBytes)
        return false;

    uint32_t channels = 0;
    // The size is already checked; this rejects dimensions that are not a whole number of 257-bin
    // channels.
    if (! versionedChannels (a, b, channels))
        return false;

    result.shChannels = channels;
    result.filters = bytes + versionedDecoderData;
    return true;
}

//==============================================================================
void RenderDataBlock::copyComplex (const uint8_t* source, float* destination, size_t numComplex) noexcept
{
    // memcpy has no alignment requirement, so source may point anywhere in the block; the stored
    // little-endian floats match the native layout required at the top.
    std::memcpy (destination, source, numComplex * bytesPerComplex);
}
