/*
 * Passes the visible area's top y to the callback, if set.
 */
#include "ui/editor/SettingsViewPort.h"

void SettingsViewPort::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    if (onVisibleAreaChanged != nullptr)
        onVisibleAreaChanged (newVisibleArea.getY());
}
