// Enciphered JSON files (readEncryptedJSONFile). The first input byte picks what the rest is:
// an even byte, the file's bytes as they are (deciphering and its padding check); an odd byte,
// the deciphered text, which the target enciphers first (Base64 decoding, size and depth check,
// parsing).
#include "core/JsonFiles.h"
#include "tools/fuzz/EncipheredText.h"
#include "tools/fuzz/FuzzScratch.h"

namespace
{
    juce::File file;
    const juce::String key ("fuzzing-key-of-thirty-letters!");
    std::unique_ptr<EncipheredText> cipher;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    file = FuzzScratch::checkIsolation().getChildFile ("Enciphered.dat");
    cipher = std::make_unique<EncipheredText> (key);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    if ((data[0] & 1) == 0)
    {
        FuzzScratch::write (file, data + 1, size - 1);
    }
    else
    {
        const auto block = cipher->encipher (data + 1, size - 1);
        FuzzScratch::write (file, static_cast<const uint8_t*> (block.getData()), block.getSize());
    }

    juce::var value;
    readEncryptedJSONFile (file, value, key);
    return 0;
}
