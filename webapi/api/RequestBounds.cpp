#include "webapi/api/RequestBounds.h"

#include "webapi/api/ApiException.h"

#include <pplx/threadpool.h>

#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <vector>

namespace org::openapitools::client::api
{

namespace
{
    /** Bytes asked for per read: large enough that a fast answer is drained as quickly as the
        library fills its buffer. */
    constexpr size_t chunkSize = 256 * 1024;

    /** The body is kept in pieces of at most this size, joined once it is complete: a body that
        grows towards the cap never holds a doubled copy of itself. */
    constexpr size_t pieceSize = 1024 * 1024;

}

/** The clock, on the HTTP library's own thread pool. */
struct RequestBounds::Deadline
{
    explicit Deadline (boost::asio::io_service& service) : timer (service) {}

    boost::asio::steady_timer timer;
};

/** One body being read: the answer's stream, the bytes so far and the promise of the text. */
struct RequestBounds::BodyRead
{
    std::shared_ptr<RequestBounds> bounds;
    concurrency::streams::istream body;
    std::vector<uint8_t> chunk = std::vector<uint8_t> (chunkSize);
    std::vector<std::string> pieces;
    size_t size = 0;
    pplx::task_completion_event<std::string> done;

    void append (const char* data, size_t count)
    {
        size += count;

        while (count > 0)
        {
            if (pieces.empty() || pieces.back().size() >= pieceSize)
                pieces.emplace_back();

            const auto taken = std::min (count, pieceSize - pieces.back().size());
            pieces.back().append (data, taken);
            data += taken;
            count -= taken;
        }
    }

    std::string takeText()
    {
        if (pieces.size() == 1)
            return std::move (pieces.front());

        std::string text;
        text.reserve (size);

        for (auto& piece : pieces)
        {
            text += piece;
            std::string().swap (piece);
        }

        return text;
    }
};

//==================================================================================================
RequestBounds::RequestBounds (const utility::string_t& name, std::chrono::milliseconds timeoutToUse, size_t maximumSize)
    : operationName (name),
      timeout (timeoutToUse),
      maximumBodySize (maximumSize)
{
}

RequestBounds::~RequestBounds()
{
    finish();

    // Waits for a callback that runs on another thread at this moment; it finds nothing alive.
    if (outsideToken.is_cancelable())
        outsideToken.deregister_callback (outsideRegistration);
}

std::shared_ptr<RequestBounds> RequestBounds::create (const utility::string_t& name, std::chrono::milliseconds timeout,
                                                      size_t maximumBodySize, const pplx::cancellation_token& endWith)
{
    std::shared_ptr<RequestBounds> bounds (new RequestBounds (name, timeout, maximumBodySize));

    // The callback holds no reference, like the clock; a token cancelled already calls it here.
    if (endWith.is_cancelable())
    {
        bounds->outsideToken = endWith;
        bounds->outsideRegistration = endWith.register_callback ([weak = std::weak_ptr<RequestBounds> (bounds)]
        {
            if (auto alive = weak.lock())
                alive->cancelFromOutside();
        });
    }

    return bounds;
}

void RequestBounds::cancelFromOutside()
{
    cancelled = true;
    source.cancel();
}

void RequestBounds::startClock()
{
    deadline = std::make_unique<Deadline> (crossplat::threadpool::shared_instance().service());

    // The clock holds no reference: a call that ended takes its bounds with it.
    deadline->timer.expires_after (timeout);
    deadline->timer.async_wait ([weak = weak_from_this()] (const boost::system::error_code& error)
    {
        if (error)
            return;     // stopped

        if (auto alive = weak.lock())
            alive->expire();
    });
}

pplx::cancellation_token RequestBounds::getToken() const
{
    return source.get_token();
}

web::http::progress_handler RequestBounds::getProgressHandler()
{
    // The library fills the body's buffer without waiting for it to be read: on a busy machine an
    // endless answer would pile up there long before the reading loop below saw its size.
    return [weak = weak_from_this()] (web::http::message_direction::direction direction, utility::size64_t arrived)
    {
        if (direction != web::http::message_direction::download)
            return;

        if (auto alive = weak.lock(); alive != nullptr && arrived > alive->maximumBodySize && ! alive->oversized.exchange (true))
            alive->source.cancel();
    };
}

void RequestBounds::expire()
{
    expired = true;
    source.cancel();
}

void RequestBounds::discardBody()
{
    source.cancel();
}

void RequestBounds::finish()
{
    boost::system::error_code ignored;

    if (deadline != nullptr)
        deadline->timer.cancel (ignored);
}

std::exception_ptr RequestBounds::timedOut() const
{
    // A transport failure like the library's own time-out, which may come first.
    return std::make_exception_ptr (web::http::http_exception (std::make_error_code (std::errc::timed_out).value(),
                                                               U("error calling ") + operationName + U(": no complete answer within ")
                                                                 + utility::conversions::to_string_t (std::to_string (timeout.count()))
                                                                 + U(" ms")));
}

std::exception_ptr RequestBounds::cancelledFromOutside() const
{
    return std::make_exception_ptr (web::http::http_exception (std::make_error_code (std::errc::operation_canceled).value(),
                                                               U("error calling ") + operationName
                                                                 + U(": cancelled, the connection to the service is closing")));
}

std::exception_ptr RequestBounds::endedEarly() const
{
    if (oversized.load())
        return tooLargeError();

    if (hasExpired())
        return timedOut();

    if (wasCancelled())
        return cancelledFromOutside();

    return {};
}

std::exception_ptr RequestBounds::tooLarge()
{
    // Closes the connection: nothing more of the answer is read.
    oversized = true;
    source.cancel();

    return tooLargeError();
}

std::exception_ptr RequestBounds::tooLargeError() const
{
    return std::make_exception_ptr (ApiException (500, U("error calling ") + operationName + U(": the answer is larger than ")
                                                         + utility::conversions::to_string_t (std::to_string (maximumBodySize))
                                                         + U(" bytes")));
}

web::http::http_response RequestBounds::takeAnswer (pplx::task<web::http::http_response> sent) const
{
    try
    {
        return sent.get();
    }
    catch (...)
    {
        if (const auto ended = endedEarly())
            std::rethrow_exception (ended);

        throw;
    }
}

//==================================================================================================
pplx::task<std::string> RequestBounds::readBody (web::http::http_response response)
{
    if (const auto ended = endedEarly())
        return pplx::task_from_exception<std::string> (ended);

    const auto announced = response.headers().content_length();

    if (announced > maximumBodySize)
        return pplx::task_from_exception<std::string> (tooLarge());

    auto read = std::make_shared<BodyRead>();
    read->bounds = shared_from_this();
    read->body = response.body();

    auto bounds = read->bounds;
    auto result = pplx::create_task (read->done).then ([bounds] (pplx::task<std::string> text)
    {
        try
        {
            return text.get();
        }
        catch (...)
        {
            if (const auto ended = bounds->endedEarly())
                std::rethrow_exception (ended);

            throw;
        }
    });

    if (! read->body.is_valid())
        read->done.set (std::string());
    else
        readNext (std::move (read));

    return result;
}

void RequestBounds::readNext (std::shared_ptr<BodyRead> read)
{
    // Each step starts the next one from its continuation without waiting for it, so that a body
    // that arrives in many small pieces builds no chain of tasks.
    read->body.streambuf().getn (read->chunk.data(), read->chunk.size()).then ([read] (pplx::task<size_t> step)
    {
        size_t count = 0;

        try
        {
            count = step.get();
        }
        catch (...)
        {
            read->done.set_exception (std::current_exception());
            return;
        }

        auto& bounds = *read->bounds;

        if (const auto ended = bounds.endedEarly())
        {
            read->done.set_exception (ended);
            return;
        }

        read->append (reinterpret_cast<const char*> (read->chunk.data()), count);

        // What the library holds already counts too: it reads ahead of this loop.
        const auto size = read->size + read->body.streambuf().in_avail();

        if (size > bounds.maximumBodySize)
        {
            read->done.set_exception (bounds.tooLarge());
            return;
        }

        if (count == 0)
        {
            read->done.set (read->takeText());
            return;
        }

        readNext (read);
    });
}

} // namespace org::openapitools::client::api
