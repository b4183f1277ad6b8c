#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/News.h"

#include <memory>

namespace org::openapitools::client::api
{

/** The news query of the content service: the one current news item. */
class NewsApi
{
public:
    explicit NewsApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~NewsApi();

    //==============================================================================
    /** GET "/news": the current news item, one object (never a list). */
    pplx::task<std::shared_ptr<model::News>> getNews (utility::string_t userAgent) const;

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
