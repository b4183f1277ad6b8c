#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/SoftwareUpdate.h"

#include <memory>

namespace org::openapitools::client::api
{

/** The software-update query of the content service: the newest release of the plug-in. */
class UpdateApi
{
public:
    explicit UpdateApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~UpdateApi();

    //==============================================================================
    /** GET "/update/software": the newest release. */
    pplx::task<std::shared_ptr<model::SoftwareUpdate>> getUpdate (utility::string_t userAgent) const;

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
