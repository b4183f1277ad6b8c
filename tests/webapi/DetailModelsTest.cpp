#include "ModelCheck.h"

#include "webapi/model/Category.h"
#include "webapi/model/HeadphoneCompensation.h"
#include "webapi/model/HeadphoneEmulation.h"
#include "webapi/model/HeadphoneEmulationPreview.h"
#include "webapi/model/JsonBody.h"
#include "webapi/model/PlaybackSystem_DSPData.h"
#include "webapi/model/Playbacksystem.h"
#include "webapi/model/Room.h"
#include "webapi/model/RoomCreationResponse.h"
#include "webapi/model/RoomPreview.h"
#include "webapi/model/Room_EncoderMetadata.h"
#include "webapi/model/Room_EncoderMetadata_CONTROL.h"
#include "webapi/model/Room_EncoderMetadata_DOA.h"
#include "webapi/model/Room_EncoderMetadata_MIC.h"
#include "webapi/model/Room_EncoderMetadata_MyORVANE.h"
#include "webapi/model/Room_EncoderMetadata_RENDER.h"
#include "webapi/model/Room_EncoderMetadata_SDM.h"
#include "webapi/model/Room_EncoderMetadata_SWEEP.h"

#include <juce_core/juce_core.h>

#include <cmath>

using namespace org::openapitools::client::model;

namespace
{
    const ModelCheck detail ({ { "Room", ModelCheck::factory<Room>() },
                               { "RoomCreationResponse", ModelCheck::factory<RoomCreationResponse>() },
                               { "Playbacksystem", ModelCheck::factory<Playbacksystem>() },
                               { "PlaybackSystem_DSPData", ModelCheck::factory<PlaybackSystem_DSPData>() },
                               { "HeadphoneEmulation", ModelCheck::factory<HeadphoneEmulation>() },
                               { "HeadphoneCompensation", ModelCheck::factory<HeadphoneCompensation>() },
                               { "Room_EncoderMetadata", ModelCheck::factory<Room_EncoderMetadata>() },
                               { "Room_EncoderMetadata_MyORVANE", ModelCheck::factory<Room_EncoderMetadata_MyORVANE>() },
                               { "Room_EncoderMetadata_CONTROL", ModelCheck::factory<Room_EncoderMetadata_CONTROL>() },
                               { "Room_EncoderMetadata_MIC", ModelCheck::factory<Room_EncoderMetadata_MIC>() },
                               { "Room_EncoderMetadata_SWEEP", ModelCheck::factory<Room_EncoderMetadata_SWEEP>() },
                               { "Room_EncoderMetadata_DOA", ModelCheck::factory<Room_EncoderMetadata_DOA>() },
                               { "Room_EncoderMetadata_SDM", ModelCheck::factory<Room_EncoderMetadata_SDM>() },
                               { "Room_EncoderMetadata_RENDER", ModelCheck::factory<Room_EncoderMetadata_RENDER>() } });

    /** The product's key tables as the generator reads them: per class its keys and their field
        types, in table order. */
    class KeyTables
    {
    public:
        using Keys = std::vector<std::pair<std::string, std::string>>;

        KeyTables()
        {
            for (const auto& file : juce::File (VS_MODEL_TABLES).findChildFiles (juce::File::findFiles, false, "*.models"))
            {
                Keys* current = nullptr;

                for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
                {
                    auto words = juce::StringArray::fromTokens (line.trim(), " \t", "");
                    words.removeEmptyStrings();
                    if (line.trim().isEmpty() || line.trim().startsWith ("#") || line.trim().startsWith ("|"))
                        continue;

                    if (! juce::CharacterFunctions::isWhitespace (line[0]))
                        current = words[0] == "model" ? &classes[words[1].toStdString()] : nullptr;
                    else if (current != nullptr && words.size() >= 2)
                        current->emplace_back (words[0].toStdString(), words[1].toStdString());
                }
            }
        }

        const Keys& keysOf (const std::string& model) const
        {
            const auto found = classes.find (model);
            EXPECT_NE (found, classes.end()) << model << " has no key table";
            static const Keys none;
            return found != classes.end() ? found->second : none;
        }

        /** A value of the field type that reads without loss and writes back as the same JSON
            (and the same part text); `salt` makes values of one record differ. */
        web::json::value sample (const std::string& type, int salt) const
        {
            if (type == "int32")    return web::json::value::number (int32_t (-3 - salt));
            if (type == "int64")    return web::json::value::number (int64_t (4294967296) + salt);
            if (type == "double")   return web::json::value::number (0.25 + salt);
            if (type == "bool")     return web::json::value::boolean (true);
            if (type == "string")   return web::json::value::string ("t\xc3\xa9xt " + std::to_string (salt));
            if (type == "datetime") return web::json::value::string ("2021-03-04T05:06:07Z");

            if (type.rfind ("list<", 0) == 0)
            {
                const auto element = type.substr (5, type.size() - 6);
                return web::json::value::array ({ sample (element, salt), sample (element, salt + 1) });
            }

            return fullRecord (type);
        }

        /** A record of the class with every key of its table. */
        web::json::value fullRecord (const std::string& model) const
        {
            auto record = web::json::value::object();
            int salt = 0;
            for (const auto& [key, type] : keysOf (model))
                record[key] = sample (type, salt++);
            return record;
        }

    private:
        std::map<std::string, Keys> classes;
    };

    const KeyTables& tables()
    {
        static const KeyTables instance;
        return instance;
    }

    bool isNestedModel (const std::string& type)
    {
        return ! type.empty() && std::isupper (static_cast<unsigned char> (type[0]));
    }

    /** Everything a class of the family must do with each key of its table. */
    void checkFamily (const std::vector<std::string>& family)
    {
        for (const auto& name : family)
        {
            SCOPED_TRACE (name);
            const auto& keys = tables().keysOf (name);
            ASSERT_FALSE (keys.empty());

            // A new model: nothing set, nothing written, no part.
            const auto fresh = detail.make (name);
            ASSERT_NE (fresh, nullptr);
            EXPECT_FALSE (fresh->isSet());
            EXPECT_EQ (fresh->toJson().serialize(), "{}");
            auto noParts = std::make_shared<MultipartFormData> ("boundary");
            fresh->toMultipart (noParts, "meta");
            EXPECT_TRUE (ModelCheck::partNames (*noParts).empty());
            EXPECT_TRUE (fresh->fromJson (ModelCheck::parse ("{}")));
            EXPECT_EQ (fresh->toJson().serialize(), "{}");

            // Each key alone is read and written under its exact spelling and nothing else; the
            // same key with its first letter in the other case is another key.
            int salt = 0;
            for (const auto& [key, type] : keys)
            {
                SCOPED_TRACE (key);
                auto alone = web::json::value::object();
                alone[key] = tables().sample (type, salt++);
                const auto model = detail.make (name);
                EXPECT_TRUE (model->fromJson (alone));
                EXPECT_EQ (model->toJson().serialize(), alone.serialize());

                auto otherCase = key;
                otherCase[0] = std::isupper (static_cast<unsigned char> (key[0])) ? (char) std::tolower (key[0]) : (char) std::toupper (key[0]);
                if (std::none_of (keys.begin(), keys.end(), [&] (const auto& k) { return k.first == otherCase; }))
                {
                    auto misspelt = web::json::value::object();
                    misspelt[otherCase] = alone[key];
                    const auto ignoring = detail.make (name);
                    EXPECT_TRUE (ignoring->fromJson (misspelt));
                    EXPECT_EQ (ignoring->toJson().serialize(), "{}");
                }
            }

            // Every key at once, through JSON and through multipart bodies with each prefix form.
            const auto record = tables().fullRecord (name);
            const auto full = detail.make (name);
            EXPECT_TRUE (full->fromJson (record));
            EXPECT_EQ (full->toJson().serialize(), record.serialize());
            detail.checkMultipart (name, record.serialize(), "meta");

            // Nested models travel as JSON parts, every other field as a part without a type.
            auto body = std::make_shared<MultipartFormData> ("boundary");
            full->toMultipart (body, "meta");
            for (const auto& [key, type] : keys)
            {
                const auto part = body->getContent ("meta." + key);
                ASSERT_NE (part, nullptr) << key;
                EXPECT_EQ (part->getContentDisposition(), "form-data") << key;
                EXPECT_EQ (part->getContentType(), isNestedModel (type) ? "application/json" : "") << key;
            }
        }
    }

    std::string partText (MultipartFormData& body, const std::string& name)
    {
        const auto part = body.getContent (name);
        if (part == nullptr)
            return "(no part)";
        std::ostringstream text;
        part->writeTo (text);
        return text.str();
    }
}

//==============================================================================
TEST (DetailModels, RoomFamilyFollowsItsKeyTable)
{
    checkFamily ({ "Room", "RoomCreationResponse" });
}

TEST (DetailModels, PlaybackSystemFamilyFollowsItsKeyTable)
{
    checkFamily ({ "Playbacksystem", "PlaybackSystem_DSPData" });
}

TEST (DetailModels, HeadphoneFamilyFollowsItsKeyTable)
{
    checkFamily ({ "HeadphoneEmulation", "HeadphoneCompensation" });
}

TEST (DetailModels, EncoderMetadataFamilyFollowsItsKeyTable)
{
    checkFamily ({ "Room_EncoderMetadata", "Room_EncoderMetadata_MyORVANE", "Room_EncoderMetadata_CONTROL",
                   "Room_EncoderMetadata_MIC", "Room_EncoderMetadata_SWEEP", "Room_EncoderMetadata_DOA",
                   "Room_EncoderMetadata_SDM", "Room_EncoderMetadata_RENDER" });
}

TEST (DetailModels, MembersOfEveryKindGiveTheirValueFlagAndResult)
{
    // (class, input): result, then toJson shows the value and the flag: a member written is set,
    // null is a double that is no number or a date-time without a value.
    detail.checkRows ({
        // 64-bit identifiers take any number, cut toward zero; 32-bit fields only integral ones.
        { "Room", R"({"id":12.9})", true, R"({"id":12})" },
        { "Playbacksystem", R"({"id":12.9,"created":12.9})", false, R"({"created":0,"id":12})" },
        { "RoomCreationResponse", R"({"id":12.9})", false, R"({"id":0})" },
        { "Room", R"({"defaultPlaybackSystem":3.5})", false, R"({"defaultPlaybackSystem":0})" },
        { "Room", R"({"defaultPlaybackSystem":"3"})", false, R"({"defaultPlaybackSystem":0})" },
        { "HeadphoneCompensation", R"({"version":3.7})", true, R"({"version":3})" },
        { "Room_EncoderMetadata_CONTROL", R"({"RoomSizeEstimate":12})", true, R"({"RoomSizeEstimate":12})" },
        { "Room_EncoderMetadata_CONTROL", R"({"RoomSizeEstimate":12.0})", false, R"({"RoomSizeEstimate":0})" },
        { "Room_EncoderMetadata_SDM", R"({"SpeedSound":343.5})", false, R"({"SpeedSound":0})" },
        { "Room_EncoderMetadata_SWEEP", R"({"RTmax":1.5,"SweepStart":2147483648})", false, R"({"RTmax":0,"SweepStart":0})" },

        // Texts and bools take only their own kind.
        { "Playbacksystem", R"({"status":5})", false, R"({"status":""})" },
        { "PlaybackSystem_DSPData", R"({"CommonLate":1})", false, R"({"CommonLate":false})" },
        { "HeadphoneCompensation", R"({"isUserProfile":"true"})", false, R"({"isUserProfile":false})" },
        { "Room_EncoderMetadata_RENDER", R"({"AutoAlign":"true"})", false, R"({"AutoAlign":false})" },
        { "Room_EncoderMetadata_MyORVANE", R"({"AutoAlign":"true"})", false, R"({"AutoAlign":false})" },
        { "PlaybackSystem_DSPData", R"({"Nsh":3})", true, R"({"Nsh":3})" },

        // Doubles take any number; anything else is NaN, written as null.
        { "Room_EncoderMetadata_SDM", R"({"DSonsetThreshold":3})", true, R"({"DSonsetThreshold":3})" },
        { "Room_EncoderMetadata_SDM", R"({"DSonsetThreshold":"-20"})", false, R"({"DSonsetThreshold":null})" },

        // Date-times: ISO 8601 text; a text that is no date is set without a value.
        { "Room_EncoderMetadata_CONTROL", R"({"Date":"2021-03-04T05:06:07Z"})", true, R"({"Date":"2021-03-04T05:06:07Z"})" },
        { "Room_EncoderMetadata_CONTROL", R"({"Date":"x"})", false, R"({"Date":null})" },
        { "Room_EncoderMetadata_CONTROL", R"({"Date":null,"CapturingName":"c"})", true, R"({"CapturingName":"c"})" },
        { "Room_EncoderMetadata", R"({"date":"2021","Date":"2021-03-04T05:06:07Z"})", true, R"({"date":"2021"})" },

        // Lists and lists of lists: each element by its scalar rule; a non-array element of a list
        // of lists is an empty inner list.
        { "Room_EncoderMetadata_MIC", R"({"ArrayAngle":[[0,90],[180,270]]})", true, R"({"ArrayAngle":[[0,90],[180,270]]})" },
        { "Room_EncoderMetadata_MIC", R"({"ArrayAngle":[[0,90],5]})", false, R"({"ArrayAngle":[[0,90],[]]})" },
        { "Room_EncoderMetadata_MIC", R"({"ArrayGeometry":[[0.5,0.25,0.75]]})", true, R"({"ArrayGeometry":[[0.5,0.25,0.75]]})" },
        { "Room_EncoderMetadata_MIC", R"({"ArrayGeometry":[[0.5,"x"],null],"ArrayAngle":{}})", false, R"({"ArrayAngle":[],"ArrayGeometry":[[0.5,null],[]]})" },
        { "Room_EncoderMetadata_SDM", R"({"Allpass_RT":[1,2.5]})", true, R"({"Allpass_RT":[1,2.5]})" },
        { "Room_EncoderMetadata_SDM", R"({"Allpass_delays":[1,2.5]})", false, R"({"Allpass_delays":[1,0]})" },
        { "Room_EncoderMetadata_SDM", R"({"NominalLookingDirection":[0,"90"],"Allpass_RT":[]})", false, R"({"Allpass_RT":[],"NominalLookingDirection":[0,0]})" },
        { "Room_EncoderMetadata_SWEEP", R"({"SweepResponseNames":["a",2]})", false, R"({"SweepResponseNames":["a",""]})" },
        { "Room_EncoderMetadata_MyORVANE", R"({"MicPosition_xyz":"1,2,3"})", false, R"({"MicPosition_xyz":[]})" },
        { "Room", R"({"photoUrls":"a"})", false, R"({"photoUrls":[]})" },
        { "Room", R"({"photoUrls":[1]})", false, R"({"photoUrls":[""]})" },

        // The channel count is read only under the service's spelling.
        { "Room_EncoderMetadata_MIC", R"({"NumChannles":32})", true, R"({"NumChannles":32})" },
        { "Room_EncoderMetadata_MIC", R"({"NumChannels":32})", true, "{}" },
        { "Room_EncoderMetadata", R"({"MyOrvane":{"AutoAlign":true},"myORVANE":{}})", true, "{}" },

        // Nested models: a new object from an object; null leaves the field; anything else gives
        // an object with nothing set, reported as the wrong kind like every model of the client.
        { "Playbacksystem", R"({"category":{"cid":4,"id":2}})", true, R"({"category":{"cid":4,"id":2}})" },
        { "Playbacksystem", R"({"category":[]})", false, R"({"category":{}})" },
        { "Playbacksystem", R"({"DSPData":null})", true, "{}" },
        { "Playbacksystem", R"({"DSPData":{"Nsh":3,"CommonLate":1}})", false, R"({"DSPData":{"CommonLate":false,"Nsh":3}})" },
        { "HeadphoneEmulation", R"({"info":null})", true, "{}" },
        { "HeadphoneEmulation", R"({"info":{"BigImage":"b","id":2}})", true, R"({"info":{"BigImage":"b","id":2}})" },
        { "Room", R"({"info":"Hall"})", false, R"({"info":{}})" },
        { "Room_EncoderMetadata", R"({"CONTROL":{}})", true, R"({"CONTROL":{}})" },
        { "Room_EncoderMetadata", R"({"CONTROL":5})", false, R"({"CONTROL":{}})" },
        { "Room_EncoderMetadata", R"({"CONTROL":null,"SDM":null})", true, "{}" },
        { "Room", R"({"encoderMetadata":{"CONTROL":{"Date":"x"}}})", false, R"({"encoderMetadata":{"CONTROL":{"Date":null}}})" },

        // Lists of nested models: one element per array element, null ones with nothing set.
        { "Room", R"({"playbacksystems":[]})", true, R"({"playbacksystems":[]})" },
        { "Room", R"({"playbacksystems":[null]})", false, R"({"playbacksystems":[{}]})" },
        { "Room", R"({"playbacksystems":[{"id":1,"DSPData":{"Fs":48000}},{"status":"ok"}]})", true, R"({"playbacksystems":[{"DSPData":{"Fs":48000},"id":1},{"status":"ok"}]})" },
        { "Room", R"({"playbacksystems":{"id":1}})", false, R"({"playbacksystems":[]})" },

        // An answer that is no object sets nothing.
        { "HeadphoneCompensation", R"([{"id":1}])", false, "{}" },
        { "Room_EncoderMetadata_SDM", "5", false, "{}" },
    });

    // Values the JSON text cannot show exactly.
    Room_EncoderMetadata_MIC mic;
    EXPECT_TRUE (mic.fromJson (ModelCheck::parse (R"({"ArrayGeometry":[[0.1,0.2,0.3]],"NumChannles":32})")));
    EXPECT_EQ (mic.getArrayGeometry(), (std::vector<std::vector<double>> { { 0.1, 0.2, 0.3 } }));
    EXPECT_EQ (mic.getNumChannles(), 32);

    Room_EncoderMetadata_SDM sdm;
    EXPECT_FALSE (sdm.fromJson (ModelCheck::parse (R"({"DSonsetThreshold":"-20"})")));
    EXPECT_TRUE (sdm.isDSonsetThresholdSet());
    EXPECT_TRUE (std::isnan (sdm.getDSonsetThreshold()));

    Room_EncoderMetadata_CONTROL control;
    EXPECT_FALSE (control.fromJson (ModelCheck::parse (R"({"Date":"x"})")));
    EXPECT_TRUE (control.isDateSet());
    EXPECT_FALSE (control.getDate().is_initialized());
}

TEST (DetailModels, ADateThatIsNoTextStopsTheReadAndKeepsTheEarlierCaptureRecord)
{
    Room room;
    EXPECT_TRUE (room.fromJson (ModelCheck::parse (R"({"encoderMetadata":{"id":1,"CONTROL":{"CapturingName":"first"}}})")));
    const auto metadata = room.getEncoderMetadata();
    const auto control = metadata->getCONTROL();

    // Read into the metadata itself: the keys before "CONTROL" are read, "CONTROL" and the keys
    // after it are not.
    try
    {
        metadata->fromJson (ModelCheck::parse (R"({"id":2,"CONTROL":{"CapturingName":"second","Date":5},"MIC":{"Nmic":4}})"));
        ADD_FAILURE() << "no exception";
    }
    catch (const web::json::json_exception& e)
    {
        EXPECT_STREQ (e.what(), "not a string");
    }

    EXPECT_EQ (metadata->getId(), 2);
    EXPECT_EQ (metadata->getCONTROL(), control);
    EXPECT_EQ (control->getCapturingName(), "first");
    EXPECT_FALSE (metadata->isMICSet());

    // Through the room the read ends the same way, and the room keeps its metadata.
    EXPECT_THROW (room.fromJson (ModelCheck::parse (R"({"id":5,"encoderMetadata":{"CONTROL":{"Date":[]}},"photoUrls":["a"]})")),
                  web::json::json_exception);
    EXPECT_EQ (room.getId(), 5);
    EXPECT_EQ (room.getEncoderMetadata(), metadata);
    EXPECT_FALSE (room.isPhotoUrlsSet());

    // A "CONTROL" part with such a date raises the same error, and so does a part that is no JSON.
    for (const auto* partText : { R"({"Date":5})", "{\"CapturingName\":" })
    {
        auto body = std::make_shared<MultipartFormData> ("boundary");
        body->add (ModelBase::toHttpContent ("meta.CONTROL", utility::string_t (partText)));
        Room_EncoderMetadata fromParts;
        EXPECT_THROW (fromParts.fromMultiPart (body, "meta"), web::json::json_exception) << partText;
        EXPECT_FALSE (fromParts.isCONTROLSet());
    }
}

TEST (DetailModels, ReadingIntoAFilledRoomChangesOnlyThePresentKeysAndReplacesNestedRecords)
{
    const auto first = tables().fullRecord ("Room");
    Room room;
    ASSERT_TRUE (room.fromJson (first));
    const auto info = room.getInfo();
    const auto metadata = room.getEncoderMetadata();
    const auto playbackSystems = room.getPlaybacksystems();

    EXPECT_TRUE (room.fromJson (ModelCheck::parse (R"({"id":77,"info":null,"photoUrls":null})")));
    auto expected = first;
    expected["id"] = web::json::value::number (int64_t (77));
    EXPECT_EQ (room.toJson().serialize(), expected.serialize());
    EXPECT_EQ (room.getInfo(), info);

    EXPECT_TRUE (room.fromJson (ModelCheck::parse (R"({"info":{"name":"Hall"},"encoderMetadata":{"SDM":{"Nsh":5}},"playbacksystems":[{"id":9}]})")));
    ASSERT_NE (room.getInfo(), info);
    EXPECT_EQ (room.getInfo()->toJson().serialize(), R"({"name":"Hall"})");
    EXPECT_EQ (room.getEncoderMetadata()->toJson().serialize(), R"({"SDM":{"Nsh":5}})");
    ASSERT_EQ (room.getPlaybacksystems().size(), 1u);
    EXPECT_EQ (room.getPlaybacksystems()[0]->getId(), 9);

    // Whoever took the earlier records still holds them, unchanged.
    EXPECT_EQ (info->toJson().serialize(), first.at ("info").serialize());
    EXPECT_EQ (metadata->toJson().serialize(), first.at ("encoderMetadata").serialize());
    ASSERT_EQ (playbackSystems.size(), 2u);
    EXPECT_EQ (playbackSystems[0]->toJson().serialize(), first.at ("playbacksystems").at (0).serialize());
}

TEST (DetailModels, SetButEmptyNestedRecordsWriteNullAndNoPart)
{
    const std::vector<std::pair<std::string, std::function<std::shared_ptr<ModelBase>()>>> cases {
        { "info", [] { auto m = std::make_shared<Room>(); m->setInfo (nullptr); return m; } },
        { "encoderMetadata", [] { auto m = std::make_shared<Room>(); m->setEncoderMetadata (nullptr); return m; } },
        { "category", [] { auto m = std::make_shared<Playbacksystem>(); m->setCategory (nullptr); return m; } },
        { "DSPData", [] { auto m = std::make_shared<Playbacksystem>(); m->setDSPData (nullptr); return m; } },
        { "info", [] { auto m = std::make_shared<HeadphoneEmulation>(); m->setInfo (nullptr); return m; } },
        { "MyORVANE", [] { auto m = std::make_shared<Room_EncoderMetadata>(); m->setMyORVANE (nullptr); return m; } },
        { "CONTROL", [] { auto m = std::make_shared<Room_EncoderMetadata>(); m->setCONTROL (nullptr); return m; } },
        { "MIC", [] { auto m = std::make_shared<Room_EncoderMetadata>(); m->setMIC (nullptr); return m; } },
        { "SWEEP", [] { auto m = std::make_shared<Room_EncoderMetadata>(); m->setSWEEP (nullptr); return m; } },
        { "DOA", [] { auto m = std::make_shared<Room_EncoderMetadata>(); m->setDOA (nullptr); return m; } },
        { "SDM", [] { auto m = std::make_shared<Room_EncoderMetadata>(); m->setSDM (nullptr); return m; } },
        { "RENDER", [] { auto m = std::make_shared<Room_EncoderMetadata>(); m->setRENDER (nullptr); return m; } },
    };

    for (const auto& [key, make] : cases)
    {
        SCOPED_TRACE (key);
        const auto model = make();
        EXPECT_EQ (model->toJson().serialize(), "{\"" + key + "\":null}");

        auto body = std::make_shared<MultipartFormData> ("boundary");
        model->toMultipart (body, "meta");
        EXPECT_TRUE (ModelCheck::partNames (*body).empty());
        std::ostringstream written;
        body->writeTo (written);
        EXPECT_EQ (written.str(), "\r\n--boundary--\r\n");
    }

    // An empty element of a list of records is null in JSON and in the list's part.
    Room room;
    room.setPlaybacksystems ({ nullptr, std::make_shared<Playbacksystem>() });
    EXPECT_EQ (room.toJson().serialize(), R"({"playbacksystems":[null,{}]})");
    auto body = std::make_shared<MultipartFormData> ("boundary");
    room.toMultipart (body, "");
    EXPECT_EQ (partText (*body, "playbacksystems"), "[null,{}]");
}

TEST (DetailModels, WrongKindsOfNumbersWriteJsonThatReadsAgain)
{
    Room room;
    EXPECT_FALSE (room.fromJson (ModelCheck::parse (
        R"({"encoderMetadata":{"SDM":{"DSonsetThreshold":"x","Allpass_RT":["y",1]},"MIC":{"ArrayGeometry":[[true,0.5]]},"CONTROL":{"Date":"no date"}}})")));

    const auto text = room.toJson().serialize();
    EXPECT_EQ (text, R"({"encoderMetadata":{"CONTROL":{"Date":null},"MIC":{"ArrayGeometry":[[null,0.5]]},"SDM":{"Allpass_RT":[null,1],"DSonsetThreshold":null}}})");
    EXPECT_NO_THROW (ModelBase::parseJson (text));

    // The request body that sends such a room is JSON as well.
    std::ostringstream body;
    JsonBody (room.toJson()).writeTo (body);
    EXPECT_NO_THROW (ModelBase::parseJson (body.str()));

    // Read back, a null field stays unset, while a null list element is still no number.
    Room again;
    EXPECT_FALSE (again.fromJson (ModelBase::parseJson (text)));
    EXPECT_EQ (again.toJson().serialize(), R"({"encoderMetadata":{"CONTROL":{},"MIC":{"ArrayGeometry":[[null,0.5]]},"SDM":{"Allpass_RT":[null,1]}}})");
}

TEST (DetailModels, MultipartBodiesNameTheirPartsAndReadBackEveryField)
{
    // A set "CONTROL" is one JSON part; its own fields are no parts.
    Room_EncoderMetadata metadata;
    auto control = std::make_shared<Room_EncoderMetadata_CONTROL>();
    control->setCapturingName ("c");
    control->setDate (utility::datetime::from_string ("2021-03-04T05:06:07Z", utility::datetime::ISO_8601));
    metadata.setCONTROL (control);

    auto body = std::make_shared<MultipartFormData> ("boundary");
    metadata.toMultipart (body, "meta");
    EXPECT_EQ (ModelCheck::partNames (*body), std::vector<std::string> { "meta.CONTROL" });
    EXPECT_EQ (body->getContent ("meta.CONTROL")->getContentType(), "application/json");
    EXPECT_EQ (partText (*body, "meta.CONTROL"), R"({"CapturingName":"c","Date":"2021-03-04T05:06:07Z"})");

    // A double's part holds what a stream writes, six significant digits.
    Room_EncoderMetadata_SDM sdm;
    sdm.setDSonsetThreshold (1.0e7);
    sdm.setAllpassRT ({ 0.1, 1.0e7 });
    auto sdmBody = std::make_shared<MultipartFormData> ("boundary");
    sdm.toMultipart (sdmBody, "");
    EXPECT_EQ (partText (*sdmBody, "DSonsetThreshold"), "1e+07");
    EXPECT_EQ (partText (*sdmBody, "Allpass_RT"), "[0.10000000000000001,10000000]");

    Room_EncoderMetadata_SDM sdmBack;
    EXPECT_TRUE (sdmBack.fromMultiPart (sdmBody, ""));
    EXPECT_EQ (sdmBack.getDSonsetThreshold(), 1.0e7);
    EXPECT_EQ (sdmBack.getAllpassRT(), (std::vector<double> { 0.1, 1.0e7 }));

    // A date-time part that is no date is read as a set field without a value; a list part that
    // is no array as a set, empty list and a false result.
    auto odd = std::make_shared<MultipartFormData> ("boundary");
    odd->add (ModelBase::toHttpContent ("m.Date", utility::string_t ("yesterday")));
    odd->add (ModelBase::toHttpContent ("m.ChannelNumber", utility::string_t ("7")));
    Room_EncoderMetadata_CONTROL controlBack;
    EXPECT_TRUE (controlBack.fromMultiPart (odd, "m"));
    EXPECT_TRUE (controlBack.isDateSet());
    EXPECT_FALSE (controlBack.getDate().is_initialized());
    EXPECT_EQ (controlBack.getChannelNumber(), 7);

    auto notAList = std::make_shared<MultipartFormData> ("boundary");
    notAList->add (ModelBase::toHttpContent ("ArrayAngle", utility::string_t ("[[1], 2")));
    Room_EncoderMetadata_MIC micBack;
    EXPECT_FALSE (micBack.fromMultiPart (notAList, ""));
    EXPECT_TRUE (micBack.isArrayAngleSet());
    EXPECT_TRUE (micBack.getArrayAngle().empty());

    // A whole room with every field of every record, lists of lists and date-times included,
    // comes back equal from a body of parts.
    const auto record = tables().fullRecord ("Room");
    Room room;
    ASSERT_TRUE (room.fromJson (record));
    auto roomBody = std::make_shared<MultipartFormData> ("boundary");
    room.toMultipart (roomBody, "room");
    std::ostringstream written;
    roomBody->writeTo (written);
    Room roomBack;
    EXPECT_TRUE (roomBack.fromMultiPart (roomBody, "room."));
    EXPECT_EQ (roomBack.toJson().serialize(), record.serialize());
}
