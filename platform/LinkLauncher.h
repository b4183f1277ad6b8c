#pragma once

#include <juce_core/juce_core.h>

/** Opens web links in the user's browser. Only absolute http and https URLs are opened, by
    starting "xdg-open" with the link as its one argument (an argument vector, never a shell
    command line), so a link read from a file or the network cannot run anything else.

    VS_LINK_LAUNCHER names another program to start in place of "xdg-open" (the tests point it
    at a program that records its arguments, so that they never open anything).
*/
class LinkLauncher
{
public:
    /** True for an absolute http or https URL with a host, without blanks or control characters. */
    static bool isOpenableLink (const juce::String& link);

    /** Starts the browser on the link without waiting for it. False when the link is not openable
        or the program cannot be started. */
    static bool openLink (const juce::String& link);

private:
    LinkLauncher() = delete;
};
