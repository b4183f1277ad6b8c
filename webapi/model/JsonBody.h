#pragma once

#include "webapi/model/IHttpBody.h"

#include <cpprest/json.h>

namespace org::openapitools::client::model
{

/** A request body that holds one JSON value and writes it as compact UTF-8 JSON text. */
class JsonBody : public IHttpBody
{
public:
    explicit JsonBody (const web::json::value& value);
    ~JsonBody() override;

    void writeTo (std::ostream& stream) override;

private:
    web::json::value json;
};

} // namespace org::openapitools::client::model
