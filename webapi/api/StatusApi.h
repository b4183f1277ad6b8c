#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/StatusResponse.h"

#include <memory>

namespace org::openapitools::client::api
{

/** The status query of the content service: an empty message means the service can be used. */
class StatusApi
{
public:
    explicit StatusApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~StatusApi();

    //==============================================================================
    /** GET "/status". It takes no user agent: the configuration's is sent. */
    pplx::task<std::shared_ptr<model::StatusResponse>> statusMessage() const;

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
