#include "webapi/api/RequestCancellation.h"

#include <utility>

namespace org::openapitools::client::api
{

pplx::cancellation_token RequestCancellation::getToken() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return source.get_token();
}

bool RequestCancellation::isClosed() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return closed;
}

void RequestCancellation::cancelRunning()
{
    pplx::cancellation_token_source running;

    {
        const std::lock_guard<std::mutex> guard (lock);

        // A closed one keeps its cancelled source: whatever asks for a token still gets one
        // that is cancelled.
        if (closed)
            return;

        running = std::exchange (source, pplx::cancellation_token_source());
    }

    // Outside the lock: the callbacks close connections and may start others' clean-up.
    running.cancel();
}

void RequestCancellation::close()
{
    pplx::cancellation_token_source running;

    {
        const std::lock_guard<std::mutex> guard (lock);
        closed = true;
        running = source;
    }

    running.cancel();
}

} // namespace org::openapitools::client::api
