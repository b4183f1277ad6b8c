// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "support/FakeContentService.h"
#include "webapi/api/ApiClient.h"
#include "webapi/api/ApiConfiguration.h"
#include "webapi/api/ServiceEndpoints.h"

#include <cpprest/http_client.h>

using namespace org::openapitools::client::api;

namespace
{
    /** Runs against the service in TLS mode, whose certificates come from a CA made for this run. */
    class TlsConnectionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The service is one shared instance for every test, so it is reset before each one.
            // The request counts checked afterwards depend on this reset.
            service.reset();
        }

        /** GET /rooms through a client set up by the endpoints; the status, or -1 when the
            connection failed. */
        int statusOfRequest (const ServiceEndpoints& endpoints,
                             const std::function<void (ApiConfiguration&)>& adjust = {})
        {
            auto configuration = std::make_shared<ApiConfiguration>();
            endpoints.applyTo (*configuration);
            if (adjust)
                adjust (*configuration);

            ApiClient client (configuration);

            try
            {
                // Blocks until the response arrives. A failed connection, including a refused TLS
                // handshake, raises http_exception, which is reported as -1.
                return client.callApi ("/rooms", "GET", {}, nullptr, {}, {}, {}, "application/json").get().status_code();
            }
            catch (const web::http::http_exception&)
            {
                return -1;
            }
        }

        juce::String caFile() const     { return service.getCaFile().getFullPathName(); }

        // Bound to the instance that FakeContentService::shared returns for TLS mode.
        FakeContentService& service = FakeContentService::shared (FakeContentService::Mode::tls);
    };
}

TEST_F (TlsConnectionTest, AcceptedWithTheTestCaForLoopbackNameAndAddress)
{
    ASSERT_TRUE (service.getOrigin().startsWith ("https://127.0.0.1:"));
    // When the test CA is supplied, the certificate verifies for both the numeric loopback address
    // and the name localhost.
    EXPECT_EQ (statusOfRequest ({ service.getOrigin(), {}, caFile() }), 200);
    EXPECT_EQ (statusOfRequest ({ "https://localhost:" + juce::String (service.getHttpPort()), {}, caFile() }), 200);
    EXPECT_EQ (service.getRequests().size(), 2u);
}

TEST_F (TlsConnectionTest, RefusedWithoutTheTestCaEvenWhenVerificationIsSwitchedOff)
{
    // Giving no CA, giving a CA path that does not exist, or switching off validation after
    // applyTo all fail the same way. None of these requests reaches the service.
    EXPECT_EQ (statusOfRequest ({ service.getOrigin(), {}, {} }), -1);
    EXPECT_EQ (statusOfRequest ({ service.getOrigin(), {}, {} },
                                [] (ApiConfiguration& c) { c.getHttpConfig().set_validate_certificates (false); }), -1);
    EXPECT_EQ (statusOfRequest ({ service.getOrigin(), {}, "/nonexistent/ca.pem" }), -1);
    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (TlsConnectionTest, RefusedForACertificateOfAnotherName)
{
    // A certificate for another name is refused even with the test CA supplied. Switching back
    // shows that the refusal came from the name alone.
    service.useCertificate ("other-name");
    EXPECT_EQ (statusOfRequest ({ service.getOrigin(), {}, caFile() }), -1);
    EXPECT_TRUE (service.getRequests().empty());

    service.useCertificate ("default");
    EXPECT_EQ (statusOfRequest ({ service.getOrigin(), {}, caFile() }), 200);
}
