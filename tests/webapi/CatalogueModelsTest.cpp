/*
 * Checks the catalogue models' JSON and multipart conversions. A ModelCheck is built from a table
 * of class names and factories. Its checkRows takes rows giving a class, an input JSON, the
 * expected result of reading it and the expected JSON written back. checkMultipart takes a class
 * and an entry. Further tests read models directly to check getters, set flags, reading twice and
 * the string mapping of ContentEntityType.
 */
#include "ModelCheck.h"

#include "webapi/model/BinauralProfile.h"
#include "webapi/model/Category.h"
#include "webapi/model/ContentDownloadLink.h"
#include "webapi/model/ContentEntityType.h"
#include "webapi/model/HeadphoneCompensationsBundle.h"
#include "webapi/model/HeadphoneEmulationPreview.h"
#include "webapi/model/RoomPreview.h"
#include "webapi/model/Tag.h"

#include <cmath>

using namespace org::openapitools::client::model;

namespace
{
    // The names here are the ones the rows below use to pick a class; each name is paired with the
    // factory for that model type.
    const ModelCheck catalogue ({ { "Category", ModelCheck::factory<Category>() },
                                  { "Tag", ModelCheck::factory<Tag>() },
                                  { "RoomPreview", ModelCheck::factory<RoomPreview>() },
                                  { "HeadphoneEmulationPreview", ModelCheck::factory<HeadphoneEmulationPreview>() },
                                  { "BinauralProfile", ModelCheck::factory<BinauralProfile>() },
                                  { "ContentDownloadLink", ModelCheck::factory<ContentDownloadLink>() },
                                  { "HeadphoneCompensationsBundle", ModelCheck::factory<HeadphoneCompensationsBundle>() } });

    // Every key of each class, as the service sends it (members in the service's order).
    const char* const roomEntry = R"({"id":12,"version":4294967297,"compatibility":"1.0","coreContent":true,"autoDownload":true,"available_versions":[1,2],"name":"Hall","description":"Long text","summary":"Short","roomSize":300,"reverb_length":2.5,"previewImageLarge":"https://a.test/l.jpg","TileImage":"https://a.test/t.jpg","PreviewImage":"https://a.test/p.jpg","category":[{"id":1,"name":"Hall","cid":1},{"cid":4}],"tags":[{"id":3,"name":"wood"}],"created":1600000000,"updated":1600000001,"author_id":7,"author_name":"Anna","sort":-1})";
    // Unlike the room entry, this one has BigImage and no roomSize or reverb_length, so it also
    // shows that these keys belong to one class only.
    const char* const headphoneEntry = R"({"id":21,"version":3,"compatibility":"1.1","coreContent":false,"autoDownload":true,"available_versions":[3],"name":"Studio cans","description":"Long text","summary":"Short","previewImageLarge":"https://a.test/l.jpg","TileImage":"https://a.test/t.jpg","PreviewImage":"https://a.test/p.jpg","BigImage":"https://a.test/b.jpg","category":[{"cid":2}],"tags":[],"created":1,"updated":2,"author_id":8,"author_name":"Ben","sort":4})";
    // "binauralId" and "binFileBaseName" appear only in this class, and the two flags take
    // opposite values, so each getter below is told apart.
    const char* const profileEntry = R"({"id":12,"binauralId":99,"version":2,"name":"Mine","zipFileLink":"https://a.test/p.zip","zipFileMD5":"d41d8cd9","binFileBaseName":"profile_12","isDefaultProfile":false,"isUserProfile":true})";
    const char* const downloadLink = R"({"id":17,"version":2,"zipFileLink":"https://a.test/r.zip","zipFileMD5":"d41d8cd9"})";
    const char* const bundleEntry = R"({"id":5,"version":6,"name":"Bundle","zipFileLink":"https://a.test/c.zip","zipFileMD5":"d41d8cd9"})";
}

// Each row's output is what the model writes after reading the input; comparing it with the
// expected JSON shows which fields were set and with which values.
TEST (CatalogueModels, ReadEveryKeyAndWriteTheSetOnesSortedByKey)
{
    // Worked cases: 4294967297 is 2^32 + 1, so it survives only in 64-bit fields. In those fields
    // 3.9 gives 3 and -3.7 gives -3, while 18446744073709551615 and 1e300 are out of range and
    // give 0 and false. In 32-bit fields 2.0 is refused but 5.9 in the 64-bit "id" gives 5;
    // 2147483648 is 2^31 and is refused. "reverb_length":"2.5" stores the NaN fallback, which is
    // written as null.
    catalogue.checkRows ({
        // Every key read and written back, members sorted by key (capitals first).
        { "Category", R"({"id":5,"name":"Large halls","cid":4})", true, R"({"cid":4,"id":5,"name":"Large halls"})" },
        { "Tag", R"({"id":3,"name":"wood"})", true, R"({"id":3,"name":"wood"})" },
        { "RoomPreview", roomEntry, true, R"({"PreviewImage":"https://a.test/p.jpg","TileImage":"https://a.test/t.jpg","author_id":7,"author_name":"Anna","autoDownload":true,"available_versions":[1,2],"category":[{"cid":1,"id":1,"name":"Hall"},{"cid":4}],"compatibility":"1.0","coreContent":true,"created":1600000000,"description":"Long text","id":12,"name":"Hall","previewImageLarge":"https://a.test/l.jpg","reverb_length":2.5,"roomSize":300,"sort":-1,"summary":"Short","tags":[{"id":3,"name":"wood"}],"updated":1600000001,"version":4294967297})" },
        { "HeadphoneEmulationPreview", headphoneEntry, true, R"({"BigImage":"https://a.test/b.jpg","PreviewImage":"https://a.test/p.jpg","TileImage":"https://a.test/t.jpg","author_id":8,"author_name":"Ben","autoDownload":true,"available_versions":[3],"category":[{"cid":2}],"compatibility":"1.1","coreContent":false,"created":1,"description":"Long text","id":21,"name":"Studio cans","previewImageLarge":"https://a.test/l.jpg","sort":4,"summary":"Short","tags":[],"updated":2,"version":3})" },
        { "BinauralProfile", profileEntry, true, R"({"binFileBaseName":"profile_12","binauralId":99,"id":12,"isDefaultProfile":false,"isUserProfile":true,"name":"Mine","version":2,"zipFileLink":"https://a.test/p.zip","zipFileMD5":"d41d8cd9"})" },
        { "ContentDownloadLink", downloadLink, true, R"({"id":17,"version":2,"zipFileLink":"https://a.test/r.zip","zipFileMD5":"d41d8cd9"})" },
        { "HeadphoneCompensationsBundle", bundleEntry, true, R"({"id":5,"name":"Bundle","version":6,"zipFileLink":"https://a.test/c.zip","zipFileMD5":"d41d8cd9"})" },

        // Missing keys stay unset; keys of other classes or of another spelling are ignored.
        { "RoomPreview", R"({"id":1})", true, R"({"id":1})" },
        { "HeadphoneEmulationPreview", R"({"id":1,"roomSize":3,"reverb_length":1.5,"tileImage":"x","extra":{}})", true, R"({"id":1})" },
        { "BinauralProfile", R"({"id":12,"isUserProfile":true})", true, R"({"id":12,"isUserProfile":true})" },
        { "HeadphoneCompensationsBundle", R"({"version":5})", true, R"({"version":5})" },
        { "Category", "{}", true, "{}" },

        // JSON null leaves a field unset, lists and nested lists included.
        { "Category", R"({"id":null,"name":null,"cid":null})", true, "{}" },
        { "RoomPreview", R"({"category":null,"tags":null,"available_versions":null,"reverb_length":null})", true, "{}" },

        // A wrong type stores the fallback, marks the field set and makes the result false.
        { "Category", R"({"id":"5","name":5,"cid":true})", false, R"({"cid":0,"id":0,"name":""})" },
        { "RoomPreview", R"({"coreContent":1,"autoDownload":"true","name":["Hall"]})", false, R"({"autoDownload":false,"coreContent":false,"name":""})" },
        { "RoomPreview", R"({"reverb_length":2})", true, R"({"reverb_length":2})" },
        { "RoomPreview", R"({"reverb_length":"2.5"})", false, R"({"reverb_length":null})" },
        { "BinauralProfile", R"({"binauralId":"4","isDefaultProfile":"true"})", false, R"({"binauralId":0,"isDefaultProfile":false})" },
        { "HeadphoneCompensationsBundle", R"({"version":"5"})", false, R"({"version":0})" },

        // Lists: anything but an array gives an empty list; a bad element stays with its fallback;
        // an element that is no object gives a model with nothing set and a false result.
        { "RoomPreview", R"({"category":{"cid":1}})", false, R"({"category":[]})" },
        { "HeadphoneEmulationPreview", R"({"available_versions":[1,"2",3]})", false, R"({"available_versions":[1,0,3]})" },
        { "RoomPreview", R"({"category":[5,{"cid":1},null]})", false, R"({"category":[{},{"cid":1},{}]})" },
        { "RoomPreview", R"({"category":[],"tags":[{}]})", true, R"({"category":[],"tags":[{}]})" },

        // 64-bit integers take any number in range, a fraction cut toward zero.
        { "RoomPreview", R"({"version":3.9,"id":-3.7,"roomSize":9223372036854775807})", true, R"({"id":-3,"roomSize":9223372036854775807,"version":3})" },
        { "HeadphoneCompensationsBundle", R"({"id":17.0})", true, R"({"id":17})" },
        { "BinauralProfile", R"({"binauralId":4.0,"id":-9223372036854775808})", true, R"({"binauralId":4,"id":-9223372036854775808})" },
        { "BinauralProfile", R"({"id":18446744073709551615})", false, R"({"id":0})" },
        { "BinauralProfile", R"({"id":1e300})", false, R"({"id":0})" },

        // 32-bit integers take only integral numbers within their range: 3.0 and 2^31 are refused.
        { "Category", R"({"cid":2.0,"id":5.9})", false, R"({"cid":0,"id":5})" },
        { "RoomPreview", R"({"sort":1.0})", false, R"({"sort":0})" },
        { "RoomPreview", R"({"sort":2147483647,"created":-2147483648})", true, R"({"created":-2147483648,"sort":2147483647})" },
        { "RoomPreview", R"({"sort":2147483648})", false, R"({"sort":0})" },
        { "HeadphoneEmulationPreview", R"({"updated":-2147483649})", false, R"({"updated":0})" },
        { "HeadphoneEmulationPreview", R"({"available_versions":[4294967297]})", false, R"({"available_versions":[0]})" },

        // The download link's "id" and "version" are 32-bit, unlike the bundle's.
        { "ContentDownloadLink", R"({"id":17.0,"version":3})", false, R"({"id":0,"version":3})" },
        { "ContentDownloadLink", R"({"version":4294967297})", false, R"({"version":0})" },
        { "ContentDownloadLink", R"({"zipFileLink":null,"zipFileMD5":7})", false, R"({"zipFileMD5":""})" },

        // A body that is not an object sets nothing and is reported as the wrong type.
        { "Category", "[]", false, "{}" },
        { "RoomPreview", R"([{"id":1}])", false, "{}" },
        { "HeadphoneEmulationPreview", "5", false, "{}" },
        { "BinauralProfile", R"("profile")", false, "{}" },
        { "ContentDownloadLink", "null", false, "{}" },
        { "HeadphoneCompensationsBundle", "true", false, "{}" },
    });
}

// Reads the full entries through getters rather than through the JSON written back, so the types
// the getters return are checked too.
TEST (CatalogueModels, GettersGiveWhatTheCatalogueConversionReads)
{
    RoomPreview room;
    EXPECT_TRUE (room.fromJson (ModelCheck::parse (roomEntry)));
    EXPECT_EQ (room.getId(), 12);
    EXPECT_EQ (room.getVersion(), 4294967297);
    EXPECT_TRUE (room.getAutoDownload());
    EXPECT_EQ (room.getName(), "Hall");
    EXPECT_EQ (room.getDescription(), "Long text");
    EXPECT_EQ (room.getSummary(), "Short");
    EXPECT_EQ (room.getReverbLength(), 2.5);
    EXPECT_EQ (room.getPreviewImageLarge(), "https://a.test/l.jpg");
    EXPECT_EQ (room.getTileImage(), "https://a.test/t.jpg");
    EXPECT_EQ (room.getAuthorName(), "Anna");
    EXPECT_EQ (room.getSort(), -1);
    ASSERT_EQ (room.getCategory().size(), 2u);
    // The sum 1 + 4 = 5 covers both cids in one check; the second category carried only a cid, so
    // its id stays unset.
    EXPECT_EQ (room.getCategory()[0]->getCid() + room.getCategory()[1]->getCid(), 5);
    EXPECT_FALSE (room.getCategory()[1]->isIdSet());

    HeadphoneEmulationPreview headphones;
    // BigImage counts as unset before any read and as set after it.
    EXPECT_FALSE (headphones.isBigImageSet());
    EXPECT_TRUE (headphones.fromJson (ModelCheck::parse (headphoneEntry)));
    EXPECT_EQ (headphones.getBigImage(), "https://a.test/b.jpg");
    EXPECT_TRUE (headphones.isBigImageSet());

    BinauralProfile profile;
    EXPECT_TRUE (profile.fromJson (ModelCheck::parse (profileEntry)));
    EXPECT_EQ (profile.getBinauralId(), 99);
    EXPECT_EQ (profile.getBinFileBaseName(), "profile_12");
    EXPECT_TRUE (profile.getIsUserProfile());
    EXPECT_FALSE (profile.getIsDefaultProfile());

    ContentDownloadLink link;
    EXPECT_TRUE (link.fromJson (ModelCheck::parse (downloadLink)));
    EXPECT_EQ (link.getZipFileLink(), "https://a.test/r.zip");

    HeadphoneCompensationsBundle bundle;
    EXPECT_TRUE (bundle.fromJson (ModelCheck::parse (bundleEntry)));
    EXPECT_EQ (bundle.getVersion(), 6);
    EXPECT_EQ (bundle.getZipFileLink(), "https://a.test/c.zip");

    // A wrong type reaches the reader as the fallback: NaN for a double.
    RoomPreview odd;
    // "long" is no number, so fromJson returns false, yet the field counts as set and holds NaN.
    EXPECT_FALSE (odd.fromJson (ModelCheck::parse (R"({"reverb_length":"long"})")));
    EXPECT_TRUE (std::isnan (odd.getReverbLength()));
    EXPECT_TRUE (odd.isReverbLengthSet());
}

TEST (CatalogueModels, ReadingAgainReplacesListsAndKeepsWhatTheNewAnswerLacks)
{
    RoomPreview room;
    // firstCategory keeps a pointer to the first element from this read, so the next read can be
    // checked for leaving it alone.
    EXPECT_TRUE (room.fromJson (ModelCheck::parse (R"({"id":1,"category":[{"cid":1},{"cid":2}]})")));
    const auto firstCategory = room.getCategory()[0];

    // The second read replaces the category list with a single new element and leaves the old
    // element's cid at 1. Its "id":null leaves the earlier id of 1 in place, since null never
    // clears a field.
    EXPECT_TRUE (room.fromJson (ModelCheck::parse (R"({"category":[{"cid":8}],"id":null})")));
    ASSERT_EQ (room.getCategory().size(), 1u);
    EXPECT_EQ (room.getCategory()[0]->getCid(), 8);
    EXPECT_EQ (firstCategory->getCid(), 1);
    EXPECT_EQ (room.getId(), 1);
}

TEST (CatalogueModels, MultipartPartsAreNamedByThePrefixRuleAndReadBack)
{
    // Each class goes through checkMultipart with the same input its JSON row used.
    catalogue.checkMultipart ("Category", R"({"id":5,"name":"Large halls","cid":4})");
    catalogue.checkMultipart ("Tag", R"({"id":3,"name":"wood"})");
    catalogue.checkMultipart ("RoomPreview", roomEntry);
    catalogue.checkMultipart ("HeadphoneEmulationPreview", headphoneEntry);
    catalogue.checkMultipart ("BinauralProfile", profileEntry);
    catalogue.checkMultipart ("ContentDownloadLink", downloadLink);
    catalogue.checkMultipart ("HeadphoneCompensationsBundle", bundleEntry);

    // Lists travel as the JSON text of their array, without a content type.
    RoomPreview room;
    room.fromJson (ModelCheck::parse (roomEntry));
    auto body = std::make_shared<MultipartFormData> ("boundary");
    // With the prefix "room", each part is named "room.<key>", as the lookup of "room.category"
    // below shows.
    room.toMultipart (body, "room");
    const auto category = body->getContent ("room.category");
    ASSERT_NE (category, nullptr);
    EXPECT_EQ (category->getContentDisposition(), "form-data");
    EXPECT_EQ (category->getContentType(), "");
    std::ostringstream text;
    category->writeTo (text);
    // The array's members are written sorted by key, as in the JSON rows.
    EXPECT_EQ (text.str(), R"([{"cid":1,"id":1,"name":"Hall"},{"cid":4}])");

    // A body without parts changes nothing.
    RoomPreview empty;
    // With no parts to read, fromMultiPart still returns true and sets nothing, so the model
    // writes "{}".
    EXPECT_TRUE (empty.fromMultiPart (std::make_shared<MultipartFormData> ("boundary"), "room"));
    EXPECT_EQ (empty.toJson().serialize(), "{}");
}

TEST (CatalogueModels, ContentEntityTypeIsABareString)
{
    struct Case { const char* json; int32_t value; };
    // "room" maps to 0, "headphones" to 1, "playbacksystem" to 2 and "rooms" to 3. Matching is
    // case-sensitive: "Rooms", the empty string and an unknown word all give 0, replacing the
    // preset 2, and fromJson still returns true.
    for (const auto& c : { Case { R"("room")", 0 }, Case { R"("headphones")", 1 }, Case { R"("playbacksystem")", 2 },
                           Case { R"("rooms")", 3 }, Case { R"("Rooms")", 0 }, Case { R"("")", 0 }, Case { R"("speaker")", 0 } })
    {
        SCOPED_TRACE (c.json);
        ContentEntityType type;
        type.setValue (2);
        EXPECT_TRUE (type.fromJson (ModelCheck::parse (c.json)));
        EXPECT_EQ (type.getValue(), c.value);
    }

    ContentEntityType type;
    // JSON that is not a string throws json_exception instead of making fromJson return false.
    for (const auto& notAString : { "null", "3", "{}" })
        EXPECT_THROW (type.fromJson (ModelCheck::parse (notAString)), web::json::json_exception) << notAString;

    type.setValue (1);
    EXPECT_EQ (type.toJson().serialize(), R"("headphones")");
    // A value outside the four known ones is written as the empty string.
    type.setValue (7);
    EXPECT_EQ (type.toJson().serialize(), R"("")");

    // Its one part is named by the prefix alone.
    for (const auto& [prefix, name] : { std::pair { "", "" }, std::pair { "e", "e." }, std::pair { "e.", "e." } })
    {
        SCOPED_TRACE (prefix);
        // Part names: an empty prefix gives the empty name, "e" gains a trailing dot, and "e." is
        // kept as it is.
        ContentEntityType written;
        written.setValue (3);
        auto body = std::make_shared<MultipartFormData> ("boundary");
        written.toMultipart (body, prefix);
        ASSERT_TRUE (body->hasContent (name));

        ContentEntityType read;
        read.setValue (1);
        EXPECT_TRUE (read.fromMultiPart (body, prefix));
        EXPECT_EQ (read.getValue(), 3);
        // Reading with a prefix that has no part returns false and leaves the value read before,
        // 3, in place.
        EXPECT_FALSE (read.fromMultiPart (body, "other"));
        EXPECT_EQ (read.getValue(), 3);
    }
}
