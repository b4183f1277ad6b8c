#include "webapi/model/HttpContent.h"

namespace org::openapitools::client::model
{

HttpContent::HttpContent() = default;
HttpContent::~HttpContent() = default;

utility::string_t HttpContent::getContentDisposition() const          { return contentDisposition; }
void HttpContent::setContentDisposition (const utility::string_t& value) { contentDisposition = value; }

utility::string_t HttpContent::getName() const                        { return name; }
void HttpContent::setName (const utility::string_t& value)            { name = value; }

utility::string_t HttpContent::getFileName() const                    { return fileName; }
void HttpContent::setFileName (const utility::string_t& value)        { fileName = value; }

utility::string_t HttpContent::getContentType() const                 { return contentType; }
void HttpContent::setContentType (const utility::string_t& value)     { contentType = value; }

std::shared_ptr<std::istream> HttpContent::getData() const            { return data; }
void HttpContent::setData (const std::shared_ptr<std::istream>& value) { data = value; }

void HttpContent::writeTo (std::ostream& stream)
{
    if (data == nullptr)
        return;

    // Copied in blocks rather than with "stream << rdbuf()", which marks the target as failed
    // when the source is empty and so would silently drop everything written after it.
    data->clear();
    data->seekg (0, std::ios::beg);

    char buffer[16384];
    while (data->read (buffer, sizeof (buffer)) || data->gcount() > 0)
        stream.write (buffer, data->gcount());

    data->clear();
}

} // namespace org::openapitools::client::model
