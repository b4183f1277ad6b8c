/*
 * Checks the account-related API models (login, user, token refresh, news, software update, status
 * and tracking) in three ways: reading JSON, writing request bodies as exact text, and going
 * through multipart form parts and back. One ModelCheck table maps each class name to a factory,
 * so table rows naming a class, an input, the expected success flag and the expected written JSON
 * can be checked by one call. The answer strings below are shared, read-only inputs for both the
 * JSON rows and the multipart checks. Every other model is built fresh inside its own test, so no
 * test depends on another's state.
 */
#include "ModelCheck.h"

#include "webapi/model/JsonBody.h"
#include "webapi/model/News.h"
#include "webapi/model/RefreshResponse.h"
#include "webapi/model/SoftwareUpdate.h"
#include "webapi/model/StatusResponse.h"
#include "webapi/model/TrackEvent.h"
#include "webapi/model/TrackResponse.h"
#include "webapi/model/User.h"
#include "webapi/model/UserLoginInfo.h"
#include "webapi/model/UserLoginStatus.h"

using namespace org::openapitools::client::model;

namespace
{
    // Class names used by checkRows and checkMultipart resolve through this table; the nested
    // models are listed too, since User_current_user is checked on its own in the rows.
    const ModelCheck account ({ { "UserLoginInfo", ModelCheck::factory<UserLoginInfo>() },
                                { "User", ModelCheck::factory<User>() },
                                { "User_current_user", ModelCheck::factory<User_current_user>() },
                                { "UserLoginStatus", ModelCheck::factory<UserLoginStatus>() },
                                { "RefreshResponse", ModelCheck::factory<RefreshResponse>() },
                                { "News", ModelCheck::factory<News>() },
                                { "SoftwareUpdate", ModelCheck::factory<SoftwareUpdate>() },
                                { "StatusResponse", ModelCheck::factory<StatusResponse>() },
                                { "TrackEvent_event_attributes_inner", ModelCheck::factory<TrackEvent_event_attributes_inner>() },
                                { "TrackEvent", ModelCheck::factory<TrackEvent>() },
                                { "TrackResponse", ModelCheck::factory<TrackResponse>() } });

    // Every key of each class, as the service sends it (members in the service's order).
    const char* const userAnswer = R"({"current_user":{"uid":42,"roles":["authenticated","tester"],"name":"anna"},"token":"tok","logout_token":"out","crsf_token":"csrf","expiresIn":3600,"hrtf_training_link":"https://a.test/h","account_link":"https://a.test/a","privacy_link":"https://a.test/p","online_guide_link":"https://a.test/g","online_support_form":"https://a.test/s"})";
    // Like userAnswer, these carry every key of their class once, each with its own value, so the
    // sorted outputs below can be compared whole.
    const char* const refreshAnswer = R"({"token":"new","expires":1700000000,"expires_in":3600,"hrtf_training_link":"https://a.test/h","account_link":"https://a.test/a","privacy_link":"https://a.test/p","online_guide_link":"https://a.test/g","online_support_form":"https://a.test/s"})";
    const char* const newsAnswer = R"({"id":9,"title":"New rooms","subtitle":"Three halls","text":"Body","link":"https://a.test/n","link_text":"Read more","photoUrls":"https://a.test/n.jpg","previewImage":"https://a.test/np.jpg"})";
    const char* const updateAnswer = R"({"id":3,"name":"Release","version":"1.2.0","description":"Fixes","link":"https://a.test/u","updated":1700000000})";
    const char* const statusAnswer = R"({"code":503,"type":"maintenance","message":"Back soon"})";
    // The one-element attribute list makes every trackEvent check also go through the nested list
    // of models.
    const char* const trackEvent = R"({"event_type":"select_content","content_type":"room","content_name":"Hall","content_id":7,"event_attributes":[{"name":"session_duration","value":"10"}],"user_id":42,"cookie":"c"})";

    // Writes the model as a request body is written, so the expected texts in these tests, members
    // sorted by key and without spaces, are compared byte for byte.
    std::string body (const ModelBase& model)
    {
        std::ostringstream stream;
        JsonBody (model.toJson()).writeTo (stream);
        return stream.str();
    }

    // TrackEvent's list holds shared pointers, so elements are made shared here; a list may also
    // hold a null pointer, as the request body test shows.
    std::shared_ptr<TrackEvent_event_attributes_inner> attribute (const std::string& name, const std::string& value)
    {
        auto made = std::make_shared<TrackEvent_event_attributes_inner>();
        made->setName (name);
        made->setValue (value);
        return made;
    }
}

// Each row is class, incoming JSON, whether fromJson reports success, and the JSON written back
// afterwards.
TEST (AccountModels, ReadEveryKeyAndWriteTheSetOnesSortedByKey)
{
    // Fields differ in how they take numbers: RefreshResponse keeps expires 3600.9 as 3600 and
    // expires_in -0.5 as 0 and still succeeds, while StatusResponse's code 2.5 gives 0 and
    // failure; user_id 2147483648, one past the largest 32-bit signed value, gives 0 and failure.
    account.checkRows ({
        // Every key read and written back, members sorted by key.
        { "UserLoginInfo", R"({"username":"anna","password":"secret"})", true, R"({"password":"secret","username":"anna"})" },
        { "User", userAnswer, true, R"({"account_link":"https://a.test/a","crsf_token":"csrf","current_user":{"name":"anna","roles":["authenticated","tester"],"uid":42},"expiresIn":3600,"hrtf_training_link":"https://a.test/h","logout_token":"out","online_guide_link":"https://a.test/g","online_support_form":"https://a.test/s","privacy_link":"https://a.test/p","token":"tok"})" },
        { "UserLoginStatus", R"({"status":1})", true, R"({"status":1})" },
        { "RefreshResponse", refreshAnswer, true, R"({"account_link":"https://a.test/a","expires":1700000000,"expires_in":3600,"hrtf_training_link":"https://a.test/h","online_guide_link":"https://a.test/g","online_support_form":"https://a.test/s","privacy_link":"https://a.test/p","token":"new"})" },
        { "News", newsAnswer, true, R"({"id":9,"link":"https://a.test/n","link_text":"Read more","photoUrls":"https://a.test/n.jpg","previewImage":"https://a.test/np.jpg","subtitle":"Three halls","text":"Body","title":"New rooms"})" },
        { "SoftwareUpdate", updateAnswer, true, R"({"description":"Fixes","id":3,"link":"https://a.test/u","name":"Release","updated":1700000000,"version":"1.2.0"})" },
        { "StatusResponse", statusAnswer, true, R"({"code":503,"message":"Back soon","type":"maintenance"})" },
        { "TrackEvent", trackEvent, true, R"({"content_id":7,"content_name":"Hall","content_type":"room","cookie":"c","event_attributes":[{"name":"session_duration","value":"10"}],"event_type":"select_content","user_id":42})" },
        { "TrackResponse", R"({"cookie":"c","message":"ok"})", true, R"({"cookie":"c","message":"ok"})" },

        // Missing keys and JSON null leave fields unset, nested models and lists included.
        { "User", R"({"token":"t"})", true, R"({"token":"t"})" },
        { "User", R"({"current_user":null,"expiresIn":null})", true, "{}" },
        { "TrackEvent", R"({"user_id":null,"event_attributes":null})", true, "{}" },
        { "News", R"({"title":null})", true, "{}" },
        { "StatusResponse", R"({"message":null})", true, "{}" },
        { "TrackResponse", "{}", true, "{}" },

        // A nested object is built new from an object; anything else is the wrong type.
        { "User", R"({"current_user":{}})", true, R"({"current_user":{}})" },
        { "User", R"({"current_user":5})", false, R"({"current_user":{}})" },
        { "User", R"({"current_user":["anna"]})", false, R"({"current_user":{}})" },

        // A wrong type stores the fallback, marks the field set, and the other keys are still read.
        { "User", R"({"current_user":{"uid":"42","name":"anna"},"token":"t"})", false, R"({"current_user":{"name":"anna","uid":0},"token":"t"})" },
        { "User_current_user", R"({"uid":3.0,"roles":"admin"})", false, R"({"roles":[],"uid":0})" },
        { "User_current_user", R"({"roles":["admin",1]})", false, R"({"roles":["admin",""]})" },
        { "UserLoginStatus", R"({"status":"1"})", false, R"({"status":0})" },
        { "UserLoginStatus", R"({"status":1.5})", false, R"({"status":0})" },
        { "UserLoginStatus", R"({"status":4294967297})", false, R"({"status":0})" },
        { "RefreshResponse", R"({"expires":3600.9,"expires_in":-0.5})", true, R"({"expires":3600,"expires_in":0})" },
        { "RefreshResponse", R"({"expires":"3600","token":7})", false, R"({"expires":0,"token":""})" },
        { "News", R"({"id":12.9,"photoUrls":["https://a.test/n.jpg"]})", false, R"({"id":12,"photoUrls":""})" },
        { "News", R"({"id":"12"})", false, R"({"id":0})" },
        { "SoftwareUpdate", R"({"id":3.0,"updated":true,"version":1.2})", false, R"({"id":0,"updated":0,"version":""})" },
        { "StatusResponse", R"({"code":"7","message":5})", false, R"({"code":0,"message":""})" },
        { "StatusResponse", R"({"code":2.5})", false, R"({"code":0})" },
        { "StatusResponse", R"({"code":true})", false, R"({"code":0})" },
        { "TrackEvent", R"({"content_id":"12","user_id":2147483648})", false, R"({"content_id":0,"user_id":0})" },

        // The attribute list: an object is no list, an element that is no object gives an
        // attribute with nothing set.
        { "TrackEvent", R"({"event_attributes":{"name":"a"}})", false, R"({"event_attributes":[]})" },
        { "TrackEvent", R"({"event_attributes":[{"name":"a"},3]})", false, R"({"event_attributes":[{"name":"a"},{}]})" },
        { "TrackEvent", R"({"event_attributes":[]})", true, R"({"event_attributes":[]})" },

        // A body that is not an object sets nothing and is reported as the wrong type.
        { "User", "[]", false, "{}" },
        { "UserLoginStatus", "[]", false, "{}" },
        { "RefreshResponse", "7", false, "{}" },
        { "News", R"([{"id":1}])", false, "{}" },
        { "SoftwareUpdate", R"("1.2.0")", false, "{}" },
        { "StatusResponse", R"("ok")", false, "{}" },
        { "TrackResponse", "null", false, "{}" },
    });
}

TEST (AccountModels, RequestBodiesAreTheExactTextsTheServiceExpects)
{
    UserLoginInfo login;
    EXPECT_EQ (body (login), "{}");
    login.setUsername ("J\xc3\xb6rg");
    login.setPassword ("se\"cr\\et");
    // The user name's UTF-8 bytes go out unchanged, the quote and backslash in the password are
    // escaped, and password comes first only because keys are sorted.
    EXPECT_EQ (body (login), "{\"password\":\"se\\\"cr\\\\et\",\"username\":\"J\xc3\xb6rg\"}");

    TrackEvent logIn;
    logIn.setEventType ("login");
    logIn.setUserId (42);
    // Only set fields are written, so a login event carries just its type and user id.
    EXPECT_EQ (body (logIn), R"({"event_type":"login","user_id":42})");

    TrackEvent logOut;
    logOut.setEventType ("logout");
    logOut.setUserId (42);
    EXPECT_EQ (body (logOut), R"({"event_type":"logout","user_id":42})");

    TrackEvent selection;
    selection.setEventType ("select_content");
    selection.setContentType ("room");
    selection.setContentName ("Studio A");
    selection.setContentId (7);
    selection.setUserId (42);
    // event_type was set first but is written fourth: the output order follows the keys, not the
    // order of the setters.
    EXPECT_EQ (body (selection), R"({"content_id":7,"content_name":"Studio A","content_type":"room","event_type":"select_content","user_id":42})");

    TrackEvent durations;
    durations.setEventType ("timer");
    durations.setContentType ("application");
    durations.setEventAttributes ({ attribute ("session_duration", "3600"), attribute ("bypass_duration", "-5") });
    durations.setUserId (42);
    // Inside the list, elements keep the order they were given, session before bypass; only
    // members within each object are sorted, and the values stay quoted strings, "-5" included.
    EXPECT_EQ (body (durations), R"({"content_type":"application","event_attributes":[{"name":"session_duration","value":"3600"},{"name":"bypass_duration","value":"-5"}],"event_type":"timer","user_id":42})");

    // An attribute without its value, an empty list and an empty list element.
    auto nameOnly = std::make_shared<TrackEvent_event_attributes_inner>();
    nameOnly->setName ("session_duration");
    // An attribute with only its name set writes only that member.
    EXPECT_EQ (body (*nameOnly), R"({"name":"session_duration"})");

    TrackEvent lists;
    lists.setEventAttributes ({});
    // An empty list still counts as set, so it is written as [] rather than left out.
    EXPECT_EQ (body (lists), R"({"event_attributes":[]})");
    lists.setEventAttributes ({ nullptr, nameOnly });
    // A null element is written as JSON null in its place, beside the real element.
    EXPECT_EQ (body (lists), R"({"event_attributes":[null,{"name":"session_duration"}]})");
}

TEST (AccountModels, NestedUserIsReplacedOnEveryReadAndWrittenAsNullWhenEmpty)
{
    User user;
    EXPECT_TRUE (user.fromJson (ModelCheck::parse (userAnswer)));
    const auto first = user.getCurrentUser();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getUid(), 42);
    EXPECT_EQ (first->getRoles(), (std::vector<std::string> { "authenticated", "tester" }));
    EXPECT_EQ (user.getToken(), "tok");
    EXPECT_EQ (user.getHrtfTrainingLink(), "https://a.test/h");

    // A second read replaces the nested user with a new object instead of merging into it: the old
    // pointer keeps uid 42 and the new one has no name.
    EXPECT_TRUE (user.fromJson (ModelCheck::parse (R"({"current_user":{"uid":7}})")));
    ASSERT_NE (user.getCurrentUser(), first);
    EXPECT_EQ (user.getCurrentUser()->getUid(), 7);
    EXPECT_FALSE (user.getCurrentUser()->isNameSet());
    EXPECT_EQ (first->getUid(), 42);
    // Top-level keys absent from the second body keep what the first read set, so the token is
    // still the first answer's.
    EXPECT_EQ (user.getToken(), "tok");

    User empty;
    empty.setCurrentUser (nullptr);
    // Setting the nested user to null marks it set, so the JSON body names it with a null value.
    EXPECT_EQ (empty.toJson().serialize(), R"({"current_user":null})");

    // In a multipart body the empty pointer adds no part at all, so the body can be written.
    auto parts = std::make_shared<MultipartFormData> ("boundary");
    // The same null nested user in a multipart body adds no part under the prefixed name, none
    // under an empty name, and nothing else.
    empty.toMultipart (parts, "user");
    EXPECT_FALSE (parts->hasContent ("user.current_user"));
    EXPECT_FALSE (parts->hasContent (""));
    EXPECT_TRUE (ModelCheck::partNames (*parts).empty());
}

TEST (AccountModels, MultipartPartsAreNamedByThePrefixRuleAndReadBack)
{
    // The full answers used in the JSON rows go through the multipart path as well, so each key of
    // every class is carried through parts.
    account.checkMultipart ("UserLoginInfo", R"({"username":"anna","password":"secret"})");
    account.checkMultipart ("User", userAnswer);
    account.checkMultipart ("UserLoginStatus", R"({"status":1})");
    account.checkMultipart ("RefreshResponse", refreshAnswer);
    account.checkMultipart ("News", newsAnswer);
    account.checkMultipart ("SoftwareUpdate", updateAnswer);
    account.checkMultipart ("StatusResponse", statusAnswer);
    account.checkMultipart ("TrackEvent", trackEvent);
    account.checkMultipart ("TrackResponse", R"({"cookie":"c","message":"ok"})");

    // A nested model is one "application/json" part holding its JSON text; it reads back whole,
    // its own list included.
    User user;
    user.fromJson (ModelCheck::parse (userAnswer));
    auto parts = std::make_shared<MultipartFormData> ("boundary");
    user.toMultipart (parts, "user");
    // Parts are named by the prefix, a dot and the key, so the nested user is found as
    // user.current_user.
    const auto nested = parts->getContent ("user.current_user");
    ASSERT_NE (nested, nullptr);
    EXPECT_EQ (nested->getContentType(), "application/json");
    // Only the nested model's part carries the application/json type; a plain string part such as
    // the token has an empty content type.
    EXPECT_EQ (parts->getContent ("user.token")->getContentType(), "");

    User readBack;
    EXPECT_TRUE (readBack.fromMultiPart (parts, "user."));
    // The nested user read back from its JSON part keeps both of its roles.
    EXPECT_EQ (readBack.getCurrentUser()->getRoles().size(), 2u);

    // The attribute list's part is read from its JSON text: text that is no list gives an empty
    // list, marked set, and a false result.
    TrackEvent event;
    auto eventParts = std::make_shared<MultipartFormData> ("boundary");
    eventParts->add (ModelBase::toHttpContent ("trackEvent.event_attributes", std::string ("not a list")));
    // The part name matches the event_attributes key under the trackEvent prefix, so the bad text
    // is read and reported as failure.
    EXPECT_FALSE (event.fromMultiPart (eventParts, "trackEvent"));
    EXPECT_TRUE (event.isEventAttributesSet());
    EXPECT_TRUE (event.getEventAttributes().empty());

    // A nested part that is not JSON lets the parser's error through.
    auto broken = std::make_shared<MultipartFormData> ("boundary");
    broken->add (ModelBase::toHttpContent ("current_user", std::string ("{uid")));
    User brokenUser;
    // The parser's json_exception leaves fromMultiPart as it is instead of becoming a false
    // result.
    EXPECT_THROW (brokenUser.fromMultiPart (broken, ""), web::json::json_exception);
}
