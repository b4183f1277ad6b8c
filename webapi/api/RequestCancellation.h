#pragma once

#include <pplx/pplxtasks.h>

#include <mutex>

namespace org::openapitools::client::api
{

/** Ends the requests of the clients that share it, for an owner that is going away and must not
    wait for a service that stalls: those under way when asked, and, once closed, every later one
    before anything is sent. Any thread may use it.
*/
class RequestCancellation
{
public:
    /** The token a request that starts now follows: cancelled by the next cancelRunning or close. */
    pplx::cancellation_token getToken() const;

    /** True once close was called: no request may start any more. */
    bool isClosed() const;

    /** Ends every request under way (each connection is closed and its call fails); requests
        that start afterwards go as usual. */
    void cancelRunning();

    /** Ends every request under way and refuses every later one. */
    void close();

private:
    mutable std::mutex lock;
    pplx::cancellation_token_source source;     // guarded by lock; replaced after each cancelRunning
    bool closed = false;                        // guarded by lock
};

} // namespace org::openapitools::client::api
