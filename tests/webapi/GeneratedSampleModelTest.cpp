#include "ModelCheck.h"

#include "sample-models/SampleRecord.h"

#include <cmath>

using namespace org::openapitools::client::model;

// The sample table of tests/webapi/tables holds one field of every type the table format
// carries, generated like the product's models: these tests show the types the product's own
// tables do not use yet (date-times, lists of doubles, lists of lists) in generated code.

namespace
{
    const ModelCheck sample ({ { "SampleRecord", ModelCheck::factory<SampleRecord>() } });

    const char* const fullRecord = R"({"id":1,"count":2,"ratio":0.5,"enabled":true,"name":"n","Date":"2021-03-04T05:06:07Z","names":["a","b"],"counts":[1,-2],"ratios":[1,2.5],"angles":[[0,90],[180,270]],"geometry":[[0.25,0.5,0.75]],"Child":{"id":3,"name":"c"},"children":[{"id":4}]})";
}

TEST (GeneratedSampleModel, EveryFieldTypeReadsAndWritesByTheCommonRules)
{
    sample.checkRows ({
        { "SampleRecord", fullRecord, true, R"({"Child":{"id":3,"name":"c"},"Date":"2021-03-04T05:06:07Z","angles":[[0,90],[180,270]],"children":[{"id":4}],"count":2,"counts":[1,-2],"enabled":true,"geometry":[[0.25,0.5,0.75]],"id":1,"name":"n","names":["a","b"],"ratio":0.5,"ratios":[1,2.5]})" },
        { "SampleRecord", R"({"Date":null,"Child":null,"angles":null})", true, "{}" },
        { "SampleRecord", R"({"angles":[[0,90],5],"geometry":[[0.5],"x"]})", false, R"({"angles":[[0,90],[]],"geometry":[[0.5],[]]})" },
        { "SampleRecord", R"({"ratios":[1,"2"],"counts":[1,2.5]})", false, R"({"counts":[1,0],"ratios":[1,null]})" },
        { "SampleRecord", R"({"ratio":3})", true, R"({"ratio":3})" },
        { "SampleRecord", R"({"Child":5,"children":[null]})", false, R"({"Child":{},"children":[{}]})" },
    });

    SampleRecord record;
    EXPECT_TRUE (record.fromJson (ModelCheck::parse (fullRecord)));
    EXPECT_TRUE (record.getDate().is_initialized());
    EXPECT_EQ (record.getGeometry(), (std::vector<std::vector<double>> { { 0.25, 0.5, 0.75 } }));
    EXPECT_EQ (record.getChild()->getName(), "c");

    SampleRecord odd;
    EXPECT_FALSE (odd.fromJson (ModelCheck::parse (R"({"ratio":"x"})")));
    EXPECT_TRUE (std::isnan (odd.getRatio()));

    // A text that is no date-time gives a set field without a value; any other type than a
    // string or null lets the JSON library's error through.
    SampleRecord undated;
    EXPECT_FALSE (undated.fromJson (ModelCheck::parse (R"({"Date":"no date"})")));
    EXPECT_TRUE (undated.isDateSet());
    EXPECT_FALSE (undated.getDate().is_initialized());

    SampleRecord dated;
    EXPECT_THROW (dated.fromJson (ModelCheck::parse (R"({"Date":5})")), web::json::json_exception);
}

TEST (GeneratedSampleModel, EveryFieldTypeTravelsAsOnePart)
{
    sample.checkMultipart ("SampleRecord", fullRecord);

    SampleRecord record;
    record.setRatio (1.0e7);
    record.setChild (std::make_shared<SampleChild>());
    record.getChild()->setId (3);
    auto body = std::make_shared<MultipartFormData> ("boundary");
    record.toMultipart (body, "meta");

    EXPECT_EQ (ModelCheck::partNames (*body), (std::vector<std::string> { "meta.Child", "meta.ratio" }));
    std::ostringstream ratio;
    body->getContent ("meta.ratio")->writeTo (ratio);
    EXPECT_EQ (ratio.str(), "1e+07");
    EXPECT_EQ (body->getContent ("meta.Child")->getContentType(), "application/json");
}
