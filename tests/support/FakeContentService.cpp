/*
 * Runs a fake content service as a python3 child process and talks to it with one JSON line per
 * command over the child's stdin and stdout. The constructor spawns the script, waits for a READY
 * line, and then asks for the ports, origin, base path and CA file. command() writes one request
 * line and reads one reply line. It throws std::runtime_error unless the reply is an object whose
 * "ok" is true. Answer builds the JSON spec that setAnswer and setFault send once "cmd" is added.
 * The other methods are thin wrappers over command(). stop() ends the child and closes the pipes,
 * and shared() creates one instance per mode on first use.
 */
#include "support/FakeContentService.h"

#include "core/JsonText.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef VS_FAKE_CONTENT_SERVICE_SCRIPT
 #error "VS_FAKE_CONTENT_SERVICE_SCRIPT names the service's script (set by tests/CMakeLists.txt)"
#endif

// The child inherits this process's environment.
extern char** environ;

namespace
{
    // A 256 MiB cap applies both to the buffered reply text and to the parsed JSON.
    constexpr size_t maximumReplySize = 256u * 1024u * 1024u;

    [[noreturn]] void fail (const juce::String& message)
    {
        throw std::runtime_error (("fake content service: " + message).toStdString());
    }

    juce::var makeCommand (const juce::String& name)
    {
        // The var takes ownership of the new DynamicObject.
        auto object = new juce::DynamicObject();
        object->setProperty ("cmd", name);
        return juce::var (object);
    }

    // Sets the key on the object the var refers to and returns the var, so calls can be chained.
    juce::var withProperty (juce::var object, const juce::String& key, const juce::var& value)
    {
        object.getDynamicObject()->setProperty (key, value);
        return object;
    }
}

//==============================================================================
FakeContentService::Answer::Answer() : spec (new juce::DynamicObject()) {}

// Every builder writes into spec and returns *this, so the calls chain.
FakeContentService::Answer& FakeContentService::Answer::set (const juce::String& key, const juce::var& value)
{
    spec.getDynamicObject()->setProperty (key, value);
    return *this;
}

// These are the two starting points: one keyed by "route" and one keyed by "path". The service
// decides which requests each one matches.
FakeContentService::Answer FakeContentService::Answer::route (const juce::String& route) { Answer a; a.set ("route", route); return a; }
FakeContentService::Answer FakeContentService::Answer::path (const juce::String& path)   { Answer a; a.set ("path", path); return a; }

FakeContentService::Answer& FakeContentService::Answer::method (const juce::String& m)   { return set ("method", m); }
FakeContentService::Answer& FakeContentService::Answer::contentType (const juce::String& t) { return set ("content_type", t); }
// This stores a void value under content_type rather than leaving the key unset.
FakeContentService::Answer& FakeContentService::Answer::noContentType()                  { return set ("content_type", juce::var()); }
FakeContentService::Answer& FakeContentService::Answer::json (const juce::var& value)    { return set ("json", value); }
FakeContentService::Answer& FakeContentService::Answer::body (const juce::String& text)  { return set ("body", text); }
FakeContentService::Answer& FakeContentService::Answer::file (const juce::String& name)  { return set ("file", name); }
FakeContentService::Answer& FakeContentService::Answer::delay (double seconds)           { return set ("delay", seconds); }
// hang, closeConnection, truncate, endless and drip all write the same "action" key, so the last
// one called wins.
FakeContentService::Answer& FakeContentService::Answer::hang()                           { return set ("action", "hang"); }
FakeContentService::Answer& FakeContentService::Answer::closeConnection()                { return set ("action", "close"); }
FakeContentService::Answer& FakeContentService::Answer::truncate()                       { return set ("action", "truncate"); }
FakeContentService::Answer& FakeContentService::Answer::times (int count)                { return set ("times", count); }
FakeContentService::Answer& FakeContentService::Answer::endless()                        { return set ("action", "endless"); }

FakeContentService::Answer& FakeContentService::Answer::drip (int bytes, double intervalSeconds, bool forEver)
{
    set ("drip_bytes", bytes);
    set ("drip_interval", intervalSeconds);
    // drip also sets a separate "endless" key, which is independent of the endless() action.
    set ("endless", forEver);
    return set ("action", "drip");
}

FakeContentService::Answer& FakeContentService::Answer::status (int code, const juce::String& reason)
{
    set ("status", code);
    // An empty reason leaves any reason set earlier in place.
    return reason.isNotEmpty() ? set ("reason", reason) : *this;
}

FakeContentService::Answer& FakeContentService::Answer::header (const juce::String& name, const juce::String& value)
{
    // Headers merge into the existing object, so repeated calls add headers. A second value for
    // the same name replaces the first.
    auto headers = spec.getProperty ("headers", {});
    if (! headers.isObject())
        headers = juce::var (new juce::DynamicObject());
    headers.getDynamicObject()->setProperty (name, value);
    return set ("headers", headers);
}

FakeContentService::Answer& FakeContentService::Answer::bodyBytes (const juce::MemoryBlock& data)
{
    return set ("body_base64", juce::Base64::toBase64 (data.getData(), data.getSize()));
}

//==============================================================================
juce::StringArray FakeContentService::RecordedRequest::getHeaderValues (const juce::String& name) const
{
    juce::StringArray values;
    // Names are matched case-insensitively, and every repeat is returned in recorded order.
    for (const auto& [headerName, value] : headers)
        if (headerName.equalsIgnoreCase (name))
            values.add (value);
    return values;
}

juce::String FakeContentService::RecordedRequest::getHeader (const juce::String& name) const
{
    const auto values = getHeaderValues (name);
    // Returns the first match, or an empty string when the header is absent.
    return values.isEmpty() ? juce::String() : values[0];
}

//==============================================================================
FakeContentService::FakeContentService (Mode mode, const juce::File& scenarioFolder)
{
    // A write to a service that already went must fail, not end the test program.
    std::signal (SIGPIPE, SIG_IGN);

    int input[2], output[2];
    // O_CLOEXEC keeps these descriptors out of the child except where the spawn actions duplicate
    // them onto stdin and stdout.
    if (::pipe2 (input, O_CLOEXEC) != 0)
        fail ("no pipe");
    if (::pipe2 (output, O_CLOEXEC) != 0)
    {
        ::close (input[0]);
        ::close (input[1]);
        fail ("no pipe");
    }

    // posix_spawnp looks up python3 on PATH. --tls and --scenario are added only when asked for.
    std::vector<std::string> arguments { "python3", VS_FAKE_CONTENT_SERVICE_SCRIPT };
    if (mode == Mode::tls)
        arguments.push_back ("--tls");
    // A default-constructed File means no scenario folder.
    if (scenarioFolder != juce::File())
    {
        arguments.push_back ("--scenario");
        arguments.push_back (scenarioFolder.getFullPathName().toStdString());
    }

    // argv points into the strings held by arguments, which must stay alive until the spawn call.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    // The child gets the read end as its input and the write end as its output; every other
    // descriptor of these pipes is closed on exec, so the service sees the end of its input as
    // soon as this process goes.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);

    pid_t child = -1;
    // The parent closes the child's ends straight after spawning and keeps the write end of input
    // and the read end of output.
    const auto spawned = ::posix_spawnp (&child, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (input[0]);
    ::close (output[1]);

    if (spawned != 0)
    {
        ::close (input[1]);
        ::close (output[0]);
        fail ("python3 could not be started");
    }

    processId = child;
    toChild = input[1];
    fromChild = output[0];

    // A failure after spawning stops the child and closes the pipes before rethrowing, because a
    // constructor that throws never runs the destructor.
    try
    {
        // Making the CA and certificates can take a moment on a busy machine.
        const auto ready = juce::StringArray::fromTokens (readLine (120.0), " ", {});
        // The line must have three tokens, but only the first, READY, is checked.
        if (ready.size() != 3 || ready[0] != "READY")
            fail ("unexpected first line: " + ready.joinIntoString (" "));

        const auto info = command (makeCommand ("info"));
        httpPort = info["http_port"];
        probePort = info["probe_port"];
        origin = info["origin"].toString();
        basePath = info["base_path"].toString();
        // caFile is left unchanged when the service reports no CA file.
        if (info["ca_file"].isString())
            caFile = juce::File (info["ca_file"].toString());
    }
    catch (...)
    {
        stop();
        throw;
    }
}

FakeContentService::~FakeContentService()
{
    stop();
}

FakeContentService& FakeContentService::shared (Mode mode)
{
    // Both are function statics, so the instances live until the program exits. The lock ensures
    // parallel first calls create only one service per mode.
    static std::mutex instancesLock;
    static std::map<Mode, std::unique_ptr<FakeContentService>> instances;

    const std::lock_guard<std::mutex> guard (instancesLock);
    auto& instance = instances[mode];
    if (instance == nullptr)
        instance = std::make_unique<FakeContentService> (mode);
    return *instance;
}

void FakeContentService::stop()
{
    // SIGTERM is followed by up to 500 polls at 10 ms each, about 5 s in all. After that SIGKILL
    // and a blocking waitpid reap the child.
    if (processId > 0)
    {
        ::kill (processId, SIGTERM);

        int status = 0;
        bool ended = false;

        for (int attempt = 0; attempt < 500 && ! ended; ++attempt)
        {
            ended = ::waitpid (processId, &status, WNOHANG) == processId;
            if (! ended)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        if (! ended)
        {
            ::kill (processId, SIGKILL);
            ::waitpid (processId, &status, 0);
        }

        processId = -1;
    }

    // Closed descriptors are set to -1 and the process id is reset, so stop can run more than once
    // without closing a descriptor twice.
    for (auto* descriptor : { &toChild, &fromChild })
    {
        if (*descriptor >= 0)
            ::close (*descriptor);
        *descriptor = -1;
    }
}

//==============================================================================
juce::String FakeContentService::readLine (double timeoutSeconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;

    for (;;)
    {
        // pending keeps bytes read past the last newline, so the next call returns them first. The
        // newline itself is dropped.
        if (const auto end = pending.find ('\n'); end != std::string::npos)
        {
            auto line = pending.substr (0, end);
            pending.erase (0, end + 1);
            return juce::String::fromUTF8 (line.data(), static_cast<int> (line.size()));
        }

        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();
        if (remaining <= 0)
            fail ("no answer in time");

        pollfd descriptor { fromChild, POLLIN, 0 };
        // The +1 keeps a remainder below 1 ms from becoming a zero timeout. Timeouts and poll
        // errors loop back to the deadline check, which ends the wait.
        const auto ready = ::poll (&descriptor, 1, static_cast<int> (remaining) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;

        char buffer[65536];
        const auto count = ::read (fromChild, buffer, sizeof (buffer));
        if (count < 0 && errno == EINTR)
            continue;
        // End of file or a read error means the service has exited.
        if (count <= 0)
            fail ("the service ended");

        pending.append (buffer, static_cast<size_t> (count));
        if (pending.size() > maximumReplySize)
            fail ("reply too large");
    }
}

juce::var FakeContentService::command (const juce::var& request, double timeoutSeconds)
{
    // The lock serialises commands from several threads, so each reply is read by the thread that
    // sent the matching request.
    const std::lock_guard<std::mutex> guard (lock);

    if (processId <= 0)
        fail ("not running");

    const auto line = (JsonText::toText (request, true) + "\n").toStdString();

    // The loop retries partial writes. Because SIGPIPE is ignored, a service that has gone makes
    // write return an error instead of ending the program.
    for (size_t written = 0; written < line.size();)
    {
        const auto count = ::write (toChild, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            fail ("the service does not take commands");
        written += static_cast<size_t> (count);
    }

    juce::var reply;
    const auto text = readLine (timeoutSeconds);
    if (JsonText::parse (text, reply, maximumReplySize).failed() || ! reply.isObject())
        fail ("unreadable reply: " + text.substring (0, 200));

    // A reply whose "ok" is false becomes an exception whose message is the service's error text.
    if (! static_cast<bool> (reply["ok"]))
        fail (reply["error"].toString());

    return reply;
}

//==============================================================================
void FakeContentService::reset()               { command (makeCommand ("reset")); }
void FakeContentService::clearFaults()         { command (makeCommand ("clear_faults")); }
void FakeContentService::clearRequests()       { command (makeCommand ("clear_requests")); }
void FakeContentService::release()             { command (makeCommand ("release")); }

void FakeContentService::setAnswer (const Answer& answer)
{
    // Cloning keeps the added "cmd" out of the caller's Answer, so the same Answer can be sent
    // again or used as a fault.
    command (withProperty (answer.toVar().clone(), "cmd", "answer"));
}

void FakeContentService::setFault (const Answer& fault)
{
    command (withProperty (fault.toVar().clone(), "cmd", "fault"));
}

juce::String FakeContentService::addFile (const juce::String& name, const juce::MemoryBlock& data)
{
    auto request = withProperty (makeCommand ("file"), "name", name);
    // The file bytes are sent as base64, and the service's reply supplies the URL that is
    // returned.
    return command (withProperty (request, "body_base64", juce::Base64::toBase64 (data.getData(), data.getSize())))["url"];
}

juce::String FakeContentService::addFile (const juce::String& name, const juce::File& file)
{
    auto request = withProperty (makeCommand ("file"), "name", name);
    // Only the path is sent here, and the service reads the file itself.
    return command (withProperty (request, "path", file.getFullPathName()))["url"];
}

juce::File FakeContentService::getScenarioFolder (const juce::String& name)
{
    // Scenario folders live in a "scenarios" folder next to the script.
    return juce::File (VS_FAKE_CONTENT_SERVICE_SCRIPT).getSiblingFile ("scenarios").getChildFile (name);
}

void FakeContentService::loadScenario (const juce::File& folder)
{
    command (withProperty (makeCommand ("scenario"), "path", folder.getFullPathName()));
}

std::vector<FakeContentService::RecordedRequest> FakeContentService::getRequests()
{
    std::vector<RecordedRequest> requests;

    const auto reply = command (makeCommand ("requests"));
    // A reply without a "requests" array gives an empty vector.
    if (const auto* entries = reply["requests"].getArray())
    {
        for (const auto& entry : *entries)
        {
            RecordedRequest request;
            request.method = entry["method"];
            request.target = entry["target"];
            request.path = entry["path"];

            if (const auto* headers = entry["headers"].getArray())
                for (const auto& header : *headers)
                    request.headers.emplace_back (header[0].toString(), header[1].toString());

            juce::MemoryOutputStream body;
            juce::Base64::convertFromBase64 (body, entry["body_base64"].toString());
            request.body = body.getMemoryBlock();
            requests.push_back (std::move (request));
        }
    }

    return requests;
}

bool FakeContentService::waitForRequests (int count, double timeoutSeconds)
{
    auto request = withProperty (makeCommand ("wait_requests"), "count", count);
    // The reply timeout is 30 s longer than the service's own wait, so a reply that reports a
    // count below the target is still read rather than failing. The result is true only when the
    // target count was reached.
    const auto reply = command (withProperty (request, "timeout", timeoutSeconds), timeoutSeconds + 30.0);
    return static_cast<int> (reply["count"]) >= count;
}

void FakeContentService::keepSessions (const juce::StringArray& liveTokens)
{
    juce::Array<juce::var> live;

    for (const auto& token : liveTokens)
        live.add (token);

    // The "sessions" command carries "live" here, while getLiveSessions sends it without "live"
    // and reads the reply.
    command (withProperty (makeCommand ("sessions"), "live", live));
}

juce::StringArray FakeContentService::getLiveSessions()
{
    juce::StringArray live;
    const auto reply = command (makeCommand ("sessions"));

    if (const auto* tokens = reply["live"].getArray())
        for (const auto& token : *tokens)
            live.add (token.toString());

    return live;
}

void FakeContentService::setProbeMode (ProbeMode mode)
{
    // The array is indexed by the enum's value, so the names must stay in the order of ProbeMode's
    // members.
    const char* names[] = { "accept", "refuse", "hang" };
    command (withProperty (makeCommand ("probe"), "mode", names[static_cast<int> (mode)]));
}

void FakeContentService::useCertificate (const juce::String& name)
{
    command (withProperty (makeCommand ("certificate"), "name", name));
}
