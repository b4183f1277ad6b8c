/*
 * Asks the shared client for the software update record through one ApiOperation and decodes the
 * answer as a SoftwareUpdate.
 */
#include "webapi/api/UpdateApi.h"

#include "webapi/api/ApiOperation.h"

namespace org::openapitools::client::api
{

UpdateApi::UpdateApi (std::shared_ptr<ApiClient> client)
    : apiClient (std::move (client))
{
}

UpdateApi::~UpdateApi() = default;

pplx::task<std::shared_ptr<model::SoftwareUpdate>> UpdateApi::getUpdate (utility::string_t userAgent) const
{
    // A plain GET: no path parameter or body, only the caller's user agent.
    return ApiOperation (*apiClient, "getUpdate", U("GET"), U("/update/software"))
        .withUserAgent (userAgent)
        .fetchModel<model::SoftwareUpdate>();
}

} // namespace org::openapitools::client::api
