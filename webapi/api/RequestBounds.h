#pragma once

#include <cpprest/http_msg.h>
#include <pplx/pplxtasks.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace org::openapitools::client::api
{

/** The bounds one call to the service runs within: a deadline for the whole exchange, the
    answer's body included, and a cap on the size of that body. Past either, the connection is
    closed (through the request's cancellation token) and the call fails: at the deadline with the
    HTTP library's exception (a transport failure, as its own time-out gives), for a body that is
    too large with an ApiException.

    The HTTP library's own time-out starts again with every piece of the body that arrives, so
    a service that drips its answer would otherwise hold the call for as long as it likes.

    A call may also follow an outside token (its client's cancellation): when that is cancelled,
    the connection is closed the same way and the call fails with a transport error that says so.
*/
class RequestBounds : public std::enable_shared_from_this<RequestBounds>
{
public:
    /** The bounds of one call, its clock not started yet; the object lives as long as a task that
        uses it. */
    static std::shared_ptr<RequestBounds> create (const utility::string_t& operationName,
                                                  std::chrono::milliseconds timeout, size_t maximumBodySize,
                                                  const pplx::cancellation_token& endWith = pplx::cancellation_token::none());
    ~RequestBounds();

    /** Starts the clock, on the HTTP library's thread pool, once the request is under way (a
        call refused before it was sent never touches the pool). Before any task that uses the
        object is attached. */
    void startClock();

    /** The token to send the request with: cancelled at the deadline or when the body is too large. */
    pplx::cancellation_token getToken() const;

    /** The progress handler to send the request with: it ends the call as soon as more of the
        body than the cap has arrived, however far the reading of the body lags behind. */
    web::http::progress_handler getProgressHandler();

    /** The answer of the sent request; a request ended by the deadline fails with the time-out
        error in place of the library's cancellation. */
    web::http::http_response takeAnswer (pplx::task<web::http::http_response> sent) const;

    /** Reads the answer's whole body as bytes. Fails, closing the connection, as soon as the
        body is announced or found to be larger than the cap, and when the deadline passes. */
    pplx::task<std::string> readBody (web::http::http_response response);

    /** Closes the connection without reading the rest of the body. */
    void discardBody();

    /** Stops the clock, when it was started: the exchange ended. */
    void finish();

    bool hasExpired() const noexcept        { return expired.load(); }

    /** True once the outside token ended the call. */
    bool wasCancelled() const noexcept      { return cancelled.load(); }

private:
    RequestBounds (const utility::string_t& operationName, std::chrono::milliseconds timeout, size_t maximumBodySize);

    struct BodyRead;
    struct Deadline;

    static void readNext (std::shared_ptr<BodyRead> read);
    std::exception_ptr timedOut() const;
    std::exception_ptr cancelledFromOutside() const;
    std::exception_ptr tooLarge();
    std::exception_ptr tooLargeError() const;
    /** The error of a call that the deadline, the cap or the outside token ended, else null. */
    std::exception_ptr endedEarly() const;
    void expire();
    void cancelFromOutside();

    const utility::string_t operationName;
    const std::chrono::milliseconds timeout;
    const size_t maximumBodySize;
    pplx::cancellation_token_source source;
    std::atomic<bool> expired { false }, cancelled { false }, oversized { false };
    std::unique_ptr<Deadline> deadline;     // from startClock on

    // The outside token and this call's registration with it, dropped when the call goes.
    pplx::cancellation_token outsideToken = pplx::cancellation_token::none();
    pplx::cancellation_token_registration outsideRegistration;
};

} // namespace org::openapitools::client::api
