/*
 * Turns a news item into its JSON object. The fields go into a std::map keyed by property name, so
 * the keys come out sorted before mapToJsonObject builds the object.
 */
#include "core/NewsDescription.h"

#include "core/Constants.h"
#include "core/JsonFiles.h"

juce::var NewsDescription::toVar() const
{
    // The keys come from the Constants identifiers, so they must match the names used when the
    // file is read.
    const std::map<juce::String, juce::var> values {
        { Constants::ID.toString(),       ID },
        { Constants::Title.toString(),    Title },
        { Constants::Text.toString(),     Text },
        { Constants::Subtitle.toString(), Subtitle },
        { Constants::ImgName.toString(),  ImgName },
        { Constants::Link.toString(),     Link },
        { Constants::LinkText.toString(), LinkText },
        { Constants::WasRead.toString(),  WasRead },
    };

    return mapToJsonObject (values);
}
