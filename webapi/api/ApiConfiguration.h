#pragma once

#include <cpprest/details/basic_types.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace web::http::client
{
    class http_client_config;
}

namespace org::openapitools::client::api
{

/** What every request of the web-service client shares: the base address, the default headers,
    the HTTP client settings and the user-agent text.

    The default headers change while requests are being built on other threads (the account's
    bearer token), so they are read and written only as whole copies under a lock. The base
    address, user agent and HTTP settings are set up before the first request.
*/
class ApiConfiguration
{
public:
    ApiConfiguration();
    virtual ~ApiConfiguration();

    //==============================================================================
    utility::string_t getBaseUrl() const;
    void setBaseUrl (const utility::string_t& value);

    /** A copy of the default headers, taken under the lock. */
    std::map<utility::string_t, utility::string_t> getDefaultHeaders() const;

    /** Adds or replaces one default header; every request built afterwards carries it. */
    void setDefaultHeader (const utility::string_t& name, const utility::string_t& value);
    void removeDefaultHeader (const utility::string_t& name);

    /** Called on the requesting thread before every request takes the default headers, outside
        this object's lock (it may change them): the account's check that the held session is
        still the one of the token file. Empty by default. */
    void setBeforeRequest (std::function<void()> call);
    void runBeforeRequest() const;

    /** The HTTP client settings (time-out 30 s by default, extra CA). Redirects and certificate
        checks are not taken from here: the client never follows a redirect and always verifies. */
    web::http::client::http_client_config& getHttpConfig();
    const web::http::client::http_client_config& getHttpConfig() const;

    utility::string_t getUserAgent() const;
    void setUserAgent (const utility::string_t& value);

private:
    mutable std::mutex lock;
    utility::string_t baseUrl;
    std::map<utility::string_t, utility::string_t> defaultHeaders;
    std::function<void()> beforeRequest;
    std::unique_ptr<web::http::client::http_client_config> httpConfig;
    utility::string_t userAgent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApiConfiguration)
};

} // namespace org::openapitools::client::api
