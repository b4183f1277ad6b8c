#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/** Runs the loopback stand-in for the content web service (tools/fake-content-service) as a
    child process and drives it through its standard streams: scenario answers, faults, served
    files, the probe listener, and the requests it recorded.

    `shared()` starts one instance per mode once per test program; call `reset()` at the start
    of a test. The process is stopped by its id when the object goes, and it also ends by itself
    when the test program dies.
*/
class FakeContentService
{
public:
    enum class Mode { plain, tls };
    enum class ProbeMode { accept, refuse, hang };

    /** One answer or fault for a route, built step by step:
        `Answer::route ("/rooms").status (503, "Busy").contentType ("text/html").body ("<p/>")`. */
    class Answer
    {
    public:
        /** A route below the service's base path, e.g. "/rooms/id/7/download". */
        static Answer route (const juce::String& route);
        /** A full path, e.g. "/files/room.zip". */
        static Answer path (const juce::String& path);

        Answer& method (const juce::String& httpMethod);
        Answer& status (int code, const juce::String& reason = {});
        Answer& contentType (const juce::String& type);
        Answer& noContentType();
        Answer& header (const juce::String& name, const juce::String& value);
        Answer& json (const juce::var& value);
        Answer& body (const juce::String& text);       ///< "{origin}" becomes the service's origin
        Answer& bodyBytes (const juce::MemoryBlock& data);
        Answer& file (const juce::String& servedName);
        Answer& delay (double seconds);
        Answer& hang();          ///< waits for `release()`, then answers
        Answer& closeConnection();
        Answer& truncate();      ///< announces the whole body, sends half of it and closes
        Answer& endless();       ///< no length: the body, then spaces for as long as the client reads
        /** Announces the body's length and sends `bytes` bytes of it every `intervalSeconds`;
            `forEver` announces a huge length and repeats the body without end. */
        Answer& drip (int bytes, double intervalSeconds, bool forEver = false);
        Answer& times (int count);  ///< for faults: applies this many times, then the answer before it returns

        juce::var toVar() const  { return spec; }

    private:
        Answer();
        Answer& set (const juce::String& key, const juce::var& value);
        juce::var spec;
    };

    /** One request as the service received it. */
    struct RecordedRequest
    {
        juce::String method, target, path;
        std::vector<std::pair<juce::String, juce::String>> headers;
        juce::MemoryBlock body;

        /** Every value of the header (name compared without regard to case), in order. */
        juce::StringArray getHeaderValues (const juce::String& name) const;
        bool hasHeader (const juce::String& name) const  { return ! getHeaderValues (name).isEmpty(); }
        juce::String getHeader (const juce::String& name) const;
        juce::String getBodyText() const  { return body.toString(); }
    };

    //==============================================================================
    /** Starts a new instance; throws std::runtime_error when it does not come up. */
    explicit FakeContentService (Mode mode = Mode::plain, const juce::File& scenarioFolder = {});
    ~FakeContentService();

    /** The instance of the mode, started on first use and kept for the test program's life. */
    static FakeContentService& shared (Mode mode = Mode::plain);

    int getHttpPort() const             { return httpPort; }
    int getProbePort() const            { return probePort; }
    juce::String getOrigin() const      { return origin; }       ///< e.g. "http://127.0.0.1:40123"
    juce::String getBaseUrl() const     { return origin + basePath; }
    juce::String getBasePath() const    { return basePath; }
    juce::File getCaFile() const        { return caFile; }       ///< TLS mode only

    //==============================================================================
    /** Answers, faults, served files, records, probe and certificate back to the start. */
    void reset();

    void setAnswer (const Answer& answer);
    void setFault (const Answer& fault);
    void clearFaults();

    /** Serves the bytes under /files/<name>; returns their URL. */
    juce::String addFile (const juce::String& name, const juce::MemoryBlock& data);
    juce::String addFile (const juce::String& name, const juce::File& file);
    void loadScenario (const juce::File& folder);
    /** A scenario folder of the service's own, by name (e.g. "full-catalogue"). */
    static juce::File getScenarioFolder (const juce::String& name);

    std::vector<RecordedRequest> getRequests();
    void clearRequests();
    /** Waits until at least `count` requests were recorded; false when the time ran out. */
    bool waitForRequests (int count, double timeoutSeconds = 10.0);
    /** Lets every hanging request go on. */
    void release();

    /** From now until `reset()`, the account routes keep sessions by bearer token, starting with
        these live tokens, and rotate a token at each renewal: a log-in gets a new "live-<n>", a
        renewal replaces the bearer's token with a new one, a log-out ends the bearer's session,
        and a bearer that is not live is refused with 401 on each of them (faults still come
        first). */
    void keepSessions (const juce::StringArray& liveTokens);
    /** The live tokens while the account routes keep sessions. */
    juce::StringArray getLiveSessions();

    void setProbeMode (ProbeMode mode);
    /** TLS mode: the certificate for new connections, "default" or "other-name" (a certificate
        from the same CA for another host). */
    void useCertificate (const juce::String& name);

    /** Sends one command object and returns the reply; throws std::runtime_error on failure. */
    juce::var command (const juce::var& request, double timeoutSeconds = 30.0);

private:
    juce::String readLine (double timeoutSeconds);
    void stop();

    std::mutex lock;
    int processId = -1, toChild = -1, fromChild = -1;
    std::string pending;
    int httpPort = 0, probePort = 0;
    juce::String origin, basePath;
    juce::File caFile;

    JUCE_DECLARE_NON_COPYABLE (FakeContentService)
};
