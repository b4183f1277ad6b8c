#pragma once

#include <ostream>

namespace org::openapitools::client::model
{

/** A request body of the web-service client: an object that writes its own bytes into a stream.
    The API client writes it into memory and sends those bytes. */
class IHttpBody
{
public:
    virtual ~IHttpBody() = default;

    /** Writes the whole body into the stream. */
    virtual void writeTo (std::ostream& stream) = 0;
};

} // namespace org::openapitools::client::model
