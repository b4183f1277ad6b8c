#pragma once

#include <juce_cryptography/juce_cryptography.h>

/** Enciphers text the way the enciphered JSON files store it (BlowFish keyed with the Base64 of
    the key text), so that the fuzz targets can hand the reader files whose deciphered text they
    choose. */
class EncipheredText
{
public:
    static juce::MemoryBlock encipher (const void* text, size_t size, const juce::String& key)
    {
        const auto keyText = juce::Base64::toBase64 (key.toRawUTF8(), key.getNumBytesAsUTF8());
        juce::MemoryBlock block (text, size);
        juce::BlowFish (keyText.toRawUTF8(), (int) keyText.getNumBytesAsUTF8()).encrypt (block);
        return block;
    }

private:
    EncipheredText() = delete;
};
