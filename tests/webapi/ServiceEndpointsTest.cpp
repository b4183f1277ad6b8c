// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "webapi/api/ApiConfiguration.h"
#include "webapi/api/ServiceEndpoints.h"

#include <cpprest/http_client.h>

#include <cstdlib>

using Policy = ServiceEndpoints::HostPolicy;

TEST (ServiceEndpoints, DefaultIsOfflineAndSaysSo)
{
    // A default-constructed value has no origin and no probe endpoint: both checks fail with the
    // same message, and the time-out is 30 seconds.
    const ServiceEndpoints endpoints;
    EXPECT_FALSE (endpoints.isServiceConfigured());
    EXPECT_EQ (endpoints.getServiceBaseUrl(), "");
    EXPECT_EQ (endpoints.checkServiceOrigin().getErrorMessage(), "online services are not configured");

    juce::String address;
    int port = 0;
    EXPECT_EQ (endpoints.getProbeTarget (address, port).getErrorMessage(), "online services are not configured");
    EXPECT_EQ (endpoints.getRequestTimeout(), std::chrono::seconds (30));
}

TEST (ServiceEndpoints, ThisBuildReachesLoopbackHostsOnly)
{
    // The test programs are never release builds.
    EXPECT_EQ (ServiceEndpoints::getBuildHostPolicy(), Policy::loopbackOnly);
}

TEST (ServiceEndpoints, EnvironmentOverridesTheBuildsEndpoints)
{
    ::setenv ("VS_SERVICE_ORIGIN", "http://127.0.0.1:8080/", 1);
    ::setenv ("VS_PROBE_ENDPOINT", "127.0.0.1:5353", 1);
    ::setenv ("VS_TEST_CA_FILE", "/tmp/ca.pem", 1);
    // fromEnvironment reads the variables when it runs, so both objects keep their values after
    // the variables are unset below. The call without an argument uses the build policy, which is
    // loopback-only here.
    const auto endpoints = ServiceEndpoints::fromEnvironment();
    const auto release = ServiceEndpoints::fromEnvironment (Policy::anyHost);
    ::unsetenv ("VS_SERVICE_ORIGIN");
    ::unsetenv ("VS_PROBE_ENDPOINT");
    ::unsetenv ("VS_TEST_CA_FILE");

    EXPECT_EQ (endpoints.getServiceBaseUrl(), "http://127.0.0.1:8080/api/v4/venuesimulacrum");
    EXPECT_TRUE (endpoints.checkServiceOrigin().wasOk());
    EXPECT_EQ (endpoints.getExtraCaFile(), juce::File ("/tmp/ca.pem"));

    juce::String address;
    int port = 0;
    EXPECT_TRUE (endpoints.getProbeTarget (address, port).wasOk());
    EXPECT_EQ (address, "127.0.0.1");
    EXPECT_EQ (port, 5353);

    EXPECT_FALSE (ServiceEndpoints::fromEnvironment().isServiceConfigured()) << "this build names no origin";

    // A release build takes the service and the certificates it trusts from the build alone.
    EXPECT_FALSE (release.isServiceConfigured());
    EXPECT_EQ (release.getExtraCaFile(), juce::File());
    // Under the any-host policy the probe endpoint is still read from the environment.
    EXPECT_TRUE (release.getProbeTarget (address, port).wasOk());
}

TEST (ServiceEndpoints, EnvironmentShortensTheRequestTimeOutOnlyWithAPlainNumber)
{
    struct Case { const char* value; juce::int64 expectedMs; };

    // Only a plain integer shorter than the 30000 ms default is taken, and "0" is raised to 1 ms.
    // Negative, fractional and empty values, and values above the default such as 99999999, leave
    // 30000 ms. Each setenv overwrites the value set before it.
    for (const auto& c : { Case { "250", 250 }, Case { "0", 1 }, Case { "-5", 30000 }, Case { "2.5", 30000 },
                           Case { "99999999", 30000 }, Case { "", 30000 } })
    {
        ::setenv ("VS_REQUEST_TIMEOUT_MS", c.value, 1);
        EXPECT_EQ (ServiceEndpoints::fromEnvironment().getRequestTimeout().count(), c.expectedMs) << c.value;
    }

    ::unsetenv ("VS_REQUEST_TIMEOUT_MS");
}

TEST (ServiceEndpoints, CheckUrlAllowsHttpsEverywhereAndHttpOnlyOnLoopback)
{
    struct Case { const char* url; bool loopbackOnly; bool anyHost; };

    const Case cases[] = {
        { "http://127.0.0.1:8080/api", true, true },
        { "https://127.0.0.1/api", true, true },
        { "http://127.8.9.10", true, true },
        { "http://localhost:1", true, true },
        { "HTTP://LOCALHOST:1", true, true },
        { "http://[::1]:8080/api", true, true },
        { "https://content.example.com/api", false, true },
        { "http://content.example.com/api", false, false },
        { "https://128.0.0.1", false, true },
        { "https://localhost.example.com", false, true },
        { "https://127.0.0.1.example.com", false, true },
        { "http://[::ffff:10.0.0.1]", false, false },
        { "ftp://127.0.0.1", false, false },
        { "file:///etc/passwd", false, false },
        { "127.0.0.1:8080", false, false },
        { "", false, false },
        { "http://exa mple.com", false, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ServiceEndpoints::checkUrl (c.url, Policy::loopbackOnly).wasOk(), c.loopbackOnly) << c.url;
        EXPECT_EQ (ServiceEndpoints::checkUrl (c.url, Policy::anyHost).wasOk(), c.anyHost) << c.url;
    }
}

TEST (ServiceEndpoints, ProbeEndpointMustBeNumericLoopbackAddressAndPort)
{
    struct Case { const char* endpoint; const char* address; int port; };

    // The probe target must be a numeric loopback address with a port from 1 to 65535. Host names,
    // other addresses, a missing or malformed port and an empty address are refused, and the
    // brackets are removed from an IPv6 address.
    const Case cases[] = {
        { "127.0.0.1:53", "127.0.0.1", 53 },
        { "[::1]:5353", "::1", 5353 },
        { "9.9.9.9:53", nullptr, 0 },
        { "localhost:53", nullptr, 0 },
        { "127.0.0.1", nullptr, 0 },
        { "127.0.0.1:0", nullptr, 0 },
        { "127.0.0.1:65536", nullptr, 0 },
        { "127.0.0.1:5x", nullptr, 0 },
        { ":53", nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        juce::String address = "unchanged";
        int port = -1;
        // The three constructor arguments are origin, probe endpoint and extra CA file, in the
        // order the other tests use them.
        const auto result = ServiceEndpoints ({}, c.endpoint, {}).getProbeTarget (address, port);

        EXPECT_EQ (result.wasOk(), c.address != nullptr) << c.endpoint << ": " << result.getErrorMessage();
        if (c.address != nullptr)
        {
            EXPECT_EQ (address, c.address);
            EXPECT_EQ (port, c.port);
        }
        else
        {
            // On failure the output arguments keep their earlier values.
            EXPECT_EQ (address, "unchanged");
        }
    }
}

TEST (ServiceEndpoints, ApplyToSetsBaseAddressAndTimeout)
{
    ServiceEndpoints endpoints ("https://127.0.0.1:4443", {}, {});
    endpoints.setRequestTimeout (std::chrono::seconds (3));

    org::openapitools::client::api::ApiConfiguration configuration;
    endpoints.applyTo (configuration);

    EXPECT_EQ (configuration.getBaseUrl(), "https://127.0.0.1:4443/api/v4/venuesimulacrum");
    EXPECT_EQ (configuration.getHttpConfig().timeout(), std::chrono::seconds (3));
    // With no CA file given, applyTo installs no SSL context callback.
    EXPECT_FALSE (configuration.getHttpConfig().get_ssl_context_callback()) << "no extra CA given";
}
