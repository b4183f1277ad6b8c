#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/ContentDownloadLink.h"
#include "webapi/model/Room.h"
#include "webapi/model/RoomCreationResponse.h"
#include "webapi/model/RoomPreview.h"

#include <memory>
#include <vector>

namespace org::openapitools::client::api
{

/** The room operations of the content service: the room catalogue, the archive link of one
    room, and the full record of one room, read, created or updated.
*/
class RoomsApi
{
public:
    explicit RoomsApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~RoomsApi();

    //==============================================================================
    /** GET "/rooms": the room catalogue, in the order of the answer's array. */
    pplx::task<std::vector<std::shared_ptr<model::RoomPreview>>> findAllRooms (utility::string_t userAgent) const;

    /** GET "/rooms/id/{roomId}/download": the archive link of one room. */
    pplx::task<std::shared_ptr<model::ContentDownloadLink>> downloadRoomData (int64_t roomId, utility::string_t userAgent) const;

    //==============================================================================
    // The full room record.

    /** GET "/rooms/id/{roomId}": the full record of one room. */
    pplx::task<std::shared_ptr<model::Room>> getRoomById (int64_t roomId, utility::string_t userAgent) const;

    /** POST "/rooms" with the room's JSON: the service's answer to the room's creation. A
        missing room is refused before anything is sent. */
    pplx::task<std::shared_ptr<model::RoomCreationResponse>> addRoom (std::shared_ptr<model::Room> room, utility::string_t userAgent) const;

    /** PUT "/rooms" with the room's JSON (which names the room by its "id"): the room as the
        service holds it afterwards. A missing room is refused before anything is sent. */
    pplx::task<std::shared_ptr<model::Room>> updateRoom (std::shared_ptr<model::Room> room, utility::string_t userAgent) const;

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
