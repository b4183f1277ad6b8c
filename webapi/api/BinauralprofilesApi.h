#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/BinauralProfile.h"

#include <memory>
#include <vector>

namespace org::openapitools::client::api
{

/** The binaural-profile catalogue of the content service. */
class BinauralprofilesApi
{
public:
    explicit BinauralprofilesApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~BinauralprofilesApi();

    //==============================================================================
    /** GET "/binauralprofiles": the profiles, in the order of the answer's array. */
    pplx::task<std::vector<std::shared_ptr<model::BinauralProfile>>> findAllBinauralProfiles (utility::string_t userAgent) const;

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
