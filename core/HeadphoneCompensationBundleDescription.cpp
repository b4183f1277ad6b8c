/*
 * Serialises the bundle by turning each compensation into its own JSON object through its toVar,
 * in ascending ID order because the map is keyed by ID, then passing the five top-level keys to
 * mapToJsonObject.
 */
#include "core/HeadphoneCompensationBundleDescription.h"

#include "core/Constants.h"
#include "core/JsonFiles.h"

juce::var HeadphoneCompensationBundleDescription::toVar() const
{
    juce::Array<juce::var> list;
    for (const auto& [id, compensation] : compensations)
        list.add (compensation.toVar());

    const std::map<juce::String, juce::var> values {
        { Constants::ID.toString(),            ID },
        { Constants::Version.toString(),       Version },
        { Constants::Name.toString(),          Name },
        { Constants::zipFileLink.toString(),   zipFileLink },
        { Constants::compensations.toString(), list },
    };

    return mapToJsonObject (values);
}
