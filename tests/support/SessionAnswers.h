#pragma once

#include "core/JsonFiles.h"
#include "core/TokensDescription.h"
#include "support/FakeContentService.h"

#include <vector>

/** The service's answers to the status check and renewal of a session held at start, each with
    whether it ends the session, and what a test reads to judge the outcome: the bearer tokens
    the service received and the token file's bytes. */
class SessionAnswers
{
public:
    struct Case
    {
        const char* what;
        FakeContentService::Answer fault;
        bool endsSession;
    };

    /** A refused renewal or status check (401, 403) and a log-in status 0 end the session; a
        server error (500, 503), a closed connection and a time-out of the renewal say nothing
        about it, nor, with `statusFailures`, the same failures of the status check. The time-out
        cases hang until the service is released. */
    static std::vector<Case> cases (bool statusFailures)
    {
        using Answer = FakeContentService::Answer;
        const auto refresh = [] { return Answer::route ("/user/refresh"); };
        const auto status = [] { return Answer::route ("/user/loginstatus"); };

        std::vector<Case> result {
            { "renewal refused (401)",          refresh().status (401).body ("{}"),                                    true },
            { "renewal forbidden (403)",        refresh().status (403).body ("{}"),                                    true },
            { "log-in status 0",                status().body (R"({"status":0})"),                                     true },
            { "log-in status refused (401)",    status().status (401).body (R"({"message":"no such session"})"),       true },
            { "log-in status forbidden (403)",  status().status (403).body ("{}"),                                     true },
            { "renewal server error (500)",     refresh().status (500).body ("{}"),                                    false },
            { "renewal unavailable (503)",      refresh().status (503).contentType ("text/html").body ("<p>busy</p>"), false },
            { "renewal connection closed",      refresh().closeConnection(),                                           false },
            { "renewal time-out",               refresh().body (R"({"token":"tok-late"})").hang(),                     false },
        };

        if (statusFailures)
        {
            result.push_back ({ "log-in status server error (500)", status().status (500).body ("{}"), false });
            result.push_back ({ "log-in status connection closed", status().closeConnection(), false });
            result.push_back ({ "log-in status time-out", status().body (R"({"status":0})").hang(), false });
        }

        return result;
    }

    /** Every "Authorization" value of the requests the service recorded. */
    static juce::StringArray bearersSent (FakeContentService& service)
    {
        juce::StringArray bearers;

        for (const auto& request : service.getRequests())
            bearers.addArray (request.getHeaderValues ("Authorization"));

        return bearers;
    }

    /** The token of the token file; empty when it cannot be read. */
    static juce::String storedToken (const juce::File& tokensFile)
    {
        juce::var stored;
        readEncryptedJSONFile (tokensFile, stored, TokensDescription::getFileKeyText());
        return stored["token"].toString();
    }

    /** The file's bytes; empty when it cannot be read. */
    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }
};
