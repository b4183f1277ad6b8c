/*
 * Sends the status query through one ApiOperation on the shared client, with no body or user
 * agent, and decodes the answer as a StatusResponse.
 */
#include "webapi/api/StatusApi.h"

#include "webapi/api/ApiOperation.h"

namespace org::openapitools::client::api
{

StatusApi::StatusApi (std::shared_ptr<ApiClient> client)
    : apiClient (std::move (client))
{
}

StatusApi::~StatusApi() = default;

pplx::task<std::shared_ptr<model::StatusResponse>> StatusApi::statusMessage() const
{
    return ApiOperation (*apiClient, "statusMessage", U("GET"), U("/status"))
        .fetchModel<model::StatusResponse>();
}

} // namespace org::openapitools::client::api
