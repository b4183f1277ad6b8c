#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/** The checked layout of a WAV or AIFF impulse-response file, found by a bounds-checked walk over
    its chunks before the framework's readers see any of it: the format chunk ("fmt " / "COMM")
    and the sample chunk ("data" / "SSND") with plausible counts, lying inside the file. From it a
    minimal file holding just those two chunks is rebuilt, so that the framework's reader never
    meets the metadata chunks or the header lengths of the original. */
class ImpulseResponseHeader
{
public:
    enum class Container { wav, aiff };

    static constexpr uint32_t maximumChannels = 64;

    /** Files larger than this are not impulse responses (ten seconds of 64 channels of 32-bit
        samples at 48 kHz is a little over 120 MB; real ones are a few MB at most). */
    static constexpr size_t maximumFileSize = 128 * 1024 * 1024;

    /** Checks the bytes of a whole file. On success the fields below describe it; on failure
        the result says what is wrong and the fields mean nothing. */
    juce::Result check (const void* data, size_t size);

    /** The checked file with only its format and sample chunks (call after a successful check,
        with the same bytes). */
    juce::MemoryBlock rebuild (const void* data) const;

    Container container = Container::wav;
    bool isAifc = false;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint64_t frames = 0;            // sample frames the sample chunk holds (AIFF: as declared)
    size_t formatOffset = 0, formatSize = 0;    // the format chunk's body
    size_t samplesOffset = 0, samplesSize = 0;  // the sample chunk's body

private:
    juce::Result checkWav (const uint8_t* bytes, size_t size);
    juce::Result checkAiff (const uint8_t* bytes, size_t size);
};
