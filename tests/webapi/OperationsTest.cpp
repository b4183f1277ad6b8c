// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "support/FakeContentService.h"
#include "webapi/api/ApiClient.h"
#include "webapi/api/ApiConfiguration.h"
#include "webapi/api/ApiException.h"
#include "webapi/api/BinauralprofilesApi.h"
#include "webapi/api/CompensationsApi.h"
#include "webapi/api/CompensationsbundleApi.h"
#include "webapi/api/HeadphonesApi.h"
#include "webapi/api/NewsApi.h"
#include "webapi/api/RoomsApi.h"
#include "webapi/api/ServiceEndpoints.h"
#include "webapi/api/StatusApi.h"
#include "webapi/api/TrackApi.h"
#include "webapi/api/UpdateApi.h"
#include "webapi/api/UserApi.h"

#include <sys/resource.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace org::openapitools::client::api;
using namespace org::openapitools::client::model;

namespace
{
    /** One object of every operation class over one client, as the service facade holds them. */
    struct Operations
    {
        // Every operation object is built on the one shared client, so a change to the client's
        // configuration, as the header tests make, reaches them all.
        explicit Operations (const std::shared_ptr<ApiClient>& client)
            : rooms (client), user (client), headphones (client), compensationsBundle (client),
              profiles (client), update (client), news (client), status (client), track (client),
              compensations (client)
        {
        }

        // The member names do not follow the class names everywhere; profiles holds the binaural
        // profiles operations, for example.
        RoomsApi rooms;
        UserApi user;
        HeadphonesApi headphones;
        CompensationsbundleApi compensationsBundle;
        BinauralprofilesApi profiles;
        UpdateApi update;
        NewsApi news;
        StatusApi status;
        TrackApi track;
        CompensationsApi compensations;
    };

    //==============================================================================
    /** What an operation's task yields, as text: a model's JSON, a list of models' JSON, or
        "done" for an operation without a result. */
    template <typename Model>
    pplx::task<std::string> summary (pplx::task<std::shared_ptr<Model>> task)
    {
        // A null model reads as "null". Otherwise the text is the model's serialized JSON, so
        // expected texts follow toJson's key order and set-field rules.
        return task.then ([] (const std::shared_ptr<Model>& model)
        {
            return model == nullptr ? std::string ("null") : model->toJson().serialize();
        });
    }

    template <typename Model>
    pplx::task<std::string> summary (pplx::task<std::vector<std::shared_ptr<Model>>> task)
    {
        // Models are joined with commas. text.size() > 1 tells whether anything follows the
        // opening "[" yet. An empty list gives "[]".
        return task.then ([] (const std::vector<std::shared_ptr<Model>>& models)
        {
            std::string text = "[";
            for (const auto& model : models)
                text += (text.size() > 1 ? "," : "") + model->toJson().serialize();
            return text + "]";
        });
    }

    pplx::task<std::string> summary (pplx::task<void> task)
    {
        // Operations without a result succeed as "done", so every shape compares as text.
        return task.then ([] { return std::string ("done"); });
    }

    // Selects which of a Fault's three expectations applies to an operation row.
    enum class Shape { model, list, nothing };

    std::shared_ptr<UserLoginInfo> loginInfo()
    {
        // The non-ASCII user name and the quote and space in the password check the body's
        // escaping: the expected body holds the raw UTF-8 bytes and \".
        auto info = std::make_shared<UserLoginInfo>();
        info->setUsername ("j\xc3\xb6rg");
        info->setPassword ("pa\"ss word");
        return info;
    }

    std::shared_ptr<TrackEvent> selectionEvent()
    {
        // A nested attribute list and a negative content id go into the sent body; the expected
        // text lists the keys in order.
        auto attribute = std::make_shared<TrackEvent_event_attributes_inner>();
        attribute->setName ("sessionLength");
        attribute->setValue ("42");

        auto event = std::make_shared<TrackEvent>();
        event->setEventType ("select_content");
        event->setContentId (-5);
        event->setEventAttributes ({ attribute });
        return event;
    }

    /** A room to send: a nested catalogue entry, and metadata whose threshold is no number. */
    std::shared_ptr<Room> roomToSend()
    {
        auto info = std::make_shared<RoomPreview>();
        info->setName ("Hall");

        auto sdm = std::make_shared<Room_EncoderMetadata_SDM>();
        // A NaN threshold has no JSON number form; roomBody expects it written as null.
        sdm->setDSonsetThreshold (std::nan (""));
        auto metadata = std::make_shared<Room_EncoderMetadata>();
        metadata->setSDM (sdm);

        auto room = std::make_shared<Room>();
        room->setId (12);
        room->setInfo (info);
        room->setEncoderMetadata (metadata);
        return room;
    }

    // The exact bytes both addRoom and updateRoom must send for roomToSend.
    constexpr const char* roomBody = "{\"encoderMetadata\":{\"SDM\":{\"DSonsetThreshold\":null}},\"id\":12,\"info\":{\"name\":\"Hall\"}}";

    // The smallest int64 checks that the path writes the full "-9223372036854775808" with its
    // sign.
    constexpr auto lowestId = std::numeric_limits<int64_t>::min();

    /** One row per operation call: its name in error texts, the kind of result, the request the
        service must see, and the call itself with the user-agent argument. */
    struct OperationCase
    {
        const char* name;
        Shape shape;
        const char* method;
        const char* route;
        // False for operations without a user-agent argument; their User-Agent header then comes
        // from the configuration (see userAgentWithoutArgument).
        bool takesUserAgent;
        const char* body;       ///< the exact body bytes; nullptr for a request without a body
        // Rows for operations without a user-agent argument ignore the second parameter.
        std::function<pplx::task<std::string> (const Operations&, const utility::string_t&)> call;
    };

    const std::vector<OperationCase>& operationCases()
    {
        // Built once and shared by every test. Some names appear more than once with other
        // arguments; the lookup in AnswersBecomeModels... takes the first row of a name.
        static const std::vector<OperationCase> cases {
            { "findAllRooms", Shape::list, "GET", "/rooms", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.rooms.findAllRooms (ua)); } },
            { "downloadRoomData", Shape::model, "GET", "/rooms/id/-9223372036854775808/download", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.rooms.downloadRoomData (lowestId, ua)); } },
            { "downloadRoomData", Shape::model, "GET", "/rooms/id/7/download", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.rooms.downloadRoomData (7, ua)); } },
            { "findAllHeadphoneEmulations", Shape::list, "GET", "/headphoneEmulations", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.headphones.findAllHeadphoneEmulations (ua)); } },
            { "downloadHeadphoneEmulationData", Shape::model, "GET", "/headphoneEmulations/id/-7/download", false, nullptr,
              [] (const Operations& o, const utility::string_t&) { return summary (o.headphones.downloadHeadphoneEmulationData (-7)); } },
            { "findCompensationsBundle", Shape::list, "GET", "/compensationsbundle", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.compensationsBundle.findCompensationsBundle (ua)); } },
            { "findAllBinauralProfiles", Shape::list, "GET", "/binauralprofiles", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.profiles.findAllBinauralProfiles (ua)); } },
            { "userLogin", Shape::model, "POST", "/user/login", true, "{\"password\":\"pa\\\"ss word\",\"username\":\"j\xc3\xb6rg\"}",
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.user.userLogin (ua, loginInfo())); } },
            { "userLoginstatus", Shape::model, "GET", "/user/loginstatus", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.user.userLoginstatus (ua)); } },
            { "userLogout", Shape::nothing, "POST", "/user/logout", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.user.userLogout (ua)); } },
            { "userRefresh", Shape::model, "POST", "/user/refresh", true, "{}",
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.user.userRefresh (ua, std::make_shared<UserRefreshRequest>())); } },
            { "getUpdate", Shape::model, "GET", "/update/software", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.update.getUpdate (ua)); } },
            { "getNews", Shape::model, "GET", "/news", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.news.getNews (ua)); } },
            { "statusMessage", Shape::model, "GET", "/status", false, nullptr,
              [] (const Operations& o, const utility::string_t&) { return summary (o.status.statusMessage()); } },
            { "trackEvent", Shape::model, "POST", "/track", true,
              "{\"content_id\":-5,\"event_attributes\":[{\"name\":\"sessionLength\",\"value\":\"42\"}],\"event_type\":\"select_content\"}",
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.track.trackEvent (ua, selectionEvent())); } },
            { "trackEvent", Shape::model, "POST", "/track", true, "{}",
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.track.trackEvent (ua, std::make_shared<TrackEvent>())); } },

            // The detail records.
            { "getRoomById", Shape::model, "GET", "/rooms/id/123", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.rooms.getRoomById (123, ua)); } },
            { "getRoomById", Shape::model, "GET", "/rooms/id/-1", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.rooms.getRoomById (-1, ua)); } },
            { "addRoom", Shape::model, "POST", "/rooms", true, roomBody,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.rooms.addRoom (roomToSend(), ua)); } },
            { "updateRoom", Shape::model, "PUT", "/rooms", true, roomBody,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.rooms.updateRoom (roomToSend(), ua)); } },
            { "getHeadphoneEmulationById", Shape::model, "GET", "/headphoneEmulations/id/42", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.headphones.getHeadphoneEmulationById (42, ua)); } },
            { "findAllCompensations", Shape::list, "GET", "/compensations", true, nullptr,
              [] (const Operations& o, const utility::string_t& ua) { return summary (o.compensations.findAllCompensations (ua)); } },
        };
        // Returns the static table by reference; callers index into it and iterate it.
        return cases;
    }

    juce::String describe (const OperationCase& c)
    {
        // The route is added because a name alone does not identify a row.
        return juce::String (c.name) + " " + c.route;
    }

    //==============================================================================
    /** How one call ended: its result summary, or which kind of exception with its texts. */
    struct Outcome
    {
        // The kind is set by the catch clause that took the exception; a success is set only after
        // get() returned.
        enum class Kind { succeeded, apiException, jsonException, transportException, otherException };

        // Stays otherException when only the last std::exception handler matched, leaving just the
        // text.
        Kind kind = Kind::otherException;
        std::string text;       ///< the summary, or what()
        int status = 0;
        std::string content;    ///< an ApiException's body
        bool hasContent = false;
    };

    /** Waits for the task and observes whatever it ends with. */
    Outcome outcomeOf (pplx::task<std::string> task)
    {
        Outcome outcome;
        try
        {
            // get() waits for the task and rethrows whatever ended it, so the handlers below see
            // the operation's own exception.
            outcome.text = task.get();
            outcome.kind = Outcome::Kind::succeeded;
        }
        catch (const ApiException& e)
        {
            outcome.kind = Outcome::Kind::apiException;
            outcome.text = e.what();
            // The status of an ApiException is its error code's value, for example 404.
            outcome.status = e.error_code().value();
            // hasContent tells an ApiException with an empty body from one without a body stream;
            // MissingBodies... expects none.
            if (auto content = e.getContent())
            {
                outcome.hasContent = true;
                // Reads the rest of the body stream into the string.
                outcome.content.assign (std::istreambuf_iterator<char> (*content), {});
            }
        }
        catch (const web::json::json_exception& e)
        {
            outcome.kind = Outcome::Kind::jsonException;
            outcome.text = e.what();
        }
        catch (const web::http::http_exception& e)
        {
            outcome.kind = Outcome::Kind::transportException;
            outcome.text = e.what();
        }
        catch (const std::exception& e)
        {
            outcome.text = e.what();
        }
        return outcome;
    }

    int threadsOfThisProcess()
    {
        // On Linux, /proc/self/task holds one directory per thread of the process, so the count is
        // the current thread count.
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    //==============================================================================
    class OperationsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The fake service is one instance shared by all tests, so its answers, faults and
            // requests are cleared before each test.
            service.reset();
            // Every test starts from the default time-out; only the clients built for the hanging
            // cases use shorter ones.
            configuration = makeConfiguration (ServiceEndpoints::defaultRequestTimeout);
            client = std::make_shared<ApiClient> (configuration);
            operations = std::make_unique<Operations> (client);
        }

        std::shared_ptr<ApiConfiguration> makeConfiguration (std::chrono::milliseconds requestTimeout)
        {
            // The service origin is the only endpoint that matters here; the two empty arguments
            // are left empty.
            auto endpoints = ServiceEndpoints (service.getOrigin(), {}, {});
            endpoints.setRequestTimeout (requestTimeout);
            auto result = std::make_shared<ApiConfiguration>();
            endpoints.applyTo (*result);
            // The configured user agent is what operations without a user-agent argument send,
            // unless a User-Agent default header overrides it.
            result->setUserAgent (configuredUserAgent);
            return result;
        }

        FakeContentService::RecordedRequest onlyRequest (const juce::String& context)
        {
            // Each check expects exactly one recorded request per call. The records are cleared so
            // the next call starts from none.
            const auto requests = service.getRequests();
            EXPECT_EQ (requests.size(), 1u) << context;
            service.clearRequests();
            // With no request, an empty record is returned so the later checks fail with their
            // context instead of reading past the end.
            return requests.empty() ? FakeContentService::RecordedRequest() : requests.front();
        }

        static constexpr const char* configuredUserAgent = "VenueSimulacrum/1.1.0 (tests)";

        // A reference to the shared singleton, taken as each fixture is constructed.
        FakeContentService& service = FakeContentService::shared();
        std::shared_ptr<ApiConfiguration> configuration;
        std::shared_ptr<ApiClient> client;
        std::unique_ptr<Operations> operations;
    };
}

//==============================================================================
TEST_F (OperationsTest, EveryOperationSendsItsMethodPathHeadersAndBody)
{
    struct Pass
    {
        const char* label;
        std::map<utility::string_t, utility::string_t> defaultHeaders;
        utility::string_t userAgentArgument;
        const char* authorization;          ///< nullptr: none expected
        const char* userAgentWithoutArgument;
    };

    // Three header setups. The second gives an empty user-agent argument and an Accept default;
    // the third a User-Agent default that takes over for operations without the argument.
    const Pass passes[] = {
        { "no token", {}, "Caller/2.0 (Linux)", nullptr, configuredUserAgent },
        { "token, an Accept default and an empty user agent",
          { { "Authorization", "Bearer t0k3n" }, { "Accept", "text/plain" } }, "", "Bearer t0k3n", configuredUserAgent },
        { "a User-Agent default", { { "Authorization", "Bearer second" }, { "User-Agent", "Default/3" } },
          "Caller/3", "Bearer second", "Default/3" },
    };

    for (const auto& pass : passes)
    {
        // Every default header is removed before each pass, so headers set by an earlier pass do
        // not reach the next.
        for (const auto& [name, value] : configuration->getDefaultHeaders())
            configuration->removeDefaultHeader (name);
        for (const auto& [name, value] : pass.defaultHeaders)
            configuration->setDefaultHeader (name, value);

        for (const auto& c : operationCases())
        {
            const auto context = describe (c) + " (" + pass.label + ")";
            // Each operation runs once per pass through its row's lambda, receiving the pass's
            // user-agent argument.
            const auto outcome = outcomeOf (c.call (*operations, pass.userAgentArgument));
            EXPECT_EQ (outcome.kind, Outcome::Kind::succeeded) << context << ": " << outcome.text;

            const auto request = onlyRequest (context);
            EXPECT_EQ (request.method, c.method) << context;
            EXPECT_EQ (request.target, service.getBasePath() + c.route) << context;
            // Accept is expected to be exactly one "application/json", even when the second pass
            // sets an Accept default of "text/plain".
            EXPECT_EQ (request.getHeaderValues ("Accept"), juce::StringArray ("application/json")) << context;
            // An operation with the argument sends it even when empty, as in the second pass.
            // Without it, the configured agent or the User-Agent default is sent.
            EXPECT_EQ (request.getHeaderValues ("User-Agent"),
                       juce::StringArray (c.takesUserAgent ? juce::String (pass.userAgentArgument) : juce::String (pass.userAgentWithoutArgument)))
                << context;

            // Without a token, no Authorization header may appear at all, not even an empty one.
            if (pass.authorization != nullptr)
                EXPECT_EQ (request.getHeaderValues ("Authorization"), juce::StringArray (pass.authorization)) << context;
            else
                EXPECT_FALSE (request.hasHeader ("Authorization")) << context;

            if (c.body != nullptr)
            {
                // The body is compared byte for byte, so key order, escaping and UTF-8 are all
                // fixed. The body text in the message helps read a mismatch.
                EXPECT_EQ (request.body, juce::MemoryBlock (c.body, strlen (c.body))) << context << ": " << request.getBodyText();
                EXPECT_EQ (request.getHeader ("Content-Type"), "application/json") << context;
            }
            else
            {
                // A request without a body carries no bytes and no Content-Type header.
                EXPECT_EQ (request.body.getSize(), 0u) << context;
                EXPECT_FALSE (request.hasHeader ("Content-Type")) << context;
            }
        }
    }
}

TEST_F (OperationsTest, AnswersBecomeModelsListsOrNothing)
{
    struct Case
    {
        // The index of the operation row whose call is made with this answer.
        size_t operation;       ///< index into operationCases()
        FakeContentService::Answer answer;
        std::string expected;
    };

    const auto& ops = operationCases();
    // Finds the first row with the name. An unknown name adds a failure and yields row 0, so the
    // case still runs.
    const auto row = [&] (const char* name)
    {
        for (size_t i = 0; i < ops.size(); ++i)
            if (juce::String (ops[i].name) == name)
                return i;
        ADD_FAILURE() << "no operation " << name;
        return size_t {};
    };
    using Answer = FakeContentService::Answer;

    // The service replaces "{origin}" in an answer body with its own origin, as the compensations
    // bundle expectation shows. Wrong field types read as their fallbacks: id 12.9 becomes 12 and
    // id 7.5 becomes 0.
    const Case cases[] = {
        // Every element of a list answer gives one model, whatever it holds (a field of the wrong
        // type is read as its fallback).
        { row ("findAllRooms"), Answer::route ("/rooms").body ("[{\"id\": 1, \"name\": \"Hall\"}, {\"id\": 2}, 5, {\"id\": \"x\"}]"),
          "[{\"id\":1,\"name\":\"Hall\"},{\"id\":2},{},{\"id\":0}]" },
        { row ("findAllBinauralProfiles"), Answer::route ("/binauralprofiles").body ("[]"), "[]" },
        { row ("findAllBinauralProfiles"), Answer::route ("/binauralprofiles").body ("[{}, {}]"), "[{},{}]" },
        { row ("findCompensationsBundle"), Answer::route ("/compensationsbundle").body ("[{\"id\": 3, \"zipFileLink\": \"{origin}/files/c.zip\"}]"),
          "[{\"id\":3,\"zipFileLink\":\"" + service.getOrigin().toStdString() + "/files/c.zip\"}]" },
        { row ("downloadRoomData"), Answer::route ("/rooms/id/-9223372036854775808/download").body ("{\"id\": 7, \"version\": 2}"),
          "{\"id\":7,\"version\":2}" },
        // A single answer that is not an object leaves every field unset and is no failure.
        { row ("getNews"), Answer::route ("/news").body ("[{\"id\": 1}]"), "{}" },
        { row ("getNews"), Answer::route ("/news").body ("\"text\""), "{}" },
        { row ("getUpdate"), Answer::route ("/update/software").body ("null"), "{}" },
        { row ("downloadHeadphoneEmulationData"), Answer::route ("/headphoneEmulations/id/-7/download").body ("[]"), "{}" },
        { row ("userLogin"), Answer::route ("/user/login").contentType ("application/json; charset=utf-8")
                                 .body ("{\"token\": \"abc\", \"current_user\": {\"uid\": 3}}"),
          "{\"current_user\":{\"uid\":3},\"token\":\"abc\"}" },
        { row ("statusMessage"), Answer::route ("/status").body ("{\"code\": 1, \"message\": \"maintenance\"}"),
          "{\"code\":1,\"message\":\"maintenance\"}" },
        // A log-out answer is never read as JSON.
        { row ("userLogout"), Answer::route ("/user/logout").status (204).noContentType().body (""), "done" },
        { row ("userLogout"), Answer::route ("/user/logout").body ("not json at all"), "done" },
        // Statuses below 400 all pass.
        { row ("statusMessage"), Answer::route ("/status").status (399, "Odd").body ("{\"message\": \"\"}"), "{\"message\":\"\"}" },

        // The detail records, nested records and wrong kinds included.
        { row ("getRoomById"), Answer::route ("/rooms/id/123").body (R"({"id": 12.9, "info": {"name": "Hall"}, "playbacksystems": [null, {"DSPData": {"Fs": 48000}}], "encoderMetadata": {"MIC": {"ArrayAngle": [[0, 90], 5]}}})"),
          R"({"encoderMetadata":{"MIC":{"ArrayAngle":[[0,90],[]]}},"id":12,"info":{"name":"Hall"},"playbacksystems":[{},{"DSPData":{"Fs":48000}}]})" },
        { row ("getRoomById"), Answer::route ("/rooms/id/123").body ("[]"), "{}" },
        { row ("addRoom"), Answer::route ("/rooms").method ("POST").body (R"({"code": 201, "id": 7.5, "eta": 30, "message": "queued", "link": "l"})"),
          R"({"code":201,"eta":30,"id":0,"link":"l","message":"queued"})" },
        { row ("updateRoom"), Answer::route ("/rooms").method ("PUT").body (R"({"id": 12, "roomRecording": "r"})"), R"({"id":12,"roomRecording":"r"})" },
        { row ("getHeadphoneEmulationById"), Answer::route ("/headphoneEmulations/id/42").body (R"({"id": 42, "info": null, "BigImage": "b"})"),
          R"({"BigImage":"b","id":42})" },
        { row ("findAllCompensations"), Answer::route ("/compensations").body (R"([{"id": 1, "version": 3.7, "isUserProfile": "true"}, 5, null, {}])"),
          R"([{"id":1,"isUserProfile":false,"version":3},{},{},{}])" },
        { row ("findAllCompensations"), Answer::route ("/compensations").body ("[]"), "[]" },
    };

    for (const auto& c : cases)
    {
        // Each case replaces the service's answer before its call. Every call passes "Caller/1" as
        // its user agent.
        service.setAnswer (c.answer);
        const auto outcome = outcomeOf (ops[c.operation].call (*operations, "Caller/1"));
        EXPECT_EQ (outcome.kind, Outcome::Kind::succeeded) << describe (ops[c.operation]) << ": " << outcome.text;
        // Success alone is not enough; the summary text must match, the models' JSON included.
        EXPECT_EQ (outcome.text, c.expected) << describe (ops[c.operation]);
    }
}

TEST_F (OperationsTest, MissingBodiesAreRefusedBeforeAnythingIsSent)
{
    // Every operation with a required body is called with a null one. The refusal must name the
    // parameter and the operation class.
    const std::pair<std::function<void()>, std::string> cases[] = {
        { [&] { operations->user.userLogin ("UA", nullptr).wait(); },
          "Missing required parameter 'userLoginInfo' when calling UserApi->userLogin" },
        { [&] { operations->user.userRefresh ("UA", nullptr).wait(); },
          "Missing required parameter 'userRefreshRequest' when calling UserApi->userRefresh" },
        { [&] { operations->track.trackEvent ("UA", nullptr).wait(); },
          "Missing required parameter 'trackEvent' when calling TrackApi->trackEvent" },
        { [&] { operations->rooms.addRoom (nullptr, "UA").wait(); },
          "Missing required parameter 'room' when calling RoomsApi->addRoom" },
        { [&] { operations->rooms.updateRoom (nullptr, "UA").wait(); },
          "Missing required parameter 'room' when calling RoomsApi->updateRoom" },
        // The missing body is found before the user agent's control characters.
        { [&] { operations->track.trackEvent ("UA\r\nX: 1", nullptr).wait(); },
          "Missing required parameter 'trackEvent' when calling TrackApi->trackEvent" },
    };

    // Each call must throw an ApiException with status 400, the exact text and no body. A call
    // that returns adds a failure.
    for (const auto& [call, message] : cases)
    {
        try
        {
            call();
            ADD_FAILURE() << "not refused: " << message;
        }
        catch (const ApiException& e)
        {
            EXPECT_EQ (e.error_code().value(), 400);
            EXPECT_EQ (std::string (e.what()), message);
            EXPECT_EQ (e.getContent(), nullptr);
        }
    }

    // The refusals happen before any request reaches the service.
    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (OperationsTest, RequestsTheClientRefusesAreThrownByTheCallItself)
{
    // Control characters in the user-agent argument or a default header, and an empty base URL,
    // are refused by the client itself. Each lambda changes the shared configuration only for its
    // own case.
    const std::pair<std::function<void()>, std::string> cases[] = {
        { [&] { operations->news.getNews ("Agent\r\nX-Evil: 1").wait(); },
          "Refused request header \"User-Agent\": its value holds control characters" },
        { [&] { configuration->setDefaultHeader ("Authorization", "Bearer a\nb"); operations->status.statusMessage().wait(); },
          "Refused request header \"Authorization\": its value holds control characters" },
        { [&] { configuration->removeDefaultHeader ("Authorization"); configuration->setBaseUrl ({}); operations->rooms.findAllRooms ("UA").wait(); },
          "online services are not configured" },
    };

    for (const auto& [call, message] : cases)
    {
        try
        {
            call();
            ADD_FAILURE() << "not refused: " << message;
        }
        catch (const ApiException& e)
        {
            // Only the text is checked here; these refusals carry no status expectation.
            EXPECT_EQ (std::string (e.what()), message);
        }
    }

    // None of the refused calls may reach the service.
    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (OperationsTest, FailuresGiveTheOperationsErrorTextsAndLeaveNoThreadBehind)
{
    using Kind = Outcome::Kind;
    using Answer = FakeContentService::Answer;

    struct Expected
    {
        // The suffix and content are checked only for apiException; other kinds compare the kind
        // alone.
        Kind kind;
        int status = 0;
        std::string suffix = {};        ///< after "error calling <name>"
        std::string content = {};       ///< the ApiException's body
    };

    struct Fault
    {
        const char* label;
        std::function<Answer (const juce::String& route)> answer;
        // One expectation per Shape, because the same answer can fail a model or a list operation
        // yet let a log-out, whose answer is never read, succeed.
        Expected forModel, forList, forNothing;
        // A hanging fault is run on the client with the 300 ms time-out.
        bool hangs = false;
    };

    // The two JSON expectations are equal; their names tell which kind of bad answer a row stands
    // for.
    const Expected notAnArray { Kind::jsonException };
    const Expected invalidJson { Kind::jsonException };
    const Expected transport { Kind::transportException };
    const Expected succeeds { Kind::succeeded };

    // For faults that end every operation the same way.
    const auto sameForAll = [] (const char* label, std::function<Answer (const juce::String&)> answer, Expected expected, bool hangs = false)
    {
        return Fault { label, std::move (answer), expected, expected, expected, hangs };
    };

    // Error statuses give ApiException with the reason and body, whatever the content type. A
    // content type other than exactly "application/json", in any other case or missing, fails as
    // type or JSON errors. Broken connections and time-outs are transport errors.
    const Fault faults[] = {
        // The status check comes first, whatever the content type.
        sameForAll ("404 page", [] (auto& r) { return Answer::route (r).status (404, "Not Found").contentType ("text/html").body ("<p>gone</p>"); },
                    { Kind::apiException, 404, ": Not Found", "<p>gone</p>" }),
        sameForAll ("401", [] (auto& r) { return Answer::route (r).status (401, "Unauthorized").body ("{\"message\": \"token\"}"); },
                    { Kind::apiException, 401, ": Unauthorized", "{\"message\": \"token\"}" }),
        sameForAll ("503 own reason", [] (auto& r) { return Answer::route (r).status (503, "Down For Repair").noContentType().body (""); },
                    { Kind::apiException, 503, ": Down For Repair", "" }),
        sameForAll ("500", [] (auto& r) { return Answer::route (r).status (500, "Internal Server Error").body ("{}"); },
                    { Kind::apiException, 500, ": Internal Server Error", "{}" }),
        sameForAll ("html", [] (auto& r) { return Answer::route (r).contentType ("text/html").body ("<html/>"); },
                    { Kind::apiException, 500, ": unexpected response type: text/html", "<html/>" }),
        sameForAll ("JSON type in other letter case", [] (auto& r) { return Answer::route (r).contentType ("Application/JSON").body ("{}"); },
                    { Kind::apiException, 500, ": unexpected response type: Application/JSON", "{}" }),
        { "invalid JSON", [] (auto& r) { return Answer::route (r).body ("{\"id\": 1,"); }, invalidJson, invalidJson, succeeds },
        { "JSON nested too deep", [] (auto& r) { return Answer::route (r).body (juce::String::repeatedString ("[", 100000)); },
          invalidJson, invalidJson, succeeds },
        { "not UTF-8", [] (auto& r) { return Answer::route (r).contentType ("application/json; charset=utf-8").bodyBytes (juce::MemoryBlock ("[\"\xff\"]", 5)); },
          invalidJson, invalidJson, succeeds },
        { "no content type", [] (auto& r) { return Answer::route (r).noContentType().body ("[]"); }, invalidJson, invalidJson, succeeds },
        { "an object", [] (auto& r) { return Answer::route (r).body ("{\"id\": 1}"); }, succeeds, notAnArray, succeeds },
        sameForAll ("closed connection", [] (auto& r) { return Answer::route (r).closeConnection(); }, transport),
        sameForAll ("truncated body", [] (auto& r) { return Answer::route (r).truncate().body ("[{\"id\": 1, \"name\": \"a body long enough to cut\"}]"); },
                    transport),
        sameForAll ("hang past the time-out", [] (auto& r) { return Answer::route (r).hang(); }, transport, true),
    };

    // The library's worker threads start with its first request; afterwards a failed call must
    // leave no thread of its own behind.
    ASSERT_EQ (outcomeOf (summary (operations->status.statusMessage())).kind, Kind::succeeded);
    // Counted after a first successful call, so the worker threads that start with the library's
    // first request are already included.
    const auto threadsBefore = threadsOfThisProcess();

    // Only the hanging requests get a short time-out, so that a slow machine fails nothing else.
    auto impatientClient = std::make_shared<ApiClient> (makeConfiguration (std::chrono::milliseconds (300)));
    // Holds its own client, so the 300 ms time-out touches only the hanging faults.
    const Operations impatient (impatientClient);

    for (const auto& fault : faults)
    {
        for (const auto& c : operationCases())
        {
            const auto context = describe (c) + ": " + fault.label;
            // Chooses forModel, forList or forNothing by the row's Shape.
            const auto& expected = c.shape == Shape::model ? fault.forModel : c.shape == Shape::list ? fault.forList : fault.forNothing;

            // The fault is built for the row's route, so it applies to exactly the request the
            // call makes.
            service.setFault (fault.answer (c.route));
            const auto outcome = outcomeOf (c.call (fault.hangs ? impatient : *operations, "Caller/1"));
            // Releasing ends any handler the service holds open for a hanging fault before the
            // next row starts.
            service.release();
            service.clearFaults();

            // The outcome text is printed with the context so a wrong kind shows what was thrown.
            EXPECT_EQ (outcome.kind, expected.kind) << context << ": " << outcome.text;

            if (expected.kind == Kind::apiException)
            {
                EXPECT_EQ (outcome.status, expected.status) << context;
                // The text is "error calling " with the operation's name and the expected suffix,
                // for example "error calling getNews: Not Found".
                EXPECT_EQ (outcome.text, "error calling " + std::string (c.name) + expected.suffix) << context;
                EXPECT_TRUE (outcome.hasContent) << context;
                EXPECT_EQ (outcome.content, expected.content) << context;
            }

            // A list operation given one object must fail with exactly the text "not an array".
            if (fault.label == std::string ("an object") && c.shape == Shape::list)
                EXPECT_EQ (outcome.text, "not an array") << context;
        }
    }

    // The service's hanging handlers were released; wait for the process to settle back to its
    // own threads (any thread a call left behind would keep the count up).
    for (int attempt = 0; attempt < 200 && threadsOfThisProcess() > threadsBefore; ++attempt)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    // The count may fall below the earlier figure but not rise above it, since a thread left by a
    // failed call would raise it.
    EXPECT_LE (threadsOfThisProcess(), threadsBefore);
}

TEST_F (OperationsTest, EndlessAndDrippingAnswersEndWithinTheirBounds)
{
    using Kind = Outcome::Kind;
    using Answer = FakeContentService::Answer;

    // A JSON text that drips for far longer than the time-out of the client used here.
    const auto longJson = "[" + juce::String::repeatedString ("0,", 1000) + "0]";

    // A row gives the answer to set, the outcome kind, the error-text suffix, and whether the
    // short time-out client sends it.
    struct Case
    {
        const char* label;
        Answer answer;
        Kind kind;
        std::string suffix;      ///< after "error calling statusMessage"
        bool impatient = false;  ///< sent by the client with the short time-out
    };

    // The cap of 16777216 bytes is 16 MiB. The text is checked exactly for every non-impatient
    // row.
    const std::string tooLarge = ": the answer is larger than 16777216 bytes";

    // Endless bodies of any status or type, and a length announced above the cap, must end with
    // the size refusal. The dripping bodies must end through the time-out as transport errors.
    const Case cases[] {
        { "endless JSON", Answer::route ("/status").endless().body ("["), Kind::apiException, tooLarge },
        { "endless error body", Answer::route ("/status").status (500).endless().body ("{"), Kind::apiException, tooLarge },
        { "endless body of another type", Answer::route ("/status").contentType ("text/html").endless().body ("<p>"), Kind::apiException, tooLarge },
        { "announced beyond the cap", Answer::route ("/status").drip (1, 0.05, true).body ("[0,"), Kind::apiException, tooLarge },
        { "JSON dripping past the time-out", Answer::route ("/status").drip (4, 0.02).body (longJson), Kind::transportException, {}, true },
        { "error body dripping past the time-out", Answer::route ("/status").status (503).drip (4, 0.02).body (longJson), Kind::transportException, {}, true },
    };

    // 400 ms, far below the time a drip of longJson takes, so the call must end by its time-out.
    auto impatientClient = std::make_shared<ApiClient> (makeConfiguration (std::chrono::milliseconds (400)));
    const Operations impatient (impatientClient);

    // ru_maxrss is the process's peak resident size, in kilobytes on Linux; comparing it before
    // and after bounds what the endless answers made the process hold.
    const auto peakKilobytes = []
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (juce::int64) usage.ru_maxrss;
    };

    // Taken before any endless answer, so the difference covers only this test's calls.
    const auto peakBefore = peakKilobytes();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // SCOPED_TRACE labels every failure in this pass with the case.
        service.setFault (c.answer);

        // The drips last 10 s and more; the call must end with its time-out, long before. The
        // endless answers reach the cap well within the default time-out.
        const auto started = std::chrono::steady_clock::now();
        // Every case calls statusMessage; only the drip cases use the 400 ms client.
        const auto outcome = outcomeOf (summary ((c.impatient ? impatient : *operations).status.statusMessage()));
        const auto took = std::chrono::steady_clock::now() - started;
        // The fault is cleared right after each call, so the next case and the final check start
        // clean.
        service.clearFaults();

        // For the drip cases the kind is checked but not the text, since either time-out may end
        // the call.
        EXPECT_EQ (outcome.kind, c.kind) << outcome.text;

        // The library's own time-out, which starts again with each piece, may fire first on a
        // busy machine; either way the call ends long before the answer would.
        if (c.impatient)
            EXPECT_LT (took, std::chrono::seconds (8));
        else
            EXPECT_EQ (outcome.text, "error calling statusMessage" + c.suffix);
    }

    // The cap bounds what was held: nowhere near the hundreds of megabytes an endless answer
    // delivers over loopback in that time.
    EXPECT_LT (peakKilobytes() - peakBefore, 160 * 1024);

    // The client still works after every refused answer.
    EXPECT_EQ (outcomeOf (summary (operations->status.statusMessage())).kind, Kind::succeeded);
}

TEST_F (OperationsTest, CancellingTheClientEndsItsCallsAtOnceAndClosingItRefusesLaterOnes)
{
    using Kind = Outcome::Kind;
    using Answer = FakeContentService::Answer;

    // Answers that would hold each call for the whole default time-out: one that never starts,
    // one whose body drips for minutes.
    const auto longJson = "[" + juce::String::repeatedString ("0,", 1000) + "0]";
    // Both stalls would hold the call for the whole default time-out: one never answers, one drips
    // its body slowly.
    const std::pair<const char*, Answer> stalls[] {
        { "no answer yet", Answer::route ("/status").hang() },
        { "a dripping body", Answer::route ("/status").drip (1, 0.1).body (longJson) },
    };

    for (const auto& [label, answer] : stalls)
    {
        SCOPED_TRACE (label);
        // The requests are cleared too, so waitForRequests counts only this stall's call.
        service.setFault (answer);
        service.clearRequests();

        auto call = summary (operations->status.statusMessage());
        // Waiting for the request to arrive makes sure the cancellation hits a call already
        // running, not one not yet sent.
        ASSERT_TRUE (service.waitForRequests (1));

        const auto cancelled = std::chrono::steady_clock::now();
        // Ends the running call; the timing measured from here shows the call ended by the
        // cancellation.
        client->getCancellation()->cancelRunning();
        const auto outcome = outcomeOf (call);
        const auto took = std::chrono::steady_clock::now() - cancelled;

        // Both stalls end as transport errors with the same text, whether the answer had begun or
        // not.
        EXPECT_EQ (outcome.kind, Kind::transportException) << outcome.text;
        EXPECT_EQ (outcome.text, "error calling statusMessage: cancelled, the connection to the service is closing");

        // Ended by the cancellation, not by the 30 s time-out, even on a loaded machine.
        EXPECT_LT (took, std::chrono::seconds (10));

        // Frees the service's held handler, so the next stall and the later call are not blocked
        // by it.
        service.release();
        service.clearFaults();
    }

    // A cancellation ends what ran: later calls go as usual.
    EXPECT_EQ (outcomeOf (summary (operations->status.statusMessage())).kind, Kind::succeeded);

    // Once closed, a call is refused at once, before anything is sent.
    service.clearRequests();
    // Unlike cancelRunning, closing refuses later calls.
    client->getCancellation()->close();
    EXPECT_THROW (
        {
            try
            {
                // The refusal is thrown by the call itself, before any task exists. The handler
                // checks the text and rethrows so EXPECT_THROW sees the ApiException.
                operations->status.statusMessage();
            }
            catch (const ApiException& e)
            {
                EXPECT_STREQ (e.what(), "Request not sent: the connection to the service is closing");
                throw;
            }
        },
        ApiException);
    // The refused call sent nothing; the requests were cleared just before closing.
    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (OperationsTest, TasksOutliveTheirOperationObjectsAndClient)
{
    // The hang holds the answer until release, so the call is still in flight when its owners are
    // destroyed.
    service.setFault (FakeContentService::Answer::route ("/news").hang().body ("{\"id\": 4}"));

    auto task = summary (operations->news.getNews ("UA"));
    // The operation objects and the test's client pointer are dropped while the request runs; the
    // task must keep what it needs.
    operations.reset();
    client.reset();

    // Release only after the request has arrived, so the answer is sent to the call that is still
    // waiting.
    ASSERT_TRUE (service.waitForRequests (1));
    service.release();

    const auto outcome = outcomeOf (task);
    // The task still ends with the answer after its operation objects and client were destroyed.
    EXPECT_EQ (outcome.kind, Outcome::Kind::succeeded) << outcome.text;
    EXPECT_EQ (outcome.text, "{\"id\":4}");
}

TEST_F (OperationsTest, TheResponseHandlerSeesEveryAnswerBeforeItsChecks)
{
    // The handler may run on the library's threads, so the mutex guards every use of seen.
    std::vector<web::http::status_code> seen;
    std::mutex seenLock;
    // The handler records every status it is given, in call order.
    client->setResponseHandler ([&] (web::http::status_code status, const web::http::http_headers&)
    {
        const std::lock_guard<std::mutex> guard (seenLock);
        seen.push_back (status);
    });

    // times (1) limits the fault to the first request, so the second call gets the normal answer
    // with status 200.
    service.setFault (FakeContentService::Answer::route ("/news").status (503).times (1));
    // The 503 still reaches the handler, although the call then fails with an ApiException.
    EXPECT_EQ (outcomeOf (summary (operations->news.getNews ("UA"))).kind, Outcome::Kind::apiException);
    EXPECT_EQ (outcomeOf (summary (operations->news.getNews ("UA"))).kind, Outcome::Kind::succeeded);

    const std::lock_guard<std::mutex> guard (seenLock);
    // Both statuses in order show that the handler ran before the status check, for the failed
    // call too.
    EXPECT_EQ (seen, (std::vector<web::http::status_code> { 503, 200 }));
}
