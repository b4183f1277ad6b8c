// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "core/JsonText.h"
#include "support/FakeContentService.h"
#include "webapi/api/ApiClient.h"
#include "webapi/api/ApiConfiguration.h"
#include "webapi/api/ApiException.h"
#include "webapi/api/ServiceEndpoints.h"
#include "webapi/model/JsonBody.h"
#include "webapi/model/ModelBase.h"
#include "webapi/model/MultipartFormData.h"

#include <cpprest/http_client.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace org::openapitools::client::api;
using namespace org::openapitools::client::model;
using Headers = std::map<utility::string_t, utility::string_t>;
using Files = std::map<utility::string_t, std::shared_ptr<HttpContent>>;

namespace
{
    class ApiClientTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            service.reset();
            configuration = std::make_shared<ApiConfiguration>();
            // Points the configuration at the fake service's origin; the request paths checked
            // below show the base path this yields, /api/v4/venuesimulacrum, in front of every
            // call's own path.
            ServiceEndpoints (service.getOrigin(), {}, {}).applyTo (*configuration);
            configuration->setUserAgent ("VenueSimulacrum/1.1.0 (tests)");
            client = std::make_shared<ApiClient> (configuration);
        }

        // Sends a GET with no body, no form or file parameters and a JSON content type, then
        // blocks on the task, so a transport exception is rethrown to the caller of this helper.
        web::http::http_response get (const utility::string_t& path, const Headers& headers = {},
                                      const std::map<utility::string_t, utility::string_t>& query = {})
        {
            return client->callApi (path, "GET", query, nullptr, headers, {}, {}, "application/json").get();
        }

        // Records a test failure unless exactly one request reached the service. It still returns
        // a default request when none did, so the caller's later checks fail instead of reading
        // front() of an empty list.
        FakeContentService::RecordedRequest onlyRequest()
        {
            const auto requests = service.getRequests();
            EXPECT_EQ (requests.size(), 1u);
            return requests.empty() ? FakeContentService::RecordedRequest() : requests.front();
        }

        /** Expects the call itself to throw ApiException with the status and message, and no
            request to reach the service. */
        template <typename Call>
        void expectRefusedBeforeSending (Call&& call, int status, const std::string& message)
        {
            // The ApiException may come from call() itself or from wait() on the returned task;
            // both land in the same catch. An exception of any other type escapes to GoogleTest,
            // which fails the test.
            try
            {
                auto task = call();
                task.wait();
                ADD_FAILURE() << "not refused: " << message;
            }
            catch (const ApiException& e)
            {
                EXPECT_EQ (e.error_code().value(), status) << e.what();
                EXPECT_EQ (std::string (e.what()), message);
                // A refusal carries no response content, since no response exists.
                EXPECT_EQ (e.getContent(), nullptr);
            }
            // Runs after either path, so a refusal that still contacted the service fails the
            // test.
            EXPECT_TRUE (service.getRequests().empty()) << message;
        }

        // The fake service is one shared instance, held here by reference, so requests and faults
        // carry over between tests unless SetUp resets it.
        FakeContentService& service = FakeContentService::shared();
        std::shared_ptr<ApiConfiguration> configuration;
        std::shared_ptr<ApiClient> client;
    };

    // Each call builds its own part with its own data stream, so the request and the expected
    // multipart body below never read from the same stream.
    std::shared_ptr<HttpContent> filePart()
    {
        auto part = std::make_shared<HttpContent>();
        part->setContentDisposition ("form-data");
        part->setFileName ("a.bin");
        part->setContentType ("application/octet-stream");
        part->setData (std::make_shared<std::stringstream> ("DATA"));
        return part;
    }
}

// The cases trace the order of the checks. With body, form and files all present, the
// body-versus-form message wins. Dropping the form gives the body-versus-file message. Without a
// body, files demand a content type of exactly "multipart/form-data", so even that type with a
// charset suffix is refused, and so is JSON.
TEST_F (ApiClientTest, ArgumentChecksComeInOrderWithTheirTexts)
{
    const auto body = std::make_shared<JsonBody> (web::json::value::object());
    const Headers form { { "f", "1" } };
    const Files files { { "file", filePart() } };

    struct Case
    {
        std::shared_ptr<IHttpBody> body;
        Headers form;
        Files files;
        utility::string_t contentType;
        std::string message;
    };

    const Case cases[] = {
        { body, form, files, "multipart/form-data", "Cannot have body and form params" },
        { body, {}, files, "multipart/form-data", "Cannot have body and file params" },
        { nullptr, form, files, "multipart/form-data; charset=utf-8", "Operations with file parameters must be called with multipart/form-data" },
        { nullptr, {}, files, "application/json", "Operations with file parameters must be called with multipart/form-data" },
    };

    // The lambda captures c by reference; it is only called inside expectRefusedBeforeSending,
    // while c is still alive.
    for (const auto& c : cases)
        expectRefusedBeforeSending ([&] { return client->callApi ("/rooms", "POST", {}, c.body, {}, c.form, c.files, c.contentType); },
                                    400, c.message);
}

TEST_F (ApiClientTest, SendsToTheBasePathWithEncodedQueryAndMethod)
{
    // parameterToString (7) gives "7". The query is a std::map, so its keys go out sorted, n
    // before q. The space and the ampersand in "a b&c" are percent-encoded as %20 and %26, which
    // the target check below confirms.
    const auto response = client->callApi ("/rooms/id/" + ApiClient::parameterToString (7) + "/download", "GET",
                                           { { "q", "a b&c" }, { "n", "1" } }, nullptr, {}, {}, {}, "application/json").get();
    EXPECT_EQ (response.status_code(), 200);

    const auto request = onlyRequest();
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.path, "/api/v4/venuesimulacrum/rooms/id/7/download");
    EXPECT_EQ (request.target, "/api/v4/venuesimulacrum/rooms/id/7/download?n=1&q=a%20b%26c");
    EXPECT_EQ (request.body.getSize(), 0u) << "no body, no form parameters and JSON content give no body";
}

TEST_F (ApiClientTest, HeaderParametersDifferingInCaseBecomeOneJoinedHeader)
{
    // "Accept" and "accept" are distinct keys in the case-sensitive std::map, with the capital
    // first. The client must merge them into one header whose values are joined with ", " in that
    // order.
    get ("/rooms", { { "Accept", "application/json" }, { "accept", "text/plain" }, { "Authorization", "Bearer t0k" } });

    const auto request = onlyRequest();
    EXPECT_EQ (request.getHeaderValues ("accept"), juce::StringArray ("application/json, text/plain"));
    EXPECT_EQ (request.getHeader ("Authorization"), "Bearer t0k");
}

TEST_F (ApiClientTest, UserAgentComesFromTheConfigurationOnlyWhenTheRequestHasNone)
{
    // Three phases. First the configured agent is used. Then a lowercase user-agent header on the
    // request wins over the configuration. Then an empty configured agent is still sent.
    // clearRequests between phases keeps onlyRequest at one request each.
    get ("/status");
    EXPECT_EQ (onlyRequest().getHeaderValues ("User-Agent"), juce::StringArray ("VenueSimulacrum/1.1.0 (tests)"));

    service.clearRequests();
    get ("/status", { { "user-agent", "Given/2" } });
    EXPECT_EQ (onlyRequest().getHeaderValues ("User-Agent"), juce::StringArray ("Given/2"));

    service.clearRequests();
    configuration->setUserAgent ({});
    get ("/status");
    EXPECT_EQ (onlyRequest().getHeaderValues ("User-Agent"), juce::StringArray (""))
        << "an empty user agent is still sent, so the library adds none of its own";
}

TEST_F (ApiClientTest, JsonBodyIsSentWithTheGivenContentType)
{
    auto json = web::json::value::object();
    // The escaped bytes are UTF-8, so the expected body checks that the non-ASCII name goes out as
    // UTF-8. The expected text also puts "password" before "username", in sorted key order.
    json["username"] = web::json::value::string ("j\xc3\xb6rg");
    json["password"] = web::json::value::string ("secret");

    client->callApi ("/user/login", "POST", {}, std::make_shared<JsonBody> (json), {}, {}, {}, "application/json").get();

    const auto request = onlyRequest();
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.getHeader ("Content-Type"), "application/json");
    EXPECT_EQ (request.getBodyText(), juce::String::fromUTF8 ("{\"password\":\"secret\",\"username\":\"j\xc3\xb6rg\"}"));
}

TEST_F (ApiClientTest, FormParametersBecomeJsonOrUrlEncodedBodies)
{
    // Without a body, a JSON content type turns the form fields into a JSON object with its keys
    // sorted. Any other type, here text/plain, switches to url-encoding and replaces the
    // Content-Type, so "x y&" becomes x%20y%26.
    client->callApi ("/track", "POST", {}, nullptr, {}, { { "b", "2" }, { "a", "x y" } }, {}, "application/json").get();
    auto request = onlyRequest();
    EXPECT_TRUE (request.getHeader ("Content-Type").startsWith ("application/json"));
    EXPECT_EQ (request.getBodyText(), "{\"a\":\"x y\",\"b\":\"2\"}");

    service.clearRequests();
    client->callApi ("/track", "POST", {}, nullptr, {}, { { "b", "2" }, { "a", "x y&" } }, {}, "text/plain").get();
    request = onlyRequest();
    EXPECT_EQ (request.getHeader ("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ (request.getBodyText(), "a=x%20y%26&b=2");
}

TEST_F (ApiClientTest, FileParametersAreSentAsMultipartWithTheBodysBoundary)
{
    client->callApi ("/track", "POST", {}, nullptr, {}, { { "event", "e" } }, { { "file", filePart() } }, "multipart/form-data").get();

    const auto request = onlyRequest();
    const auto contentType = request.getHeader ("Content-Type");
    ASSERT_TRUE (contentType.startsWith ("multipart/form-data; boundary="));
    // The client picks the boundary itself, so it is read back from the header. The expected body
    // is rebuilt with that same boundary, the form field before the file part, and must match byte
    // for byte.
    const auto boundary = contentType.fromFirstOccurrenceOf ("boundary=", false, false).toStdString();

    MultipartFormData expected (boundary);
    expected.add (ModelBase::toHttpContent ("event", utility::string_t ("e")));
    expected.add (ModelBase::toHttpContent ("file", filePart()));
    std::ostringstream bytes;
    expected.writeTo (bytes);

    EXPECT_EQ (request.getBodyText().toStdString(), bytes.str());
}

TEST_F (ApiClientTest, ParameterToStringWritesPlainDecimals)
{
    // Both ends of the 64-bit range are included, as well as zero and a negative value, each
    // written without grouping or an exponent.
    const std::pair<int64_t, const char*> cases[] = {
        { 0, "0" }, { 7, "7" }, { -42, "-42" }, { 1234567, "1234567" },
        { std::numeric_limits<int64_t>::max(), "9223372036854775807" },
        { std::numeric_limits<int64_t>::min(), "-9223372036854775808" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (ApiClient::parameterToString (value), text);
}

TEST_F (ApiClientTest, HeaderValuesWithControlCharactersAreRefusedBeforeSending)
{
    // CR LF, a lone LF, an embedded NUL and a tab in a value all count as control characters. The
    // NUL case builds its string with an explicit length of 3, so the NUL is kept. For names, CR
    // LF, a space and an empty name are refused. Value messages name the header; name messages do
    // not.
    const std::pair<Headers, std::string> cases[] = {
        { { { "X-Note", "a\r\nInjected: 1" } }, "Refused request header \"X-Note\": its value holds control characters" },
        { { { "Authorization", "Bearer t\n" } }, "Refused request header \"Authorization\": its value holds control characters" },
        { { { "X-Note", std::string ("a\0b", 3) } }, "Refused request header \"X-Note\": its value holds control characters" },
        { { { "X-Note", "tab\there" } }, "Refused request header \"X-Note\": its value holds control characters" },
        { { { "Bad\r\nName", "v" } }, "Refused a request header whose name holds characters that are not allowed" },
        { { { "Bad Name", "v" } }, "Refused a request header whose name holds characters that are not allowed" },
        { { { "", "v" } }, "Refused a request header whose name holds characters that are not allowed" },
    };

    for (const auto& testCase : cases)
    {
        const auto& headers = testCase.first;
        expectRefusedBeforeSending ([&] { return client->callApi ("/status", "GET", {}, nullptr, headers, {}, {}, "application/json"); },
                                    400, testCase.second);
    }

    // The configured user agent passes through the same value check and is reported under the name
    // User-Agent.
    configuration->setUserAgent ("Agent\r\nX-Evil: 1");
    expectRefusedBeforeSending ([&] { return client->callApi ("/status", "GET", {}, nullptr, {}, {}, {}, "application/json"); },
                                400, "Refused request header \"User-Agent\": its value holds control characters");
}

TEST_F (ApiClientTest, AddressesThisBuildMayNotReachAreRefusedWithoutASocket)
{
    // Address refusals carry status 500, where argument errors carry 400. An empty base URL counts
    // as unconfigured. A public host name and a 10.x address are both refused as not loopback. An
    // ftp scheme is refused even on 127.0.0.1.
    const std::pair<utility::string_t, std::string> cases[] = {
        { "", "online services are not configured" },
        { "https://content.example.com/api/v4/venuesimulacrum",
          "refused address https://content.example.com/api/v4/venuesimulacrum: this build reaches loopback hosts only" },
        { "https://10.1.2.3/api", "refused address https://10.1.2.3/api: this build reaches loopback hosts only" },
        { "ftp://127.0.0.1/api", "refused address ftp://127.0.0.1/api: only http and https addresses are allowed" },
    };

    for (const auto& [baseUrl, message] : cases)
    {
        configuration->setBaseUrl (baseUrl);
        expectRefusedBeforeSending ([&] { return client->callApi ("/status", "GET", {}, nullptr, {}, {}, {}, "application/json"); },
                                    500, message);
    }

    // Restores a reachable base URL, this time naming the loopback host as localhost on the fake
    // service's HTTP port.
    configuration->setBaseUrl ("http://localhost:" + std::to_string (service.getHttpPort()) + "/api/v4/venuesimulacrum");
    EXPECT_EQ (get ("/status").status_code(), 200) << "localhost is loopback";
}

TEST_F (ApiClientTest, RedirectIsNotFollowedAndTheTokenStaysWithTheService)
{
    const auto elsewhere = "http://localhost:" + juce::String (service.getHttpPort()) + "/elsewhere/rooms";
    // The fault answers /rooms with a 302 whose Location is another path on the same host. The
    // client must hand back the 302 itself after one request, so the Authorization header never
    // reaches that Location.
    service.setFault (FakeContentService::Answer::route ("/rooms").status (302, "Found").header ("Location", elsewhere).body ("{}"));
    configuration->setDefaultHeader ("Authorization", "Bearer s3cret");

    const auto response = get ("/rooms", configuration->getDefaultHeaders());
    EXPECT_EQ (response.status_code(), 302);

    const auto requests = service.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].path, "/api/v4/venuesimulacrum/rooms");
    for (const auto& request : requests)
        EXPECT_FALSE (request.path.startsWith ("/elsewhere"));
}

TEST_F (ApiClientTest, TransportFailuresArriveThroughTheTaskAsHttpExceptions)
{
    // A one-second timeout makes the hanging fault end quickly as a transport error.
    configuration->getHttpConfig().set_timeout (std::chrono::seconds (1));

    // The three faults are a closed connection, a body cut short, and an answer that never comes.
    // Each must surface through the task, from get() or from extract_string(), as an
    // http_exception and never as an ApiException.
    const FakeContentService::Answer faults[] = {
        FakeContentService::Answer::route ("/status").closeConnection(),
        FakeContentService::Answer::route ("/status").truncate().body ("{\"message\": \"a body long enough to cut\"}"),
        FakeContentService::Answer::route ("/status").hang(),
    };

    for (const auto& fault : faults)
    {
        service.setFault (fault);
        auto task = client->callApi ("/status", "GET", {}, nullptr, {}, {}, {}, "application/json");

        bool failedWithTransportError = false;
        try
        {
            task.get().extract_string().get();
        }
        catch (const ApiException&)
        {
            ADD_FAILURE() << "a transport failure is not the client's own error";
        }
        catch (const web::http::http_exception&)
        {
            failedWithTransportError = true;
        }

        // The fault is printed as text, so a failure shows which case broke.
        EXPECT_TRUE (failedWithTransportError) << JsonText::toText (fault.toVar(), true);
        // The service is released and its faults are cleared before the next case is set.
        service.release();
        service.clearFaults();
    }
}

TEST_F (ApiClientTest, ConcurrentCallsWhileTheDefaultHeadersChange)
{
    // One writer thread keeps changing the default Authorization header while four callers each
    // make ten calls with a copy from getDefaultHeaders(). All 40 must answer 200, and every
    // recorded header must be a complete "Bearer token-" value. The writer stops only after every
    // caller has joined, so it runs for the whole time.
    configuration->setDefaultHeader ("Authorization", "Bearer token-first");
    std::atomic<bool> running { true };
    std::thread writer ([&]
    {
        for (int i = 0; running; ++i)
            configuration->setDefaultHeader ("Authorization", "Bearer token-" + std::to_string (i));
    });

    std::vector<std::thread> callers;
    std::atomic<int> answered { 0 };

    for (int t = 0; t < 4; ++t)
        callers.emplace_back ([&]
        {
            for (int i = 0; i < 10; ++i)
                if (get ("/status", configuration->getDefaultHeaders()).status_code() == 200)
                    ++answered;
        });

    for (auto& caller : callers)
        caller.join();

    running = false;
    writer.join();

    EXPECT_EQ (answered.load(), 40);
    for (const auto& request : service.getRequests())
        EXPECT_TRUE (request.getHeader ("Authorization").startsWith ("Bearer token-"));
}
