/*
 * Turns a binaural profile's fields into the JSON object of its description, leaving out the
 * folder path.
 */
#include "core/BinauralProfileDescription.h"

#include "core/Constants.h"
#include "core/JsonFiles.h"

juce::var BinauralProfileDescription::toVar() const
{
    // The std::map keeps the keys sorted, so the object's key order does not depend on the order
    // of this list; two equal keys would keep only the first entry.
    const std::map<juce::String, juce::var> values {
        { Constants::ID.toString(),               ID },
        { Constants::binauralId.toString(),       binauralId },
        { Constants::Version.toString(),          Version },
        { Constants::Name.toString(),             Name },
        { Constants::BinFileBaseName.toString(),  BinFileBaseName },
        { Constants::zipFileLink.toString(),      zipFileLink },
        { Constants::isDefaultProfile.toString(), isDefaultProfile },
        { Constants::isUserProfile.toString(),    isUserProfile },
    };

    return mapToJsonObject (values);
}
