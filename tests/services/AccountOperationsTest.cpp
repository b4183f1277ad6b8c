/*
 * Tests how the account facade logs in, refreshes, checks and clears its session against a faked
 * content service. Each test builds a facade and scripts the service's answer for each route. It
 * then checks the requests sent, the token record kept and the Bearer header of the next request.
 * A log-out request serves as the probe for that header because it is sent with or without a
 * token. The last two tests run calls on several threads, one holding a refresh open. They check
 * that clearing wins over a late refresh and that readers never see half a record.
 */
#include "FacadeFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    class AccountOperationsTest : public ::testing::Test, public FacadeFixture
    {
    protected:
        // A full log-in answer. Its name differs from the typed one, and each link ends in 1, so
        // the 2s of the refresh answer show which fields a refresh replaced.
        static constexpr const char* loginAnswer =
            "{\"current_user\":{\"uid\":42,\"roles\":[\"a\"],\"name\":\"server-name\"},\"token\":\"tok-1\","
            "\"logout_token\":\"out-1\",\"crsf_token\":\"c\",\"expiresIn\":3600,\"hrtf_training_link\":\"h1\","
            "\"account_link\":\"a1\",\"privacy_link\":\"p1\",\"online_guide_link\":\"g1\",\"online_support_form\":\"s1\"}";

        // It carries no user fields, so a test can check that the log-in's name, id and log-out
        // token survive a refresh.
        static constexpr const char* refreshAnswer =
            "{\"token\":\"tok-2\",\"expires\":1,\"expires_in\":2,\"hrtf_training_link\":\"h2\",\"account_link\":\"a2\","
            "\"privacy_link\":\"p2\",\"online_guide_link\":\"g2\",\"online_support_form\":\"s2\"}";

        /** The Authorization values a request sent now carries (a log-out request, which changes nothing). */
        juce::StringArray bearerOfNextRequest (OVAPIWrapper& facade)
        {
            // Clearing first makes lastRequest the log-out just sent, not an earlier request.
            service.clearRequests();
            facade.userLogout();
            return lastRequest().getHeaderValues ("Authorization");
        }

        TokensDescription loggedIn (OVAPIWrapper& facade)
        {
            // Re-arms the route on every call, since a test may have left a failing answer on it.
            answer ("/user/login", loginAnswer);
            return facade.userLogin ("anna", "secret");
        }
    };
}

//==============================================================================
TEST_F (AccountOperationsTest, LoginSendsTheExactBodyAndKeepsTheAnswer)
{
    auto facade = makeFacade();
    const auto result = loggedIn (*facade);

    const auto request = lastRequest();
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, service.getBasePath() + "/user/login");
    EXPECT_EQ (request.getBodyText(), "{\"password\":\"secret\",\"username\":\"anna\"}");
    EXPECT_EQ (request.getHeader ("Content-Type"), "application/json");

    EXPECT_TRUE (result.loginSuccessful);
    EXPECT_EQ (result.username, "anna");        // the typed name, not the answer's
    EXPECT_EQ (result.user_id, 42);
    EXPECT_EQ (result.token, "tok-1");
    EXPECT_EQ (result.logout_token, "out-1");
    EXPECT_EQ (result.hrttfTrainingLink, "h1");
    EXPECT_EQ (result.account_link, "a1");
    EXPECT_EQ (result.privacy_link, "p1");
    EXPECT_EQ (result.online_guide_link, "g1");
    EXPECT_EQ (result.online_support_form, "s1");
    EXPECT_EQ (facade->getTokens(), result);
    EXPECT_TRUE (facade->hasToken());
    EXPECT_EQ (bearerOfNextRequest (*facade), juce::StringArray ("Bearer tok-1"));
}

TEST_F (AccountOperationsTest, FailedLoginsLeaveAnEmptyRecordAndNoBearer)
{
    struct Case { const char* name; int status; const char* body; };
    const Case table[] = {
        { "401", 401, "{\"message\":\"wrong password\"}" },
        { "2xx without token", 200, "{\"current_user\":{\"uid\":5}}" },
        { "2xx with an empty token", 200, "{\"token\":\"\",\"current_user\":{\"uid\":5}}" },
        { "malformed", 200, "{\"token\":" },
    };

    // Each case starts from a logged-in facade, so the checks show that a failed log-in also drops
    // the session it would replace.
    for (const auto& c : table)
    {
        auto facade = makeFacade();
        loggedIn (*facade);
        answer ("/user/login", c.body, c.status);

        const auto result = facade->userLogin ("anna", "wrong");
        EXPECT_EQ (result, TokensDescription()) << c.name;
        EXPECT_EQ (facade->getTokens(), TokensDescription()) << c.name;
        EXPECT_FALSE (facade->hasToken()) << c.name;
        EXPECT_TRUE (bearerOfNextRequest (*facade).isEmpty()) << c.name;
    }
}

TEST_F (AccountOperationsTest, LoginAnswerWithoutCurrentUserGivesUserIdZero)
{
    auto facade = makeFacade();

    // A missing and an explicit null current_user are both accepted; the token alone decides
    // success.
    for (const auto* body : { "{\"token\":\"t\"}", "{\"token\":\"t\",\"current_user\":null}" })
    {
        answer ("/user/login", body);
        const auto result = facade->userLogin ("anna", "secret");
        EXPECT_TRUE (result.loginSuccessful) << body;
        EXPECT_EQ (result.user_id, 0) << body;
        EXPECT_EQ (result.token, "t") << body;
    }
}

//==============================================================================
TEST_F (AccountOperationsTest, LoginStatusNeedsATokenAndReadsTheStatus)
{
    auto facade = makeFacade();
    // Without a token the check returns false and sends nothing, as the empty request list
    // confirms.
    EXPECT_FALSE (facade->checkLoginStatus());
    EXPECT_TRUE (service.getRequests().empty());

    loggedIn (*facade);

    // Any non-zero status counts as logged in: 7 behaves like 1, and only 0 gives false.
    for (const auto& [status, expected] : { std::pair (0, false), std::pair (1, true), std::pair (7, true) })
    {
        answer ("/user/loginstatus", "{\"status\":" + juce::String (status) + "}");
        EXPECT_EQ (facade->checkLoginStatus(), expected) << status;
        EXPECT_EQ (lastRequest().getHeader ("Authorization"), "Bearer tok-1");
    }

    // An error status gives false whatever the body says.
    answer ("/user/loginstatus", "{}", 403, "Forbidden");
    EXPECT_FALSE (facade->checkLoginStatus());
}

TEST_F (AccountOperationsTest, RefreshRotatesTheTokenAndKeepsTheRest)
{
    auto facade = makeFacade();
    // As with the status check, refreshing without a token fails before any request.
    EXPECT_FALSE (facade->refreshTokens());
    EXPECT_TRUE (service.getRequests().empty());

    const auto before = loggedIn (*facade);
    answer ("/user/refresh", refreshAnswer);
    EXPECT_TRUE (facade->refreshTokens());
    EXPECT_EQ (lastRequest().getHeader ("Authorization"), "Bearer tok-1");
    EXPECT_EQ (lastRequest().getBodyText(), "{}");

    // Only the token and the links change; for example logout_token stays out-1 and user_id stays
    // 42 from the log-in.
    auto expected = before;
    expected.token = "tok-2";
    expected.hrttfTrainingLink = "h2";
    expected.account_link = "a2";
    expected.privacy_link = "p2";
    expected.online_guide_link = "g2";
    expected.online_support_form = "s2";
    EXPECT_EQ (facade->getTokens(), expected);
    EXPECT_EQ (bearerOfNextRequest (*facade), juce::StringArray ("Bearer tok-2"));
}

TEST_F (AccountOperationsTest, FailedRefreshChangesNothing)
{
    // A server error, an answer without a token and one with an empty token. The second also shows
    // that its link h9 is not taken in on its own.
    const char* failures[][2] = { { "500", "{}" }, { "200", "{\"hrtf_training_link\":\"h9\"}" }, { "200", "{\"token\":\"\"}" } };

    for (const auto& [status, body] : failures)
    {
        auto facade = makeFacade();
        const auto before = loggedIn (*facade);
        answer ("/user/refresh", body, juce::String (status).getIntValue());

        EXPECT_FALSE (facade->refreshTokens()) << body;
        EXPECT_EQ (facade->getTokens(), before) << body;
        EXPECT_EQ (bearerOfNextRequest (*facade), juce::StringArray ("Bearer tok-1")) << body;
    }
}

//==============================================================================
TEST_F (AccountOperationsTest, SetAndClearTokensDriveTheBearerHeader)
{
    auto facade = makeFacade();
    EXPECT_TRUE (bearerOfNextRequest (*facade).isEmpty());     // log-out is sent even without a token
    // Exactly one request went out, the log-out sent without a token.
    EXPECT_EQ (service.getRequests().size(), 1u);

    TokensDescription loaded;
    loaded.token = "from-file";
    loaded.username = "anna";
    // setTokens installs the record as given, with no request, and its token becomes the bearer at
    // once.
    facade->setTokens (loaded);
    EXPECT_EQ (facade->getTokens(), loaded);
    EXPECT_EQ (bearerOfNextRequest (*facade), juce::StringArray ("Bearer from-file"));

    facade->clearTokens();
    EXPECT_FALSE (facade->hasToken());
    EXPECT_EQ (facade->getTokens(), TokensDescription());
    EXPECT_TRUE (bearerOfNextRequest (*facade).isEmpty());

    // A 401 on log-out makes userLogout report failure.
    answer ("/user/logout", "{}", 401, "Unauthorized");
    EXPECT_FALSE (facade->userLogout());
}

TEST_F (AccountOperationsTest, LogoutDuringARefreshEndsLoggedOut)
{
    auto facade = makeFacade();
    loggedIn (*facade);
    // The refresh answer is held back until release, so the tokens can be cleared while the
    // refresh is out.
    service.setAnswer (FakeContentService::Answer::route ("/user/refresh").body (refreshAnswer).hang());
    service.clearRequests();

    bool refreshed = true;
    std::thread refresher ([&] { refreshed = facade->refreshTokens(); });

    // Clearing must happen only after the refresh request has reached the service, or this would
    // not be a race at all.
    ASSERT_TRUE (service.waitForRequests (1));
    facade->clearTokens();      // the log-out path, while the refresh is out
    service.release();
    refresher.join();

    // The refresh reports failure, and its late tok-2 is not installed over the cleared record.
    EXPECT_FALSE (refreshed);
    EXPECT_EQ (facade->getTokens(), TokensDescription());

    // The renewed session, which nobody holds, is ended at the service.
    const auto requests = service.getRequests();
    // Two requests: the refresh, then a log-out the facade sent by itself.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_TRUE (requests.back().path.endsWith ("/user/logout"));
    EXPECT_EQ (requests.back().getHeaderValues ("Authorization"), juce::StringArray ("Bearer tok-2"));

    EXPECT_TRUE (bearerOfNextRequest (*facade).isEmpty());
}

TEST_F (AccountOperationsTest, FourThreadsOfLoginRefreshClearAndGetters)
{
    auto facade = makeFacade();
    answer ("/user/login", loginAnswer);
    answer ("/user/refresh", refreshAnswer);
    answer ("/user/loginstatus", "{\"status\":1}");

    // Four threads each run these rounds, and the reader runs four times as many, so reads overlap
    // every kind of write.
    constexpr int rounds = 25;
    std::atomic<bool> inconsistent { false };

    std::vector<std::thread> threads;
    threads.emplace_back ([&] { for (int i = 0; i < rounds; ++i) facade->userLogin ("anna", "secret"); });
    threads.emplace_back ([&] { for (int i = 0; i < rounds; ++i) { facade->refreshTokens(); facade->checkLoginStatus(); } });
    threads.emplace_back ([&] { for (int i = 0; i < rounds; ++i) { facade->clearTokens(); std::this_thread::yield(); } });
    threads.emplace_back ([&]
    {
        for (int i = 0; i < rounds * 4; ++i)
        {
            const auto record = facade->getTokens();
            juce::String message;
            facade->getBackendStatus (message);
            facade->isInternetAvailable();

            // A whole record: a log-in's or a refresh's, never a mix with an empty one.
            if (record.token.isNotEmpty() && (record.username != "anna" || record.user_id != 42))
                inconsistent = true;
            // An empty token must come with a wholly default record, as clearTokens leaves it.
            if (record.token.isEmpty() && record != TokensDescription())
                inconsistent = true;
        }
    });

    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE (inconsistent);

    // Record and header agree at the end.
    const auto record = facade->getTokens();
    const auto bearer = bearerOfNextRequest (*facade);
    // Whichever thread acted last, an empty record must mean no header, and a token must mean
    // exactly its Bearer value.
    if (record.token.isEmpty())
        EXPECT_TRUE (bearer.isEmpty());
    else
        EXPECT_EQ (bearer, juce::StringArray ("Bearer " + record.token));
}
