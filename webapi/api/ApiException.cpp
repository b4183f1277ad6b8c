/*
 * Builds the HTTP library's exception from a status and message, keeps a UTF-8 copy of the
 * message, and holds an optional stream of the answer's body.
 */
#include "webapi/api/ApiException.h"

namespace org::openapitools::client::api
{

ApiException::ApiException (int errorCode, const utility::string_t& messageText, std::shared_ptr<std::istream> contentStream)
    : web::http::http_exception (errorCode, messageText),
      message (utility::conversions::to_utf8string (messageText)),
      content (std::move (contentStream))
{
}

ApiException::~ApiException() = default;

const char* ApiException::what() const noexcept
{
    // The pointer refers into the stored UTF-8 copy and stays valid while the exception lives.
    return message.c_str();
}

std::shared_ptr<std::istream> ApiException::getContent() const
{
    return content;
}

} // namespace org::openapitools::client::api
