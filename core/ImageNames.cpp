#include "core/ImageNames.h"

juce::String imageNameToResourceName (const juce::String& fileName)
{
    return fileName.removeCharacters ("@").replaceCharacter ('.', '_').replaceCharacter (' ', '_');
}
