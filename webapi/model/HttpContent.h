#pragma once

#include <cpprest/details/basic_types.h>

#include <istream>
#include <memory>
#include <ostream>

namespace org::openapitools::client::model
{

/** One part of a multipart/form-data body: its content disposition, name, file name, content
    type and a data stream. The model converters make such parts from field values. */
class HttpContent
{
public:
    HttpContent();
    virtual ~HttpContent();

    virtual utility::string_t getContentDisposition() const;
    virtual void setContentDisposition (const utility::string_t& value);

    virtual utility::string_t getName() const;
    virtual void setName (const utility::string_t& value);

    virtual utility::string_t getFileName() const;
    virtual void setFileName (const utility::string_t& value);

    virtual utility::string_t getContentType() const;
    virtual void setContentType (const utility::string_t& value);

    virtual std::shared_ptr<std::istream> getData() const;
    virtual void setData (const std::shared_ptr<std::istream>& value);

    /** Rewinds the data stream and copies all of it into the target. A part without a data
        stream writes nothing. */
    virtual void writeTo (std::ostream& stream);

private:
    utility::string_t contentDisposition, name, fileName, contentType;
    std::shared_ptr<std::istream> data;
};

} // namespace org::openapitools::client::model
