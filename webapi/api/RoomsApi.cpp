/*
 * Each room operation becomes one ApiOperation on the shared client, built from its name, HTTP
 * method and path template, with path parameter, JSON body and user agent added as needed. A fetch
 * ends the chain and returns the decoded model or list as a task. The methods share no state but
 * the client pointer.
 */
#include "webapi/api/RoomsApi.h"

#include "webapi/api/ApiOperation.h"

namespace org::openapitools::client::api
{

// Takes shared ownership of the client; every method dereferences it, so it must not be null.
RoomsApi::RoomsApi (std::shared_ptr<ApiClient> client)
    : apiClient (std::move (client))
{
}

RoomsApi::~RoomsApi() = default;

// fetchModelList decodes the answer into a vector of RoomPreview records rather than a single
// model.
pplx::task<std::vector<std::shared_ptr<model::RoomPreview>>> RoomsApi::findAllRooms (utility::string_t userAgent) const
{
    return ApiOperation (*apiClient, "findAllRooms", U("GET"), U("/rooms"))
        .withUserAgent (userAgent)
        .fetchModelList<model::RoomPreview>();
}

pplx::task<std::shared_ptr<model::ContentDownloadLink>> RoomsApi::downloadRoomData (int64_t roomId, utility::string_t userAgent) const
{
    // The roomId value is paired with the {roomId} placeholder of the path template.
    return ApiOperation (*apiClient, "downloadRoomData", U("GET"), U("/rooms/id/{roomId}/download"))
        .withPathParameter (U("roomId"), roomId)
        .withUserAgent (userAgent)
        .fetchModel<model::ContentDownloadLink>();
}

//==============================================================================
pplx::task<std::shared_ptr<model::Room>> RoomsApi::getRoomById (int64_t roomId, utility::string_t userAgent) const
{
    return ApiOperation (*apiClient, "getRoomById", U("GET"), U("/rooms/id/{roomId}"))
        .withPathParameter (U("roomId"), roomId)
        .withUserAgent (userAgent)
        .fetchModel<model::Room>();
}

pplx::task<std::shared_ptr<model::RoomCreationResponse>> RoomsApi::addRoom (std::shared_ptr<model::Room> room, utility::string_t userAgent) const
{
    // Same JSON body as updateRoom, but sent with POST and decoded as a RoomCreationResponse
    // instead of a Room.
    return ApiOperation (*apiClient, "addRoom", U("POST"), U("/rooms"))
        .withJsonBody (room, "room", "RoomsApi")
        .withUserAgent (userAgent)
        .fetchModel<model::RoomCreationResponse>();
}

pplx::task<std::shared_ptr<model::Room>> RoomsApi::updateRoom (std::shared_ptr<model::Room> room, utility::string_t userAgent) const
{
    return ApiOperation (*apiClient, "updateRoom", U("PUT"), U("/rooms"))
        .withJsonBody (room, "room", "RoomsApi")
        .withUserAgent (userAgent)
        .fetchModel<model::Room>();
}

} // namespace org::openapitools::client::api
