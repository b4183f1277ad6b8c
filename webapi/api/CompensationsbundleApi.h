#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/HeadphoneCompensationsBundle.h"

#include <memory>
#include <vector>

namespace org::openapitools::client::api
{

/** The headphone compensation bundle of the content service. */
class CompensationsbundleApi
{
public:
    explicit CompensationsbundleApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~CompensationsbundleApi();

    //==============================================================================
    /** GET "/compensationsbundle": the bundles, in the order of the answer's array (the service
        lists one). */
    pplx::task<std::vector<std::shared_ptr<model::HeadphoneCompensationsBundle>>> findCompensationsBundle (utility::string_t userAgent) const;

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
