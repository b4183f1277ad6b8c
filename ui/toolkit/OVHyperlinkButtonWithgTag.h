#pragma once

#include "ui/toolkit/OVControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A framework hyperlink button that carries a control tag. A click opens the link it holds only
    through LinkLauncher (absolute http and https links, never through a shell); the editor's
    links hold no URL and only report their tag. */
class OVHyperlinkButtonWithgTag : public juce::HyperlinkButton,
                                  public OVControlBase
{
public:
    OVHyperlinkButtonWithgTag (const juce::String& linkText, const juce::URL& link, int tag);
    ~OVHyperlinkButtonWithgTag() override = default;

protected:
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVHyperlinkButtonWithgTag)
};
