/*
 * Exposes the current news item as one GET operation on the shared client.
 */
#include "webapi/api/NewsApi.h"

#include "webapi/api/ApiOperation.h"

namespace org::openapitools::client::api
{

NewsApi::NewsApi (std::shared_ptr<ApiClient> client)
    : apiClient (std::move (client))
{
}

NewsApi::~NewsApi() = default;

pplx::task<std::shared_ptr<model::News>> NewsApi::getNews (utility::string_t userAgent) const
{
    // fetchModel accepts any JSON value, so an answer that is not an object gives a News with no
    // field set.
    return ApiOperation (*apiClient, "getNews", U("GET"), U("/news"))
        .withUserAgent (userAgent)
        .fetchModel<model::News>();
}

} // namespace org::openapitools::client::api
