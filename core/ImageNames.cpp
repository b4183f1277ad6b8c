/*
 * Turns image file names into registry names; the resource form also drops every "@", while the
 * description form keeps it.
 */
#include "core/ImageNames.h"

juce::String imageNameToResourceName (const juce::String& fileName)
{
    return fileName.removeCharacters ("@").replaceCharacter ('.', '_').replaceCharacter (' ', '_');
}

void imageNameFromFileName (juce::String& name)
{
    name = name.replaceCharacter ('.', '_').replaceCharacter (' ', '_');
}
