/*
 * Works out where the online services are from build-time macros and, where the host policy
 * allows, the environment. It checks the origin against the URL rule and splits the probe text
 * into a numeric address and port. applyTo hands the base URL, request time-out and optional CA
 * file to a client configuration. Texts are trimmed once at construction, so every later check
 * sees the same normalized value.
 */
#include "webapi/api/ServiceEndpoints.h"

#include "platform/PlatformFolders.h"
#include "webapi/api/ApiConfiguration.h"

#include <arpa/inet.h>
#include <cpprest/http_client.h>
#include <cpprest/uri.h>

// Build-time endpoints: set only for this file (see CMakeLists.txt), so that changing them
// recompiles nothing else.
#ifndef VS_BUILD_SERVICE_ORIGIN
 #define VS_BUILD_SERVICE_ORIGIN ""
#endif
#ifndef VS_BUILD_PROBE_ENDPOINT
 #define VS_BUILD_PROBE_ENDPOINT ""
#endif

namespace
{
    // True only when the host, brackets removed, parses as an IPv4 or IPv6 address; the 16-byte
    // buffer fits either, and no name is resolved.
    bool isNumericAddress (const juce::String& host)
    {
        unsigned char buffer[16];
        const auto text = ServiceUrlRule::withoutBrackets (host);
        return inet_pton (AF_INET, text.toRawUTF8(), buffer) == 1
            || inet_pton (AF_INET6, text.toRawUTF8(), buffer) == 1;
    }

    // A variable that is unset or only blanks falls back to the build value.
    juce::String overridden (const char* variable, const juce::String& buildValue)
    {
        const auto value = PlatformFolders::getEnvironment (variable).trim();
        return value.isNotEmpty() ? value : buildValue;
    }
}

ServiceEndpoints::ServiceEndpoints (const juce::String& origin, const juce::String& probe, const juce::String& caFile)
    : serviceOrigin (origin.trim().trimCharactersAtEnd ("/")),
      probeEndpoint (probe.trim()),
      extraCaFile (caFile.isNotEmpty() && juce::File::isAbsolutePath (caFile) ? juce::File (caFile) : juce::File())
{
}

ServiceEndpoints ServiceEndpoints::fromEnvironment (HostPolicy policy)
{
    // Only builds that reach loopback alone (tests, demos) let the environment choose the
    // service and the certificates it is trusted with.
    const bool mayOverride = policy == HostPolicy::loopbackOnly;

    // The probe endpoint is taken from the environment under either policy; the origin and CA file
    // only under the loopback policy.
    ServiceEndpoints endpoints { mayOverride ? overridden ("VS_SERVICE_ORIGIN", VS_BUILD_SERVICE_ORIGIN) : juce::String (VS_BUILD_SERVICE_ORIGIN),
                                 overridden ("VS_PROBE_ENDPOINT", VS_BUILD_PROBE_ENDPOINT),
                                 mayOverride ? PlatformFolders::getEnvironment ("VS_TEST_CA_FILE").trim() : juce::String() };

    // Tests against a service that hangs shorten the wait for each request.
    const auto timeoutMs = PlatformFolders::getEnvironment ("VS_REQUEST_TIMEOUT_MS").trim();

    // Only 1 to 6 digits are accepted, so at most 999999 ms; "0" is raised to 1 ms, and a sign,
    // unit or longer number keeps the 30 s default.
    if (timeoutMs.containsOnly ("0123456789") && timeoutMs.length() > 0 && timeoutMs.length() < 7)
        endpoints.setRequestTimeout (std::chrono::milliseconds (juce::jmax (1, timeoutMs.getIntValue())));

    return endpoints;
}

//==============================================================================
bool ServiceEndpoints::isServiceConfigured() const
{
    return serviceOrigin.isNotEmpty();
}

utility::string_t ServiceEndpoints::getServiceBaseUrl() const
{
    if (! isServiceConfigured())
        return {};

    return (serviceOrigin + basePath).toStdString();
}

juce::Result ServiceEndpoints::checkServiceOrigin() const
{
    if (! isServiceConfigured())
        return juce::Result::fail (notConfiguredMessage());

    return checkUrl (serviceOrigin);
}

juce::Result ServiceEndpoints::getProbeTarget (juce::String& address, int& port) const
{
    if (probeEndpoint.isEmpty())
        return juce::Result::fail (notConfiguredMessage());

    // The last colon splits host from port, so "[::1]:9000" gives host "::1" and port 9000. With
    // no colon the separator is -1, and ":9000" gives 0; both fail below.
    const auto separator = probeEndpoint.lastIndexOfChar (':');
    const auto host = ServiceUrlRule::withoutBrackets (probeEndpoint.substring (0, separator));
    const auto portText = probeEndpoint.substring (separator + 1);

    // The length limit comes before getIntValue, so an overlong number is refused before it can
    // overflow; the port must lie in 1..65535.
    if (separator <= 0 || ! portText.containsOnly ("0123456789") || portText.length() > 5
        || portText.getIntValue() < 1 || portText.getIntValue() > 65535)
        return juce::Result::fail ("the probe endpoint is not <address>:<port>: " + probeEndpoint);

    if (! isNumericAddress (host))
        return juce::Result::fail ("the probe address is not numeric: " + host);

    // The loopback rule applies only under the loopback policy; otherwise any numeric address
    // passes.
    if (getBuildHostPolicy() == HostPolicy::loopbackOnly && ! isLoopbackHost (host))
        return juce::Result::fail ("refused probe address " + host + ": this build reaches loopback hosts only");

    // The outputs are written only on success; every failure leaves them untouched.
    address = host;
    port = portText.getIntValue();
    return juce::Result::ok();
}

void ServiceEndpoints::applyTo (org::openapitools::client::api::ApiConfiguration& configuration) const
{
    // An empty base URL is set when no origin is configured.
    configuration.setBaseUrl (getServiceBaseUrl());

    auto& http = configuration.getHttpConfig();
    // The request time-out is set every time, so a configuration reused from another endpoint set
    // loses its old value.
    http.set_timeout (requestTimeout);

    if (extraCaFile != juce::File())
    {
        const auto path = extraCaFile.getFullPathName().toStdString();

        http.set_ssl_context_callback ([path] (boost::asio::ssl::context& context)
        {
            // Added to the system's trusted certificates. A file that does not load adds
            // nothing, so the connection fails verification instead of being trusted.
            boost::system::error_code ignored;
            context.load_verify_file (path, ignored);
        });
    }
}
