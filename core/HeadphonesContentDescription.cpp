/*
 * Serialises a headphone emulation's description by collecting its fourteen fields under their
 * Constants keys and handing the key-sorted map to mapToJsonObject.
 */
#include "core/HeadphonesContentDescription.h"

#include "core/Constants.h"
#include "core/JsonFiles.h"

juce::var HeadphonesContentDescription::toVar() const
{
    // The map orders the keys by code point, which is the order the written file shows.
    const std::map<juce::String, juce::var> values {
        { Constants::DescriptionType.toString(),    DescriptionType },
        { Constants::ID.toString(),                 ID },
        { Constants::Sort.toString(),               Sort },
        { Constants::Version.toString(),            Version },
        { Constants::Name.toString(),               Name },
        { Constants::Tooltip.toString(),            Tooltip },
        { Constants::Category.toString(),           Category },
        { Constants::BigImage.toString(),           BigImage },
        { Constants::TileImage.toString(),          TileImage },
        { Constants::PreviewDialogImage.toString(), PreviewDialogImage },
        { Constants::PreviewDialogText.toString(),  PreviewDialogText },
        { Constants::BinFileBaseName.toString(),    BinFileBaseName },
        { Constants::CapturedBy.toString(),         CapturedBy },
        { Constants::autoDownload.toString(),       autoDownload },
    };

    // Code-point order puts uppercase before lowercase, so autoDownload comes last, after every
    // capitalised key. Likewise BigImage precedes BinFileBaseName ('g' before 'n') and CapturedBy
    // precedes Category ('p' before 't').
    return mapToJsonObject (values);
}
