/*
 * Builds a multipart/form-data body. Parts are kept both in insertion order for writing and in a
 * by-name map for lookup. writeTo emits each part framed by the boundary, then the closing
 * delimiter. The default boundary is the text of a random UUID, or the caller can pass one.
 */
#include "webapi/model/MultipartFormData.h"

#include <cpprest/asyncrt_utils.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace org::openapitools::client::model
{

namespace
{
    // A fresh random generator per body; the UUID's text becomes the boundary.
    utility::string_t makeBoundary()
    {
        boost::uuids::random_generator generator;
        return utility::conversions::to_string_t (boost::uuids::to_string (generator()));
    }

    void writeText (std::ostream& stream, const utility::string_t& text)
    {
        stream << utility::conversions::to_utf8string (text);
    }
}

MultipartFormData::MultipartFormData() : boundary (makeBoundary()) {}

MultipartFormData::MultipartFormData (const utility::string_t& boundaryToUse) : boundary (boundaryToUse) {}

MultipartFormData::~MultipartFormData() = default;

void MultipartFormData::writeTo (std::ostream& stream)
{
    for (const auto& content : contents)
    {
        // Each part opens with CRLF, two dashes and the boundary, so even the first delimiter
        // starts with CRLF.
        stream << "\r\n--";
        writeText (stream, boundary);
        stream << "\r\n";

        stream << "Content-Disposition: ";
        writeText (stream, content->getContentDisposition());

        // Name and file name are quoted as given; an empty one leaves its parameter out.
        if (const auto name = content->getName(); ! name.empty())
        {
            stream << "; name=\"";
            writeText (stream, name);
            stream << "\"";
        }

        if (const auto fileName = content->getFileName(); ! fileName.empty())
        {
            stream << "; filename=\"";
            writeText (stream, fileName);
            stream << "\"";
        }

        stream << "\r\n";

        if (const auto contentType = content->getContentType(); ! contentType.empty())
        {
            stream << "Content-Type: ";
            writeText (stream, contentType);
            stream << "\r\n";
        }

        stream << "\r\n";
        content->writeTo (stream);
    }

    // The closing delimiter adds two dashes after the boundary; a body with no parts still writes
    // it.
    stream << "\r\n--";
    writeText (stream, boundary);
    stream << "--\r\n";
}

void MultipartFormData::add (const std::shared_ptr<HttpContent>& content)
{
    if (content == nullptr)
    {
        jassertfalse;
        return;
    }

    contents.push_back (content);
    // The map keeps only the last part added under a name while contents keeps all, so duplicates
    // are all written but only the last is found.
    contentLookup[content->getName()] = content;
}

utility::string_t MultipartFormData::getBoundary()
{
    return boundary;
}

std::shared_ptr<HttpContent> MultipartFormData::getContent (const utility::string_t& name) const
{
    const auto found = contentLookup.find (name);
    return found != contentLookup.end() ? found->second : nullptr;
}

bool MultipartFormData::hasContent (const utility::string_t& name) const
{
    return contentLookup.find (name) != contentLookup.end();
}

} // namespace org::openapitools::client::model
