/*
 * A tagged hyperlink button whose click opens its URL through LinkLauncher; an empty URL opens
 * nothing.
 */
#include "ui/toolkit/OVHyperlinkButtonWithgTag.h"

#include "platform/LinkLauncher.h"

OVHyperlinkButtonWithgTag::OVHyperlinkButtonWithgTag (const juce::String& linkText, const juce::URL& link, int tag)
    : juce::HyperlinkButton (linkText, link), OVControlBase (tag)
{
}

void OVHyperlinkButtonWithgTag::clicked()
{
    const auto link = getURL().toString (true);

    if (link.isNotEmpty())
        LinkLauncher::openLink (link);
}
