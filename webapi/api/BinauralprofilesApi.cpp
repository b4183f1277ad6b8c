/*
 * Exposes the binaural-profile listing as one GET operation on the shared client, returning the
 * task of the answer's models.
 */
#include "webapi/api/BinauralprofilesApi.h"

#include "webapi/api/ApiOperation.h"

namespace org::openapitools::client::api
{

BinauralprofilesApi::BinauralprofilesApi (std::shared_ptr<ApiClient> client)
    : apiClient (std::move (client))
{
}

BinauralprofilesApi::~BinauralprofilesApi() = default;

pplx::task<std::vector<std::shared_ptr<model::BinauralProfile>>> BinauralprofilesApi::findAllBinauralProfiles (utility::string_t userAgent) const
{
    // The ApiOperation is a temporary: the returned task keeps nothing of it, so it can end with
    // this statement.
    return ApiOperation (*apiClient, "findAllBinauralProfiles", U("GET"), U("/binauralprofiles"))
        .withUserAgent (userAgent)
        .fetchModelList<model::BinauralProfile>();
}

} // namespace org::openapitools::client::api
