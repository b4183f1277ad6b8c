/*
 * Checks the encrypted JSON files against an independent Blowfish. Writing turns the value into
 * JSON text, then Base64, pads it to a multiple of 8 bytes and enciphers it in ECB mode with the
 * key; reading undoes these steps in reverse order. The tests compare the written bytes with the
 * independent cipher, read files it made, round-trip a value, and pin the error text of each kind
 * of failure, including those a wrong key causes.
 */
#include "core/JsonFiles.h"
#include "core/JsonText.h"
#include "support/IndependentBlowFish.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    using IndependentBlowFish::toBase64;
    using IndependentBlowFish::blowfishEcb;
    using IndependentBlowFish::pad;

    // Gives the file's bytes unaltered, so cipher text can be compared byte for byte with the
    // independent cipher's output.
    std::string readBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Lays down exact bytes, even none at all, so each failure case below starts from a file of
    // known content.
    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        file.replaceWithData (bytes.data(), bytes.size());
        if (bytes.empty())
            file.create();      // replaceWithData deletes the file when given no bytes
    }

    // A 30-character key shared by every test; the wrong-key test makes its own keys.
    const juce::String key30 { "0123456789abcdefghijABCDEFGHIJ" };
}

//==============================================================================
TEST (EncryptedJsonFile, MatchesAnIndependentBlowFishOverTheBase64Text)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();

    // JSON texts of several lengths, so the padding takes every size from 1 to 8.
    for (int length = 0; length < 12; ++length)
    {
        // Each step adds one more 'a', so the JSON text grows one byte at a time and the Base64
        // length, and with it the padding, moves through every remainder.
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("text", juce::String::repeatedString ("a", length));
        object->setProperty ("number", 42);
        const juce::var value (object.release());

        const auto file = folder.getChildFile ("tokens" + juce::String (length) + ".json");
        ASSERT_TRUE (writeEncryptedJSONFile (file, value, key30).wasOk());

        const auto json = JsonText::toText (value).toStdString();
        const auto base64 = toBase64 (json);
        // Base64 gives 4 characters for each 3 bytes, rounding up: a 10-byte JSON text gives 16
        // characters.
        ASSERT_EQ (base64.size(), 4 * ((json.size() + 2) / 3));

        const auto expected = blowfishEcb (key30.toStdString(), pad (base64), true);
        const auto actual = readBytes (file);
        // For example, 16 Base64 characters become 24 bytes, a whole block of padding, and 20
        // characters also become 24, with 4 bytes of padding.
        EXPECT_EQ (actual.size(), (base64.size() / 8 + 1) * 8) << "padded to the next multiple of 8, plus 8 when already one";
        EXPECT_TRUE (actual == expected) << "length " << length;
    }
}

TEST (EncryptedJsonFile, ReadsAFileEncipheredIndependently)
{
    // The file is made wholly by the independent Base64 and cipher, so reading it back shows that
    // the reader undoes the same steps.
    const auto file = TestEnvironment::makeTemporaryFolder().getChildFile ("Tokens.json");
    const std::string json = "{\"token\": \"abc\", \"user_id\": 7, \"list\": [1, 2]}";
    writeBytes (file, blowfishEcb (key30.toStdString(), pad (toBase64 (json)), true));

    juce::var result;
    ASSERT_TRUE (readEncryptedJSONFile (file, result, key30).wasOk());
    EXPECT_EQ (result["token"].toString(), juce::String ("abc"));
    EXPECT_EQ ((int) result["user_id"], 7);
    EXPECT_EQ (result["list"].size(), 2);
}

TEST (EncryptedJsonFile, RoundTripKeepsValueAndPropertyOrder)
{
    const auto file = TestEnvironment::makeTemporaryFolder().getChildFile ("Tokens.json");
    // z is set before a, the text holds multi-byte UTF-8 and the number needs more than 32 bits,
    // so equal JSON texts show that order, characters and the 64-bit value all survive.
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("z", "last first");
    object->setProperty ("a", true);
    object->setProperty ("text", juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x9c\x93"));
    object->setProperty ("big", juce::var ((juce::int64) 1234567890123));
    const juce::var value (object.release());

    ASSERT_TRUE (writeEncryptedJSONFile (file, value, key30).wasOk());
    juce::var result;
    ASSERT_TRUE (readEncryptedJSONFile (file, result, key30).wasOk());
    EXPECT_EQ (JsonText::toText (result), JsonText::toText (value));
}

TEST (EncryptedJsonFile, ReportsEachFailureWithItsText)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    const auto key = key30.toStdString();
    const auto file = [&folder] (const char* name, const std::string& bytes)
    {
        auto f = folder.getChildFile (name);
        writeBytes (f, bytes);
        return f;
    };

    // resultBecomesVoid marks the failures that reach the parser, which leaves the result void;
    // failures found earlier leave it as given.
    struct Case { const char* what; juce::File file; const char* expectedError; bool resultBecomesVoid; };
    const Case cases[] {
        { "missing file", folder.getChildFile ("missing"), "File not found", false },
        { "a folder", folder, "File not found", false },
        { "empty file", file ("empty", {}), "Could not decode.", false },
        { "length not a multiple of 8", file ("odd", std::string (13, 'x')), "Could not decode.", false },
        { "padding byte 0", file ("pad0", blowfishEcb (key, std::string (8, '\0'), true)), "Could not decode.", false },
        { "padding byte 9", file ("pad9", blowfishEcb (key, std::string (16, '\x09'), true)), "Could not decode.", false },
        { "valid cipher over non-JSON", file ("nojson", blowfishEcb (key, pad (toBase64 ("hello")), true)), "Couldn't parse the file.", true },
        { "valid cipher over a bare number", file ("number", blowfishEcb (key, pad (toBase64 ("42")), true)), "Couldn't parse the file.", true },
        { "valid cipher over an empty text", file ("blank", blowfishEcb (key, pad (""), true)), "Couldn't parse the file.", true },
        { "valid cipher over text that is not Base64", file ("nobase64", blowfishEcb (key, pad ("{not base64}"), true)), "Couldn't parse the file.", true },
        { "valid cipher over nothing but a byte-order mark", file ("bom", blowfishEcb (key, pad ("\xef\xbb\xbf"), true)), "Couldn't parse the file.", true },
    };

    for (const auto& c : cases)
    {
        // A non-void start value shows whether the read touched the result.
        juce::var result ("untouched");
        const auto outcome = readEncryptedJSONFile (c.file, result, key30);
        EXPECT_EQ (outcome.getErrorMessage(), juce::String (c.expectedError)) << c.what;
        EXPECT_EQ (result.isVoid(), c.resultBecomesVoid) << c.what;
    }
}

TEST (EncryptedJsonFile, WrongKeyFailsByThePaddingCheckOrByTheParser)
{
    const auto file = TestEnvironment::makeTemporaryFolder().getChildFile ("Tokens.json");
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("token", "secret");
    ASSERT_TRUE (writeEncryptedJSONFile (file, juce::var (object.release()), key30).wasOk());
    const auto cipherText = readBytes (file);

    int paddingFailures = 0, parseFailures = 0;

    // With 300 keys, some wrong key is very likely to give a last byte from 1 to 8 and so pass the
    // padding check.
    for (int i = 0; i < 300; ++i)
    {
        const auto wrongKey = "wrong key number " + juce::String (i);
        // Deciphering with the wrong key here predicts which check the read should fail: a last
        // byte of 0 or above 8 is not valid padding.
        const auto deciphered = blowfishEcb (wrongKey.toStdString(), cipherText, false);
        const auto last = (unsigned char) deciphered.back();
        const bool paddingFails = last == 0 || last > 8;

        juce::var result;
        const auto outcome = readEncryptedJSONFile (file, result, wrongKey);
        EXPECT_EQ (outcome.getErrorMessage(), juce::String (paddingFails ? "Could not decode." : "Couldn't parse the file.")) << wrongKey;
        ++(paddingFails ? paddingFailures : parseFailures);
    }

    EXPECT_GT (paddingFailures, 0);
    EXPECT_GT (parseFailures, 0) << "no wrong key passed the padding check; try more keys";
}
