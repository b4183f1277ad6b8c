#include "core/JsonFiles.h"

#include "core/BoundedFileReader.h"
#include "core/JsonText.h"
#include "core/StrictUtf8.h"

#include <juce_cryptography/juce_cryptography.h>

#include <exception>

#include <sys/stat.h>

namespace
{
    const juce::String fileNotFound { "File not found" };
    const juce::String couldNotDecode { "Could not decode." };
    const juce::String couldNotParse { "Couldn't parse the file." };
    const juce::String couldNotOpenForWriting { "Could not create memory output stream." };

    /** Files larger than this are refused before they are read: twice the largest JSON text, which
        leaves room for UTF-16 text and for the Base64 and cipher layers. */
    constexpr juce::int64 maximumFileSize = (juce::int64) JsonText::defaultMaximumSize * 2;

    juce::Result tooLarge()
    {
        return juce::Result::fail ("The file is too large.");
    }

    /** The file's bytes, read only from a regular file of at most maximumFileSize bytes. */
    juce::Result readFileBytes (const juce::File& file, juce::MemoryBlock& bytes)
    {
        using Outcome = BoundedFileReader::Outcome;

        switch (BoundedFileReader::read (file, bytes, maximumFileSize))
        {
            case Outcome::read:       return juce::Result::ok();
            case Outcome::missing:    return juce::Result::fail (fileNotFound);
            case Outcome::tooLarge:   return tooLarge();
            case Outcome::notRegular: return juce::Result::fail (file.isDirectory() ? fileNotFound
                                                                                    : juce::String ("The file is not a regular file."));
            case Outcome::failed:
            default:                  return juce::Result::fail ("Could not read the file.");
        }
    }

    /** The cipher of the enciphered files: BlowFish keyed with the Base64 text of the key's UTF-8
        bytes (a 30-character key gives a 40-byte cipher key). */
    juce::BlowFish makeCipher (const juce::String& key)
    {
        const auto keyText = juce::Base64::toBase64 (key.toRawUTF8(), key.getNumBytesAsUTF8());
        return juce::BlowFish (keyText.toRawUTF8(), (int) keyText.getNumBytesAsUTF8());
    }

    juce::Result writeFailure (const AtomicFileWriter::Result& written, const juce::String& cannotOpenText)
    {
        if (written.outcome == AtomicFileWriter::Outcome::cannotOpen)
            return juce::Result::fail (cannotOpenText.isEmpty() ? "Could not open the file for writing: " + written.systemError
                                                                : cannotOpenText);

        if (written.outcome == AtomicFileWriter::Outcome::notRegular)
            return juce::Result::fail ("The file is not a regular file (" + written.systemError + "); it was left as it is.");

        return juce::Result::fail ("Could not write the file: " + written.systemError);
    }

    /** Runs a write, turning an exception into a failure with its text ("Unknown Error" when it
        has none or is not a standard exception). */
    template <typename WriteFunction>
    juce::Result catchingExceptions (WriteFunction&& write)
    {
        try
        {
            return write();
        }
        catch (const std::exception& e)
        {
            return juce::Result::fail (juce::String::fromUTF8 (e.what()));
        }
        catch (...)
        {
            return juce::Result::fail ({});
        }
    }
}

juce::Result loadJSONFile (const juce::File& file, juce::var& result, JsonFileEncoding encoding)
{
    juce::MemoryBlock bytes;

    if (const auto read = readFileBytes (file, bytes); read.failed())
        return read;

    // Bytes that are not UTF-8 would otherwise be read one character each and written back as
    // other bytes.
    if (encoding == JsonFileEncoding::utf8Only)
    {
        const auto* text = static_cast<const char*> (bytes.getData());
        auto size = bytes.getSize();

        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
        {
            text += 3;
            size -= 3;
        }

        if (! StrictUtf8::isValidText (text, size))
            return juce::Result::fail ("The file is not UTF-8 text.");
    }

    juce::var parsed;
    const auto outcome = JsonText::parse (BoundedFileReader::decodeText (bytes), parsed);

    if (outcome.wasOk())
        result = std::move (parsed);

    return outcome;
}

juce::Result saveJSONFile (const juce::File& file, const juce::var& value, int fileMode)
{
    return catchingExceptions ([&]
    {
        const auto text = JsonText::toText (value);
        const auto written = AtomicFileWriter::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), fileMode);

        if (! written.wasWritten())
            return writeFailure (written, {});

        return juce::Result::ok();
    });
}

juce::Result readEncryptedJSONFile (const juce::File& file, juce::var& result, const juce::String& key)
{
    juce::MemoryBlock block;

    if (const auto read = readFileBytes (file, block); read.failed())
        return read;

    const auto plainSize = makeCipher (key).decrypt (block.getData(), block.getSize());
    if (plainSize < 0)
        return juce::Result::fail (couldNotDecode);

    // One zero byte stays after the text: the framework's text reader looks at the byte after a
    // text that is nothing but a byte-order mark.
    block.setSize ((size_t) plainSize + 1);
    static_cast<char*> (block.getData())[plainSize] = 0;

    // A Base64 text that breaks off is not reported: what was decoded up to there is parsed.
    juce::MemoryOutputStream decoded;
    juce::Base64::convertFromBase64 (decoded, juce::String::createStringFromData (block.getData(), plainSize));

    juce::MemoryInputStream decodedStream (decoded.getData(), decoded.getDataSize(), false);
    juce::var parsed;
    const auto outcome = JsonText::parse (decodedStream.readEntireStreamAsString(), parsed);

    result = parsed;

    if (outcome.failed() || parsed.isVoid())
        return juce::Result::fail (couldNotParse);

    return juce::Result::ok();
}

juce::Result writeEncryptedJSONFile (const juce::File& file, const juce::var& value, const juce::String& key, int fileMode)
{
    return catchingExceptions ([&]
    {
        const auto text = JsonText::toText (value);
        const auto base64 = juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());

        juce::MemoryBlock block (base64.toRawUTF8(), base64.getNumBytesAsUTF8());
        makeCipher (key).encrypt (block);

        const auto written = AtomicFileWriter::write (file, block.getData(), block.getSize(), fileMode);

        if (! written.wasWritten())
            return writeFailure (written, couldNotOpenForWriting);

        return juce::Result::ok();
    });
}

juce::Result keepUnreadableFile (const juce::File& file, juce::File& copy)
{
    // Generous for a file the plug-in would write, small enough to be held in memory at once.
    constexpr juce::int64 maximumKeptSize = 64 * 1024 * 1024;

    // Different unreadable contents that turn up one after another each keep a copy, up to this
    // many; the same content is kept once.
    constexpr int maximumCopies = 20;

    juce::MemoryBlock bytes;

    switch (BoundedFileReader::read (file, bytes, maximumKeptSize))
    {
        case BoundedFileReader::Outcome::read:       break;
        case BoundedFileReader::Outcome::missing:    return juce::Result::fail (fileNotFound);
        case BoundedFileReader::Outcome::notRegular: return juce::Result::fail ("The file is not a regular file.");
        case BoundedFileReader::Outcome::tooLarge:   return tooLarge();
        case BoundedFileReader::Outcome::failed:
        default:                                     return juce::Result::fail ("Could not read the file.");
    }

    // The copy is as private as the file it keeps (links followed).
    struct stat original {};
    const int mode = ::stat (file.getFullPathName().toRawUTF8(), &original) == 0 ? (int) (original.st_mode & 0777)
                                                                                   : AtomicFileWriter::keepCurrentMode;

    for (int number = 1; number <= maximumCopies; ++number)
    {
        const auto candidate = file.getSiblingFile (file.getFileNameWithoutExtension() + ".unreadable"
                                                    + (number > 1 ? "-" + juce::String (number) : juce::String())
                                                    + file.getFileExtension());

        if (candidate.exists() || candidate.isSymbolicLink())
        {
            juce::MemoryBlock kept;

            if (BoundedFileReader::read (candidate, kept, maximumKeptSize) == BoundedFileReader::Outcome::read && kept == bytes)
            {
                copy = candidate;
                return juce::Result::ok();
            }

            continue;
        }

        const auto written = AtomicFileWriter::write (candidate, bytes.getData(), bytes.getSize(), mode);

        if (! written.wasWritten())
            return writeFailure (written, "Could not create the copy " + candidate.getFullPathName() + ".");

        copy = candidate;
        return juce::Result::ok();
    }

    return juce::Result::fail ("There are " + juce::String (maximumCopies) + " kept copies already.");
}

bool jsonObjectToMap (const juce::var& object, std::map<juce::String, juce::var>& map)
{
    auto* dynamicObject = object.getDynamicObject();
    if (dynamicObject == nullptr)
        return true;

    bool allMapped = true;

    for (const auto& property : dynamicObject->getProperties())
    {
        const auto value = property.value;

        if (value.isVoid())
        {
            allMapped = false;
            continue;
        }

        map.emplace (property.name.toString(), value);
    }

    return allMapped;
}

juce::var mapToJsonObject (const std::map<juce::String, juce::var>& map)
{
    auto object = std::make_unique<juce::DynamicObject>();

    for (const auto& [name, value] : map)
        object->setProperty (juce::Identifier (name), value);

    return juce::var (object.release());
}
