#pragma once

#include "webapi/api/ApiConfiguration.h"
#include "webapi/api/RequestCancellation.h"
#include "webapi/model/HttpContent.h"
#include "webapi/model/IHttpBody.h"

#include <cpprest/http_msg.h>

#include <functional>
#include <map>
#include <memory>

namespace org::openapitools::client::api
{

/** Turns the request that an operation describes (path, method, headers, body, parameters) into
    one HTTP request to the content service and returns the pending answer.

    Failures found before sending (wrong arguments, an address this build may not reach, header
    values that would break the request) are thrown as ApiException by the call itself; transport
    failures arrive through the task as the HTTP library's exception; so does the end of a
    request that the client's cancellation cancelled. Redirects are never followed
    (the bearer token must not reach another host) and TLS certificates are always verified.
*/
class ApiClient
{
public:
    using ResponseHandler = std::function<void (web::http::status_code, const web::http::http_headers&)>;

    /** A client on the configuration whose requests end with the given cancellation (by
        default one of its own; clients that share one end together). */
    explicit ApiClient (std::shared_ptr<ApiConfiguration> configuration,
                        std::shared_ptr<RequestCancellation> cancellation = std::make_shared<RequestCancellation>());
    virtual ~ApiClient();

    std::shared_ptr<ApiConfiguration> getConfiguration() const;

    /** Ends this client's requests: operations follow its token for the whole exchange, and
        once it is closed callApi refuses every request before anything is sent. */
    const std::shared_ptr<RequestCancellation>& getCancellation() const noexcept   { return cancellation; }

    /** An optional callable that operations call for every answer before checking it. */
    const ResponseHandler& getResponseHandler() const;
    void setResponseHandler (const ResponseHandler& handler);

    //==============================================================================
    /** Sends the request; cancelling the token closes its connection, also while the answer's
        body is still arriving. The progress handler, when given, is told on the HTTP library's
        thread how many bytes of the answer have arrived, each time more arrive: before they are
        handed on, so that it can end a call whose answer grows too large. */
    pplx::task<web::http::http_response> callApi (
        const utility::string_t& path,
        const utility::string_t& method,
        const std::map<utility::string_t, utility::string_t>& queryParams,
        const std::shared_ptr<model::IHttpBody>& postBody,
        const std::map<utility::string_t, utility::string_t>& headerParams,
        const std::map<utility::string_t, utility::string_t>& formParams,
        const std::map<utility::string_t, std::shared_ptr<model::HttpContent>>& fileParams,
        const utility::string_t& contentType,
        const pplx::cancellation_token& token = pplx::cancellation_token::none(),
        const web::http::progress_handler& progress = {}) const;

    /** The decimal text of a 64-bit integer, for path parameters. */
    static utility::string_t parameterToString (int64_t value);

private:
    std::shared_ptr<ApiConfiguration> configuration;
    const std::shared_ptr<RequestCancellation> cancellation;
    ResponseHandler responseHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApiClient)
};

} // namespace org::openapitools::client::api
