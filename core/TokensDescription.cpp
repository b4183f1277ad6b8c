/*
 * Converts the token-file record to and from its JSON object and supplies the key text compiled in
 * by the build. toJSON gathers the eleven fields into one object through mapToJsonObject. fromJSON
 * reads each key back with the JsonValues getters, so a missing key leaves its field at the
 * default. getFileKeyText turns the build-time macro into a string.
 */
#include "core/TokensDescription.h"

#include "core/Constants.h"
#include "core/JsonFiles.h"
#include "core/JsonValues.h"

// The build sets the key text for this file alone (CMake cache variable VS_TOKEN_FILE_KEY).
#ifndef VS_TOKEN_FILE_KEY
 #error "VS_TOKEN_FILE_KEY must be defined by the build"
#endif

juce::var TokensDescription::toJSON() const
{
    return mapToJsonObject ({
        { Constants::loginSuccessful.toString(), loginSuccessful },
        { Constants::token.toString(), token },
        { Constants::logout_token.toString(), logout_token },
        { Constants::username.toString(), username },
        { Constants::user_id.toString(), user_id },
        { Constants::timeStamp.toString(), timeStamp },
        { Constants::hrttfTrainingLink.toString(), hrttfTrainingLink },
        { Constants::account_link.toString(), account_link },
        { Constants::privacy_link.toString(), privacy_link },
        { Constants::online_guide_link.toString(), online_guide_link },
        { Constants::online_support_form.toString(), online_support_form },
    });
}

TokensDescription TokensDescription::fromJSON (const juce::var& value)
{
    const auto text = [&value] (const juce::Identifier& key) { return JsonValues::getText (value, key); };

    TokensDescription record;
    record.loginSuccessful = JsonValues::getBool (value, Constants::loginSuccessful);
    record.token = text (Constants::token);
    record.logout_token = text (Constants::logout_token);
    record.username = text (Constants::username);
    // A whole number keeps its low 32 bits as the framework converts it; a floating number (which
    // the framework would convert with undefined behaviour when out of range) saturates.
    const auto userId = JsonValues::getValue (value, Constants::user_id);
    // The value's type decides the conversion. A double goes through toInt, which saturates, so
    // 5e9 becomes the int maximum. A whole number goes through toInt64, and the cast keeps its low
    // 32 bits, so 4294967297 becomes 1.
    record.user_id = userId.isDouble() ? JsonValues::toInt (userId) : (int) JsonValues::toInt64 (userId);
    record.timeStamp = text (Constants::timeStamp);
    record.hrttfTrainingLink = text (Constants::hrttfTrainingLink);
    record.account_link = text (Constants::account_link);
    record.privacy_link = text (Constants::privacy_link);
    record.online_guide_link = text (Constants::online_guide_link);
    record.online_support_form = text (Constants::online_support_form);
    return record;
}

juce::String TokensDescription::getFileKeyText()
{
    // fromUTF8 with a single argument reads the macro's text up to its terminating zero.
    return juce::String::fromUTF8 (VS_TOKEN_FILE_KEY);
}
