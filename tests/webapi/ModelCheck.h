#pragma once

// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "webapi/model/ModelBase.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

/** Drives generated model classes by name through their JSON and multipart operations, for the
    table-driven model tests: one row gives a JSON answer and what the model makes of it. */
class ModelCheck
{
public:
    using ModelBase = org::openapitools::client::model::ModelBase;
    using MultipartFormData = org::openapitools::client::model::MultipartFormData;
    using Factory = std::function<std::shared_ptr<ModelBase>()>;

    /** One JSON text read into a new model: what fromJson answers and what toJson then writes. */
    struct Row
    {
        const char* model;
        const char* input;
        bool result;
        const char* output;
    };

    template <typename Model>
    static Factory factory()
    {
        return [] { return std::make_shared<Model>(); };
    }

    explicit ModelCheck (std::map<std::string, Factory> factoriesToUse) : factories (std::move (factoriesToUse)) {}

    std::shared_ptr<ModelBase> make (const std::string& model) const
    {
        const auto found = factories.find (model);
        EXPECT_NE (found, factories.end()) << model;
        return found != factories.end() ? found->second() : nullptr;
    }

    /** Reads every row into a new model and checks the result and the written JSON text. */
    void checkRows (const std::vector<Row>& rows) const
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (std::string (row.model) + " " + row.input);
            const auto model = make (row.model);
            ASSERT_NE (model, nullptr);
            EXPECT_EQ (model->fromJson (parse (row.input)), row.result);
            EXPECT_EQ (model->toJson().serialize(), row.output);
        }
    }

    /** Writes a model filled from the JSON text as multipart parts with the empty prefix, a
        prefix (a stem) and the stem ending in a dot, checks the part names, and reads
        each body back: every field returns, lists and nested models included. */
    void checkMultipart (const std::string& modelName, const std::string& input, const std::string& stem = "p") const
    {
        SCOPED_TRACE (modelName);
        const auto model = make (modelName);
        ASSERT_NE (model, nullptr);
        model->fromJson (parse (input));
        const auto written = model->toJson();

        for (const std::string prefix : { std::string(), stem, stem + "." })
        {
            SCOPED_TRACE ("prefix \"" + prefix + "\"");
            auto body = std::make_shared<MultipartFormData> ("boundary");
            model->toMultipart (body, prefix);

            std::vector<std::string> expectedNames;
            for (const auto& [key, value] : written.as_object())
                expectedNames.push_back ((prefix.empty() ? "" : stem + ".") + key);

            EXPECT_EQ (partNames (*body), expectedNames);

            const auto readBack = make (modelName);
            EXPECT_TRUE (readBack->fromMultiPart (body, prefix));
            EXPECT_EQ (readBack->toJson().serialize(), written.serialize());
        }
    }

    static web::json::value parse (const std::string& text)
    {
        return web::json::value::parse (text);
    }

    /** The names of a body's parts, sorted. */
    static std::vector<std::string> partNames (MultipartFormData& body)
    {
        std::ostringstream stream;
        body.writeTo (stream);
        const auto text = stream.str();

        std::vector<std::string> names;
        const std::regex name ("Content-Disposition: form-data; name=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator (text.begin(), text.end(), name); it != std::sregex_iterator(); ++it)
            names.push_back ((*it)[1]);

        std::sort (names.begin(), names.end());
        return names;
    }

private:
    std::map<std::string, Factory> factories;
};
