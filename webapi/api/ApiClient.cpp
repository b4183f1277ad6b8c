#include "webapi/api/ApiClient.h"

#include "webapi/api/ApiException.h"
#include "webapi/api/ServiceEndpoints.h"
#include "webapi/model/ModelBase.h"
#include "webapi/model/MultipartFormData.h"

#include <cpprest/http_client.h>
#include <openssl/crypto.h>

#include <sstream>

namespace org::openapitools::client::api
{

namespace
{
    /** The REST library's worker threads are joined by its own static destructors, which run
        after the crypto library's exit handler when that handler is registered: a worker that
        still frees a connection then waits on a lock the handler has destroyed, and the process
        never ends. Asking the crypto library, before anything else starts it, not to register the
        handler leaves its clean-up to the operating system. */
    [[maybe_unused]] const bool cryptoLibraryStartedWithoutExitHandler =
        OPENSSL_init_crypto (OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

    bool isControlCharacter (unsigned char c)
    {
        return c < 0x20 || c == 0x7f;
    }

    /** A header name must be a non-empty token: no controls, separators or spaces. */
    bool isValidHeaderName (const utility::string_t& name)
    {
        static const std::string separators = "()<>@,;:\\\"/[]?={} \t";

        return ! name.empty()
            && std::none_of (name.begin(), name.end(), [] (char c)
               {
                   return isControlCharacter (static_cast<unsigned char> (c)) || separators.find (c) != std::string::npos;
               });
    }

    /** CR, LF and other control characters would end the header early and inject others. */
    bool isValidHeaderValue (const utility::string_t& value)
    {
        return std::none_of (value.begin(), value.end(), [] (char c) { return isControlCharacter (static_cast<unsigned char> (c)); });
    }

    void checkHeader (const utility::string_t& name, const utility::string_t& value)
    {
        // The value is never part of the message: it may be a password or a token.
        if (! isValidHeaderName (name))
            throw ApiException (400, U("Refused a request header whose name holds characters that are not allowed"));

        if (! isValidHeaderValue (value))
            throw ApiException (400, U("Refused request header \"") + name + U("\": its value holds control characters"));
    }
}

ApiClient::ApiClient (std::shared_ptr<ApiConfiguration> configurationToUse, std::shared_ptr<RequestCancellation> cancellationToUse)
    : configuration (std::move (configurationToUse)),
      cancellation (std::move (cancellationToUse))
{
}

ApiClient::~ApiClient() = default;

std::shared_ptr<ApiConfiguration> ApiClient::getConfiguration() const
{
    return configuration;
}

const ApiClient::ResponseHandler& ApiClient::getResponseHandler() const
{
    return responseHandler;
}

void ApiClient::setResponseHandler (const ResponseHandler& handler)
{
    responseHandler = handler;
}

utility::string_t ApiClient::parameterToString (int64_t value)
{
    std::ostringstream stream;
    stream << value;
    return utility::conversions::to_string_t (stream.str());
}

pplx::task<web::http::http_response> ApiClient::callApi (
    const utility::string_t& path,
    const utility::string_t& method,
    const std::map<utility::string_t, utility::string_t>& queryParams,
    const std::shared_ptr<model::IHttpBody>& postBody,
    const std::map<utility::string_t, utility::string_t>& headerParams,
    const std::map<utility::string_t, utility::string_t>& formParams,
    const std::map<utility::string_t, std::shared_ptr<model::HttpContent>>& fileParams,
    const utility::string_t& contentType,
    const pplx::cancellation_token& token,
    const web::http::progress_handler& progress) const
{
    if (postBody != nullptr && ! formParams.empty())
        throw ApiException (400, U("Cannot have body and form params"));

    if (postBody != nullptr && ! fileParams.empty())
        throw ApiException (400, U("Cannot have body and file params"));

    if (! fileParams.empty() && contentType != U("multipart/form-data"))
        throw ApiException (400, U("Operations with file parameters must be called with multipart/form-data"));

    // Nothing below opens a socket before the address and every header have passed, nor once
    // the client's owner is going away.
    if (cancellation->isClosed())
        throw ApiException (500, U("Request not sent: the connection to the service is closing"));

    const auto baseUrl = configuration->getBaseUrl();

    if (baseUrl.empty())
        throw ApiException (500, ServiceEndpoints::notConfiguredMessage().toStdString());

    if (const auto check = ServiceEndpoints::checkUrl (juce::String (baseUrl)); check.failed())
        throw ApiException (500, check.getErrorMessage().toStdString());

    for (const auto& [name, value] : headerParams)
        checkHeader (name, value);

    // Every call has its own client object; the library keeps the request alive until it ends.
    auto httpConfig = configuration->getHttpConfig();
    httpConfig.set_max_redirects (0);
    httpConfig.set_validate_certificates (true);
    web::http::client::http_client client (baseUrl, httpConfig);

    web::http::http_request request;

    // The header collection compares names without regard to case and joins repeated names
    // with ", " in key order.
    for (const auto& [name, value] : headerParams)
        request.headers().add (name, value);

    if (! fileParams.empty())
    {
        auto multipart = std::make_shared<model::MultipartFormData>();

        for (const auto& [name, value] : formParams)
            multipart->add (model::ModelBase::toHttpContent (name, value, utility::string_t()));

        for (const auto& [name, file] : fileParams)
            multipart->add (model::ModelBase::toHttpContent (name, file));

        std::stringstream data;
        multipart->writeTo (data);
        auto bytes = data.str();
        const auto length = bytes.size();
        request.set_body (concurrency::streams::bytestream::open_istream (std::move (bytes)), length,
                          U("multipart/form-data; boundary=") + multipart->getBoundary());
    }
    else if (postBody != nullptr)
    {
        std::stringstream data;
        postBody->writeTo (data);
        auto bytes = data.str();
        const auto length = bytes.size();
        request.set_body (concurrency::streams::bytestream::open_istream (std::move (bytes)), length, contentType);
    }
    else if (contentType == U("application/json"))
    {
        if (! formParams.empty())
        {
            auto object = web::json::value::object();

            for (const auto& [name, value] : formParams)
                object[name] = web::json::value::string (value);

            request.set_body (object);
        }
    }
    else if (! formParams.empty())
    {
        web::uri_builder form;

        for (const auto& [name, value] : formParams)
            form.append_query (name, value, true);

        request.set_body (form.query(), U("application/x-www-form-urlencoded"));
    }

    web::uri_builder address (path);

    for (const auto& [name, value] : queryParams)
        address.append_query (name, value, true);

    request.set_request_uri (address.to_uri());
    request.set_method (method);

    if (! request.headers().has (web::http::header_names::user_agent))
    {
        const auto userAgent = configuration->getUserAgent();
        checkHeader (web::http::header_names::user_agent, userAgent);
        request.headers().add (web::http::header_names::user_agent, userAgent);
    }

    if (progress)
        request.set_progress_handler (progress);

    return client.request (request, token);
}

} // namespace org::openapitools::client::api
