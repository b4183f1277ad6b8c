// The web client's models: the input is the JSON text of a service answer, parsed after the
// product's checks (ModelBase::parseJson) and read into a model with a field of every converter
// family, then written back; the same text, as a multipart part, goes through the part
// converters. The JSON library's exceptions are how bad text is reported, so they are expected;
// only crashes and hangs count.
#include "webapi/model/ModelBase.h"

#include <sstream>

using namespace org::openapitools::client::model;

namespace
{
    /** A model with one field per converter family, written as the client's models are. */
    class FuzzModel : public ModelBase
    {
    public:
        void validate() override {}

        web::json::value toJson() const override
        {
            auto json = web::json::value::object();
            json[U("count")] = ModelBase::toJson (count);
            json[U("total")] = ModelBase::toJson (total);
            json[U("ratio")] = ModelBase::toJson (ratio);
            json[U("enabled")] = ModelBase::toJson (enabled);
            json[U("name")] = ModelBase::toJson (name);
            if (when.is_initialized())
                json[U("when")] = ModelBase::toJson (when);
            json[U("values")] = ModelBase::toJson (values);
            json[U("names")] = ModelBase::toJson (names);
            json[U("child")] = ModelBase::toJson (child);
            return json;
        }

        bool fromJson (const web::json::value& json) override
        {
            if (! json.is_object())
                return false;

            bool ok = true;
            read (json, U("count"), ok, count);
            read (json, U("total"), ok, total);
            read (json, U("ratio"), ok, ratio);
            read (json, U("enabled"), ok, enabled);
            read (json, U("name"), ok, name);
            read (json, U("when"), ok, when);
            read (json, U("values"), ok, values);
            read (json, U("names"), ok, names);
            read (json, U("child"), ok, child);
            return ok;
        }

        void toMultipart (std::shared_ptr<MultipartFormData>, const utility::string_t&) const override {}
        bool fromMultiPart (std::shared_ptr<MultipartFormData>, const utility::string_t&) override { return true; }

    private:
        template <typename T>
        static void read (const web::json::value& json, const utility::string_t& key, bool& ok, T& field)
        {
            if (json.has_field (key) && ! json.at (key).is_null())
                ok = ModelBase::fromJson (json.at (key), field) && ok;
        }

        int32_t count = 0;
        int64_t total = 0;
        double ratio = 0;
        bool enabled = false;
        utility::string_t name;
        utility::datetime when;
        std::vector<int32_t> values;
        std::vector<utility::string_t> names;
        std::shared_ptr<FuzzModel> child;
    };

    std::shared_ptr<HttpContent> partOf (const std::string& text)
    {
        auto part = std::make_shared<HttpContent>();
        part->setName (U("part"));
        part->setData (std::make_shared<std::istringstream> (text));
        return part;
    }

    template <typename T>
    void readPart (const std::string& text)
    {
        try
        {
            T value {};
            ModelBase::fromHttpContent (partOf (text), value);
        }
        catch (const std::exception&) {}
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);

    try
    {
        const auto json = ModelBase::parseJson (text);
        FuzzModel model;
        model.fromJson (json);
        model.toJson().serialize();

        std::vector<std::shared_ptr<FuzzModel>> list;
        ModelBase::fromJson (json, list);
    }
    catch (const std::exception&) {}

    readPart<int32_t> (text);
    readPart<int64_t> (text);
    readPart<double> (text);
    readPart<bool> (text);
    readPart<utility::string_t> (text);
    readPart<utility::datetime> (text);
    readPart<std::shared_ptr<FuzzModel>> (text);
    readPart<std::vector<int32_t>> (text);
    return 0;
}
