/*
 * Checks the facade's general service operations against the loopback content service in plain and
 * TLS mode. It covers the exact User-Agent text with no bearer token, the internet probe, backend
 * status, and the software-update and news callbacks. It also checks that every operation is
 * refused when no endpoints are configured. Free-standing tests cover the static helpers that
 * build the User-Agent pieces. The language piece follows the locale environment, which the tests
 * set with ScopedEnvironment before creating the facade.
 */
#include "FacadeFixture.h"

#include "platform/PlatformFolders.h"
#include "tools/fixtures/ScopedEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <stdexcept>

namespace
{
    class ServiceOperationsTest : public ::testing::Test, public FacadeFixture
    {
    };

    // Same fixture with the service in TLS mode; the fixture then passes the service's CA file
    // path in the endpoints.
    class ServiceOperationsTlsTest : public ::testing::Test, public FacadeFixture
    {
    protected:
        ServiceOperationsTlsTest() : FacadeFixture (FakeContentService::Mode::tls) {}
    };

    // Builds the full expected header: fixed product and version, then format, JUCE host
    // description, system name, processor name and language, separated by "; ". The system name is
    // pinned to Unknown OS, as asserted for the running system in
    // SystemNameForEveryOperatingSystemType.
    juce::String expectedUserAgent (const juce::String& language)
    {
        return "com.orvane.VenueSimulacrum/1.1.0 (VST3; " + juce::String (juce::PluginHostType().getHostDescription())
             + "; Unknown OS; " + PlatformFolders::getProcessorName() + "; " + language + ")";
    }

    /** Every service operation once; the requests carry the User-Agent text. */
    void runServiceOperations (OVAPIWrapper& facade)
    {
        // Four operations, each sending one request, which expectUserAgentOnEveryRequest counts.
        // userLogin's own request is checked too, so not even the login carries a bearer header.
        facade.checkBackendStatus();
        facade.checkSoftwareUpdate ([] (SoftwareUpdateDescription) {});
        facade.getLatestNews ([] (NewsDescription) {});
        facade.userLogin ("anna", "secret");
    }

    void expectUserAgentOnEveryRequest (FakeContentService& service, const juce::String& expected)
    {
        const auto requests = service.getRequests();
        ASSERT_EQ (requests.size(), 4u);

        for (const auto& request : requests)
        {
            // Expecting exactly one value also rules out a duplicated User-Agent header.
            EXPECT_EQ (request.getHeaderValues ("User-Agent"), juce::StringArray (expected)) << request.path;
            EXPECT_FALSE (request.hasHeader ("Authorization")) << request.path;
        }
    }
}

//==============================================================================
TEST_F (ServiceOperationsTest, UserAgentIsExactOnEveryRequestAndNoBearerBeforeTheFirstToken)
{
    // LC_ALL set to de_DE.UTF-8 makes the language piece de.
    const ScopedEnvironment all ("LC_ALL", "de_DE.UTF-8");
    auto facade = makeFacade();
    EXPECT_EQ (facade->getUserAgent(), expectedUserAgent ("de"));

    runServiceOperations (*facade);
    expectUserAgentOnEveryRequest (service, expectedUserAgent ("de"));
}

TEST_F (ServiceOperationsTlsTest, UserAgentIsExactOverTls)
{
    // With LC_ALL and LC_MESSAGES unset and LANG set to C, the language piece becomes en.
    const ScopedEnvironment all ("LC_ALL", nullptr), messages ("LC_MESSAGES", nullptr), lang ("LANG", "C");
    auto facade = makeFacade();

    runServiceOperations (*facade);
    expectUserAgentOnEveryRequest (service, expectedUserAgent ("en"));
    // After the four operations, the TLS service still reports the backend as available.
    EXPECT_TRUE (facade->checkBackendStatus());
}

TEST (UserAgentText, EmptyPiecesKeepTheirSeparators)
{
    // Empty pieces keep their "; " separators so field positions stay fixed; five empty pieces
    // leave four bare separators.
    EXPECT_EQ (OVAPIWrapper::composeUserAgent ("VST3", "Unknown", "Unknown OS", {}, "en"),
               "com.orvane.VenueSimulacrum/1.1.0 (VST3; Unknown; Unknown OS; ; en)");
    EXPECT_EQ (OVAPIWrapper::composeUserAgent ({}, {}, {}, {}, {}),
               "com.orvane.VenueSimulacrum/1.1.0 (; ; ; ; )");
}

TEST (UserAgentText, SystemNameForEveryOperatingSystemType)
{
    using OS = juce::SystemStats::OperatingSystemType;
    // Named Windows releases map to their names. The generic Windows, Linux, MacOSX and UnknownOS
    // types, and integers matching no listed type, all give Unknown OS.
    const std::pair<int, const char*> table[] = {
        { OS::Win2000, "Windows 2000" }, { OS::WinXP, "Windows XP" }, { OS::WinVista, "Windows Vista" },
        { OS::Windows7, "Windows 7" }, { OS::Windows8_0, "Windows 8.0" }, { OS::Windows8_1, "Windows 8.1" },
        { OS::Windows10, "Windows 10" }, { OS::Windows11, "Windows 11" },
        { OS::Windows, "Unknown OS" }, { OS::Linux, "Unknown OS" }, { OS::MacOSX, "Unknown OS" },
        { OS::UnknownOS, "Unknown OS" }, { 0x209, "Unknown OS" }, { -1, "Unknown OS" },
    };

    for (const auto& [type, name] : table)
        EXPECT_EQ (OVAPIWrapper::systemName (type), name) << type;

    // The running system must also map to Unknown OS, which expectedUserAgent relies on.
    EXPECT_EQ (OVAPIWrapper::systemName (juce::SystemStats::getOperatingSystemType()), "Unknown OS");
}

TEST (UserAgentText, WideStringRefusesTextThatIsNotUtf8)
{
    // The valid UTF-8 sequence comes back unchanged, while the invalid one yields an empty string.
    EXPECT_EQ (OVAPIWrapper::toWideString ("Zo\xc3\xab"), "Zo\xc3\xab");
    EXPECT_EQ (OVAPIWrapper::toWideString ("Zo\xeb"), "");
}

//==============================================================================
TEST_F (ServiceOperationsTest, ProbeAcceptRefuseAndHang)
{
    auto facade = makeFacade();

    // isInternetAvailable repeats the result of the last checkInternetConnection. The final accept
    // row shows that an earlier refused or hung probe does not stick.
    const std::pair<FakeContentService::ProbeMode, bool> table[] = {
        { FakeContentService::ProbeMode::accept, true },
        { FakeContentService::ProbeMode::refuse, false },
        { FakeContentService::ProbeMode::hang, false },     // returns once the probe time-out passed
        { FakeContentService::ProbeMode::accept, true },
    };

    for (const auto& [mode, expected] : table)
    {
        service.setProbeMode (mode);
        EXPECT_EQ (facade->checkInternetConnection(), expected) << (int) mode;
        EXPECT_EQ (facade->isInternetAvailable(), expected) << (int) mode;
    }
}

TEST_F (ServiceOperationsTest, ProbeWithoutEndpointOrWithANameIsOffline)
{
    // Only a numeric address with a port is usable. An empty endpoint, a host name and an address
    // without a port all report offline.
    for (const auto* probe : { "", "localhost:53", "127.0.0.1" })
    {
        OVAPIWrapper facade ("VST3", ServiceEndpoints (service.getOrigin(), probe, {}));
        EXPECT_FALSE (facade.checkInternetConnection()) << probe;
        EXPECT_FALSE (facade.isInternetAvailable()) << probe;
    }
}

//==============================================================================
TEST_F (ServiceOperationsTest, BackendStatusSemantics)
{
    struct Case { const char* name; FakeContentService::Answer answer; bool available; juce::String message; };
    // Here only code 0 with a non-empty message, or a failed request, reports unavailable. A
    // failure message is "error calling statusMessage: " followed by the HTTP reason or the
    // content-type complaint.
    const Case table[] = {
        { "empty object", FakeContentService::Answer::route ("/status").body ("{}"), true, {} },
        { "empty message", FakeContentService::Answer::route ("/status").body ("{\"code\":3,\"message\":\"\"}"), true, {} },
        { "message with code 0", FakeContentService::Answer::route ("/status").body ("{\"code\":0,\"message\":\"Maintenance until 14:00\"}"),
          false, "Maintenance until 14:00" },
        { "503", FakeContentService::Answer::route ("/status").status (503, "Service Unavailable").body ("{}"),
          false, "error calling statusMessage: Service Unavailable" },
        { "wrong content type", FakeContentService::Answer::route ("/status").contentType ("text/html").body ("<p>down</p>"),
          false, "error calling statusMessage: unexpected response type: text/html" },
    };

    auto facade = makeFacade();

    for (const auto& c : table)
    {
        service.setAnswer (c.answer);
        EXPECT_EQ (facade->checkBackendStatus(), c.available) << c.name;

        // Seeded with text so the check shows getBackendStatus overwrites the message, clearing it
        // when the backend is available.
        juce::String message ("left over");
        EXPECT_EQ (facade->getBackendStatus (message), c.available) << c.name;
        EXPECT_EQ (message, c.message) << c.name;
    }
}

//==============================================================================
TEST_F (ServiceOperationsTest, SoftwareUpdateCallbackOnAnswerOnly)
{
    auto facade = makeFacade();
    answer ("/update/software", "{\"id\":4,\"name\":\"n\",\"version\":\"1.2.3\",\"link\":\"https://example.invalid/get\"}");

    std::vector<SoftwareUpdateDescription> received;
    facade->checkSoftwareUpdate ([&] (SoftwareUpdateDescription update) { received.push_back (update); });
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].version, VersionNumber ("1.2.3"));
    EXPECT_EQ (received[0].link, "https://example.invalid/get");

    // A version string that does not parse still reaches the callback, holding whatever
    // VersionNumber makes of it.
    answer ("/update/software", "{\"version\":\"not a version\"}");
    facade->checkSoftwareUpdate ([&] (SoftwareUpdateDescription update) { received.push_back (update); });
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[1].version, VersionNumber ("not a version"));

    // A 500 answer skips the callback, so the count stays at two.
    answer ("/update/software", "{}", 500, "Internal Server Error");
    facade->checkSoftwareUpdate ([&] (SoftwareUpdateDescription update) { received.push_back (update); });
    EXPECT_EQ (received.size(), 2u);
}

TEST_F (ServiceOperationsTest, NewsCallbackMapsTheAnswerAndIsSkippedOnFailure)
{
    auto facade = makeFacade();
    // {origin} in photoUrls is replaced by the service origin, and previewImage is not mapped.
    answer ("/news", "{\"id\":77,\"title\":\"T\",\"subtitle\":\"S\",\"text\":\"X\",\"photoUrls\":\"{origin}/files/p.jpg\","
                     "\"link\":\"https://example.invalid/n\",\"link_text\":\"More\",\"previewImage\":\"ignored\"}");

    std::vector<NewsDescription> received;
    facade->getLatestNews ([&] (NewsDescription news) { received.push_back (news); });
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].ID, 77);
    EXPECT_EQ (received[0].Title, "T");
    EXPECT_EQ (received[0].Subtitle, "S");
    EXPECT_EQ (received[0].Text, "X");
    EXPECT_EQ (received[0].ImgName, service.getOrigin() + "/files/p.jpg");
    EXPECT_EQ (received[0].Link, "https://example.invalid/n");
    EXPECT_EQ (received[0].LinkText, "More");
    EXPECT_TRUE (received[0].WasRead);

    // Without photoUrls the image name is empty, while WasRead is set in both answers.
    answer ("/news", "{\"id\":1}");
    facade->getLatestNews ([&] (NewsDescription news) { received.push_back (news); });
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[1].ImgName, "");
    EXPECT_TRUE (received[1].WasRead);

    // A 404, a dropped connection and truncated JSON each skip the callback.
    for (const auto& fault : { FakeContentService::Answer::route ("/news").status (404, "Not Found"),
                               FakeContentService::Answer::route ("/news").closeConnection(),
                               FakeContentService::Answer::route ("/news").body ("{\"id\":") })
    {
        service.setAnswer (fault);
        facade->getLatestNews ([&] (NewsDescription news) { received.push_back (news); });
    }

    EXPECT_EQ (received.size(), 2u);
}

TEST_F (ServiceOperationsTest, ThrowingOrEmptyCallbacksAreCaught)
{
    auto facade = makeFacade();

    // A throwing listener is caught and an empty std::function is skipped, yet each call still
    // sends its request, making four.
    EXPECT_NO_THROW (facade->getLatestNews ([] (NewsDescription) { throw std::runtime_error ("listener failed"); }));
    EXPECT_NO_THROW (facade->checkSoftwareUpdate ([] (SoftwareUpdateDescription) { throw 42; }));
    EXPECT_NO_THROW (facade->getLatestNews ({}));
    EXPECT_NO_THROW (facade->checkSoftwareUpdate ({}));
    EXPECT_EQ (service.getRequests().size(), 4u);
}

//==============================================================================
TEST_F (ServiceOperationsTest, OfflineBuildFailsEveryOperationAtOnceWithoutRequests)
{
    // Default endpoints mean offline: every call fails at once, and the service log stays empty.
    OVAPIWrapper facade ("VST3", ServiceEndpoints());
    bool called = false;

    EXPECT_FALSE (facade.checkInternetConnection());
    EXPECT_FALSE (facade.checkBackendStatus());

    juce::String message;
    EXPECT_FALSE (facade.getBackendStatus (message));
    EXPECT_EQ (message, ServiceEndpoints::notConfiguredMessage());

    facade.checkSoftwareUpdate ([&] (SoftwareUpdateDescription) { called = true; });
    facade.getLatestNews ([&] (NewsDescription) { called = true; });
    EXPECT_FALSE (called);

    const auto login = facade.userLogin ("anna", "secret");
    EXPECT_FALSE (login.loginSuccessful);
    EXPECT_FALSE (facade.userLogout());

    // Tokens set by hand survive the failed checkLoginStatus and refreshTokens unchanged.
    TokensDescription held;
    held.token = "t";
    facade.setTokens (held);
    EXPECT_FALSE (facade.checkLoginStatus());
    EXPECT_FALSE (facade.refreshTokens());
    EXPECT_EQ (facade.getTokens().token, "t");

    EXPECT_TRUE (service.getRequests().empty());
}
