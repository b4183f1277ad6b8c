#pragma once

#include <juce_core/juce_core.h>

/** The rule every address the product is about to contact must pass (the content service,
    downloads): which schemes and hosts this build may reach. Outside a release build only
    loopback hosts pass, so a mistake fails closed and never leaves the machine. */
class ServiceUrlRule
{
public:
    /** Which hosts may be reached. */
    enum class HostPolicy
    {
        loopbackOnly,   ///< 127.0.0.0/8, ::1 and "localhost" only (every build but a release build)
        anyHost         ///< any host; plain http still only for loopback
    };

    /** The policy this build was made with. */
    static HostPolicy getBuildHostPolicy();

    /** Checks an address: http or https with a host; plain http only for loopback; under the
        loopback policy only loopback hosts. Names are not resolved, so nothing leaves the machine. */
    static juce::Result checkUrl (const juce::String& url, HostPolicy policy = getBuildHostPolicy());

    /** True for "localhost" and numeric loopback addresses (127.0.0.0/8, ::1, with or without
        brackets). */
    static bool isLoopbackHost (const juce::String& host);

    /** The host without the brackets of a bracketed IPv6 address. */
    static juce::String withoutBrackets (const juce::String& host);

    /** The text every check of an empty address (and every web call while no origin is
        configured) fails with. */
    static juce::String notConfiguredMessage()              { return "online services are not configured"; }

private:
    ServiceUrlRule() = delete;
};
