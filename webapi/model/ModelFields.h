#pragma once

#include "webapi/model/ModelBase.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace org::openapitools::client::model
{

/** The four field operations every generated model class runs once per key, in table order:
    each reads or writes one value and its is-set flag through the converters of `ModelBase`.
*/
class ModelFields
{
public:
    /** Writes a set field under its key; a field that is not set is left out. */
    template <typename T>
    static void writeMember (web::json::value& object, const utility::char_t* key, const T& field, bool isSet)
    {
        if (isSet)
            object[key] = ModelBase::toJson (field);
    }

    /** Reads the member of that key from an object. An absent or null member leaves the field and
        its flag alone; any other member is converted into a fresh value that replaces the field
        (the converter's fallback when it has the wrong type), raises the flag and ANDs the
        converter's result into `ok`. */
    template <typename T>
    static void readMember (const web::json::value& object, const utility::char_t* key, T& field, bool& isSet, bool& ok)
    {
        const auto& members = object.as_object();
        const auto found = members.find (key);

        if (found == members.end() || found->second.is_null())
            return;

        T value {};
        ok = ModelBase::fromJson (found->second, value) && ok;
        field = std::move (value);
        isSet = true;
    }

    /** Adds a set field as one "form-data" part of that name; a nested model's part carries
        "application/json", every other part no content type. A set nested model whose pointer
        is empty adds no part: it has no text to send, and a part without name or data would
        only confuse the receiver. */
    template <typename T>
    static void writePart (MultipartFormData& multipart, const utility::string_t& name, const T& field, bool isSet)
    {
        if (! isSet)
            return;

        if constexpr (isModel<T>)
        {
            if (field == nullptr)
                return;
        }

        multipart.add (ModelBase::toHttpContent (name, field, isModel<T> ? utility::string_t (U("application/json"))
                                                                        : utility::string_t()));
    }

    /** Reads the part of that name, when there is one, into a fresh value that replaces the field,
        raises the flag and ANDs the converter's result into `ok`. */
    template <typename T>
    static void readPart (const MultipartFormData& multipart, const utility::string_t& name, T& field, bool& isSet, bool& ok)
    {
        if (! multipart.hasContent (name))
            return;

        T value {};
        ok = ModelBase::fromHttpContent (multipart.getContent (name), value) && ok;
        field = std::move (value);
        isSet = true;
    }

private:
    template <typename T> struct IsModelPointer : std::false_type {};
    template <typename T> struct IsModelPointer<std::shared_ptr<T>> : std::is_base_of<ModelBase, T> {};

    template <typename T>
    static constexpr bool isModel = IsModelPointer<T>::value;

    ModelFields() = delete;
};

} // namespace org::openapitools::client::model
