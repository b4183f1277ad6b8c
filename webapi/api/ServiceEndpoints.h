#pragma once

#include "platform/ServiceUrlRule.h"

#include <cpprest/details/basic_types.h>
#include <juce_core/juce_core.h>

#include <chrono>

namespace org::openapitools::client::api
{
    class ApiConfiguration;
}

/** Where the online services are: the content service's origin, the connectivity probe's
    endpoint, the time-outs and an extra CA file for tests.

    The default is offline: a build names an origin and a probe only when its CMake cache sets
    them (VS_SERVICE_ORIGIN, VS_PROBE_ENDPOINT); tests and demos override them at run time with
    the environment variables of the same names and VS_TEST_CA_FILE. Outside a release build any
    host that is not loopback is refused, so a mistake fails closed and never leaves the machine.
    A release build takes neither the origin nor the CA file from the environment: whoever sets
    the host's environment must not be able to send log-ins elsewhere or have a certificate
    trusted.
*/
class ServiceEndpoints
{
public:
    /** Which hosts may be reached. */
    using HostPolicy = ServiceUrlRule::HostPolicy;

    /** The path below the origin under which every operation of the content service lives. */
    static constexpr const char* basePath = "/api/v4/venuesimulacrum";

    static constexpr std::chrono::seconds defaultRequestTimeout { 30 };
    static constexpr std::chrono::seconds defaultProbeTimeout { 5 };

    //==============================================================================
    /** Offline: no origin, no probe, no extra CA. */
    ServiceEndpoints() = default;

    /** Endpoints from explicit texts ("scheme://host[:port]", "address:port", CA file path). */
    ServiceEndpoints (const juce::String& serviceOrigin, const juce::String& probeEndpoint, const juce::String& caFile);

    /** The build's endpoints, each replaced by its environment variable when that is set;
        VS_REQUEST_TIMEOUT_MS (decimal milliseconds) replaces the request time-out. Under the
        policy of a release build (any host) VS_SERVICE_ORIGIN and VS_TEST_CA_FILE are not read. */
    static ServiceEndpoints fromEnvironment (HostPolicy policy = getBuildHostPolicy());

    /** The policy this build was made with. */
    static HostPolicy getBuildHostPolicy()                  { return ServiceUrlRule::getBuildHostPolicy(); }

    //==============================================================================
    bool isServiceConfigured() const;
    juce::String getServiceOrigin() const                   { return serviceOrigin; }

    /** The origin followed by the base path; empty when no origin is configured. */
    utility::string_t getServiceBaseUrl() const;

    /** Whether the origin may be used under the build's policy, with the reason when not. */
    juce::Result checkServiceOrigin() const;

    /** The probe's numeric address and port, or a failure that says why there is none
        (not configured, not numeric, not loopback). Opens no socket. */
    juce::Result getProbeTarget (juce::String& address, int& port) const;

    juce::File getExtraCaFile() const                       { return extraCaFile; }

    std::chrono::milliseconds getRequestTimeout() const     { return requestTimeout; }
    void setRequestTimeout (std::chrono::milliseconds value) { requestTimeout = value; }
    std::chrono::milliseconds getProbeTimeout() const       { return probeTimeout; }
    void setProbeTimeout (std::chrono::milliseconds value)  { probeTimeout = value; }

    /** Points a client configuration at the service: base address, request time-out and the
        extra CA added to the system's trusted ones. */
    void applyTo (org::openapitools::client::api::ApiConfiguration& configuration) const;

    //==============================================================================
    /** Checks an address the product is about to contact (service, downloads): http or https
        with a host; plain http only for loopback; under the loopback policy only loopback
        hosts. Names are not resolved, so nothing leaves the machine. */
    static juce::Result checkUrl (const juce::String& url, HostPolicy policy = getBuildHostPolicy())
    {
        return ServiceUrlRule::checkUrl (url, policy);
    }

    /** True for "localhost" and numeric loopback addresses (127.0.0.0/8, ::1, with or without
        brackets). */
    static bool isLoopbackHost (const juce::String& host)  { return ServiceUrlRule::isLoopbackHost (host); }

    /** The text every web call fails with while no origin is configured. */
    static juce::String notConfiguredMessage()              { return ServiceUrlRule::notConfiguredMessage(); }

private:
    juce::String serviceOrigin, probeEndpoint;
    juce::File extraCaFile;
    std::chrono::milliseconds requestTimeout { defaultRequestTimeout };
    std::chrono::milliseconds probeTimeout { defaultProbeTimeout };
};
