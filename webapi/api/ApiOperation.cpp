#include "webapi/api/ApiOperation.h"

#include "core/JsonText.h"
#include "webapi/api/ApiException.h"
#include "webapi/api/RequestBounds.h"
#include "webapi/model/JsonBody.h"

#include <cpprest/http_client.h>
#include <cpprest/http_msg.h>

#include <sstream>

namespace org::openapitools::client::api
{

namespace
{
    const utility::string_t jsonMediaType = U("application/json");
}

ApiOperation::ApiOperation (const ApiClient& clientToUse, const char* name,
                            const utility::string_t& httpMethod, const utility::string_t& pathLiteral)
    : client (clientToUse),
      operationName (utility::conversions::to_string_t (name)),
      method (httpMethod),
      path (pathLiteral)
{
}

ApiOperation& ApiOperation::withPathParameter (const utility::string_t& name, int64_t value)
{
    const auto placeholder = U("{") + name + U("}");
    const auto text = web::uri::encode_uri (ApiClient::parameterToString (value));

    for (auto position = path.find (placeholder); position != utility::string_t::npos;
         position = path.find (placeholder, position + text.size()))
        path.replace (position, placeholder.size(), text);

    return *this;
}

ApiOperation& ApiOperation::withUserAgent (const utility::string_t& text)
{
    userAgent = text;
    hasUserAgent = true;
    return *this;
}

ApiOperation& ApiOperation::withJsonBody (const std::shared_ptr<model::ModelBase>& model,
                                          const char* parameterName, const char* className)
{
    if (model == nullptr)
        throw ApiException (400, U("Missing required parameter '") + utility::conversions::to_string_t (parameterName)
                                   + U("' when calling ") + utility::conversions::to_string_t (className)
                                   + U("->") + operationName);

    body = std::make_shared<model::JsonBody> (model->toJson());
    return *this;
}

//==============================================================================
pplx::task<utility::string_t> ApiOperation::fetchText() const
{
    // The default headers as they are now, after the configuration's check before each request;
    // "Accept" and the user agent replace defaults of the identical name.
    client.getConfiguration()->runBeforeRequest();
    auto headers = client.getConfiguration()->getDefaultHeaders();
    headers[U("Accept")] = jsonMediaType;

    if (hasUserAgent)
        headers[U("User-Agent")] = userAgent;

    // The time-out bounds the whole call, the body included (the client's cancellation ends it
    // at once), and no answer is read past the largest JSON text that would be accepted. The
    // clock starts only once the client has sent the request: a call it refuses (offline, say,
    // as a last usage event at process exit is) never reaches the HTTP library's thread pool,
    // which may be gone by then.
    const auto timeout = client.getConfiguration()->getHttpConfig().timeout<std::chrono::milliseconds>();
    auto bounds = RequestBounds::create (operationName, timeout, JsonText::defaultMaximumSize,
                                         client.getCancellation()->getToken());

    auto answer = client.callApi (path, method, {}, body, headers, {}, {}, jsonMediaType, bounds->getToken(),
                                  bounds->getProgressHandler());
    bounds->startClock();

    // The answer step keeps its own copy of the handler, so that neither the client nor the
    // operation object has to outlive the task.
    return answer.then ([handler = client.getResponseHandler(), name = operationName, bounds] (pplx::task<web::http::http_response> sent)
    {
        auto response = bounds->takeAnswer (sent);

        if (handler)
            handler (response.status_code(), response.headers());

        const auto status = response.status_code();

        if (status >= 400)
        {
            return bounds->readBody (response).then (
                [status, message = U("error calling ") + name + U(": ") + response.reason_phrase()] (const std::string& text)
                    -> utility::string_t
            {
                throw ApiException (status, message, std::make_shared<std::istringstream> (text));
            });
        }

        const auto& responseHeaders = response.headers();

        if (const auto type = responseHeaders.find (web::http::header_names::content_type);
            type != responseHeaders.end() && type->second.find (jsonMediaType) == utility::string_t::npos)
        {
            return bounds->readBody (response).then (
                [message = U("error calling ") + name + U(": unexpected response type: ") + type->second] (const std::string& text)
                    -> utility::string_t
            {
                throw ApiException (500, message, std::make_shared<std::istringstream> (text));
            });
        }

        // Without a Content-Type the answer counts as empty text, as the HTTP library's own text
        // extraction gives it; the connection is closed rather than the body read.
        if (responseHeaders.find (web::http::header_names::content_type) == responseHeaders.end())
        {
            bounds->discardBody();
            return pplx::task_from_result (utility::string_t());
        }

        return bounds->readBody (response);
    }).then ([bounds] (pplx::task<utility::string_t> text)
    {
        bounds->finish();
        return text.get();
    });
}

pplx::task<web::json::value> ApiOperation::fetchJson() const
{
    return fetchText().then ([] (const utility::string_t& text)
    {
        return model::ModelBase::parseJson (text);
    });
}

pplx::task<void> ApiOperation::fetchNothing() const
{
    return fetchText().then ([] (const utility::string_t&) {});
}

} // namespace org::openapitools::client::api
