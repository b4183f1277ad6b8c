/*
 * Exposes three GET operations on the shared client: the headphone catalogue as a list, and, for
 * one headphone identifier, its archive link and its full record. Each call builds a temporary
 * ApiOperation that the returned task does not keep.
 */
#include "webapi/api/HeadphonesApi.h"

#include "webapi/api/ApiOperation.h"

namespace org::openapitools::client::api
{

HeadphonesApi::HeadphonesApi (std::shared_ptr<ApiClient> client)
    : apiClient (std::move (client))
{
}

HeadphonesApi::~HeadphonesApi() = default;

pplx::task<std::vector<std::shared_ptr<model::HeadphoneEmulationPreview>>> HeadphonesApi::findAllHeadphoneEmulations (utility::string_t userAgent) const
{
    return ApiOperation (*apiClient, "findAllHeadphoneEmulations", U("GET"), U("/headphoneEmulations"))
        .withUserAgent (userAgent)
        .fetchModelList<model::HeadphoneEmulationPreview>();
}

pplx::task<std::shared_ptr<model::ContentDownloadLink>> HeadphonesApi::downloadHeadphoneEmulationData (int64_t headphoneId) const
{
    // Every {headphoneId} in the path becomes the decimal text, so 42 gives
    // "/headphoneEmulations/id/42/download". No user agent is set here, so the configuration's is
    // sent.
    return ApiOperation (*apiClient, "downloadHeadphoneEmulationData", U("GET"), U("/headphoneEmulations/id/{headphoneId}/download"))
        .withPathParameter (U("headphoneId"), headphoneId)
        .fetchModel<model::ContentDownloadLink>();
}

//==============================================================================
pplx::task<std::shared_ptr<model::HeadphoneEmulation>> HeadphonesApi::getHeadphoneEmulationById (int64_t headphoneId, utility::string_t userAgent) const
{
    // The path parameter and the user agent set separate fields, so their order in this chain does
    // not change the request.
    return ApiOperation (*apiClient, "getHeadphoneEmulationById", U("GET"), U("/headphoneEmulations/id/{headphoneId}"))
        .withPathParameter (U("headphoneId"), headphoneId)
        .withUserAgent (userAgent)
        .fetchModel<model::HeadphoneEmulation>();
}

} // namespace org::openapitools::client::api
