#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The flexible boxes of the editor's containers, set up in one call. */
namespace FlexLayouts
{
    /** A box without wrapping, packed from the start: a column of stretched items (the settings
        panels and lists) or, with another direction and alignment, a row. */
    inline juce::FlexBox box (juce::FlexBox::Direction direction,
                              juce::FlexBox::AlignContent alignContent = juce::FlexBox::AlignContent::flexStart,
                              juce::FlexBox::AlignItems alignItems = juce::FlexBox::AlignItems::stretch,
                              juce::FlexBox::JustifyContent justify = juce::FlexBox::JustifyContent::flexStart,
                              juce::FlexBox::Wrap wrap = juce::FlexBox::Wrap::noWrap)
    {
        juce::FlexBox flex;
        flex.flexDirection = direction;
        flex.flexWrap = wrap;
        flex.alignContent = alignContent;
        flex.alignItems = alignItems;
        flex.justifyContent = justify;
        return flex;
    }
}
