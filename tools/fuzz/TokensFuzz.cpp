// The account token file: the input is the JSON text of the record, which the target Base64-
// encodes and enciphers under the product's key as the file stores it; the file is read back as
// the token file is (readEncryptedJSONFile) and turned into the record (TokensDescription::fromJSON).
#include "core/JsonFiles.h"
#include "core/TokensDescription.h"
#include "tools/fuzz/EncipheredText.h"
#include "tools/fuzz/FuzzScratch.h"

namespace
{
    juce::File file;
    std::unique_ptr<EncipheredText> cipher;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    file = FuzzScratch::checkIsolation().getChildFile ("Tokens.dat");
    cipher = std::make_unique<EncipheredText> (TokensDescription::getFileKeyText());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto base64 = juce::Base64::toBase64 (data, size);
    const auto block = cipher->encipher (base64.toRawUTF8(), base64.getNumBytesAsUTF8());
    FuzzScratch::write (file, static_cast<const uint8_t*> (block.getData()), block.getSize());

    juce::var value;
    readEncryptedJSONFile (file, value, TokensDescription::getFileKeyText());
    TokensDescription::fromJSON (value).toJSON();
    return 0;
}
