/*
 * Wraps the content service's account calls: each method builds one ApiOperation on the shared
 * client from an operation name, HTTP method and path, attaches a JSON body when the call takes
 * one, sets the caller's user agent, and finishes with fetchModel for a typed answer or
 * fetchNothing.
 */
#include "webapi/api/UserApi.h"

#include "webapi/api/ApiOperation.h"

namespace org::openapitools::client::api
{

// Every call dereferences this client, so it must not be empty.
UserApi::UserApi (std::shared_ptr<ApiClient> client)
    : apiClient (std::move (client))
{
}

UserApi::~UserApi() = default;

pplx::task<std::shared_ptr<model::User>> UserApi::userLogin (utility::string_t userAgent, std::shared_ptr<model::UserLoginInfo> userLoginInfo) const
{
    return ApiOperation (*apiClient, "userLogin", U("POST"), U("/user/login"))
        .withJsonBody (userLoginInfo, "userLoginInfo", "UserApi")
        .withUserAgent (userAgent)
        .fetchModel<model::User>();
}

pplx::task<std::shared_ptr<model::UserLoginStatus>> UserApi::userLoginstatus (utility::string_t userAgent) const
{
    return ApiOperation (*apiClient, "userLoginstatus", U("GET"), U("/user/loginstatus"))
        .withUserAgent (userAgent)
        .fetchModel<model::UserLoginStatus>();
}

// Only this call ends in fetchNothing, so its task completes without a value.
pplx::task<void> UserApi::userLogout (utility::string_t userAgent) const
{
    return ApiOperation (*apiClient, "userLogout", U("POST"), U("/user/logout"))
        .withUserAgent (userAgent)
        .fetchNothing();
}

pplx::task<std::shared_ptr<model::RefreshResponse>> UserApi::userRefresh (utility::string_t userAgent, std::shared_ptr<model::UserRefreshRequest> userRefreshRequest) const
{
    return ApiOperation (*apiClient, "userRefresh", U("POST"), U("/user/refresh"))
        .withJsonBody (userRefreshRequest, "userRefreshRequest", "UserApi")
        .withUserAgent (userAgent)
        .fetchModel<model::RefreshResponse>();
}

} // namespace org::openapitools::client::api
