#pragma once

#include "core/TokensDescription.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace org::openapitools::client::api
{
    class ApiConfiguration;
}

/** The user's account record as the service gateway holds it, with the bearer header that the
    gateway's requests carry ("Authorization: Bearer <token>"; none without a token) and the
    generation that identifies the held session. Shared by several threads: the record, the
    header and the generation change together under one mutex; getters hand out copies.
*/
class AccountRecord
{
public:
    /** Sets and removes the bearer header of the configuration, which must outlive this object. */
    explicit AccountRecord (org::openapitools::client::api::ApiConfiguration& configuration);

    TokensDescription get() const;
    bool hasToken() const;

    /** Changes with every replacement of the record, not with a renewal of the same session. */
    std::uint64_t getGeneration() const;

    /** The generation of the held session when it has a token. */
    bool getSessionWithToken (std::uint64_t& generation) const;

    /** Replaces the record (a new generation). */
    void set (const TokensDescription& record);

    /** Replaces the record (a new generation) only while the session is still of that
        generation; returns whether it did. */
    bool replaceOf (std::uint64_t generation, const TokensDescription& record);

    /** Changes the record of the same session (a renewal: the generation stays), only while
        it is still of that generation; returns whether it did. */
    bool renewOf (std::uint64_t generation, const std::function<void (TokensDescription&)>& renew);

private:
    /** Record and header together; the caller holds `lock`. */
    void applyLocked (const TokensDescription& record);

    org::openapitools::client::api::ApiConfiguration& configuration;
    mutable std::mutex lock;
    TokensDescription tokens;           // guarded by lock
    std::uint64_t generation = 0;       // guarded by lock; bumped by every replacement of the record

    JUCE_DECLARE_NON_COPYABLE (AccountRecord)
};
