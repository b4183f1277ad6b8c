#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/ContentDownloadLink.h"
#include "webapi/model/HeadphoneEmulation.h"
#include "webapi/model/HeadphoneEmulationPreview.h"

#include <memory>
#include <vector>

namespace org::openapitools::client::api
{

/** The headphone-emulation operations of the content service: the catalogue, the archive
    link and the full record of one headphone emulation.
*/
class HeadphonesApi
{
public:
    explicit HeadphonesApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~HeadphonesApi();

    //==============================================================================
    /** GET "/headphoneEmulations": the headphone catalogue, in the order of the answer's array. */
    pplx::task<std::vector<std::shared_ptr<model::HeadphoneEmulationPreview>>> findAllHeadphoneEmulations (utility::string_t userAgent) const;

    /** GET "/headphoneEmulations/id/{headphoneId}/download": the archive link of one headphone
        emulation. It takes no user agent: the configuration's is sent. */
    pplx::task<std::shared_ptr<model::ContentDownloadLink>> downloadHeadphoneEmulationData (int64_t headphoneId) const;

    //==============================================================================
    /** GET "/headphoneEmulations/id/{headphoneId}": the full record of one headphone emulation. */
    pplx::task<std::shared_ptr<model::HeadphoneEmulation>> getHeadphoneEmulationById (int64_t headphoneId, utility::string_t userAgent) const;

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
