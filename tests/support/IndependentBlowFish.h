#pragma once

// An implementation of the enciphered files' format that shares no code with the product's, for
// tests to check the files against: OpenSSL's BlowFish and Base64.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <string>
#include <utility>

namespace IndependentBlowFish
{
    inline std::string toBase64 (const std::string& bytes)
    {
        std::string text (4 * ((bytes.size() + 2) / 3) + 1, '\0');
        const auto length = EVP_EncodeBlock (reinterpret_cast<unsigned char*> (text.data()),
                                             reinterpret_cast<const unsigned char*> (bytes.data()), (int) bytes.size());
        text.resize ((size_t) length);
        return text;
    }

    /** Base64 text back to bytes; empty for text that is not Base64. */
    inline std::string fromBase64 (const std::string& text)
    {
        if (text.size() % 4 != 0)
            return {};

        std::string bytes (3 * text.size() / 4 + 1, '\0');
        const auto length = EVP_DecodeBlock (reinterpret_cast<unsigned char*> (bytes.data()),
                                             reinterpret_cast<const unsigned char*> (text.data()), (int) text.size());
        if (length < 0)
            return {};

        bytes.resize ((size_t) length);
        const auto padding = text.empty() ? 0 : (text.back() == '=') + (text.size() > 1 && text[text.size() - 2] == '=');
        bytes.resize (bytes.size() - (size_t) padding);
        return bytes;
    }

    /** The files' cipher: BlowFish in ECB keyed with the Base64 text of the key, each 32-bit half
        of a block read little-endian (OpenSSL reads them big-endian, so the bytes are swapped). */
    inline std::string blowfishEcb (const std::string& keyText, std::string data, bool encrypt)
    {
        const auto key = toBase64 (keyText);
        BF_KEY schedule;
        BF_set_key (&schedule, (int) key.size(), reinterpret_cast<const unsigned char*> (key.data()));

        const auto swapWords = [] (std::string& bytes)
        {
            for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            {
                std::swap (bytes[i], bytes[i + 3]);
                std::swap (bytes[i + 1], bytes[i + 2]);
            }
        };

        swapWords (data);
        std::string out (data.size(), '\0');
        for (size_t i = 0; i + 8 <= data.size(); i += 8)
            BF_ecb_encrypt (reinterpret_cast<const unsigned char*> (data.data() + i),
                            reinterpret_cast<unsigned char*> (out.data() + i), &schedule, encrypt ? BF_ENCRYPT : BF_DECRYPT);
        swapWords (out);
        return out;
    }

    /** Padding to the next multiple of 8 (a whole block when already one), each byte the count. */
    inline std::string pad (std::string data)
    {
        const auto count = (char) (8 - data.size() % 8);
        data.append ((size_t) count, count);
        return data;
    }

    /** The JSON text of an enciphered file's bytes; empty when the padding is wrong. */
    inline std::string decipherFile (const std::string& keyText, const std::string& fileBytes)
    {
        if (fileBytes.empty() || fileBytes.size() % 8 != 0)
            return {};

        auto plain = blowfishEcb (keyText, fileBytes, false);
        const auto count = (unsigned char) plain.back();

        if (count == 0 || count > 8)
            return {};

        plain.resize (plain.size() - count);
        return fromBase64 (plain);
    }
}
#pragma GCC diagnostic pop
