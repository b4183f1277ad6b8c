#pragma once

#include "webapi/model/HttpContent.h"
#include "webapi/model/MultipartFormData.h"

#include <cpprest/asyncrt_utils.h>
#include <cpprest/json.h>

#include <memory>
#include <vector>

namespace org::openapitools::client::model
{

/** The base of every model class of the web-service client, and the home of the converters
    between field values and JSON values or multipart parts.

    A model class holds a value and an is-set flag per JSON key and implements the four
    (de)serialising operations with one converter call per field. A JSON value of the wrong type
    gives a false result and a fallback value, never an exception (date-times aside).
*/
class ModelBase
{
public:
    ModelBase();
    virtual ~ModelBase();

    //==============================================================================
    virtual void validate() = 0;

    virtual web::json::value toJson() const = 0;
    virtual bool fromJson (const web::json::value& json) = 0;

    virtual void toMultipart (std::shared_ptr<MultipartFormData> multipart, const utility::string_t& namePrefix) const = 0;
    virtual bool fromMultiPart (std::shared_ptr<MultipartFormData> multipart, const utility::string_t& namePrefix) = 0;

    virtual bool isSet() const;

    //==============================================================================
    /** Values to JSON; a double that is NaN or infinite gives null, as JSON has no such number,
        and so does a date-time without a value (rather than the text of a made-up date). */
    static web::json::value toJson (int32_t value);
    static web::json::value toJson (int64_t value);
    static web::json::value toJson (double value);
    static web::json::value toJson (bool value);
    static web::json::value toJson (const utility::string_t& value);
    static web::json::value toJson (const utility::char_t* value);
    static web::json::value toJson (const utility::datetime& value);
    template <typename T> static web::json::value toJson (const std::shared_ptr<T>& value);
    template <typename T> static web::json::value toJson (const std::vector<T>& values);

    /** JSON to values: true when the JSON value had the accepted type, else false and the
        fallback (0, NaN, false, empty, not set); an integer beyond the range of its type is the
        wrong type. Lists: false and untouched unless an array,
        otherwise every item appended and the AND of the item results. */
    static bool fromJson (const web::json::value& json, int32_t& value);
    static bool fromJson (const web::json::value& json, int64_t& value);
    static bool fromJson (const web::json::value& json, double& value);
    static bool fromJson (const web::json::value& json, bool& value);
    static bool fromJson (const web::json::value& json, utility::string_t& value);
    /** Throws the JSON library's "not a string" error for a value that is neither a string nor null. */
    static bool fromJson (const web::json::value& json, utility::datetime& value);
    template <typename T> static bool fromJson (const web::json::value& json, std::shared_ptr<T>& value);
    template <typename T> static bool fromJson (const web::json::value& json, std::vector<T>& values);

    //==============================================================================
    /** Values to "form-data" parts holding the value's text as UTF-8 (the empty text for a
        date-time without a value). A model gives its JSON text, and an empty model pointer a
        part with nothing set, which a model's own toMultipart never adds. */
    static std::shared_ptr<HttpContent> toHttpContent (const utility::string_t& name, int32_t value, const utility::string_t& contentType = {});
    static std::shared_ptr<HttpContent> toHttpContent (const utility::string_t& name, int64_t value, const utility::string_t& contentType = {});
    static std::shared_ptr<HttpContent> toHttpContent (const utility::string_t& name, double value, const utility::string_t& contentType = {});
    static std::shared_ptr<HttpContent> toHttpContent (const utility::string_t& name, bool value, const utility::string_t& contentType = {});
    static std::shared_ptr<HttpContent> toHttpContent (const utility::string_t& name, const utility::string_t& value, const utility::string_t& contentType = {});
    static std::shared_ptr<HttpContent> toHttpContent (const utility::string_t& name, const utility::char_t* value, const utility::string_t& contentType = {});
    static std::shared_ptr<HttpContent> toHttpContent (const utility::string_t& name, const utility::datetime& value, const utility::string_t& contentType = {});
    /** A copy of a part under a new name, sharing its data stream; an empty part gives an empty part. */
    static std::shared_ptr<HttpContent> toHttpContent (const utility::string_t& name, const std::shared_ptr<HttpContent>& value);
    template <typename T> static std::shared_ptr<HttpContent> toHttpContent (const utility::string_t& name, const std::shared_ptr<T>& value, const utility::string_t& contentType = {});
    template <typename T> static std::shared_ptr<HttpContent> toHttpContent (const utility::string_t& name, const std::vector<T>& values, const utility::string_t& contentType = {});

    /** Parts to values: false for an empty part pointer; otherwise true (the value is 0 or false
        when the text does not read). A list is read from the part's JSON text by the rules of
        fromJson (false and untouched for text that is no JSON array); an empty part pointer
        leaves it untouched and gives true. */
    static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, int32_t& value);
    static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, int64_t& value);
    static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, double& value);
    static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, bool& value);
    static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, utility::string_t& value);
    static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, utility::datetime& value);
    /** Throws the JSON library's error when the part's text is not valid JSON. */
    template <typename T> static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, std::shared_ptr<T>& value);
    template <typename T> static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, std::vector<T>& values);

    //==============================================================================
    /** Parses JSON text that came from outside after the product's size and nesting-depth
        check; throws the JSON library's exception for text that fails either. */
    static web::json::value parseJson (const utility::string_t& text);

    /** The name prefix of a model's parts: the prefix with "." appended unless it is empty or
        already ends in ".". */
    static utility::string_t makeNamePrefix (const utility::string_t& prefix);

protected:
    static std::shared_ptr<HttpContent> makePart (const utility::string_t& name, const std::string& utf8Text,
                                                  const utility::string_t& contentType);
    static utility::string_t readText (const std::shared_ptr<HttpContent>& part);

private:
    bool isSetFlag = false;
};

//==============================================================================
template <typename T>
web::json::value ModelBase::toJson (const std::shared_ptr<T>& value)
{
    return value != nullptr ? value->toJson() : web::json::value::null();
}

template <typename T>
web::json::value ModelBase::toJson (const std::vector<T>& values)
{
    std::vector<web::json::value> items;
    items.reserve (values.size());

    for (const auto& value : values)
        items.push_back (toJson (value));

    return web::json::value::array (std::move (items));
}

template <typename T>
bool ModelBase::fromJson (const web::json::value& json, std::shared_ptr<T>& value)
{
    if (value == nullptr)
        value = std::make_shared<T>();

    return value->fromJson (json);
}

template <typename T>
bool ModelBase::fromJson (const web::json::value& json, std::vector<T>& values)
{
    if (! json.is_array())
        return false;

    bool ok = true;

    for (const auto& item : json.as_array())
    {
        T element {};
        ok = fromJson (item, element) && ok;
        values.push_back (std::move (element));
    }

    return ok;
}

template <typename T>
std::shared_ptr<HttpContent> ModelBase::toHttpContent (const utility::string_t& name, const std::shared_ptr<T>& value,
                                                       const utility::string_t& contentType)
{
    if (value == nullptr)
        return std::make_shared<HttpContent>();

    return makePart (name, utility::conversions::to_utf8string (value->toJson().serialize()), contentType);
}

template <typename T>
std::shared_ptr<HttpContent> ModelBase::toHttpContent (const utility::string_t& name, const std::vector<T>& values,
                                                       const utility::string_t& contentType)
{
    return makePart (name, utility::conversions::to_utf8string (toJson (values).serialize()), contentType);
}

template <typename T>
bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, std::shared_ptr<T>& value)
{
    if (part == nullptr)
        return false;

    if (value == nullptr)
        value = std::make_shared<T>();

    return value->fromJson (parseJson (readText (part)));
}

template <typename T>
bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, std::vector<T>& values)
{
    if (part == nullptr)
        return true;

    web::json::value json;

    try
    {
        json = parseJson (readText (part));
    }
    catch (const web::json::json_exception&)
    {
        return false;   // like a member of the wrong kind: no list, and a false result
    }

    return fromJson (json, values);
}

} // namespace org::openapitools::client::model
