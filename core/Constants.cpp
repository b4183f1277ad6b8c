/*
 * Builds the presets folder as the "Presets" child of getProductDocumentsFolder's result.
 */
#include "core/Constants.h"
#include "platform/PlatformFolders.h"

namespace Constants
{
    const juce::File presetsFolder = PlatformFolders::getProductDocumentsFolder().getChildFile ("Presets");
}
