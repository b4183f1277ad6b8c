// Pictures from outside the program: the input is a downloaded tile as the download manager keeps
// it ("TileImage@2x.jpg"), read by DownloadedImages::writePlainVariant, which decodes it with
// the checking decoder and writes its half-size copy beside it. PNG inputs get their chunks'
// checksums made right first, so that mutations reach the decoder instead of its checksum test.
#include "content/ContentImageDecoder.h"
#include "content/DownloadedImages.h"
#include "tools/fuzz/FuzzScratch.h"

#include <zlib.h>

#include <vector>

namespace
{
    juce::File file;

    /** Keeps the refusal lines out of the fuzzer's output; set once and kept to the end, so that
        nothing logs into a logger that is gone. */
    struct QuietLogger final : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    void fixPngChecksums (std::vector<uint8_t>& bytes)
    {
        size_t position = 8;

        while (position + 12 <= bytes.size())
        {
            const auto length = (size_t) bytes[position] << 24 | (size_t) bytes[position + 1] << 16
                              | (size_t) bytes[position + 2] << 8 | (size_t) bytes[position + 3];

            if (length > bytes.size() - position - 12)
                return;

            const auto crc = (uint32_t) crc32 (0, bytes.data() + position + 4, (uInt) (length + 4));
            const auto at = position + 8 + length;

            for (int i = 0; i < 4; ++i)
                bytes[at + (size_t) i] = (uint8_t) (crc >> (24 - 8 * i));

            position = at + 4;
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    file = FuzzScratch::checkIsolation().getChildFile ("Room/TileImage@2x.jpg");
    juce::Logger::setCurrentLogger (new QuietLogger());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes (data, data + size);

    if (ContentImageDecoder::sniffFormat (bytes.data(), bytes.size()) == ContentImageDecoder::Format::png)
        fixPngChecksums (bytes);

    FuzzScratch::write (file, bytes);

    juce::String plainName;
    DownloadedImages::writePlainVariant (file, plainName);
    return 0;
}
