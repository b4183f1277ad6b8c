/*
 * Serialises one compensation's five fields into a key-sorted map that is handed to
 * mapToJsonObject. The bundle's toVar calls this for every compensation it holds.
 */
#include "core/HeadphoneCompensationDescription.h"

#include "core/Constants.h"
#include "core/JsonFiles.h"

juce::var HeadphoneCompensationDescription::toVar() const
{
    const std::map<juce::String, juce::var> values {
        { Constants::ID.toString(),              ID },
        { Constants::Version.toString(),         Version },
        { Constants::Name.toString(),            Name },
        { Constants::Brand.toString(),           Brand },
        { Constants::BinFileBaseName.toString(), BinFileBaseName },
    };

    return mapToJsonObject (values);
}
