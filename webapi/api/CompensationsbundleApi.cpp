/*
 * Exposes the compensation bundle as one GET operation on the shared client, read as a list of
 * bundle models.
 */
#include "webapi/api/CompensationsbundleApi.h"

#include "webapi/api/ApiOperation.h"

namespace org::openapitools::client::api
{

CompensationsbundleApi::CompensationsbundleApi (std::shared_ptr<ApiClient> client)
    : apiClient (std::move (client))
{
}

CompensationsbundleApi::~CompensationsbundleApi() = default;

pplx::task<std::vector<std::shared_ptr<model::HeadphoneCompensationsBundle>>> CompensationsbundleApi::findCompensationsBundle (utility::string_t userAgent) const
{
    // A list is requested even for one bundle, so an answer that is a single object fails the task
    // with the JSON library's not-an-array error.
    return ApiOperation (*apiClient, "findCompensationsBundle", U("GET"), U("/compensationsbundle"))
        .withUserAgent (userAgent)
        .fetchModelList<model::HeadphoneCompensationsBundle>();
}

} // namespace org::openapitools::client::api
