#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/ContentDownloadLink.h"
#include "webapi/model/RoomPreview.h"

#include <memory>
#include <vector>

namespace org::openapitools::client::api
{

/** The room operations of the content service: the room catalogue and the archive link of
    one room.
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

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
