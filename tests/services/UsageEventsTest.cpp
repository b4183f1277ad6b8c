/*
 * Tests the usage events sent to the fake content service's "/track" route, both from the facade's
 * synchronous send methods and from EventTracker. Each test compares the request bodies the
 * service recorded. The fixture builds facades from the fixture's endpoints and collects the POST
 * bodies sent to "/track" in arrival order. It also calls the tracker's timer callback by hand to
 * release finished event threads. Tracker posts are asynchronous, so each tracker test waits for
 * the service to see the expected number of requests before it reads bodies, releases threads or
 * destroys the tracker.
 */
#include "FacadeFixture.h"

#include "services/EventTracker.h"

#include <limits>

namespace
{
    class UsageEventsTest : public ::testing::Test, public FacadeFixture
    {
    protected:
        // The facade is made shared because it is passed to EventTracker's constructor. The
        // hanging-request test lowers the timeout so that destroying the tracker waits only about
        // that long.
        std::shared_ptr<OVAPIWrapper> makeSharedFacade (std::chrono::milliseconds requestTimeout = std::chrono::seconds (10)) const
        {
            auto settings = endpoints();
            settings.setRequestTimeout (requestTimeout);
            return std::make_shared<OVAPIWrapper> ("VST3", settings);
        }

        /** The bodies of the recorded "/track" requests, in the order they arrived. */
        juce::StringArray trackBodies()
        {
            juce::StringArray bodies;

            // Only POSTs to the base path plus "/track" count, so other requests the service
            // recorded do not affect the comparisons.
            for (const auto& request : service.getRequests())
                if (request.path == service.getBasePath() + "/track" && request.method == "POST")
                    bodies.add (request.getBodyText());

            return bodies;
        }

        /** Releases finished event threads as the timer would, until none is held. */
        static void releaseAllFinished (EventTracker& tracker)
        {
            // Each pass calls the timer callback and then sleeps 5 ms so threads still sending can
            // finish. The loop never ends while a thread stays held, so callers first wait until
            // the service has seen every request.
            while (tracker.getNumEventThreads() > 0)
            {
                tracker.timerCallback();
                juce::Thread::sleep (5);
            }
        }
    };

    SpaceContentDescription room (juce::int64 id, const juce::String& name)
    {
        SpaceContentDescription record;
        record.ID = id;
        record.Name = name;
        return record;
    }
}

//==============================================================================
TEST_F (UsageEventsTest, FacadeSendsTheExactBodies)
{
    auto facade = makeFacade();

    PlaybackSystemDescription speakers;
    speakers.ID = -2;
    speakers.Name = "Stereo";
    HeadphonesContentDescription headphones;
    headphones.ID = 12;
    headphones.Name = "Studio";
    HeadphoneCompensationDescription compensation;
    // The expected body sends this ID as content_id -1.
    compensation.ID = 4294967295;       // low 32 bits: -1
    compensation.Name = "Flat";
    BinauralProfileDescription profile;
    profile.ID = 1;
    // 2^32 + 77 has 77 in its low 32 bits, and 77 is what the body carries. For a binaural profile
    // the sent id comes from binauralId, not from ID (1).
    profile.binauralId = 4294967296 + 77;
    profile.Name = "Mine";

    facade->sendLogInTrackEventSync (0);
    facade->sendLogOutTrackEventSync (42);
    // 2^32 + 5 goes out as 5, and the quotes in the name are escaped in the JSON body.
    facade->sendSelectContentTrackEventSync (room (4294967296 + 5, "Hall \"A\""), 42);
    facade->sendSelectContentTrackEventSync (speakers, 42);
    facade->sendSelectContentTrackEventSync (headphones, 42);
    facade->sendSelectContentTrackEventSync (compensation, 42);
    facade->sendSelectContentTrackEventSync (profile, 42);
    // Both durations go out as strings inside event_attributes, and the negative bypass value -10
    // passes through unchanged.
    facade->sendSessionLegnthEventSync (7, 75, -10);

    // The keys of each expected body are in alphabetical order, and user_id 0 is sent like any
    // other id.
    EXPECT_EQ (trackBodies(), juce::StringArray ({
        R"({"event_type":"login","user_id":0})",
        R"({"event_type":"logout","user_id":42})",
        R"({"content_id":5,"content_name":"Hall \"A\"","content_type":"room","event_type":"select_content","user_id":42})",
        R"({"content_id":-2,"content_name":"Stereo","content_type":"speaker","event_type":"select_content","user_id":42})",
        R"({"content_id":12,"content_name":"Studio","content_type":"headphone","event_type":"select_content","user_id":42})",
        R"({"content_id":-1,"content_name":"Flat","content_type":"compensation","event_type":"select_content","user_id":42})",
        R"({"content_id":77,"content_name":"Mine","content_type":"binauralprofile","event_type":"select_content","user_id":42})",
        R"({"content_type":"application","event_attributes":[{"name":"session_duration","value":"75"},{"name":"bypass_duration","value":"-10"}],"event_type":"timer","user_id":7})",
    }));
}

TEST_F (UsageEventsTest, SelectionsOfNothingNewsOrTheBundleSendNothingAndFailuresAreDropped)
{
    auto facade = makeFacade();

    // An empty description, a news item and a compensation bundle make no request at all. This is
    // checked before any answer is configured.
    facade->sendSelectContentTrackEventSync ({}, 1);
    facade->sendSelectContentTrackEventSync (NewsDescription(), 1);
    facade->sendSelectContentTrackEventSync (HeadphoneCompensationBundleDescription(), 1);
    EXPECT_TRUE (service.getRequests().empty());

    // A 500 status and a dropped connection are both absorbed by the synchronous calls, and the
    // service still recorded both bodies.
    answer ("/track", "{}", 500);
    facade->sendLogInTrackEventSync (1);        // returns, nothing reported
    service.setAnswer (FakeContentService::Answer::route ("/track").closeConnection());
    facade->sendLogOutTrackEventSync (1);
    EXPECT_EQ (trackBodies().size(), 2);
}

//==============================================================================
TEST_F (UsageEventsTest, TrackerSendsNothingUntilEnabled)
{
    auto tracker = std::make_shared<EventTracker> (makeSharedFacade());
    EXPECT_FALSE (tracker->isEnabled());

    const auto postAll = [&]
    {
        tracker->trackLogIn();
        tracker->trackLogOut();
        tracker->trackSelectContent (room (1, "Hall"));
        tracker->trackSessionLength (60.0, 1.0);
    };

    postAll();
    EXPECT_EQ (tracker->getNumEventThreads(), 0);

    // Enabling and then disabling leaves the tracker off, and posts made while it is off start no
    // event thread.
    tracker->setEnabled (true);
    tracker->setEnabled (false);
    postAll();
    EXPECT_EQ (tracker->getNumEventThreads(), 0);

    // The tracker is destroyed before the check so that no thread could still be sending when the
    // requests are read.
    tracker.reset();
    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (UsageEventsTest, TrackerCarriesTheUserIdOfThePostAndWholeSeconds)
{
    auto tracker = std::make_shared<EventTracker> (makeSharedFacade());
    tracker->setEnabled (true);

    // Each post is awaited before the next step, so the body carries the id set when the event was
    // posted. The logout still reads 42 although the id is cleared right after it.
    tracker->setUserId (42);
    tracker->trackLogIn();
    ASSERT_TRUE (service.waitForRequests (1));

    tracker->trackLogOut();         // the log-out sequence: the event first, then the id goes
    tracker->setUserId (0);
    ASSERT_TRUE (service.waitForRequests (2));

    // 75.9 and 10.2 become 75 and 10, and the event carries user id 0, which was set before it.
    tracker->trackSessionLength (75.9, 10.2);
    ASSERT_TRUE (service.waitForRequests (3));
    releaseAllFinished (*tracker);

    EXPECT_EQ (trackBodies(), juce::StringArray ({
        R"({"event_type":"login","user_id":42})",
        R"({"event_type":"logout","user_id":42})",
        R"({"content_type":"application","event_attributes":[{"name":"session_duration","value":"75"},{"name":"bypass_duration","value":"10"}],"event_type":"timer","user_id":0})",
    }));
}

TEST (EventTrackerDurations, WholeSecondsTowardZeroAndNonFiniteAsZero)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    // Fractions are cut toward zero (-3.7 gives -3), NaN and both infinities give 0, and ±1e12
    // saturate at int's limits.
    const std::pair<double, int> table[] = {
        { 75.9, 75 }, { 10.2, 10 }, { 0.0, 0 }, { -3.7, -3 },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { infinity, 0 }, { -infinity, 0 },
        { 1.0e12, std::numeric_limits<int>::max() }, { -1.0e12, std::numeric_limits<int>::min() },
    };

    for (const auto& [seconds, expected] : table)
        EXPECT_EQ (EventTracker::toWholeSeconds (seconds), expected) << seconds;
}

TEST_F (UsageEventsTest, BurstOfFiftyEventsSendsFiftyRequestsAndTheTimerReleasesThem)
{
    auto tracker = std::make_shared<EventTracker> (makeSharedFacade());
    tracker->setEnabled (true);

    for (int i = 0; i < 50; ++i)
        tracker->trackSelectContent (room (i, "Room " + juce::String (i)));

    // All fifty requests must reach the service before threads are released, because
    // releaseAllFinished loops while any thread is held.
    ASSERT_TRUE (service.waitForRequests (50));
    releaseAllFinished (*tracker);
    EXPECT_EQ (tracker->getNumEventThreads(), 0);

    tracker.reset();
    auto bodies = trackBodies();
    EXPECT_EQ (bodies.size(), 50);

    // Each body is checked with contains rather than by order, since concurrent posts may arrive
    // in any order.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE (bodies.contains ("{\"content_id\":" + juce::String (i) + ",\"content_name\":\"Room " + juce::String (i)
                                      + "\",\"content_type\":\"room\",\"event_type\":\"select_content\",\"user_id\":0}")) << i;
}

TEST_F (UsageEventsTest, DestroyingTheTrackerDuringAHangingRequestEndsWithTheRequestTimeout)
{
    // The service holds every "/track" request open without answering.
    service.setAnswer (FakeContentService::Answer::route ("/track").hang());

    auto tracker = std::make_shared<EventTracker> (makeSharedFacade (std::chrono::milliseconds (500)));
    tracker->setEnabled (true);
    tracker->trackLogIn();
    tracker->trackLogOut();
    ASSERT_TRUE (service.waitForRequests (2));

    tracker.reset();        // returns once the client gave up on both requests
    // The held requests are let go only after the reset above has returned, so the client's 500 ms
    // timeout alone ended the destruction.
    service.release();
    EXPECT_EQ (trackBodies().size(), 2);
}

TEST_F (UsageEventsTest, TrackerOutlivesTheOtherOwnersOfTheFacade)
{
    auto facade = makeSharedFacade();
    auto tracker = std::make_shared<EventTracker> (facade);
    tracker->setEnabled (true);
    facade.reset();             // the services handler went first

    // Events still go out after the only other owner dropped its pointer, so the facade stays
    // alive through the tracker's own shared pointer.
    tracker->trackLogIn();
    tracker->trackSelectContent (room (3, "Hall"));
    ASSERT_TRUE (service.waitForRequests (2));
    tracker.reset();

    EXPECT_EQ (trackBodies().size(), 2);
}
