#pragma once

#include <cpprest/http_msg.h>

#include <istream>
#include <memory>
#include <string>

namespace org::openapitools::client::api
{

/** The error that the web-service client and its operations throw for failures they find
    themselves: an HTTP status (or 400/500 for the client's own checks) in the error code, a
    message, and the answer's body when there was one. */
class ApiException : public web::http::http_exception
{
public:
    ApiException (int errorCode, const utility::string_t& message,
                  std::shared_ptr<std::istream> content = nullptr);
    ~ApiException() override;

    const char* what() const noexcept override;

    /** The answer's body as UTF-8 bytes; null for errors raised before any answer existed. */
    std::shared_ptr<std::istream> getContent() const;

private:
    std::string message;
    std::shared_ptr<std::istream> content;
};

} // namespace org::openapitools::client::api
