#pragma once

#include "webapi/api/ApiException.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** The call discipline of the service gateway's requests: each is waited for, and whatever it
    throws ends here as a text, so that no exception escapes an operation. */
class GuardedRequest
{
public:
    /** `send` starts the request with its answer handler attached and returns the handler's task,
        which is waited for here. Whatever is thrown, at once, from the task or from the handler
        (a caller's callback included), ends here; the text that comes back is empty on success.
        Exception texts never carry the bearer header or a password: the client's errors name the
        operation and the HTTP status. */
    template <typename Send>
    static juce::String run (Send&& send, int* answeredStatus = nullptr)
    {
        try
        {
            send().get();
            return {};
        }
        catch (const org::openapitools::client::api::ApiException& e)
        {
            // The status of an answer that said no; errors raised before any answer existed
            // carry no content.
            if (answeredStatus != nullptr && e.getContent() != nullptr)
                *answeredStatus = e.error_code().value();

            return juce::String::fromUTF8 (e.what());
        }
        catch (const std::exception& e)
        {
            const auto text = juce::String::fromUTF8 (e.what());
            return text.isEmpty() ? juce::String ("request failed") : text;
        }
        catch (...)
        {
            return "request failed";
        }
    }

    /** Runs a list request whose answer handler hands every element to `take`; true only when the
        answer was a list and every element was taken. */
    template <typename Model, typename Send, typename Take>
    static bool fetchList (Send&& send, Take&& take)
    {
        bool complete = false;

        const auto failure = run ([&]
        {
            return send().then ([&] (const std::vector<std::shared_ptr<Model>>& answer)
            {
                for (const auto& element : answer)
                    take (element);

                complete = true;
            });
        });

        return complete && failure.isEmpty();
    }
};
