#pragma once

#include "webapi/model/HttpContent.h"
#include "webapi/model/IHttpBody.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace org::openapitools::client::model
{

/** A multipart/form-data request body: parts in the order they were added, separated by a
    boundary that is a fresh version-4 UUID for every body. */
class MultipartFormData : public IHttpBody
{
public:
    /** A body with a random boundary and no parts. Throws the uuid library's entropy error when
        the system's random source fails. */
    MultipartFormData();

    /** A body with the given boundary (for reproducible output). */
    explicit MultipartFormData (const utility::string_t& boundary);

    ~MultipartFormData() override;

    /** Writes every part, then the closing delimiter. Writing twice gives the same bytes. */
    void writeTo (std::ostream& stream) override;

    /** Appends the part; a later part of the same name replaces the earlier one in the look-up
        only, both are written. */
    virtual void add (const std::shared_ptr<HttpContent>& content);

    virtual utility::string_t getBoundary();

    /** The last part added under the name, or null. */
    virtual std::shared_ptr<HttpContent> getContent (const utility::string_t& name) const;
    virtual bool hasContent (const utility::string_t& name) const;

private:
    std::vector<std::shared_ptr<HttpContent>> contents;
    utility::string_t boundary;
    std::map<utility::string_t, std::shared_ptr<HttpContent>> contentLookup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultipartFormData)
};

} // namespace org::openapitools::client::model
