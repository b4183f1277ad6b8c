/*
 * Holds the token record and a generation number under one mutex, and keeps the configuration's
 * bearer header in step with the record on every change. set and replaceOf bump the generation,
 * while renewOf keeps it. A caller that read the generation can therefore apply its result only if
 * no replacement happened meanwhile.
 */
#include "services/AccountRecord.h"

#include "services/OVAPIWrapper.h"
#include "webapi/api/ApiConfiguration.h"

namespace
{
    const utility::string_t bearerHeaderName = "Authorization";
}

AccountRecord::AccountRecord (org::openapitools::client::api::ApiConfiguration& configurationToUse)
    : configuration (configurationToUse)
{
}

TokensDescription AccountRecord::get() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return tokens;
}

bool AccountRecord::hasToken() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return tokens.token.isNotEmpty();
}

std::uint64_t AccountRecord::getGeneration() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return generation;
}

bool AccountRecord::getSessionWithToken (std::uint64_t& session) const
{
    const std::lock_guard<std::mutex> guard (lock);
    session = generation;
    return tokens.token.isNotEmpty();
}

void AccountRecord::set (const TokensDescription& record)
{
    const std::lock_guard<std::mutex> guard (lock);
    ++generation;
    applyLocked (record);
}

bool AccountRecord::replaceOf (std::uint64_t session, const TokensDescription& record)
{
    const std::lock_guard<std::mutex> guard (lock);

    // A replacement since the caller read the generation wins. For example, the caller read 3 and
    // a set made it 4, so this returns false and leaves the record as it is.
    if (generation != session)
        return false;

    ++generation;
    applyLocked (record);
    return true;
}

bool AccountRecord::renewOf (std::uint64_t session, const std::function<void (TokensDescription&)>& renew)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (generation != session)
        return false;

    auto renewed = tokens;
    // renew runs while the non-recursive mutex is held, so it must not call this object's other
    // methods. It edits a copy, and the generation stays the same.
    renew (renewed);
    applyLocked (renewed);
    return true;
}

void AccountRecord::applyLocked (const TokensDescription& record)
{
    tokens = record;

    // Without a token there is nothing to carry: "Bearer " alone would only be a broken header.
    if (record.token.isEmpty())
        configuration.removeDefaultHeader (bearerHeaderName);
    else
        configuration.setDefaultHeader (bearerHeaderName, "Bearer " + OVAPIWrapper::toWideString (record.token.toStdString()));
}
