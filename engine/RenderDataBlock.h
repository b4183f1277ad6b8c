#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/** One render data file (room encoder data or binaural decoder data), read in place: its layout,
    its checksum, and its filter spectra once the counts have been checked against the renderer.

    The block only borrows the bytes; whoever owns them (the content library's memory blocks)
    keeps them alive and unchanged while the block is in use. Nothing here allocates.
*/
class RenderDataBlock
{
public:
    //==============================================================================
    enum class Layout
    {
        none,             // not render data
        taggedEncoder,    // "ENC": room encoder data
        taggedDecoder,    // "DEC": binaural decoder data
        versionedEncoder, // kind 1, version 1
        versionedDecoder  // kind 2, version 1
    };

    /** The sizes the renderer is built for; a block with other counts is refused. */
    static constexpr uint32_t frameSize = 192;
    static constexpr uint32_t earlyTransformSize = 2 * frameSize + 128;
    static constexpr uint32_t earlyBins = earlyTransformSize / 2 + 1; // 257
    static constexpr uint32_t inputCount = 2;
    static constexpr uint32_t earCount = 2;
    static constexpr uint32_t minimumEarlyPartitions = 2;
    /** Largest late half size P: the late transform of 2P points stays within the FFT's range. */
    static constexpr uint32_t maximumLateHalfSize = 32768;

    /** Bytes of one stored complex value: two little-endian 32-bit floats. */
    static constexpr size_t bytesPerComplex = 8;

    /** The checked contents of room encoder data. Spectra are read with copyComplex. */
    struct RoomData
    {
        uint32_t shChannels = 0;      // S: SH channels per early block
        uint32_t earlyPartitions = 0; // Pe
        uint32_t lateBins = 0;        // Kl = P + 1
        uint32_t latePartitions = 0;  // Pl
        const uint8_t* early = nullptr;
        const uint8_t* late = nullptr;

        /** Early block of S × earlyBins values, SH channel-major. */
        const uint8_t* getEarlyBlock (uint32_t input, uint32_t partition) const noexcept
        {
            return early + ((size_t) input * earlyPartitions + partition) * shChannels * earlyBins * bytesPerComplex;
        }

        /** Late spectrum of lateBins values. */
        const uint8_t* getLateSpectrum (uint32_t partition, uint32_t ear) const noexcept
        {
            return late + ((size_t) partition * earCount + ear) * lateBins * bytesPerComplex;
        }

        /** Samples per late partition, L = Pe × F. */
        uint32_t getLateBlockSize() const noexcept { return earlyPartitions * frameSize; }

        /** Half the late transform size, P. */
        uint32_t getLateHalfSize() const noexcept { return lateBins - 1; }

        /** Length of the response the data cover: (Pl + 1) × Pe × F samples. */
        uint64_t getResponseLength() const noexcept { return ((uint64_t) latePartitions + 1) * getLateBlockSize(); }
    };

    /** The checked contents of binaural decoder data. */
    struct DecoderData
    {
        uint32_t shChannels = 0; // S: SH channels per ear
        const uint8_t* filters = nullptr;

        /** The ear's block of S × earlyBins values, SH channel-major. */
        const uint8_t* getEarBlock (uint32_t ear) const noexcept
        {
            return filters + (size_t) ear * shChannels * earlyBins * bytesPerComplex;
        }
    };

    //==============================================================================
    RenderDataBlock() noexcept = default;
    RenderDataBlock (const void* data, size_t size) noexcept;
    explicit RenderDataBlock (const juce::MemoryBlock& block) noexcept;

    const uint8_t* getData() const noexcept { return bytes; }
    size_t getSize() const noexcept { return numBytes; }

    /** Which of the four layouts the first bytes name (the counts are not looked at). */
    Layout getLayout() const noexcept;

    /** The little-endian word at the offset; false when it does not lie inside the block. */
    bool readWord (size_t offset, uint32_t& value) const noexcept;

    //==============================================================================
    /** True when the payload length and checksum words exist, the payload lies inside the block
        and its CRC-32 (no final inversion) equals the stored checksum. */
    bool isCrcValid() const noexcept;
    static bool isCrcValid (const juce::MemoryBlock& block) noexcept;

    /** CRC-32 (reflected polynomial 0xEDB88320, least significant bit first, no final inversion)
        of the bytes, continuing from *running (0xFFFFFFFF when null) and writing the result back
        there, so that a payload can be processed in pieces. */
    static uint32_t crc32Update (const void* data, uint32_t length, uint32_t* running = nullptr) noexcept;

    //==============================================================================
    /** Checks room encoder data (tagged or versioned) against the renderer's sizes: frame 192,
        257 early bins, late bins P + 1, 2 inputs and 2 ears, at least one SH channel, at least 2
        early and 1 late partition, every spectrum inside the checksummed payload (bytes after it
        are never read). False for anything else. */
    bool parseRoom (RoomData& result) const noexcept;

    /** The length of the response that room encoder data declare, (Pl + 1) × Pe × F samples,
        from the header words alone: the first bytes of a file are enough (the payload and its
        checksum are not looked at). False when they are not room data with plausible counts
        (at least 2 early and 1 late partition, late bins that fit the early partitions). */
    bool readRoomResponseLength (uint64_t& length) const noexcept;

    /** Bytes at the start of a file that readRoomResponseLength needs at most. */
    static constexpr size_t roomHeaderSize = 80;

    /** Checks binaural decoder data (tagged or versioned) the same way: frame 192, 257 bins,
        2 ears, at least one SH channel, every spectrum inside the checksummed payload. */
    bool parseDecoder (DecoderData& result) const noexcept;

    /** Copies stored complex values (which need not be aligned) into interleaved floats. */
    static void copyComplex (const uint8_t* source, float* destination, size_t numComplex) noexcept;

private:
    /** The end of the bytes the checksum covers (12 + payload length); false when the payload
        length word is missing or the payload does not fit the block. */
    bool getPayloadEnd (size_t& end) const noexcept;

    bool parseTaggedRoom (RoomData&) const noexcept;
    bool parseVersionedRoom (RoomData&) const noexcept;
    bool parseTaggedDecoder (DecoderData&) const noexcept;
    bool parseVersionedDecoder (DecoderData&) const noexcept;

    const uint8_t* bytes = nullptr;
    size_t numBytes = 0;
};
