/*
 * Decides whether an address may be contacted: it is parsed with cpprest's web::uri, then its
 * scheme, its host and the host policy are checked in turn, without resolving any name.
 */
#include "platform/ServiceUrlRule.h"

#include <arpa/inet.h>
#include <cpprest/uri.h>

#include <algorithm>

// Set only for this file (see CMakeLists.txt), so that changing it recompiles nothing else.
#ifndef VS_BUILD_RELEASE
 #define VS_BUILD_RELEASE 0
#endif

ServiceUrlRule::HostPolicy ServiceUrlRule::getBuildHostPolicy()
{
    return VS_BUILD_RELEASE ? HostPolicy::anyHost : HostPolicy::loopbackOnly;
}

juce::Result ServiceUrlRule::checkUrl (const juce::String& url, HostPolicy policy)
{
    if (url.isEmpty())
        return juce::Result::fail (notConfiguredMessage());

    web::uri uri;

    try
    {
        uri = web::uri (url.toStdString());
    }
    catch (const std::exception&)
    {
        return juce::Result::fail ("refused address " + url + ": it is not a valid URL");
    }

    const auto scheme = juce::String (uri.scheme()).toLowerCase();
    const auto host = juce::String (uri.host());

    if ((scheme != "http" && scheme != "https") || host.isEmpty())
        return juce::Result::fail ("refused address " + url + ": only http and https addresses are allowed");

    const auto loopback = isLoopbackHost (host);

    if (policy == HostPolicy::loopbackOnly && ! loopback)
        return juce::Result::fail ("refused address " + url + ": this build reaches loopback hosts only");

    if (scheme == "http" && ! loopback)
        return juce::Result::fail ("refused address " + url + ": plain http is allowed for loopback hosts only");

    return juce::Result::ok();
}

bool ServiceUrlRule::isLoopbackHost (const juce::String& host)
{
    const auto text = withoutBrackets (host);

    // Only the literal name localhost counts; other names are not resolved, so they are never
    // loopback.
    if (text.equalsIgnoreCase ("localhost"))
        return true;

    unsigned char address[16] {};

    // inet_pton writes 4 bytes for IPv4, where any first octet 127 is loopback, and 16 for IPv6,
    // where only ::1 exactly is.
    if (inet_pton (AF_INET, text.toRawUTF8(), address) == 1)
        return address[0] == 127;

    if (inet_pton (AF_INET6, text.toRawUTF8(), address) == 1)
    {
        static constexpr unsigned char ipv6Loopback[16] { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
        return std::equal (std::begin (address), std::end (address), std::begin (ipv6Loopback));
    }

    return false;
}

juce::String ServiceUrlRule::withoutBrackets (const juce::String& host)
{
    // Strips only a matching pair, so [::1] becomes ::1 while [::1 stays as it is.
    if (host.startsWithChar ('[') && host.endsWithChar (']'))
        return host.substring (1, host.length() - 1);
    return host;
}
