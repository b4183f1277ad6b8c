// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "webapi/model/HttpContent.h"
#include "webapi/model/JsonBody.h"
#include "webapi/model/MultipartFormData.h"

#include <regex>
#include <sstream>

using namespace org::openapitools::client::model;

namespace
{
    // Builds a part through its setters. The first test's expected bytes show that an empty file
    // name or content type writes no header line, so empty strings mean "not set" here.
    std::shared_ptr<HttpContent> makePart (const std::string& disposition, const std::string& name, const std::string& fileName,
                                           const std::string& contentType, std::shared_ptr<std::istream> data)
    {
        auto part = std::make_shared<HttpContent>();
        part->setContentDisposition (disposition);
        part->setName (name);
        part->setFileName (fileName);
        part->setContentType (contentType);
        part->setData (std::move (data));
        return part;
    }

    // Wraps the text in a shared string stream, the kind of data source a part takes.
    std::shared_ptr<std::istream> text (const std::string& content)
    {
        return std::make_shared<std::stringstream> (content);
    }

    std::string written (IHttpBody& body)
    {
        std::ostringstream stream;
        body.writeTo (stream);
        return stream.str();
    }
}

// Traced from the expected text, each part opens with CRLF, "--" and the boundary, then its header
// lines, a blank line and the raw data. After the last part come CRLF, "--boundary--" and CRLF.
// The file name keeps its space inside the quotes.
TEST (MultipartFormData, WritesExactWireBytesWithTheGivenBoundary)
{
    MultipartFormData body ("b0undary");
    body.add (makePart ("form-data", "username", "", "", text ("J\xc3\xb6rg")));
    // The length argument keeps the embedded NUL, which would otherwise end the literal early.
    // Data containing CR LF must be copied untouched.
    body.add (makePart ("form-data", "archive", "room 1.zip", "application/zip", text (std::string ("PK\0\x01\r\n", 6))));
    // A part with an empty name gets no name parameter, only its disposition.
    body.add (makePart ("attachment", "", "", "", text ("")));

    const std::string expected =
        "\r\n--b0undary\r\n"
        "Content-Disposition: form-data; name=\"username\"\r\n"
        "\r\n"
        "J\xc3\xb6rg"
        "\r\n--b0undary\r\n"
        "Content-Disposition: form-data; name=\"archive\"; filename=\"room 1.zip\"\r\n"
        "Content-Type: application/zip\r\n"
        "\r\n"
        + std::string ("PK\0\x01\r\n", 6)
        + "\r\n--b0undary\r\n"
          "Content-Disposition: attachment\r\n"
          "\r\n"
          "\r\n--b0undary--\r\n";

    EXPECT_EQ (written (body), expected);
    EXPECT_EQ (written (body), expected) << "writing rewinds every part, so a second write is identical";
}

TEST (MultipartFormData, BodyWithoutPartsIsTheClosingDelimiterAlone)
{
    MultipartFormData body ("xyz");
    EXPECT_EQ (written (body), "\r\n--xyz--\r\n");
}

// add appends rather than replaces: both parts are written in order, while getContent returns the
// last part added under that name and nullptr for an unknown one.
TEST (MultipartFormData, PartsOfTheSameNameAreAllWrittenAndTheLastIsLookedUp)
{
    MultipartFormData body ("b");
    const auto first = makePart ("form-data", "n", "", "", text ("1"));
    const auto second = makePart ("form-data", "n", "", "", text ("2"));
    body.add (first);
    body.add (second);

    EXPECT_EQ (body.getContent ("n"), second);
    EXPECT_TRUE (body.hasContent ("n"));
    EXPECT_FALSE (body.hasContent ("missing"));
    EXPECT_EQ (body.getContent ("missing"), nullptr);

    const auto bytes = written (body);
    // Each data block follows the blank line that ends its headers and precedes the next
    // delimiter's CRLF, so these searches find the two data blocks.
    EXPECT_LT (bytes.find ("\r\n\r\n1\r\n"), bytes.find ("\r\n\r\n2\r\n"));
}

TEST (MultipartFormData, PartWithoutDataStreamWritesNoDataBytes)
{
    MultipartFormData body ("b");
    // A part whose stream is null still writes its headers and blank line, followed directly by
    // the next delimiter.
    body.add (makePart ("form-data", "n", "", "", nullptr));
    EXPECT_EQ (written (body), "\r\n--b\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n\r\n--b--\r\n");
}

TEST (MultipartFormData, EveryBodyHasItsOwnVersion4Boundary)
{
    // In the version 4 text form, the third group starts with 4 and the fourth with 8, 9, a or b.
    const std::regex version4 ("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

    MultipartFormData first, second;
    const auto a = first.getBoundary(), b = second.getBoundary();

    EXPECT_TRUE (std::regex_match (a, version4)) << a;
    EXPECT_TRUE (std::regex_match (b, version4)) << b;
    EXPECT_NE (a, b);
}

// HttpContent::writeTo emits only the data, without headers. An empty source must leave the target
// writable, which the appended "!" checks.
TEST (HttpContent, WriteToCopiesTheWholeStreamAndLeavesTheTargetUsable)
{
    auto empty = makePart ("form-data", "a", "", "", text (""));
    auto full = makePart ("form-data", "b", "", "", text ("payload"));

    std::ostringstream target;
    empty->writeTo (target);
    full->writeTo (target);
    full->writeTo (target);
    target << "!";

    EXPECT_EQ (target.str(), "payloadpayload!");
}

TEST (JsonBody, WritesCompactJsonText)
{
    auto value = web::json::value::object();
    value["password"] = web::json::value::string ("p\"w\xc3\xa4");
    value["id"] = web::json::value::number (7);

    // The expected text lists "id" before "password" although "id" was set second, so the
    // comparison relies on the JSON library's key order. The quote is escaped, and the UTF-8 bytes
    // pass through unchanged.
    JsonBody body (value);
    EXPECT_EQ (written (body), "{\"id\":7,\"password\":\"p\\\"w\xc3\xa4\"}");
}
