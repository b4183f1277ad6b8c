#include "webapi/model/ModelBase.h"

#include "core/JsonText.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace org::openapitools::client::model
{

namespace
{
    template <typename Number>
    std::string toText (Number value)
    {
        std::ostringstream stream;
        stream << value;
        return stream.str();
    }

    /** Reads the text the way a default-formatted stream extraction does; a text that does not
        read leaves 0 (false for bool). */
    template <typename Number>
    Number readNumber (const utility::string_t& text)
    {
        std::istringstream stream (utility::conversions::to_utf8string (text));
        Number value {};
        stream >> value;
        return value;
    }
}

ModelBase::ModelBase() = default;
ModelBase::~ModelBase() = default;

bool ModelBase::isSet() const
{
    return isSetFlag;
}

//==============================================================================
web::json::value ModelBase::toJson (int32_t value)                   { return web::json::value::number (value); }
web::json::value ModelBase::toJson (int64_t value)                   { return web::json::value::number (value); }
web::json::value ModelBase::toJson (double value)
{
    // JSON has no NaN or infinity: such a value is written as null, never as text no parser reads.
    return std::isfinite (value) ? web::json::value::number (value) : web::json::value::null();
}

web::json::value ModelBase::toJson (bool value)                      { return web::json::value::boolean (value); }
web::json::value ModelBase::toJson (const utility::string_t& value)  { return web::json::value::string (value); }
web::json::value ModelBase::toJson (const utility::char_t* value)    { return web::json::value::string (value); }

web::json::value ModelBase::toJson (const utility::datetime& value)
{
    // A date-time without a value (a text that was no date) would otherwise print as a date of
    // the year 1601, which reads back as a real one.
    if (! value.is_initialized())
        return web::json::value::null();

    return web::json::value::string (value.to_string (utility::datetime::ISO_8601));
}

//==============================================================================
bool ModelBase::fromJson (const web::json::value& json, int32_t& value)
{
    // Only a number written without fraction or exponent counts; 1.0 is refused, and so is a
    // number beyond the 32-bit range, which would otherwise be cut to another value.
    if (json.is_integer() && json.as_number().is_int32())
    {
        value = json.as_integer();
        return true;
    }

    value = 0;
    return false;
}

bool ModelBase::fromJson (const web::json::value& json, int64_t& value)
{
    value = 0;

    if (! json.is_number())
        return false;

    if (json.is_integer())
    {
        // An integer above the 64-bit range is refused rather than wrapped to a negative value.
        if (! json.as_number().is_int64())
            return false;

        value = json.as_number().to_int64();
        return true;
    }

    // Truncated toward zero; a number outside the 64-bit range (or not finite) has no
    // truncation and is refused instead of being converted with undefined behaviour.
    const auto number = json.as_double();
    constexpr auto limit = 9223372036854775808.0; // 2^63

    if (! std::isfinite (number) || number >= limit || number < -limit)
        return false;

    value = static_cast<int64_t> (number);
    return true;
}

bool ModelBase::fromJson (const web::json::value& json, double& value)
{
    if (json.is_number())
    {
        value = json.as_double();
        return true;
    }

    value = std::numeric_limits<double>::quiet_NaN();
    return false;
}

bool ModelBase::fromJson (const web::json::value& json, bool& value)
{
    value = json.is_boolean() && json.as_bool();
    return json.is_boolean();
}

bool ModelBase::fromJson (const web::json::value& json, utility::string_t& value)
{
    if (json.is_string())
    {
        value = json.as_string();
        return true;
    }

    value.clear();
    return false;
}

bool ModelBase::fromJson (const web::json::value& json, utility::datetime& value)
{
    // as_string() raises the JSON library's "not a string" error for other types; null reads
    // as a text that is no date-time.
    const auto text = json.is_null() ? utility::string_t (U("NULL")) : json.as_string();
    value = utility::datetime::from_string (text, utility::datetime::ISO_8601);
    return value.is_initialized();
}

//==============================================================================
std::shared_ptr<HttpContent> ModelBase::makePart (const utility::string_t& name, const std::string& utf8Text,
                                                  const utility::string_t& contentType)
{
    auto part = std::make_shared<HttpContent>();
    part->setName (name);
    part->setContentDisposition (U("form-data"));
    part->setContentType (contentType);
    part->setData (std::make_shared<std::stringstream> (utf8Text));
    return part;
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const utility::string_t& name, int32_t value, const utility::string_t& contentType)
{
    return makePart (name, toText (value), contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const utility::string_t& name, int64_t value, const utility::string_t& contentType)
{
    return makePart (name, toText (value), contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const utility::string_t& name, double value, const utility::string_t& contentType)
{
    return makePart (name, toText (value), contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const utility::string_t& name, bool value, const utility::string_t& contentType)
{
    return makePart (name, value ? "1" : "0", contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const utility::string_t& name, const utility::string_t& value,
                                                       const utility::string_t& contentType)
{
    return makePart (name, utility::conversions::to_utf8string (value), contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const utility::string_t& name, const utility::char_t* value,
                                                       const utility::string_t& contentType)
{
    return toHttpContent (name, utility::string_t (value), contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const utility::string_t& name, const utility::datetime& value,
                                                       const utility::string_t& contentType)
{
    const auto text = value.is_initialized() ? value.to_string (utility::datetime::ISO_8601) : utility::string_t();
    return makePart (name, utility::conversions::to_utf8string (text), contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const utility::string_t& name, const std::shared_ptr<HttpContent>& value)
{
    auto part = std::make_shared<HttpContent>();

    if (value != nullptr)
    {
        part->setName (name);
        part->setContentDisposition (value->getContentDisposition());
        part->setContentType (value->getContentType());
        part->setData (value->getData());
        part->setFileName (value->getFileName());
    }

    return part;
}

//==============================================================================
utility::string_t ModelBase::readText (const std::shared_ptr<HttpContent>& part)
{
    std::ostringstream text;
    part->writeTo (text);
    return utility::conversions::to_string_t (text.str());
}

bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, int32_t& value)
{
    if (part == nullptr)
        return false;

    value = readNumber<int32_t> (readText (part));
    return true;
}

bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, int64_t& value)
{
    if (part == nullptr)
        return false;

    value = readNumber<int64_t> (readText (part));
    return true;
}

bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, double& value)
{
    if (part == nullptr)
        return false;

    value = readNumber<double> (readText (part));
    return true;
}

bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, bool& value)
{
    if (part == nullptr)
        return false;

    value = readNumber<bool> (readText (part));
    return true;
}

bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, utility::string_t& value)
{
    if (part == nullptr)
        return false;

    value = readText (part);
    return true;
}

bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, utility::datetime& value)
{
    if (part == nullptr)
        return false;

    value = utility::datetime::from_string (readText (part), utility::datetime::ISO_8601);
    return true;
}

//==============================================================================
web::json::value ModelBase::parseJson (const utility::string_t& text)
{
    // The bytes are checked as UTF-8 before they become text, and the text must read to its end
    // with the guard's grammar, so the JSON library never goes deeper than the guard looked.
    const auto checked = JsonText::checkForeignText (text.data(), text.size());
    if (checked.failed())
        throw web::json::json_exception (checked.getErrorMessage().toRawUTF8());

    return web::json::value::parse (text);
}

utility::string_t ModelBase::makeNamePrefix (const utility::string_t& prefix)
{
    if (! prefix.empty() && prefix.back() != U('.'))
        return prefix + U(".");

    return prefix;
}

} // namespace org::openapitools::client::model
