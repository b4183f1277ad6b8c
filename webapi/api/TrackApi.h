#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/TrackEvent.h"
#include "webapi/model/TrackResponse.h"

#include <memory>

namespace org::openapitools::client::api
{

/** The usage-event operation of the content service: sends one event. */
class TrackApi
{
public:
    explicit TrackApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~TrackApi();

    //==============================================================================
    /** POST "/track" with the event's JSON (an empty object for an event with no field set). A
        missing event is refused before anything is sent. */
    pplx::task<std::shared_ptr<model::TrackResponse>> trackEvent (utility::string_t userAgent, std::shared_ptr<model::TrackEvent> trackEvent) const;

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
