/*
 * Checks the facade's per-item lookups for rooms and headphone emulations, and its compensation
 * list, against the loopback content service. Each test scripts answers by route, calls one facade
 * method, then compares the requested paths and the records passed to the callback. answer and
 * service.setAnswer queue the replies before the call. requestedPaths reads and then clears the
 * recorded requests, so each check sees only the requests made since the previous one. Failure
 * cases expect a false return together with a callback that still receives whatever records could
 * be converted.
 */
#include "FacadeFixture.h"

#include "core/Constants.h"

namespace
{
    class DetailLookupsTest : public ::testing::Test, public FacadeFixture
    {
    protected:
        // Returns each recorded path with everything up to and including the first occurrence of
        // the base path removed, then clears the log. A path that lacks the base path becomes an
        // empty string under JUCE's fromFirstOccurrenceOf.
        juce::StringArray requestedPaths()
        {
            juce::StringArray paths;
            for (const auto& request : service.getRequests())
                paths.add (request.path.fromFirstOccurrenceOf (service.getBasePath(), false, false));
            service.clearRequests();
            return paths;
        }
    };

    using Answer = FakeContentService::Answer;
}

//==============================================================================
TEST_F (DetailLookupsTest, MissingRoomsAreAskedOneByOneAndTheirEntriesConvertedLikeTheCatalogue)
{
    auto facade = makeFacade();
    answer ("/rooms/id/5", R"({"id": 5, "info": {"id": 5, "version": 4294967299, "name": "Hall", "category": [{"cid": 1}, {"cid": 4}], "sort": 2},
                               "playbacksystems": [{"id": 51, "DSPData": {"Fs": 48000}}], "encoderMetadata": {"CONTROL": {"Date": "2021-03-04T05:06:07Z"}}})");
    answer ("/rooms/id/-6", R"({"info": {"id": -6, "name": "Booth"}})");

    std::vector<SpaceContentDescription> rooms;
    int calls = 0;
    EXPECT_TRUE (facade->getMissingRoomPreviews ({ 5, -6 }, [&] (const auto& list) { rooms = list; ++calls; }));
    EXPECT_EQ (calls, 1);
    // Each ID gets its own request in the given order, and the negative ID -6 is written as is
    // into the path.
    EXPECT_EQ (requestedPaths(), juce::StringArray ("/rooms/id/5", "/rooms/id/-6"));

    ASSERT_EQ (rooms.size(), 2u);
    EXPECT_EQ (rooms[0].ID, 5);
    EXPECT_EQ (rooms[0].Name, "Hall");
    // 4294967299 is 2^32 + 3, so expecting 3 shows the room version keeps only the low 32 bits,
    // unlike the compensation version further down.
    EXPECT_EQ (rooms[0].Version, 3);
    // The cids 1 and 4 combine into the single Category value 5.
    EXPECT_EQ (rooms[0].Category, 5);
    EXPECT_EQ (rooms[0].Sort, 2);
    EXPECT_EQ (rooms[0].DescriptionType, 1);
    EXPECT_EQ (rooms[1].ID, -6);
    EXPECT_EQ (rooms[1].Name, "Booth");

    // Nothing to ask: no request, an empty list.
    EXPECT_TRUE (facade->getMissingRoomPreviews ({}, [&] (const auto& list) { rooms = list; ++calls; }));
    EXPECT_EQ (calls, 2);
    EXPECT_TRUE (rooms.empty());
    // requestedPaths cleared the log earlier, so an empty log means this call sent nothing.
    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (DetailLookupsTest, MissingHeadphonesAreAskedOneByOneAndTheirEntriesConvertedLikeTheCatalogue)
{
    auto facade = makeFacade();
    answer ("/headphoneEmulations/id/42", R"({"id": 42, "BigImage": "https://x/big.jpg", "binFileBaseName": "own",
                                              "info": {"id": 42, "name": "Studio", "BigImage": "https://x/b.jpg", "category": [{"cid": 2}]}})");

    std::vector<HeadphonesContentDescription> headphones;
    EXPECT_TRUE (facade->getMissingHeadphonesPreviews ({ 42 }, [&] (const auto& list) { headphones = list; }));
    EXPECT_EQ (requestedPaths(), juce::StringArray ("/headphoneEmulations/id/42"));

    ASSERT_EQ (headphones.size(), 1u);
    EXPECT_EQ (headphones[0].ID, 42);
    EXPECT_EQ (headphones[0].Name, "Studio");
    EXPECT_EQ (headphones[0].Category, 2);
    // Only the info object is read, so neither BigImage is taken and the field stays empty.
    // binFileBaseName is the catalogue constant rather than the answer's own value.
    EXPECT_TRUE (headphones[0].BigImage.isEmpty());
    EXPECT_EQ (headphones[0].BinFileBaseName, Constants::catalogueBinFileBaseName);
}

TEST_F (DetailLookupsTest, AFailedLookUpOrARecordWithoutItsEntryAddsNothingAndIsReported)
{
    auto facade = makeFacade();
    answer ("/rooms/id/1", R"({"info": {"id": 1, "name": "Kept"}})");
    answer ("/rooms/id/2", R"({"id": 2, "info": null})");
    answer ("/rooms/id/3", "[]");
    service.setAnswer (Answer::route ("/rooms/id/4").contentType ("text/html").body ("<p>maintenance</p>"));
    service.setAnswer (Answer::route ("/rooms/id/5").status (404, "Not Found").body ("{}"));
    answer ("/rooms/id/6", R"({"info": {"id": 6)");

    std::vector<SpaceContentDescription> rooms;
    // Route 1 converts. Route 2 has a null info, 3 is a list, 4 is HTML, 5 is a 404 and 6 is
    // cut-off JSON, so the call returns false yet still hands over the one good room.
    EXPECT_FALSE (facade->getMissingRoomPreviews ({ 1, 2, 3, 4, 5, 6 }, [&] (const auto& list) { rooms = list; }));
    // One failed lookup does not stop the rest: all six IDs are requested.
    EXPECT_EQ (requestedPaths().size(), 6);
    ASSERT_EQ (rooms.size(), 1u);
    EXPECT_EQ (rooms[0].Name, "Kept");

    service.setAnswer (Answer::route ("/headphoneEmulations/id/7").contentType ("text/html").body ("<html/>"));
    // Prefilled with one default record so that an empty result proves the callback ran and
    // replaced the list even on failure.
    std::vector<HeadphonesContentDescription> headphones { HeadphonesContentDescription() };
    EXPECT_FALSE (facade->getMissingHeadphonesPreviews ({ 7 }, [&] (const auto& list) { headphones = list; }));
    EXPECT_TRUE (headphones.empty());
}

TEST_F (DetailLookupsTest, CompensationsAreListedInTheAnswersOrderWithTheirFiveFields)
{
    auto facade = makeFacade();
    answer ("/compensations", R"([{"id": 9000000001, "version": 4294967297, "isUserProfile": true, "name": "Flat", "binFileBaseName": "flat",
                                   "zipFileLink": "https://x/flat.zip", "zipFileMD5": "abc"},
                                  5,
                                  {"id": 3, "version": 3.7, "name": 7}])");

    std::vector<HeadphoneCompensationDescription> compensations;
    int calls = 0;
    EXPECT_TRUE (facade->getHeadphoneCompensations ([&] (const auto& list) { compensations = list; ++calls; }));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (requestedPaths(), juce::StringArray ("/compensations"));

    ASSERT_EQ (compensations.size(), 3u);
    // 9000000001 needs more than 32 bits and is held whole; 4294967297 is likewise kept whole as
    // the version, unlike the room version.
    EXPECT_EQ (compensations[0].ID, 9000000001);
    EXPECT_EQ (compensations[0].Version, 4294967297);
    EXPECT_EQ (compensations[0].Name, "Flat");
    EXPECT_EQ (compensations[0].BinFileBaseName, "flat");
    EXPECT_EQ (compensations[0].zipFileLink, "https://x/flat.zip");
    EXPECT_TRUE (compensations[0].Brand.isEmpty());
    EXPECT_TRUE (compensations[0].folderPath.isEmpty());

    // An element that is no object gives a record of defaults; wrong kinds give fallbacks.
    EXPECT_EQ (compensations[1].ID, 0);
    EXPECT_TRUE (compensations[1].Name.isEmpty());
    EXPECT_EQ (compensations[2].ID, 3);
    // The fractional version 3.7 is truncated to 3, and a numeric name gives an empty string.
    EXPECT_EQ (compensations[2].Version, 3);
    EXPECT_TRUE (compensations[2].Name.isEmpty());
}

TEST_F (DetailLookupsTest, ACompensationListThatCannotBeReadIsReportedAndGivesNoRecords)
{
    auto facade = makeFacade();

    // Each reply the list must refuse: a body that is not a list, a wrong content type, a server
    // error and a dropped connection.
    const std::pair<const char*, Answer> failures[] = {
        { "an object, not a list", Answer::route ("/compensations").body (R"({"id": 1})") },
        { "text/html", Answer::route ("/compensations").contentType ("text/html").body ("<p>down</p>") },
        { "status 500", Answer::route ("/compensations").status (500).body ("[]") },
        { "closed connection", Answer::route ("/compensations").closeConnection() },
    };

    for (const auto& [label, failure] : failures)
    {
        service.setAnswer (failure);
        // The default record again shows the callback replaced the list with an empty one.
        std::vector<HeadphoneCompensationDescription> compensations { HeadphoneCompensationDescription() };
        EXPECT_FALSE (facade->getHeadphoneCompensations ([&] (const auto& list) { compensations = list; })) << label;
        EXPECT_TRUE (compensations.empty()) << label;
    }

    answer ("/compensations", "[]");
    // An empty list is a readable answer: the call returns true with no records.
    EXPECT_TRUE (facade->getHeadphoneCompensations ([] (const auto& list) { EXPECT_TRUE (list.empty()); }));
}
