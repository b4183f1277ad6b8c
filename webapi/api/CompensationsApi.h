#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/HeadphoneCompensation.h"

#include <memory>
#include <vector>

namespace org::openapitools::client::api
{

/** The listing of single headphone compensations of the content service. */
class CompensationsApi
{
public:
    explicit CompensationsApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~CompensationsApi();

    //==============================================================================
    /** GET "/compensations": the compensations, in the order of the answer's array. */
    pplx::task<std::vector<std::shared_ptr<model::HeadphoneCompensation>>> findAllCompensations (utility::string_t userAgent) const;

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
