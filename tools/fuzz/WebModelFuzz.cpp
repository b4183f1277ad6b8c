// The web client's models: the input is the JSON text of a service answer, parsed after the
// product's checks (ModelBase::parseJson) and read into every model class of the client, as one
// object and as a list of them, each written back to JSON; the same text, as a multipart part,
// goes through the part converters. The JSON library's exceptions are how bad text is reported,
// so they are expected; only crashes, sanitizer reports and hangs count, and JSON written by a
// model that the JSON reader refuses.
#include "webapi/model/BinauralProfile.h"
#include "webapi/model/Category.h"
#include "webapi/model/ContentDownloadLink.h"
#include "webapi/model/ContentEntityType.h"
#include "webapi/model/HeadphoneCompensation.h"
#include "webapi/model/HeadphoneCompensationsBundle.h"
#include "webapi/model/HeadphoneEmulation.h"
#include "webapi/model/HeadphoneEmulationPreview.h"
#include "webapi/model/News.h"
#include "webapi/model/PlaybackSystem_DSPData.h"
#include "webapi/model/Playbacksystem.h"
#include "webapi/model/RefreshResponse.h"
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
#include "webapi/model/SoftwareUpdate.h"
#include "webapi/model/StatusResponse.h"
#include "webapi/model/Tag.h"
#include "webapi/model/TrackEvent.h"
#include "webapi/model/TrackEvent_event_attributes_inner.h"
#include "webapi/model/TrackResponse.h"
#include "webapi/model/User.h"
#include "webapi/model/UserLoginInfo.h"
#include "webapi/model/UserLoginStatus.h"
#include "webapi/model/User_current_user.h"

#include <cstdlib>
#include <sstream>

using namespace org::openapitools::client::model;

namespace
{
    /** What a model writes must be JSON that the JSON library reads again (no "nan" or "inf"
        token): a text it refuses is a finding. */
    void mustReadAgain (const web::json::value& written)
    {
        try
        {
            web::json::value::parse (written.serialize());
        }
        catch (const std::exception&)
        {
            std::abort();
        }
    }

    /** Reads the answer as one model and as a list of models, writes both back, and sends the
        model through a multipart body and back. */
    template <typename Model>
    void readAs (const web::json::value& json)
    {
        try
        {
            Model model;
            model.fromJson (json);
            mustReadAgain (model.toJson());

            std::vector<std::shared_ptr<Model>> list;
            ModelBase::fromJson (json, list);
            mustReadAgain (ModelBase::toJson (list));

            auto body = std::make_shared<MultipartFormData> (U("boundary"));
            model.toMultipart (body, U("m"));
            std::ostringstream written;
            body->writeTo (written);
            Model again;
            again.fromMultiPart (body, U("m"));
        }
        catch (const std::exception&) {}
    }

    template <typename... Models>
    void readAsEach (const web::json::value& json)
    {
        (readAs<Models> (json), ...);
    }

    template <typename T>
    void readPart (const std::string& text)
    {
        try
        {
            auto part = std::make_shared<HttpContent>();
            part->setName (U("part"));
            part->setData (std::make_shared<std::istringstream> (text));

            T value {};
            ModelBase::fromHttpContent (part, value);
        }
        catch (const std::exception&) {}
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);

    try
    {
        const auto json = ModelBase::parseJson (text);
        readAsEach<BinauralProfile, Category, ContentDownloadLink, ContentEntityType, HeadphoneCompensationsBundle,
                   HeadphoneEmulationPreview, News, RefreshResponse, RoomPreview, SoftwareUpdate, StatusResponse, Tag,
                   TrackEvent, TrackEvent_event_attributes_inner, TrackResponse, User, UserLoginInfo, UserLoginStatus,
                   User_current_user> (json);
        readAsEach<Room, RoomCreationResponse, Playbacksystem, PlaybackSystem_DSPData, HeadphoneEmulation,
                   HeadphoneCompensation, Room_EncoderMetadata, Room_EncoderMetadata_MyORVANE, Room_EncoderMetadata_CONTROL,
                   Room_EncoderMetadata_MIC, Room_EncoderMetadata_SWEEP, Room_EncoderMetadata_DOA, Room_EncoderMetadata_SDM,
                   Room_EncoderMetadata_RENDER> (json);
    }
    catch (const std::exception&) {}

    readPart<int32_t> (text);
    readPart<int64_t> (text);
    readPart<double> (text);
    readPart<bool> (text);
    readPart<utility::string_t> (text);
    readPart<utility::datetime> (text);
    readPart<std::shared_ptr<RoomPreview>> (text);
    readPart<std::vector<int32_t>> (text);
    readPart<std::vector<std::vector<double>>> (text);
    readPart<std::vector<std::shared_ptr<Playbacksystem>>> (text);
    readPart<std::shared_ptr<Room_EncoderMetadata>> (text);
    return 0;
}
