/*
 * Holds one JSON value and, on writeTo, serializes it and writes its UTF-8 bytes into the stream.
 */
#include "webapi/model/JsonBody.h"

namespace org::openapitools::client::model
{

JsonBody::JsonBody (const web::json::value& value) : json (value) {}

JsonBody::~JsonBody() = default;

void JsonBody::writeTo (std::ostream& stream)
{
    stream << utility::conversions::to_utf8string (json.serialize());
}

} // namespace org::openapitools::client::model
