// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "core/Numeric.h"
#include "tools/fixtures/HostileTexts.h"
#include "webapi/model/ModelBase.h"

#include <cmath>
#include <functional>
#include <sstream>

using namespace org::openapitools::client::model;

namespace
{
    /** A model with one field of several converter families, written the way every model class
        of the client is written. */
    class SampleModel : public ModelBase
    {
    public:
        // An empty override: SampleModel has no field rules to check, and none of the tests below
        // call it.
        void validate() override {}

        // Writes only the fields whose flag is raised, so an untouched model serializes as "{}". A
        // raised flag with a null child pointer writes "child":null, as ModelReadsSetFields...
        // shows. The serialized keys come out in key order, as the expected texts in this file
        // show.
        web::json::value toJson() const override
        {
            auto json = web::json::value::object();
            if (countIsSet)    json[U("count")] = ModelBase::toJson (count);
            if (nameIsSet)     json[U("name")] = ModelBase::toJson (name);
            if (valuesIsSet)   json[U("values")] = ModelBase::toJson (values);
            if (childIsSet)    json[U("child")] = ModelBase::toJson (child);
            return json;
        }

        // Every field is read even after an earlier one fails, and ok collects them. For example
        // {"name": 5, "count": null, "values": [3]} gives false for name, skips the null count,
        // still reads values, and so returns false with name and values set.
        bool fromJson (const web::json::value& json) override
        {
            bool ok = true;
            read (json, U("count"), ok, count, countIsSet);
            read (json, U("name"), ok, name, nameIsSet);
            read (json, U("values"), ok, values, valuesIsSet);
            read (json, U("child"), ok, child, childIsSet);
            return ok;
        }

        // Adds one part per set field, named by the prefix plus the field name. makeNamePrefix
        // adds a dot only to a non-empty prefix that lacks one, so "trackEvent" gives the part
        // "trackEvent.count".
        void toMultipart (std::shared_ptr<MultipartFormData> multipart, const utility::string_t& prefix) const override
        {
            const auto namePrefix = makeNamePrefix (prefix);
            if (countIsSet)  multipart->add (ModelBase::toHttpContent (namePrefix + U("count"), count));
            if (nameIsSet)   multipart->add (ModelBase::toHttpContent (namePrefix + U("name"), name));
            if (valuesIsSet) multipart->add (ModelBase::toHttpContent (namePrefix + U("values"), values));
            if (childIsSet)  multipart->add (ModelBase::toHttpContent (namePrefix + U("child"), child));
        }

        // Mirrors fromJson for parts. A missing part leaves its field and flag alone. Every
        // present part is read, and ok is false if any converter failed.
        bool fromMultiPart (std::shared_ptr<MultipartFormData> multipart, const utility::string_t& prefix) override
        {
            const auto namePrefix = makeNamePrefix (prefix);
            bool ok = true;
            readPart (*multipart, namePrefix + U("count"), ok, count, countIsSet);
            readPart (*multipart, namePrefix + U("name"), ok, name, nameIsSet);
            readPart (*multipart, namePrefix + U("values"), ok, values, valuesIsSet);
            readPart (*multipart, namePrefix + U("child"), ok, child, childIsSet);
            return ok;
        }

        // The fields are public so the tests can set values and flags directly. The flags tell an
        // absent field apart from one holding its default, such as count 0.
        int32_t count = 0;
        utility::string_t name;
        std::vector<int32_t> values;
        std::shared_ptr<SampleModel> child;
        bool countIsSet = false, nameIsSet = false, valuesIsSet = false, childIsSet = false;

    private:
        // An absent key and a JSON null both leave field and flag untouched. Any other value is
        // converted into a fresh temporary that is stored, with the flag raised, even when the
        // converter fails. So a failed field keeps the converter's fallback, for example "" for
        // name 5. The conversion is written before "&& ok" so it still runs after an earlier
        // failure.
        template <typename T>
        static void read (const web::json::value& json, const utility::string_t& key, bool& ok, T& field, bool& isSet)
        {
            if (json.has_field (key) && ! json.at (key).is_null())
            {
                // Starting from a value-initialized temporary matters for lists. Their converter
                // appends, so reading straight into the field would add to its old items.
                T value {};
                ok = ModelBase::fromJson (json.at (key), value) && ok;
                field = value;
                isSet = true;
            }
        }

        // The same rules as read, but presence is decided by the part name. A present part is
        // always converted; there is no null case here.
        template <typename T>
        static void readPart (MultipartFormData& multipart, const utility::string_t& name, bool& ok, T& field, bool& isSet)
        {
            if (multipart.hasContent (name))
            {
                T value {};
                ok = ModelBase::fromHttpContent (multipart.getContent (name), value) && ok;
                field = value;
                isSet = true;
            }
        }
    };

    // Prints NaN as "nan" so the expected texts do not depend on how the stream spells it. Other
    // values use the stream's default six significant digits, for example 2.5 as "2.5".
    std::string show (double value)
    {
        if (std::isnan (value))
            return "nan";
        std::ostringstream stream;
        stream << value;
        return stream.str();
    }

    /** Reads the JSON text with the converter of the named value type; gives the result and
        the value written, as text. */
    std::pair<bool, std::string> convert (const std::string& type, const std::string& jsonText)
    {
        // Each branch below starts from a marker value: -1, true, "old", or a list holding 9. The
        // marker shows whether the converter overwrote the value. For example int32 from "1.5"
        // yields "0", not "-1", so the failing converter still wrote its fallback of 0.
        const auto json = web::json::value::parse (jsonText);

        if (type == "int32")  { int32_t v = -1; const bool ok = ModelBase::fromJson (json, v); return { ok, std::to_string (v) }; }
        if (type == "int64")  { int64_t v = -1; const bool ok = ModelBase::fromJson (json, v); return { ok, std::to_string (v) }; }
        // A double that failed keeps no marker either: the table expects "nan" for "\"7\"" and
        // "false", which show prints as "nan".
        if (type == "double") { double v = -1;  const bool ok = ModelBase::fromJson (json, v); return { ok, show (v) }; }
        if (type == "bool")   { bool v = true;  const bool ok = ModelBase::fromJson (json, v); return { ok, v ? "true" : "false" }; }
        if (type == "string") { utility::string_t v = "old"; const bool ok = ModelBase::fromJson (json, v); return { ok, "'" + v + "'" }; }

        if (type == "datetime")
        {
            // A default-constructed date-time has no value; it is shown as "unset" so a failed
            // read can be told from a parsed one.
            utility::datetime v;
            const bool ok = ModelBase::fromJson (json, v);
            return { ok, v.is_initialized() ? v.to_string (utility::datetime::ISO_8601) : "unset" };
        }

        // The generic lambda serves both int and double lists by casting each item to double for
        // show. The int32 list {9, 1, 0, 2} therefore prints as "[9,1,0,2]".
        auto showList = [] (const auto& list)
        {
            std::string out = "[";
            for (size_t i = 0; i < list.size(); ++i)
                out += (i > 0 ? "," : "") + show (static_cast<double> (list[i]));
            return out + "]";
        };

        // The list starts as {9} because the converter appends. Reading [1, "a", 2] gives
        // [9,1,0,2]: the 9 survives, and the string item becomes its fallback 0.
        if (type == "int32[]")  { std::vector<int32_t> v { 9 }; const bool ok = ModelBase::fromJson (json, v); return { ok, showList (v) }; }
        if (type == "double[]") { std::vector<double> v;        const bool ok = ModelBase::fromJson (json, v); return { ok, showList (v) }; }

        if (type == "string[]")
        {
            // Items are quoted and joined without separators. ["a", 3] gives 'a' followed by ''
            // for the failed item's empty fallback, that is 'a'''.
            std::vector<utility::string_t> v;
            const bool ok = ModelBase::fromJson (json, v);
            std::string out;
            for (const auto& s : v)
                out += "'" + s + "'";
            return { ok, out };
        }

        if (type == "int32[][]")
        {
            // Inner lists are printed back to back. For [[1, 2], 3, []] the non-array item 3
            // becomes an empty inner list, giving [1,2][][].
            std::vector<std::vector<int32_t>> v;
            const bool ok = ModelBase::fromJson (json, v);
            std::string out;
            for (const auto& inner : v)
                out += showList (inner);
            return { ok, out };
        }

        if (type == "model")
        {
            // The pointer starts null; "null" in the result means the converter left it so.
            std::shared_ptr<SampleModel> v;
            const bool ok = ModelBase::fromJson (json, v);
            return { ok, v == nullptr ? "null" : utility::conversions::to_utf8string (v->toJson().serialize()) };
        }

        if (type == "model[]")
        {
            std::vector<std::shared_ptr<SampleModel>> v;
            const bool ok = ModelBase::fromJson (json, v);
            // The list is shown through ModelBase::toJson of the whole vector, so a null element
            // would print as null.
            return { ok, utility::conversions::to_utf8string (ModelBase::toJson (v).serialize()) };
        }

        // An unknown type name fails the test and returns false with an empty text, which then
        // also mismatches the expected case.
        ADD_FAILURE() << "no converter " << type;
        return {};
    }

    std::shared_ptr<HttpContent> textPart (const std::string& text)
    {
        // A part with only a data stream set, standing for a received multipart field; name, type
        // and disposition stay at their defaults.
        auto part = std::make_shared<HttpContent>();
        part->setData (std::make_shared<std::stringstream> (text));
        return part;
    }

    std::string partText (const std::shared_ptr<HttpContent>& part)
    {
        // Copies the part's data stream into a string, so the tests can compare what toHttpContent
        // wrote.
        std::ostringstream out;
        part->writeTo (out);
        return out.str();
    }
}

TEST (ModelBase, JsonConvertersAcceptTheirTypeAndFallBackOtherwise)
{
    // Each case names a converter, the JSON input, the expected return, and the text convert makes
    // of the value afterwards.
    struct Case { const char* type; const char* json; bool result; const char* value; };

    // The int32 cases show that "1.0" and "1e2" fail, while int64 accepts "1.0" and "2.9",
    // truncating to 1 and 2. An int64 of 1e300, beyond the 64-bit range, fails with 0.
    const Case cases[] = {
        // 32-bit integer: only numbers held as integers.
        { "int32", "7", true, "7" },
        { "int32", "-42", true, "-42" },
        { "int32", "1.0", false, "0" },
        { "int32", "1.5", false, "0" },
        { "int32", "1e2", false, "0" },
        { "int32", "\"7\"", false, "0" },
        { "int32", "true", false, "0" },
        { "int32", "null", false, "0" },
        { "int32", "[7]", false, "0" },
        // 64-bit integer: any number, floating ones truncated toward zero.
        { "int64", "9007199254740993", true, "9007199254740993" },
        { "int64", "-9223372036854775808", true, "-9223372036854775808" },
        { "int64", "1.0", true, "1" },
        { "int64", "2.9", true, "2" },
        { "int64", "-2.9", true, "-2" },
        { "int64", "1e300", false, "0" },
        { "int64", "\"1\"", false, "0" },
        { "int64", "{}", false, "0" },
        // double: any number, NaN otherwise.
        { "double", "7", true, "7" },
        { "double", "-0.25", true, "-0.25" },
        { "double", "\"7\"", false, "nan" },
        { "double", "false", false, "nan" },
        // bool: only JSON booleans.
        { "bool", "true", true, "true" },
        { "bool", "false", true, "false" },
        { "bool", "1", false, "false" },
        { "bool", "\"true\"", false, "false" },
        // text: only JSON strings.
        { "string", "\"J\\u00f6rg\"", true, "'J\xc3\xb6rg'" },
        { "string", "7", false, "''" },
        { "string", "null", false, "''" },
        // date-time: an ISO 8601 string; null reads as no date-time.
        { "datetime", "\"2024-02-29T13:14:15Z\"", true, "2024-02-29T13:14:15Z" },
        { "datetime", "\"yesterday\"", false, "unset" },
        { "datetime", "null", false, "unset" },
        // lists: untouched unless an array; every item appended with its fallback.
        { "int32[]", "[1, \"a\", 2]", false, "[9,1,0,2]" },
        { "int32[]", "[]", true, "[9]" },
        { "int32[]", "{}", false, "[9]" },
        { "double[]", "[1, 2.5]", true, "[1,2.5]" },
        { "string[]", "[\"a\", 3]", false, "'a'''" },
        { "int32[][]", "[[1, 2], 3, []]", false, "[1,2][][]" },
        // nested models: a value that is no object gives an object with nothing set.
        { "model", "{\"count\": 3}", true, "{\"count\":3}" },
        { "model", "[1, 2]", true, "{}" },
        { "model", "{\"count\": 1.5}", false, "{\"count\":0}" },
        { "model[]", "[1, {\"name\": \"x\"}]", true, "[{},{\"name\":\"x\"}]" },
        { "model[]", "[{\"name\": 1}, null]", false, "[{\"name\":\"\"},{}]" },
        { "model[]", "\"x\"", false, "[]" },
    };

    for (const auto& c : cases)
    {
        // The structured binding splits convert's pair. Each failure message names the type and
        // the input, since one table row alone does not identify the case.
        const auto [result, value] = convert (c.type, c.json);
        EXPECT_EQ (result, c.result) << c.type << " from " << c.json;
        EXPECT_EQ (value, c.value) << c.type << " from " << c.json;
    }
}

// Unlike the other converters, which fall back, the date-time converter lets the JSON library's
// exception out for a number. A string or null is needed to get the fallback.
TEST (ModelBase, DateTimeFromAJsonValueThatIsNeitherStringNorNullThrows)
{
    utility::datetime value;
    EXPECT_THROW (ModelBase::fromJson (web::json::value::number (7), value), web::json::json_exception);
}

TEST (ModelBase, ValuesToJsonAndBack)
{
    // Integers serialize exactly: 1 << 40 as 1099511627776, with no floating form.
    EXPECT_EQ (ModelBase::toJson (int32_t (-7)).serialize(), "-7");
    EXPECT_EQ (ModelBase::toJson (int64_t (1) << 40).serialize(), "1099511627776");
    // 2.0 stays a double value rather than collapsing to the integer 2.
    EXPECT_TRUE (ModelBase::toJson (2.0).is_double());
    EXPECT_EQ (ModelBase::toJson (true).serialize(), "true");
    // Without a text overload, a string literal would match the bool converter through
    // pointer-to-bool conversion and serialize as true.
    EXPECT_EQ (ModelBase::toJson ("text").serialize(), "\"text\"") << "a literal is text, not a bool";
    // An empty model pointer becomes JSON null, and the same happens per element in the list on
    // the next lines.
    EXPECT_EQ (ModelBase::toJson (std::shared_ptr<SampleModel>()).serialize(), "null");

    std::vector<std::shared_ptr<SampleModel>> list { nullptr, std::make_shared<SampleModel>() };
    EXPECT_EQ (ModelBase::toJson (list).serialize(), "[null,{}]");
    // Nested lists keep their shape, the empty inner list included.
    EXPECT_EQ (ModelBase::toJson (std::vector<std::vector<double>> { { 1.5 }, {} }).serialize(), "[[1.5],[]]");
}

TEST (ModelBase, ModelReadsSetFieldsAndLeavesAbsentAndNullKeysUnset)
{
    SampleModel model;
    // A fresh model has no flag raised, so it writes "{}" and isSet reports false.
    EXPECT_EQ (model.toJson().serialize(), "{}");
    EXPECT_FALSE (model.isSet());

    // "other" is ignored because fromJson reads only known keys. name 5 fails to convert, which
    // alone makes the result false.
    EXPECT_FALSE (model.fromJson (web::json::value::parse (R"({"name": 5, "count": null, "values": [3], "other": 1})")));
    EXPECT_TRUE (model.nameIsSet) << "a failed converter still stores its fallback and raises the flag";
    EXPECT_EQ (model.name, "");
    EXPECT_FALSE (model.countIsSet);
    EXPECT_EQ (model.toJson().serialize(), R"({"name":"","values":[3]})");

    SampleModel fromArray;
    // An array has no fields, so every key counts as absent: nothing fails, nothing is set, and
    // the result is true.
    EXPECT_TRUE (fromArray.fromJson (web::json::value::parse ("[1]")));
    EXPECT_EQ (fromArray.toJson().serialize(), "{}");

    SampleModel withEmptyChild;
    // Raising the flag without creating the child writes the null pointer as "child":null.
    withEmptyChild.childIsSet = true;
    EXPECT_EQ (withEmptyChild.toJson().serialize(), R"({"child":null})");
}

TEST (ModelBase, PartConvertersWriteTextAndReadItBack)
{
    // 0.1 + 0.2 is written as "0.3" because the part text uses the stream's six significant
    // digits. The part gets the name, "form-data" as disposition, the given type, and no file
    // name.
    const auto part = ModelBase::toHttpContent ("n", 0.1 + 0.2, "text/plain");
    EXPECT_EQ (part->getName(), "n");
    EXPECT_EQ (part->getContentDisposition(), "form-data");
    EXPECT_EQ (part->getContentType(), "text/plain");
    EXPECT_EQ (part->getFileName(), "");
    EXPECT_EQ (partText (part), "0.3");

    EXPECT_EQ (partText (ModelBase::toHttpContent ("n", int64_t (-9000000000))), "-9000000000");
    // Bools are written as "1" and "0", not as JSON true and false.
    EXPECT_EQ (partText (ModelBase::toHttpContent ("n", true)), "1");
    EXPECT_EQ (partText (ModelBase::toHttpContent ("n", false)), "0");
    EXPECT_EQ (partText (ModelBase::toHttpContent ("n", utility::string_t ("J\xc3\xb6rg"))), "J\xc3\xb6rg");
    // Lists are written as JSON text, so a list part can be read back with the JSON list rules.
    EXPECT_EQ (partText (ModelBase::toHttpContent ("n", std::vector<int32_t> { 1, 2 })), "[1,2]");
    // A null model pointer gives a part with no data at all.
    EXPECT_EQ (ModelBase::toHttpContent ("n", std::shared_ptr<SampleModel>())->getData(), nullptr);

    int32_t number = 5;
    // Unreadable number text still returns true and leaves 0, not the earlier 5. A part's scalar
    // text gives no failure signal.
    EXPECT_TRUE (ModelBase::fromHttpContent (textPart ("abc"), number));
    EXPECT_EQ (number, 0);
    EXPECT_TRUE (ModelBase::fromHttpContent (textPart ("-12"), number));
    EXPECT_EQ (number, -12);

    bool flag = false;
    EXPECT_TRUE (ModelBase::fromHttpContent (textPart ("1"), flag));
    EXPECT_TRUE (flag);

    double real = 0;
    EXPECT_TRUE (ModelBase::fromHttpContent (textPart ("2.5"), real));
    EXPECT_TRUE (Numeric::approximatelyEqual (real, 2.5));

    utility::datetime when;
    // Text that is no date-time returns true and leaves the date-time without a value.
    EXPECT_TRUE (ModelBase::fromHttpContent (textPart ("no date"), when));
    EXPECT_FALSE (when.is_initialized());

    // Lists are read from the part's JSON text by the rules of fromJson: appended, the AND of
    // the elements, false and untouched for text that is no array or no JSON at all.
    std::vector<int32_t> list { 4 };
    // The two parsed items are appended after the 4 already in the list.
    EXPECT_TRUE (ModelBase::fromHttpContent (textPart ("[1, -2]"), list));
    EXPECT_EQ (list, (std::vector<int32_t> { 4, 1, -2 }));
    // An object, a bare number, truncated JSON and empty text each give false and leave the list
    // at { 4 }.
    for (const auto* text : { "{}", "1", "[1,", "" })
    {
        std::vector<int32_t> untouched { 4 };
        EXPECT_FALSE (ModelBase::fromHttpContent (textPart (text), untouched)) << text;
        EXPECT_EQ (untouched, std::vector<int32_t> { 4 }) << text;
    }
    std::vector<std::vector<double>> rows;
    // The second element is no array, so it becomes an empty inner list. The result is false, yet
    // the good row stays.
    EXPECT_FALSE (ModelBase::fromHttpContent (textPart ("[[0.5], \"x\"]"), rows));
    EXPECT_EQ (rows, (std::vector<std::vector<double>> { { 0.5 }, {} }));

    // A date-time without a value is written as the empty text, which reads back without one.
    EXPECT_EQ (partText (ModelBase::toHttpContent ("n", utility::datetime())), "");
    // In JSON, a date-time without a value becomes null rather than the empty string used for
    // parts.
    EXPECT_EQ (ModelBase::toJson (utility::datetime()).serialize(), "null");
}

TEST (ModelBase, EmptyPartPointerIsFalseForValuesAndModelsAndTrueForLists)
{
    // A null part pointer stands for a part the request does not carry.
    const std::shared_ptr<HttpContent> none;
    int32_t i = 0; int64_t l = 0; double d = 0; bool b = false; utility::string_t s; utility::datetime t;
    std::shared_ptr<SampleModel> model;
    std::vector<utility::string_t> list;

    EXPECT_FALSE (ModelBase::fromHttpContent (none, i));
    EXPECT_FALSE (ModelBase::fromHttpContent (none, l));
    EXPECT_FALSE (ModelBase::fromHttpContent (none, d));
    EXPECT_FALSE (ModelBase::fromHttpContent (none, b));
    EXPECT_FALSE (ModelBase::fromHttpContent (none, s));
    EXPECT_FALSE (ModelBase::fromHttpContent (none, t));
    EXPECT_FALSE (ModelBase::fromHttpContent (none, model));
    // Only the list converter answers true for a null part, leaving the list empty; every scalar
    // and the model converter answer false.
    EXPECT_TRUE (ModelBase::fromHttpContent (none, list));
}

TEST (ModelBase, CopiedPartSharesTheDataUnderANewName)
{
    auto source = textPart ("bytes");
    source->setContentDisposition ("form-data");
    source->setFileName ("a.zip");
    source->setContentType ("application/zip");

    // The copy takes the new name "file" but keeps the source's file name and content type. Its
    // data is the same stream object, not a copy of the bytes.
    const auto copy = ModelBase::toHttpContent ("file", source);
    EXPECT_EQ (copy->getName(), "file");
    EXPECT_EQ (copy->getFileName(), "a.zip");
    EXPECT_EQ (copy->getContentType(), "application/zip");
    EXPECT_EQ (copy->getData(), source->getData());

    // For a null source the result is an empty part: even the requested name is not set.
    const auto empty = ModelBase::toHttpContent ("file", std::shared_ptr<HttpContent>());
    EXPECT_EQ (empty->getName(), "");
    EXPECT_EQ (empty->getData(), nullptr);
}

TEST (ModelBase, ModelRoundTripsThroughMultipartWithItsNamePrefix)
{
    // An empty prefix stays empty, so parts of a top-level model carry bare field names.
    EXPECT_EQ (ModelBase::makeNamePrefix (""), "");
    EXPECT_EQ (ModelBase::makeNamePrefix ("trackEvent"), "trackEvent.");
    EXPECT_EQ (ModelBase::makeNamePrefix ("trackEvent."), "trackEvent.");

    SampleModel model;
    model.count = 3;
    model.countIsSet = true;
    model.name = "x";
    model.nameIsSet = true;
    model.child = std::make_shared<SampleModel>();
    model.child->count = 8;
    model.child->countIsSet = true;
    model.childIsSet = true;

    auto multipart = std::make_shared<MultipartFormData> ("b");
    // The unset field values makes no part. The nested child goes in as one part under
    // trackEvent.child.
    model.toMultipart (multipart, "trackEvent");
    EXPECT_TRUE (multipart->hasContent ("trackEvent.count"));
    EXPECT_FALSE (multipart->hasContent ("trackEvent.values")) << "unset fields make no part";

    SampleModel back;
    // Reading with "trackEvent." matches writing with "trackEvent", since makeNamePrefix gives
    // both the same prefix.
    EXPECT_TRUE (back.fromMultiPart (multipart, "trackEvent."));
    EXPECT_EQ (back.toJson().serialize(), model.toJson().serialize());

    auto broken = std::make_shared<MultipartFormData> ("b");
    // A text part under "child" holding broken JSON makes the model read throw a JSON exception
    // rather than return false.
    broken->add (ModelBase::toHttpContent ("child", utility::string_t ("{not json")));
    SampleModel target;
    EXPECT_THROW (target.fromMultiPart (broken, ""), web::json::json_exception);
}

TEST (ModelBase, ParseJsonRefusesTextNestedTooDeeply)
{
    // Well-formed text comes back unchanged except for the whitespace serialize drops.
    EXPECT_EQ (ModelBase::parseJson (R"({"a": [1, {"b": null}]})").serialize(), R"({"a":[1,{"b":null}]})");
    // Nesting 100000 arrays deep is refused with a JSON exception instead of being handed to the
    // library's recursive parser.
    EXPECT_THROW (ModelBase::parseJson (std::string (100000, '[') + std::string (100000, ']')), web::json::json_exception);
    // Truncated JSON throws; parseJson has no false return for bad text.
    EXPECT_THROW (ModelBase::parseJson ("{\"a\": "), web::json::json_exception);
}

TEST (ModelBase, CraftedAnswersAreRefusedBeforeTheJsonLibrary)
{
    struct Case { const char* what; std::string bytes; };
    // Each case holds bytes that parseJson must refuse: broken or overlong UTF-8, a zero byte,
    // nesting tricks from the fixtures, and an integer too wide for 64 bits.
    const Case cases[] {
        { "a truncated UTF-8 sequence", std::string ("\x5b\xf0", 2) },
        { "an overlong UTF-8 form", std::string ("[\"\xc0\xaf\"]") },
        { "a zero byte", std::string ("[1]\0[[[[", 8) },
        { "nesting bomb behind a single-quoted double quote", fixtures::HostileTexts::jsonSingleQuotedBomb() },
        { "bracket count driven below zero", fixtures::HostileTexts::jsonUnderflowBomb() },
        { "a comment the guard cannot follow", "[/* */" + std::string (100000, '[') },
        { "integer beyond 64 bits", "[123456789012345678901234]" },
    };

    for (const auto& c : cases)
    {
        EXPECT_THROW (ModelBase::parseJson (c.bytes), web::json::json_exception) << c.what;

        // A model read from a part takes the same path.
        SampleModel target;
        // The bytes go through toHttpContent and then the model converter for target.child, so the
        // part path is held to the same checks.
        EXPECT_THROW (ModelBase::fromHttpContent (ModelBase::toHttpContent ("child", c.bytes), target.child), web::json::json_exception) << c.what;
    }

    // The top-level value need not be an object or array, and valid multi-byte UTF-8 passes
    // through unchanged.
    EXPECT_EQ (ModelBase::parseJson ("\"text\"").as_string(), "text") << "any value may stand at the top of an answer";
    EXPECT_EQ (ModelBase::parseJson ("{\"name\": \"Gr\xc3\xbcn\"}").serialize(), "{\"name\":\"Gr\xc3\xbcn\"}");
}
