#pragma once

#include <juce_core/juce_core.h>

/** The user's log-in with the account service: whether it succeeded, the access and log-out
    tokens, the user and the web links handed out with the log-in. It is the content of the
    enciphered token file.
*/
struct TokensDescription
{
    bool loginSuccessful = false;
    juce::String token;
    juce::String logout_token;
    juce::String username;
    int user_id = 0;
    juce::String hrttfTrainingLink;
    juce::String account_link;
    juce::String privacy_link;
    juce::String online_guide_link;
    juce::String online_support_form;
    juce::String timeStamp;     ///< last save, milliseconds since 1970-01-01 00:00 UTC as decimal digits

    /** The JSON object of the token file: the eleven keys in ascending order of their names. */
    juce::var toJSON() const;

    /** A record read from a parsed JSON value; a missing key, or a value that is not an object,
        leaves the field at its default. Values of other JSON types are converted with the checked
        conversions of JsonValues (a whole user id beyond the int range keeps its low 32 bits, a floating one saturates, an object read as a
        text gives an empty text). */
    static TokensDescription fromJSON (const juce::var& value);

    /** The fixed key text under which the token file is enciphered (set when the product is
        built). Never log or show it. */
    static juce::String getFileKeyText();

    bool operator== (const TokensDescription&) const = default;
};
