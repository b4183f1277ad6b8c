#pragma once

#include "webapi/api/ApiClient.h"
#include "webapi/model/ModelBase.h"

#include <cpprest/json.h>

#include <memory>
#include <vector>

namespace org::openapitools::client::api
{

/** One call of a service operation, the pipeline every operation class shares: the request
    (the default headers, "Accept", an optional "User-Agent" and JSON body), the checks of the
    answer's status and content type with the operation's own error texts, and the answer's
    JSON turned into a model, a list of models or nothing.

    An operation method builds one on the stack and returns the task of one of the fetch calls;
    the task keeps nothing of the operation object or its class, so either may go first.
*/
class ApiOperation
{
public:
    /** A request for the operation named `operationName` (as its error texts name it) with the
        method ("GET", "POST" or "PUT") and the path literal below the base address. */
    ApiOperation (const ApiClient& client, const char* operationName,
                  const utility::string_t& method, const utility::string_t& pathLiteral);

    //==============================================================================
    /** Replaces every "{name}" of the path with the identifier's decimal text ("-7" for -7). */
    ApiOperation& withPathParameter (const utility::string_t& name, int64_t value);

    /** Sends the text as "User-Agent", also when it is empty, in place of a default header of
        that name. Without it the client adds the configuration's user agent. */
    ApiOperation& withUserAgent (const utility::string_t& userAgent);

    /** Sends the model's JSON as an "application/json" body. A missing model is refused at
        once with ApiException 400 "Missing required parameter '<parameter>' when calling
        <className>-><operation>", before anything is sent. */
    ApiOperation& withJsonBody (const std::shared_ptr<model::ModelBase>& body,
                                const char* parameterName, const char* className);

    //==============================================================================
    /** Sends the request; the task yields a new model filled from the answer's JSON, whatever
        JSON value that is (a model that reads nothing has no field set). */
    template <typename Model>
    pplx::task<std::shared_ptr<Model>> fetchModel() const;

    /** Sends the request; the task yields one new model per element of the answer's JSON array,
        in order, and fails with the JSON library's "not an array" error for any other value. */
    template <typename Model>
    pplx::task<std::vector<std::shared_ptr<Model>>> fetchModelList() const;

    /** Sends the request; the task completes once the answer passed its checks. The body is
        never read as JSON. */
    pplx::task<void> fetchNothing() const;

private:
    /** The request sent, and the task of the checked answer's body text. Throws what the client
        refuses before sending. */
    pplx::task<utility::string_t> fetchText() const;
    pplx::task<web::json::value> fetchJson() const;

    const ApiClient& client;
    utility::string_t operationName, method, path, userAgent;
    bool hasUserAgent = false;
    std::shared_ptr<model::IHttpBody> body;
};

//==============================================================================
template <typename Model>
pplx::task<std::shared_ptr<Model>> ApiOperation::fetchModel() const
{
    return fetchJson().then ([] (const web::json::value& json)
    {
        auto result = std::make_shared<Model>();
        result->fromJson (json);    // a model read only in part is still the answer
        return result;
    });
}

template <typename Model>
pplx::task<std::vector<std::shared_ptr<Model>>> ApiOperation::fetchModelList() const
{
    return fetchJson().then ([] (const web::json::value& json)
    {
        const auto& elements = json.as_array();    // the JSON library's "not an array" error
        std::vector<std::shared_ptr<Model>> result;
        result.reserve (elements.size());

        for (const auto& element : elements)
        {
            auto item = std::make_shared<Model>();
            item->fromJson (element);
            result.push_back (std::move (item));
        }

        return result;
    });
}

} // namespace org::openapitools::client::api
