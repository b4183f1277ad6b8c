#pragma once

#include <juce_cryptography/juce_cryptography.h>

/** Enciphers text the way the enciphered JSON files store it (BlowFish keyed with the Base64 of
    the key text), so that the fuzz targets can hand the reader files whose deciphered text they
    choose. The cipher's key schedule is worked out once, when the object is made. */
class EncipheredText
{
public:
    explicit EncipheredText (const juce::String& key)
        : keyText (juce::Base64::toBase64 (key.toRawUTF8(), key.getNumBytesAsUTF8())),
          cipher (keyText.toRawUTF8(), (int) keyText.getNumBytesAsUTF8())
    {
    }

    juce::MemoryBlock encipher (const void* text, size_t size) const
    {
        juce::MemoryBlock block (text, size);
        cipher.encrypt (block);
        return block;
    }

private:
    const juce::String keyText;
    const juce::BlowFish cipher;
};
