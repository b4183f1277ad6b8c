/*
 * Checks TokensDescription's JSON form: its key names and order and their default types, a round
 * trip through JSON text and through an enciphered file, and the length of the file key. The last
 * test shows how fromJSON converts mistyped values and defaults missing keys or non-object input.
 */
#include "core/JsonFiles.h"
#include "core/JsonText.h"
#include "core/TokensDescription.h"
#include "support/TestEnvironment.h"
#include "core/TestPropertyNames.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Every field differs from its default, and username holds non-ASCII UTF-8, so a round trip
    // would show any field or encoding that is lost.
    TokensDescription sampleRecord()
    {
        TokensDescription r;
        r.loginSuccessful = true;
        r.token = "access-token";
        r.logout_token = "logout-token";
        r.username = juce::String::fromUTF8 ("J\xc3\xbcrgen");
        r.user_id = 4711;
        r.hrttfTrainingLink = "https://example.invalid/training";
        r.account_link = "https://example.invalid/account";
        r.privacy_link = "https://example.invalid/privacy";
        r.online_guide_link = "https://example.invalid/guide";
        r.online_support_form = "https://example.invalid/support";
        r.timeStamp = "1700000000123";
        return r;
    }

    // Serialises to text and parses it back, so the record passes through real JSON text rather
    // than only a var.
    juce::var parsedAgain (const juce::var& value)
    {
        juce::var parsed;
        EXPECT_TRUE (JsonText::parse (JsonText::toText (value), parsed).wasOk());
        return parsed;
    }
}

TEST (TokensDescription, JsonFormHasTheElevenKeysInAscendingOrder)
{
    const auto json = TokensDescription().toJSON();
    EXPECT_EQ (propertyNames (json), juce::StringArray ({ "account_link", "hrttfTrainingLink", "loginSuccessful", "logout_token",
                                           "online_guide_link", "online_support_form", "privacy_link", "timeStamp",
                                           "token", "user_id", "username" }));
    EXPECT_TRUE (json["loginSuccessful"].isBool());
    EXPECT_FALSE ((bool) json["loginSuccessful"]);
    EXPECT_TRUE (json["user_id"].isInt());
    EXPECT_EQ ((int) json["user_id"], 0);
    EXPECT_TRUE (json["token"].isString());
}

TEST (TokensDescription, RoundTripsThroughJsonTextAndTheEncipheredFile)
{
    const auto record = sampleRecord();
    EXPECT_EQ (TokensDescription::fromJSON (parsedAgain (record.toJSON())), record);

    const auto folder = TestEnvironment::makeTemporaryFolder();
    const auto file = folder.getChildFile ("Tokens.json");
    ASSERT_TRUE (writeEncryptedJSONFile (file, record.toJSON(), TokensDescription::getFileKeyText(), 0600).wasOk());

    juce::var read;
    ASSERT_TRUE (readEncryptedJSONFile (file, read, TokensDescription::getFileKeyText()).wasOk());
    EXPECT_EQ (TokensDescription::fromJSON (read), record);
    EXPECT_FALSE (file.loadFileAsString().contains ("access-token"));
}

TEST (TokensDescription, FileKeyIsThirtyCharacters)
{
    EXPECT_EQ (TokensDescription::getFileKeyText().length(), 30);
}

TEST (TokensDescription, ReadingConvertsValuesAndDefaultsMissingKeys)
{
    struct Case { const char* what; const char* json; TokensDescription expected; };

    TokensDescription onlyToken;
    onlyToken.token = "t";

    TokensDescription converted;
    converted.loginSuccessful = true;
    converted.token = "12345";
    converted.user_id = 0;

    TokensDescription wideId;
    // 4294967297 is 2^32 + 1, so the id becomes 1.
    wideId.user_id = (int) (juce::int64) 4294967297;   // keeps the low 32 bits, as the framework converts

    TokensDescription hugeId;
    // Floating values beyond int clamp instead: 1e400 gives the int maximum and −3e10 the minimum.
    // Objects or arrays in text or bool fields leave those fields at their defaults.
    hugeId.user_id = std::numeric_limits<int>::max();

    TokensDescription tinyId;
    tinyId.user_id = std::numeric_limits<int>::min();

    // The string "1" becomes true, the number 12345 becomes the text "12345", "none" as an id
    // becomes 0, and the unknown key "extra" is ignored. Top-level arrays and numbers give a
    // default record.
    const Case cases[] {
        { "only a token", R"({ "token": "t" })", onlyToken },
        { "floating user id beyond int, texts that are objects or arrays",
          R"({ "user_id": 1e400, "token": { "a": 1 }, "username": [ 1 ], "loginSuccessful": { } })", hugeId },
        { "negative floating user id beyond int", R"({ "user_id": -3e10 })", tinyId },
        { "other JSON types", R"({ "loginSuccessful": "1", "token": 12345, "user_id": "none", "extra": 1 })", converted },
        { "user id beyond int", R"({ "user_id": 4294967297 })", wideId },
        { "array", R"([ { "token": "t" } ])", TokensDescription() },
        { "number", "7", TokensDescription() },
    };

    for (const auto& c : cases)
    {
        juce::var value;
        // Every case is valid JSON, so the parse result is not checked.
        juce::JSON::parse (c.json, value);
        EXPECT_EQ (TokensDescription::fromJSON (value), c.expected) << c.what;
    }

    EXPECT_EQ (TokensDescription::fromJSON (juce::var()), TokensDescription());
}
