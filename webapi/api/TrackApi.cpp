/*
 * Sends one usage event as a POST through an ApiOperation on the shared client, with the event as
 * JSON body, and decodes the answer as a TrackResponse.
 */
#include "webapi/api/TrackApi.h"

#include "webapi/api/ApiOperation.h"

namespace org::openapitools::client::api
{

TrackApi::TrackApi (std::shared_ptr<ApiClient> client)
    : apiClient (std::move (client))
{
}

TrackApi::~TrackApi() = default;

pplx::task<std::shared_ptr<model::TrackResponse>> TrackApi::trackEvent (utility::string_t userAgent, std::shared_ptr<model::TrackEvent> trackEvent) const
{
    // The user agent comes first in this method's parameters; the chain itself matches the room
    // calls.
    return ApiOperation (*apiClient, "trackEvent", U("POST"), U("/track"))
        .withJsonBody (trackEvent, "trackEvent", "TrackApi")
        .withUserAgent (userAgent)
        .fetchModel<model::TrackResponse>();
}

} // namespace org::openapitools::client::api
