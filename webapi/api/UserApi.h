#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/RefreshResponse.h"
#include "webapi/model/User.h"
#include "webapi/model/UserLoginInfo.h"
#include "webapi/model/UserLoginStatus.h"
#include "webapi/model/UserRefreshRequest.h"

#include <memory>

namespace org::openapitools::client::api
{

/** The account operations of the content service: log-in, log-in status, log-out and token
    refresh. The bearer token travels in the configuration's default headers.
*/
class UserApi
{
public:
    explicit UserApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~UserApi();

    //==============================================================================
    /** POST "/user/login" with the user's name and password; the answer holds the account's tokens.
        A missing body is refused before anything is sent. */
    pplx::task<std::shared_ptr<model::User>> userLogin (utility::string_t userAgent, std::shared_ptr<model::UserLoginInfo> userLoginInfo) const;

    /** GET "/user/loginstatus": whether the bearer token is still logged in. */
    pplx::task<std::shared_ptr<model::UserLoginStatus>> userLoginstatus (utility::string_t userAgent) const;

    /** POST "/user/logout" without a body; the answer's body is not read. */
    pplx::task<void> userLogout (utility::string_t userAgent) const;

    /** POST "/user/refresh": a renewed bearer token. A missing body is refused before anything is
        sent. */
    pplx::task<std::shared_ptr<model::RefreshResponse>> userRefresh (utility::string_t userAgent, std::shared_ptr<model::UserRefreshRequest> userRefreshRequest) const;

private:
    std::shared_ptr<ApiClient> apiClient;
};

} // namespace org::openapitools::client::api
