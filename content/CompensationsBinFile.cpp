#include "content/CompensationsBinFile.h"

#include "content/HeadphoneDescriptionFiles.h"
#include "content/OrbisonicDCLoader.h"
#include "core/BoundedFileReader.h"
#include "core/ContentLoadMessages.h"
#include "core/JsonFiles.h"
#include "engine/FilterValueCheck.h"

#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

namespace
{
    const char fileMagic[] = "compensations";
    constexpr int magicLength = (int) sizeof (fileMagic) - 1;   // without the terminating zero
    constexpr juce::int64 headerSize = 64;

    constexpr juce::uint32 marker44100 = 0x7777;
    constexpr juce::uint32 marker48000 = 0x9999;
    constexpr juce::uint32 markerEnd = 0xFFFF;

    using Filter = std::shared_ptr<const juce::AudioBuffer<float>>;
    using Compensations = std::map<juce::int64, LoadedHeadphoneCompensation>;

    /** Reads the little-endian words and sample blocks of the file, never past its end. */
    class BinReader
    {
    public:
        explicit BinReader (juce::InputStream& streamToUse) : stream (streamToUse) {}

        bool readWord (juce::uint32& value)
        {
            juce::uint8 bytes[4];
            if (stream.read (bytes, (int) sizeof (bytes)) != (int) sizeof (bytes))
                return false;

            value = juce::ByteOrder::littleEndianInt (bytes);
            return true;
        }

        bool readMarkers (juce::uint32 first, juce::uint32 second)
        {
            juce::uint32 a = 0, b = 0;
            return readWord (a) && readWord (b) && a == first && b == second;
        }

        /** Reads a block's header words (unread word, channel count, byte length) and its
            samples: byteLength / 4 floats, rounded down, into a one-channel filter. False when
            the channel count is not 1 or the samples run past the end of the file, which is
            checked before the filter is allocated. */
        bool readBlock (bool skipLeadingWord, Filter& filter)
        {
            juce::uint32 ignored = 0, channels = 0, byteLength = 0;

            if ((skipLeadingWord && ! readWord (ignored)) || ! readWord (channels) || ! readWord (byteLength))
                return false;

            if ((juce::int32) channels != 1)
                return false;

            const auto numSamples = (juce::int64) (byteLength / 4);
            const auto numBytes = numSamples * 4;

            if (numBytes > stream.getTotalLength() - stream.getPosition() || numSamples > std::numeric_limits<int>::max())
                return false;

            auto samples = std::make_shared<juce::AudioBuffer<float>> (1, (int) numSamples);
            if (! readBytes (samples->getWritePointer (0), numBytes))
                return false;

           #if JUCE_BIG_ENDIAN
            auto* words = reinterpret_cast<juce::uint32*> (samples->getWritePointer (0));
            for (juce::int64 i = 0; i < numSamples; ++i)
                words[i] = juce::ByteOrder::swap (words[i]);
           #endif

            filter = std::move (samples);
            return true;
        }

    private:
        /** One read of the whole byte count (in pieces only beyond what one read call takes). */
        bool readBytes (void* destination, juce::int64 numBytes)
        {
            auto* bytes = static_cast<char*> (destination);

            while (numBytes > 0)
            {
                const auto piece = (int) juce::jmin (numBytes, (juce::int64) std::numeric_limits<int>::max());
                if (stream.read (bytes, piece) != piece)
                    return false;

                bytes += piece;
                numBytes -= piece;
            }

            return true;
        }

        juce::InputStream& stream;
    };

    /** Reads one record; false when it is malformed or cut short. */
    bool readRecord (BinReader& reader, juce::uint32& id, Filter& filter44100, Filter& filter48000)
    {
        juce::uint32 ignored = 0;

        return reader.readWord (id)
            && reader.readWord (ignored)
            && reader.readBlock (false, filter44100)
            && reader.readMarkers (marker44100, markerEnd)
            && reader.readBlock (true, filter48000)
            && reader.readMarkers (marker48000, markerEnd);
    }

    /** True when both filters of a record hold only values a measured filter can have. */
    bool holdsPlayableFilters (const Filter& filter44100, const Filter& filter48000) noexcept
    {
        return FilterValueCheck::holdsPlayableSamples (*filter44100) && FilterValueCheck::holdsPlayableSamples (*filter48000);
    }

    /** Reads the records into `result`: failed on a wrong header, a file that ends inside the
        header words or a malformed record; stopped when shouldStop answers true before a record.
        A listed compensation whose filters hold a value no measured filter can have is left out,
        its identifier added to `refused`. */
    CompensationsBinRead readCompensations (juce::InputStream& stream, const HeadphoneCompensationBundleDescription& bundle,
                                            Compensations& result, std::set<juce::int64>& refused,
                                            const std::function<bool()>& shouldStop)
    {
        char magic[magicLength] {};
        if (stream.read (magic, magicLength) != magicLength || std::memcmp (magic, fileMagic, (size_t) magicLength) != 0)
        {
            std::cerr << "Invalid file header!" << std::endl;
            return CompensationsBinRead::failed;
        }

        BinReader reader (stream);
        juce::uint32 ignored = 0, count = 0;

        if (! reader.readWord (ignored) || ! reader.readWord (count) || ! reader.readWord (ignored))
            return CompensationsBinRead::failed;

        stream.setPosition (headerSize);

        for (juce::uint32 handled = 0; handled < count; ++handled)
        {
            if (shouldStop != nullptr && shouldStop())
                return CompensationsBinRead::stopped;

            juce::uint32 id = 0;
            Filter filter44100, filter48000;

            if (! readRecord (reader, id, filter44100, filter48000))
                return CompensationsBinRead::failed;

            const auto listed = bundle.compensations.find ((juce::int64) id);
            if (listed == bundle.compensations.end())
                continue;

            if (! holdsPlayableFilters (filter44100, filter48000))
            {
                result.erase (listed->first);
                refused.insert (listed->first);
                continue;
            }

            refused.erase (listed->first);

            result[listed->first] = LoadedHeadphoneCompensation { listed->second, std::move (filter44100), std::move (filter48000) };
        }

        return CompensationsBinRead::complete;
    }
}

namespace
{
    using ReadHook = std::function<void (const juce::File&)>;

    /** The test hook, swapped and taken as a whole under its lock: readers run their own copy. */
    std::shared_ptr<const ReadHook> exchangeReadHook (bool replace, std::shared_ptr<const ReadHook> replacement = {})
    {
        static std::mutex lock;
        static std::shared_ptr<const ReadHook> hook;

        const std::lock_guard<std::mutex> guard (lock);

        if (replace)
            hook = std::move (replacement);

        return hook;
    }
}

void setCompensationsBinReadHook (std::function<void (const juce::File& binFile)> hook)
{
    exchangeReadHook (true, hook ? std::make_shared<const ReadHook> (std::move (hook)) : nullptr);
}

namespace
{
    /** Why a compensation was left out for its values, in words for the user. */
    juce::String describeRefusal (juce::int64 id, const HeadphoneCompensationBundleDescription& bundle)
    {
        const auto listed = bundle.compensations.find (id);
        const auto name = listed != bundle.compensations.end() ? listed->second.Name : juce::String();

        return "the filter of compensation " + juce::String (id) + (name.isNotEmpty() ? " (" + name + ")" : juce::String())
             + " " + FilterValueCheck::refusalReason;
    }

    /** Reads the binary file's records of the compensations the bundle lists, as readCompensations
        does; failed when it is not a regular file or does not open. */
    CompensationsBinRead readCompensationsFile (const juce::File& binFile, const HeadphoneCompensationBundleDescription& bundle,
                                                Compensations& result, std::set<juce::int64>& refused,
                                                const std::function<bool()>& shouldStop)
    {
        // Opening a FIFO would wait for a writer; a device would never end.
        if (! BoundedFileReader::isRegularFile (binFile))
            return CompensationsBinRead::failed;

        juce::FileInputStream stream (binFile);
        if (! stream.openedOk())
            return CompensationsBinRead::failed;

        return readCompensations (stream, bundle, result, refused, shouldStop);
    }

    /** Reads both files into `result` (empty unless complete), the compensations refused for
        their values into `refused`. */
    CompensationsBinRead readBundle (const juce::File& binFile, const juce::File& bundleFile, Compensations& result,
                                     std::set<juce::int64>& refused, HeadphoneCompensationBundleDescription& bundle,
                                     const std::function<bool()>& shouldStop)
    {
        juce::var bundleValue;
        loadJSONFile (bundleFile, bundleValue);   // a failure leaves the empty value, which lists nothing
        bundle = parseCompensationBundleDescription (bundleValue);

        Compensations loaded;
        const auto outcome = bundle.compensations.empty() ? CompensationsBinRead::failed
                                                          : readCompensationsFile (binFile, bundle, loaded, refused, shouldStop);
        result = outcome == CompensationsBinRead::complete ? std::move (loaded) : Compensations();

        if (outcome != CompensationsBinRead::complete)
            refused.clear();

        return outcome;
    }
}

CompensationsBinRead readCompensationsBin (const juce::File& binFile, const juce::File& bundleFile,
                                           Compensations& result, const std::function<bool()>& shouldStop)
{
    const auto isExistingFile = [] (const juce::File& file) { return file != juce::File() && file.existsAsFile(); };

    if (! isExistingFile (binFile) || ! isExistingFile (bundleFile))
        return CompensationsBinRead::filesMissing;

    if (const auto hook = exchangeReadHook (false))
        (*hook) (binFile);

    std::set<juce::int64> refused;
    HeadphoneCompensationBundleDescription bundle;
    const auto outcome = readBundle (binFile, bundleFile, result, refused, bundle, shouldStop);

    for (const auto id : refused)
        appendContentRefusalMessage ("Refused in " + binFile.getFullPathName() + ": " + describeRefusal (id, bundle));

    return outcome;
}

juce::String findRefusedCompensationFilter (const juce::File& binFile, const HeadphoneCompensationBundleDescription& bundle)
{
    Compensations loaded;
    std::set<juce::int64> refused;

    if (readCompensationsFile (binFile, bundle, loaded, refused, nullptr) != CompensationsBinRead::complete || refused.empty())
        return {};

    return describeRefusal (*refused.begin(), bundle);
}

bool loadCompensationsBin (const juce::File& binFile, const juce::File& bundleFile, OrbisonicDCLoader& library)
{
    // The library is changed once, at the end: readers see the earlier compensations while the
    // file is read, then the new ones, or none when anything is wrong.
    Compensations loaded;
    const auto outcome = readCompensationsBin (binFile, bundleFile, loaded);

    if (outcome == CompensationsBinRead::filesMissing)
        return false;

    library.replaceCompensations (std::move (loaded));
    return outcome == CompensationsBinRead::complete;
}
