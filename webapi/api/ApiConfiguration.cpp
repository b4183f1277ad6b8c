/*
 * Holds the settings that all requests share behind one mutex. Getters return copies and setters
 * replace values under that lock, so a header changed on one thread never tears a copy that
 * another thread is taking. The HTTP settings object is created once in the constructor and handed
 * out by reference without the lock. The before-request callable is copied out under the lock and
 * run outside it.
 */
#include "webapi/api/ApiConfiguration.h"

#include <cpprest/http_client.h>

namespace org::openapitools::client::api
{

ApiConfiguration::ApiConfiguration()
    : httpConfig (std::make_unique<web::http::client::http_client_config>())
{
}

ApiConfiguration::~ApiConfiguration() = default;

utility::string_t ApiConfiguration::getBaseUrl() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return baseUrl;
}

void ApiConfiguration::setBaseUrl (const utility::string_t& value)
{
    const std::lock_guard<std::mutex> guard (lock);
    baseUrl = value;
}

std::map<utility::string_t, utility::string_t> ApiConfiguration::getDefaultHeaders() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return defaultHeaders;
}

void ApiConfiguration::setDefaultHeader (const utility::string_t& name, const utility::string_t& value)
{
    const std::lock_guard<std::mutex> guard (lock);
    defaultHeaders[name] = value;
}

void ApiConfiguration::removeDefaultHeader (const utility::string_t& name)
{
    const std::lock_guard<std::mutex> guard (lock);
    defaultHeaders.erase (name);
}

void ApiConfiguration::setBeforeRequest (std::function<void()> call)
{
    const std::lock_guard<std::mutex> guard (lock);
    beforeRequest = std::move (call);
}

void ApiConfiguration::runBeforeRequest() const
{
    std::function<void()> call;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Only the copy is taken under the lock. It is called after the lock is released, so the
        // callable may itself call setDefaultHeader or removeDefaultHeader without deadlocking on
        // this non-recursive mutex.
        call = beforeRequest;
    }

    if (call)
        call();
}

web::http::client::http_client_config& ApiConfiguration::getHttpConfig()
{
    return *httpConfig;
}

const web::http::client::http_client_config& ApiConfiguration::getHttpConfig() const
{
    return *httpConfig;
}

utility::string_t ApiConfiguration::getUserAgent() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return userAgent;
}

void ApiConfiguration::setUserAgent (const utility::string_t& value)
{
    const std::lock_guard<std::mutex> guard (lock);
    userAgent = value;
}

} // namespace org::openapitools::client::api
