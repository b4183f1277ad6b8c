/*
 * Tests two layers of catalogue handling. The first is the static conversions that turn generated
 * JSON models into the program's description structs. The second is the facade's catalogue and
 * download-link operations, run against the fixture's scripted fake content service. Conversion
 * tests parse a JSON literal with modelFrom and compare each converted field. Operation tests
 * script an answer for a route, call the facade and check three things: how often the callback
 * ran, what it received and the flag returned. failingAnswers supplies the same set of faults to
 * every list route, so rooms and headphones are held to one contract.
 */
#include "FacadeFixture.h"

#include "core/Constants.h"
#include "webapi/model/BinauralProfile.h"
#include "webapi/model/HeadphoneCompensationsBundle.h"
#include "webapi/model/HeadphoneEmulationPreview.h"
#include "webapi/model/RoomPreview.h"

#include <functional>

using namespace org::openapitools::client;

namespace
{
    // Joins gtest's Test with FacadeFixture, which supplies makeFacade, answer, service and
    // lastRequest to the TEST_F cases below.
    class CatalogueOperationsTest : public ::testing::Test, public FacadeFixture
    {
    };

    // Builds a fresh model and fills it from the parsed JSON text; web::json::value::parse throws
    // on malformed text, so each literal here must be valid JSON.
    template <typename Model>
    std::shared_ptr<Model> modelFrom (const char* json)
    {
        auto result = std::make_shared<Model>();
        result->fromJson (web::json::value::parse (json));
        return result;
    }

    using Answer = FakeContentService::Answer;

    /** The answers after which a catalogue list must not count as read. */
    std::vector<std::pair<const char*, std::function<Answer (const juce::String&)>>> failingAnswers()
    {
        // Each entry pairs a label, used only in failure messages, with a builder that scripts
        // that fault for any route. The status 500 case carries a valid empty list, so only the
        // status can make it fail.
        return {
            { "status 500", [] (const juce::String& r) { return Answer::route (r).status (500).body ("[]"); } },
            { "closed connection", [] (const juce::String& r) { return Answer::route (r).closeConnection(); } },
            { "an object, not a list", [] (const juce::String& r) { return Answer::route (r).body ("{\"id\":1}"); } },
            { "truncated list", [] (const juce::String& r) { return Answer::route (r).body ("[{\"id\":1},{\"id\":2}]").truncate(); } },
        };
    }
}

//==============================================================================
TEST (CatalogueConversions, RoomPreviewFields)
{
    // The version 4294967297 is 2^32 + 1, so an expected Version of 1 shows that a preview keeps
    // only the low 32 bits. PreviewImage and roomSize are given but checked nowhere.
    const auto room = OVAPIWrapper::convertRoomPreview (modelFrom<model::RoomPreview> (R"({
        "id": 77, "sort": -1, "version": 4294967297, "autoDownload": true,
        "category": [ { "cid": 1 }, { "cid": 4 } ], "name": "Hall", "summary": "Tip",
        "TileImage": "https://x/tile.jpg", "reverb_length": 1.7, "previewImageLarge": "https://x/large.jpg",
        "description": "Long text", "author_name": "Anna", "PreviewImage": "unused", "roomSize": 9 })"));

    EXPECT_EQ (room.ID, 77);
    EXPECT_EQ (room.Sort, -1);
    EXPECT_EQ (room.Version, 1);                    // low 32 bits
    // The JSON has no description type, yet 1 is expected; the bare-object case below expects 1 as
    // well.
    EXPECT_EQ (room.DescriptionType, 1);
    EXPECT_TRUE (room.autoDownload);
    // Category is the sum of the cids: 1 + 4 = 5.
    EXPECT_EQ (room.Category, 5);
    EXPECT_EQ (room.Name, "Hall");
    EXPECT_EQ (room.Tooltip, "Tip");
    EXPECT_EQ (room.TileImage, "https://x/tile.jpg");
    EXPECT_EQ (room.ReverbLength, 1.7f);
    // The dialog image comes from previewImageLarge, not from PreviewImage.
    EXPECT_EQ (room.PreviewDialogImage, "https://x/large.jpg");
    EXPECT_EQ (room.PreviewDialogText, "Long text");
    EXPECT_EQ (room.CapturedBy, "Anna");
    // The playback-system fields and folder path are not filled by the conversion; they stay at
    // their defaults.
    EXPECT_EQ (room.DefaultPlaybackSystem, 0);
    EXPECT_EQ (room.selectedPlaybackSystem, 0);
    EXPECT_TRUE (room.playbackSystems.empty());
    EXPECT_TRUE (room.folderPath.isEmpty());
}

TEST (CatalogueConversions, CategoryIsASumAndMissingKeysGiveDefaults)
{
    // Duplicates are added rather than merged (1 + 1 = 2), and an empty or missing category gives
    // 0.
    const std::pair<const char*, int> table[] = {
        { R"({ "category": [ { "cid": 1 }, { "cid": 4 } ] })", 5 },
        { R"({ "category": [ { "cid": 1 }, { "cid": 1 } ] })", 2 },
        { R"({ "category": [] })", 0 },
        { R"({})", 0 },
    };

    for (const auto& [json, category] : table)
    {
        // Both preview conversions run on the same table, so they must derive Category the same
        // way.
        EXPECT_EQ (OVAPIWrapper::convertRoomPreview (modelFrom<model::RoomPreview> (json)).Category, category) << json;
        EXPECT_EQ (OVAPIWrapper::convertHeadphoneEmulationPreview (modelFrom<model::HeadphoneEmulationPreview> (json)).Category, category) << json;
    }

    // An empty object still converts, to false, 0 and the fixed description type 1.
    const auto bare = OVAPIWrapper::convertRoomPreview (modelFrom<model::RoomPreview> ("{}"));
    EXPECT_FALSE (bare.autoDownload);
    EXPECT_EQ (bare.Sort, 0);
    EXPECT_EQ (bare.DescriptionType, 1);
}

TEST (CatalogueConversions, HeadphonePreviewFields)
{
    // The version 4294967298 is 2^32 + 2, so its low 32 bits give 2.
    const auto headphones = OVAPIWrapper::convertHeadphoneEmulationPreview (modelFrom<model::HeadphoneEmulationPreview> (R"({
        "id": 12, "sort": 3, "version": 4294967298, "autoDownload": true, "category": [ { "cid": 2 } ],
        "name": "Studio", "summary": "Tip", "TileImage": "t", "BigImage": "https://x/big.jpg",
        "author_name": "Ben", "previewImageLarge": "l", "description": "d" })"));

    EXPECT_EQ (headphones.ID, 12);
    EXPECT_EQ (headphones.Sort, 3);
    EXPECT_EQ (headphones.Version, 2);
    EXPECT_EQ (headphones.DescriptionType, 1);
    EXPECT_TRUE (headphones.autoDownload);
    EXPECT_EQ (headphones.Category, 2);
    EXPECT_EQ (headphones.Name, "Studio");
    EXPECT_EQ (headphones.Tooltip, "Tip");
    EXPECT_EQ (headphones.TileImage, "t");
    // The answer carries a BigImage, but the converted field stays empty.
    EXPECT_TRUE (headphones.BigImage.isEmpty());
    EXPECT_EQ (headphones.CapturedBy, "Ben");
    EXPECT_EQ (headphones.PreviewDialogImage, "l");
    EXPECT_EQ (headphones.PreviewDialogText, "d");
    // The base name comes from a constant, since the JSON has none.
    EXPECT_EQ (headphones.BinFileBaseName, Constants::catalogueBinFileBaseName);
}

TEST (CatalogueConversions, ProfileAndBundleKeepTheirWholeVersion)
{
    // binauralId 9000000001 is above 2^32. Profiles and bundles, unlike previews, must keep the
    // full 64-bit version 4294967297.
    const auto profile = OVAPIWrapper::convertBinauralProfile (modelFrom<model::BinauralProfile> (R"({
        "id": 5, "binauralId": 9000000001, "version": 4294967297, "name": "Mine", "binFileBaseName": "P5",
        "zipFileLink": "https://x/p.zip", "zipFileMD5": "abc", "isDefaultProfile": false, "isUserProfile": false })"));

    EXPECT_EQ (profile.ID, 5);
    EXPECT_EQ (profile.binauralId, 9000000001);
    EXPECT_EQ (profile.Version, 4294967297);
    EXPECT_EQ (profile.Name, "Mine");
    EXPECT_EQ (profile.BinFileBaseName, "P5");
    EXPECT_EQ (profile.zipFileLink, "https://x/p.zip");
    EXPECT_FALSE (profile.isDefaultProfile);
    EXPECT_FALSE (profile.isUserProfile);

    const auto bundle = OVAPIWrapper::convertHeadphoneCompensationsBundle (modelFrom<model::HeadphoneCompensationsBundle> (R"({
        "id": 3, "version": 4294967297, "name": "All", "zipFileLink": "https://x/b.zip" })"));

    EXPECT_EQ (bundle.ID, 3);
    EXPECT_EQ (bundle.Version, 4294967297);
    EXPECT_EQ (bundle.Name, "All");
    EXPECT_EQ (bundle.zipFileLink, "https://x/b.zip");
    // The bundle's compensations are not filled from this model.
    EXPECT_TRUE (bundle.compensations.empty());
}

//==============================================================================
TEST_F (CatalogueOperationsTest, RoomAndHeadphoneListsReportWhetherTheyWereRead)
{
    auto facade = makeFacade();

    // Takes the route and a lambda that runs the facade call with a given callback, so both list
    // operations share one set of checks.
    const auto checkRoute = [&] (const juce::String& route, const auto& operation)
    {
        const auto check = [&] (const char* what, size_t expectedCount, bool expectedComplete)
        {
            int calls = 0;
            // 99 is a sentinel: if the callback never runs, count stays 99 and the count check
            // fails as well.
            size_t count = 99;
            const bool complete = operation ([&] (const auto& list) { ++calls; count = list.size(); });

            EXPECT_EQ (calls, 1) << route << ": " << what;     // called once, whatever happened
            EXPECT_EQ (count, expectedCount) << route << ": " << what;
            EXPECT_EQ (complete, expectedComplete) << route << ": " << what;
        };

        // An empty list is a complete read and calls back once with nothing.
        answer (route, "[]");
        check ("empty list", 0, true);
        answer (route, R"([{"id":1,"name":"A"},{"id":2,"name":"B"}])");
        check ("two", 2, true);

        // After each fault the callback still runs once, with an empty list, and the call returns
        // false, so callers can tell "nothing there" from "not read".
        for (const auto& [what, fault] : failingAnswers())
        {
            service.setAnswer (fault (route));
            check (what, 0, false);
        }
    };

    // The generic lambda parameter lets the same check drive both facade methods, whose callbacks
    // take different list types.
    checkRoute ("/rooms", [&] (const auto& callback) { return facade->getRoomPreviews (callback); });
    checkRoute ("/headphoneEmulations", [&] (const auto& callback) { return facade->getHeadphonesPreviews (callback); });
}

TEST_F (CatalogueOperationsTest, RoomListCallbackKeepsTheAnswersOrderAndItsExceptionsReachTheCaller)
{
    auto facade = makeFacade();
    // IDs 3 then 1: the list must arrive in the answer's order, not sorted.
    answer ("/rooms", R"([{"id":3,"name":"C"},{"id":1,"name":"A"}])");

    std::vector<SpaceContentDescription> rooms;
    EXPECT_TRUE (facade->getRoomPreviews ([&] (const auto& list) { rooms = list; }));
    ASSERT_EQ (rooms.size(), 2u);
    EXPECT_EQ (rooms[0].ID, 3);
    EXPECT_EQ (rooms[1].Name, "A");

    // An exception thrown by the callback must come out of getRoomPreviews; the void cast drops
    // the unused result.
    EXPECT_THROW ((void) facade->getRoomPreviews ([] (const auto&) { throw std::runtime_error ("caller"); }), std::runtime_error);
}

TEST_F (CatalogueOperationsTest, BinauralProfilesAreFilteredAndSkippedOnFailure)
{
    auto facade = makeFacade();

    struct Case { const char* what; juce::String body; int status; bool complete; int calls; std::vector<juce::int64> ids; };
    // Only profiles marked as user or default profiles are passed on. Unlike the room lists, a
    // failed read calls back zero times instead of once with an empty list.
    const Case table[] = {
        { "one user profile of three", R"([{"id":1},{"id":2,"isUserProfile":true},{"id":3}])", 200, true, 1, { 2 } },
        { "default and user", R"([{"id":1,"isDefaultProfile":true},{"id":2,"isUserProfile":true}])", 200, true, 1, { 1, 2 } },
        { "neither", R"([{"id":1},{"id":2}])", 200, true, 1, {} },
        { "empty", "[]", 200, true, 1, {} },
        { "failure", "[]", 500, false, 0, {} },
        { "not a list", "{}", 200, false, 0, {} },
    };

    for (const auto& c : table)
    {
        // The status is scripted along with the body, so the 500 row fails even though its body is
        // a valid list.
        answer ("/binauralprofiles", c.body, c.status);
        int calls = 0;
        std::vector<juce::int64> ids;

        const bool complete = facade->getBinauralProfiles ([&] (const std::vector<BinauralProfileDescription>& profiles)
        {
            ++calls;
            for (const auto& p : profiles)
                ids.push_back (p.ID);
        });

        EXPECT_EQ (complete, c.complete) << c.what;
        EXPECT_EQ (calls, c.calls) << c.what;
        EXPECT_EQ (ids, c.ids) << c.what;
    }
}

TEST_F (CatalogueOperationsTest, CompensationBundleTakesTheFirstBundleOnly)
{
    auto facade = makeFacade();

    struct Case { const char* what; juce::String body; int status; bool complete; int calls; juce::int64 id; };
    // Only the first bundle reaches the callback. An empty list is complete but calls back zero
    // times, and a 500 status fails even with a valid bundle in the body.
    const Case table[] = {
        { "two bundles", R"([{"id":7,"name":"First"},{"id":8,"name":"Second"}])", 200, true, 1, 7 },
        { "empty", "[]", 200, true, 0, 0 },
        { "failure", "[{\"id\":7}]", 500, false, 0, 0 },
        { "not a list", "{\"id\":7}", 200, false, 0, 0 },
    };

    for (const auto& c : table)
    {
        answer ("/compensationsbundle", c.body, c.status);
        int calls = 0;
        // id stays 0 when the callback does not run, which the zero rows expect.
        juce::int64 id = 0;

        const bool complete = facade->getHeadphoneCompensationsBundle ([&] (const HeadphoneCompensationBundleDescription& bundle)
        {
            ++calls;
            id = bundle.ID;
        });

        EXPECT_EQ (complete, c.complete) << c.what;
        EXPECT_EQ (calls, c.calls) << c.what;
        EXPECT_EQ (id, c.id) << c.what;
    }
}

//==============================================================================
TEST_F (CatalogueOperationsTest, DownloadLinkKeepsItsQueryAsParameters)
{
    auto facade = makeFacade();
    // The fake service puts its own origin in place of {origin}. The query is expected to be split
    // into parameters with %20 decoded to a space, and the fragment is expected to be dropped.
    answer ("/rooms/id/42/download", R"({"id":42,"zipFileLink":"{origin}/files/room.zip?sig=a%20b&n=1#part"})");

    const auto url = facade->getFullFileDownloadLink (42, dcSpace);
    // The link request goes to the download route below the service's base path.
    EXPECT_EQ (lastRequest().path, service.getBasePath() + "/rooms/id/42/download");
    EXPECT_EQ (url.toString (false), service.getOrigin() + "/files/room.zip");
    EXPECT_EQ (url.getParameterNames(), juce::StringArray ("sig", "n"));
    EXPECT_EQ (url.getParameterValues(), juce::StringArray ("a b", "1"));

    // A headphones link without a query; toString (true) then gives just origin and path.
    answer ("/headphoneEmulations/id/9/download", R"({"zipFileLink":"{origin}/files/hp.zip"})");
    EXPECT_EQ (facade->getFullFileDownloadLink (9, dcHeadphones).toString (true), service.getOrigin() + "/files/hp.zip");
    EXPECT_EQ (lastRequest().path, service.getBasePath() + "/headphoneEmulations/id/9/download");
}

TEST_F (CatalogueOperationsTest, DownloadLinkIsEmptyForOtherKindsFailuresAndLinksThatMayNotBeFetched)
{
    auto facade = makeFacade();

    // Only rooms and headphones have a download route; every other kind gives an empty URL.
    for (const auto kind : { dcNone, dcPlaybackSystem, dcHeadphoneCompensation, dcHeadphoneCompensationBundle, dcBinauralProfile, dcNews })
        EXPECT_TRUE (facade->getFullFileDownloadLink (42, kind).isEmpty()) << (int) kind;

    // The other kinds send no request at all.
    EXPECT_TRUE (service.getRequests().empty());

    // The link must be absolute http(s) on the service's loopback origin. A missing, empty or
    // relative link, a non-http scheme and plain http to a remote host all give an empty URL.
    const char* refused[] = {
        R"({"id":42})",                                             // no link at all
        R"({"zipFileLink":""})",
        R"({"zipFileLink":"ftp://127.0.0.1/room.zip"})",
        R"({"zipFileLink":"file:///etc/passwd"})",
        R"({"zipFileLink":"http://downloads.example.com/room.zip"})",
        R"({"zipFileLink":"https://downloads.example.com/room.zip"})",  // a remote host: refused outside a release build
        R"({"zipFileLink":"room.zip"})",
    };

    for (const auto* body : refused)
    {
        answer ("/rooms/id/42/download", body);
        EXPECT_TRUE (facade->getFullFileDownloadLink (42, dcSpace).isEmpty()) << body;
    }

    // Even a usable link is ignored when the answer's status is 404.
    answer ("/rooms/id/42/download", R"({"zipFileLink":"{origin}/files/room.zip"})", 404);
    EXPECT_TRUE (facade->getFullFileDownloadLink (42, dcSpace).isEmpty());
}
