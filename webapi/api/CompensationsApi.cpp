/*
 * Exposes the compensation listing as one GET operation on the shared client, yielding one model
 * per array element.
 */
#include "webapi/api/CompensationsApi.h"

#include "webapi/api/ApiOperation.h"

namespace org::openapitools::client::api
{

CompensationsApi::CompensationsApi (std::shared_ptr<ApiClient> client)
    : apiClient (std::move (client))
{
}

CompensationsApi::~CompensationsApi() = default;

pplx::task<std::vector<std::shared_ptr<model::HeadphoneCompensation>>> CompensationsApi::findAllCompensations (utility::string_t userAgent) const
{
    // An empty userAgent is still sent, as an empty User-Agent header in place of the
    // configuration's.
    return ApiOperation (*apiClient, "findAllCompensations", U("GET"), U("/compensations"))
        .withUserAgent (userAgent)
        .fetchModelList<model::HeadphoneCompensation>();
}

} // namespace org::openapitools::client::api
