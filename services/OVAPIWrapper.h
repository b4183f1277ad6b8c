#pragma once

#include "core/ContentDescriptionVariant.h"
#include "core/NewsDescription.h"
#include "core/SoftwareUpdateDescription.h"
#include "core/TokensDescription.h"
#include "webapi/api/ServiceEndpoints.h"

#include <cpprest/details/basic_types.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AccountRecord;

namespace org::openapitools::client::api
{
    class ApiConfiguration;
    class ApiClient;
    class RoomsApi;
    class HeadphonesApi;
    class UserApi;
    class CompensationsbundleApi;
    class BinauralprofilesApi;
    class NewsApi;
    class UpdateApi;
    class TrackApi;
    class StatusApi;
    class CompensationsApi;
}

namespace org::openapitools::client::model
{
    class RefreshResponse;
    class RoomPreview;
    class HeadphoneEmulationPreview;
    class BinauralProfile;
    class HeadphoneCompensationsBundle;
    class TrackEvent;
    class HeadphoneCompensation;
}

/** The plug-in's one gateway to the content web service: the client, its operation objects, the
    user's account record and the results of the connectivity and backend checks. Every operation
    blocks its caller until the answer is handled and lets no exception escape.

    Shared by several threads: the account record and its bearer header are kept by an
    AccountRecord, the status message is guarded by a mutex (getters hand out copies), the flags
    are atomic.
*/
class OVAPIWrapper
{
public:
    /** The reverse-domain identifier at the head of the User-Agent text. */
    static constexpr const char* bundleIdentifier = "com.orvane.VenueSimulacrum";
    static constexpr const char* productVersion = "1.1.0";

    /** Builds the configuration from the endpoints (offline when none are configured), the
        User-Agent text and the operation objects; sends nothing. */
    explicit OVAPIWrapper (const juce::String& pluginFormatName,
                           const ServiceEndpoints& endpoints = ServiceEndpoints::fromEnvironment());
    ~OVAPIWrapper();

    //==============================================================================
    /** A copy of the held account record. */
    TokensDescription getTokens() const;
    bool hasToken() const;

    bool isInternetAvailable() const        { return internetAvailable.load(); }
    /** Copies the last backend status message into `message`; returns whether the backend was available. */
    bool getBackendStatus (juce::String& message) const;

    /** The User-Agent text every request carries. */
    juce::String getUserAgent() const;

    /** UTF-8 text in the client's string type; text that is not valid UTF-8 gives an empty string. */
    static utility::string_t toWideString (const std::string& utf8);

    //==============================================================================
    /** The User-Agent text from its pieces; empty pieces keep their separators. */
    static juce::String composeUserAgent (const juce::String& format, const juce::String& host,
                                          const juce::String& system, const juce::String& cpu,
                                          const juce::String& language);

    /** The name of an operating-system type as the User-Agent text shows it ("Unknown OS" for
        any type outside the known Windows releases). */
    static juce::String systemName (int operatingSystemType);

    //==============================================================================
    /** Opens (and closes) a TCP connection to the probe endpoint within the probe time-out. Offline
        without opening a socket when no probe is configured. */
    bool checkInternetConnection();

    /** Asks the service's status: available exactly when an answer arrived without a message. */
    bool checkBackendStatus();

    /** Calls the callback with the offered update once per answered request, never on failure;
        returns whether the service answered. */
    bool checkSoftwareUpdate (std::function<void (SoftwareUpdateDescription)> callback) const;

    /** Calls the callback with the latest news item once per answered request, never on failure. */
    void getLatestNews (std::function<void (NewsDescription)> callback) const;

    //==============================================================================
    /** Logs in and applies the result with setTokens. Succeeds only when the service answered with
        a token; any failure gives (and applies) the empty record. */
    TokensDescription userLogin (const juce::String& username, const juce::String& password);

    /** Tells the service to end the session; true when it accepted. Changes nothing held here. */
    bool userLogout() const;

    /** The same for a session that is no longer held here: the request carries the given token
        (none when it is empty) instead of the held one. */
    bool userLogout (const juce::String& bearerToken) const;

    /** The same; `refused` tells whether the service answered that it does not know the session
        (401, 403), as opposed to a failure that says nothing about it. */
    bool userLogout (const juce::String& bearerToken, bool& refused) const;

    /** Whether the held token is still logged in; false at once without a token. */
    bool checkLoginStatus() const;

    /** The same; `answered` tells whether the service said anything about the session: a status,
        or a refusal of the bearer (401, 403), which is false like a status of 0. A request that
        failed otherwise (no network, a time-out, a server error) is not taken for a session the
        service no longer accepts. */
    bool checkLoginStatus (bool& answered) const;

    /** Renews the held token. Without a token, on failure, for an answer without a token, or when
        a log-in or log-out happened meanwhile, returns false and changes nothing. */
    bool refreshTokens();

    /** The same; `refused` tells whether the service answered that it no longer accepts the
        session (401 or 403), as opposed to a failure that says nothing about it (no network, a
        time-out, a server error). */
    bool refreshTokens (bool& refused);

    /** Copies the token and web links of a refresh answer into the record; the rest stays. */
    static void applyRefreshResponse (const org::openapitools::client::model::RefreshResponse& answer,
                                      TokensDescription& target);

    /** Replaces the held record and the bearer header ("Authorization: Bearer <token>"; no header
        for an empty token). */
    void setTokens (const TokensDescription& record);

    /** Empties the held record and removes the bearer header. */
    void clearTokens();

    /** Identifies the held session: it changes with every setTokens and clearTokens (a log-in, a
        log-out, a record read from the file), not with a renewal of the same session. */
    std::uint64_t getSessionGeneration() const;

    /** Empties the held record only while it is still the session of that generation; returns
        whether it did. A caller that checked an older session leaves a newer one alone. */
    bool clearTokensOf (std::uint64_t generation);

    /** Like clearTokensOf, with the record that replaces the session (as setTokens would). */
    bool replaceTokensOf (std::uint64_t generation, const TokensDescription& record);

    /** Called on the requesting thread before every request of the held session takes its
        bearer header (not before a log-out with a token of its own); empty to remove. */
    void setBeforeRequest (std::function<void()> call);

    /** The longest a request may take before the client gives up on it. */
    std::chrono::milliseconds getRequestTimeout() const     { return endpoints.getRequestTimeout(); }

    //==============================================================================
    /** How long requests under way may still go on when their owner is going away, before they
        are cancelled: long enough for a service that answers (a log-out or the last usage event
        still reaches it), short enough that a service that stalls never holds the host up. */
    static constexpr std::chrono::milliseconds closingGrace { 500 };

    /** The whole milliseconds left until the deadline, 0 once it has passed: a thread's wait. */
    static int millisecondsUntil (std::chrono::steady_clock::time_point deadline);

    /** Ends every request under way, the connectivity probe included, and refuses every later
        one at once, before anything is sent; usage events aside (cancelUsageEvents). For the
        online-services handler that is going away. */
    void cancelRequests();

    /** Ends the usage-event requests under way; events sent afterwards go as usual. */
    void cancelUsageEvents();

    //==============================================================================
    // Catalogue
    //
    // Each list operation returns true only when the service answered with a list that was read
    // completely; an empty catalogue is true, a failed or partial answer false. A caller must
    // never take a false result for "the service lists nothing".

    /** Calls the callback once, on the calling thread after the request, with the rooms read
        (empty after a failure; the rooms read so far after a failure while reading). */
    [[nodiscard]] bool getRoomPreviews (const std::function<void (const std::vector<SpaceContentDescription>&)>& callback) const;

    /** Like getRoomPreviews, for the headphone emulations. */
    [[nodiscard]] bool getHeadphonesPreviews (const std::function<void (const std::vector<HeadphonesContentDescription>&)>& callback) const;

    /** On success calls the callback once with the default and user profiles (possibly none);
        after a failure not at all. */
    [[nodiscard]] bool getBinauralProfiles (const std::function<void (const std::vector<BinauralProfileDescription>&)>& callback) const;

    /** Calls the callback with the first bundle of the answer; an empty answer or a failure calls
        nothing. */
    [[nodiscard]] bool getHeadphoneCompensationsBundle (const std::function<void (const HeadphoneCompensationBundleDescription&)>& callback) const;

    /** The archive link of a room (kind dcSpace) or headphone emulation (dcHeadphones), with its
        query as URL parameters. Empty, without a request, for any other kind; empty after a failure
        and for a link that is not https (http only for loopback) or names a host the build may not
        reach, so that no download can start from it. */
    juce::URL getFullFileDownloadLink (juce::int64 id, eDCType kind) const;

    /** Whether a download may start from the link: https to a host the policy allows; plain
        http only to loopback, and only outside a release build (the loopback-only policy). */
    static bool isAcceptableDownloadLink (const juce::String& link,
                                          ServiceEndpoints::HostPolicy policy = ServiceEndpoints::getBuildHostPolicy());

    /** Catalogue models as description records (DescriptionType 1 for rooms and emulations). */
    static SpaceContentDescription convertRoomPreview (std::shared_ptr<org::openapitools::client::model::RoomPreview> preview);
    static HeadphonesContentDescription convertHeadphoneEmulationPreview (std::shared_ptr<org::openapitools::client::model::HeadphoneEmulationPreview> preview);
    static BinauralProfileDescription convertBinauralProfile (std::shared_ptr<org::openapitools::client::model::BinauralProfile> profile);
    static HeadphoneCompensationBundleDescription convertHeadphoneCompensationsBundle (std::shared_ptr<org::openapitools::client::model::HeadphoneCompensationsBundle> bundle);

    //==============================================================================
    // Detail look-ups: single rooms and headphone emulations by identifier, and the listing of
    // single headphone compensations. No flow of the product starts them. Like the catalogue
    // lists, each returns true only when everything asked for was read.

    /** Asks the service for the full record of each room in turn and calls the callback once, on
        the calling thread, with the catalogue entries ("info") of the rooms read, converted as
        the room catalogue's entries are. A failed request or a record without an entry adds
        nothing and makes the result false. */
    [[nodiscard]] bool getMissingRoomPreviews (const std::vector<juce::int64>& roomIds,
                                               const std::function<void (const std::vector<SpaceContentDescription>&)>& callback) const;

    /** Like getMissingRoomPreviews, for headphone emulations. */
    [[nodiscard]] bool getMissingHeadphonesPreviews (const std::vector<juce::int64>& headphoneIds,
                                                     const std::function<void (const std::vector<HeadphonesContentDescription>&)>& callback) const;

    /** Calls the callback once, on the calling thread after the request, with the single
        headphone compensations the service lists (empty after a failure). */
    [[nodiscard]] bool getHeadphoneCompensations (const std::function<void (const std::vector<HeadphoneCompensationDescription>&)>& callback) const;

    /** ID, Version, Name, BinFileBaseName and zipFileLink from the answer; the other texts empty. */
    static HeadphoneCompensationDescription convertHeadphoneCompensation (std::shared_ptr<org::openapitools::client::model::HeadphoneCompensation> compensation);

    //==============================================================================
    // Usage events: each sends one event and waits for the answer; a failure is dropped.

    void sendLogInTrackEventSync (int userId) const;
    void sendLogOutTrackEventSync (int userId) const;
    /** Rooms, playback systems, headphone emulations, compensations and binaural profiles (by
        their binauralId); identifiers keep their low 32 bits. Any other alternative sends nothing. */
    void sendSelectContentTrackEventSync (ContentDescriptionVariant content, int userId) const;
    void sendSessionLegnthEventSync (int userId, int runLengthSeconds, int bypassedSeconds) const;

private:
    /** Sends one usage event (a TrackEvent model) and waits for the answer, which is not read;
        a null event sends nothing. */
    void sendTrackEvent (std::shared_ptr<org::openapitools::client::model::TrackEvent> event) const;

    ServiceEndpoints endpoints;
    std::shared_ptr<org::openapitools::client::api::ApiConfiguration> configuration;
    std::shared_ptr<org::openapitools::client::api::ApiClient> client;
    std::shared_ptr<org::openapitools::client::api::ApiClient> usageEventClient;   // the same configuration, cancelled on its own
    std::shared_ptr<org::openapitools::client::api::RoomsApi> roomsApi;
    std::shared_ptr<org::openapitools::client::api::HeadphonesApi> headphonesApi;
    std::shared_ptr<org::openapitools::client::api::UserApi> userApi;
    std::shared_ptr<org::openapitools::client::api::CompensationsbundleApi> compensationsBundleApi;
    std::shared_ptr<org::openapitools::client::api::BinauralprofilesApi> binauralProfilesApi;
    std::shared_ptr<org::openapitools::client::api::NewsApi> newsApi;
    std::shared_ptr<org::openapitools::client::api::UpdateApi> updateApi;
    std::shared_ptr<org::openapitools::client::api::TrackApi> trackApi;
    std::shared_ptr<org::openapitools::client::api::StatusApi> statusApi;
    std::shared_ptr<org::openapitools::client::api::CompensationsApi> compensationsApi;

    std::unique_ptr<AccountRecord> account;     // the held record and its bearer header
    mutable std::mutex stateLock;
    juce::String backendStatusMessage;          // guarded by stateLock
    std::atomic<bool> internetAvailable { false }, backendAvailable { false };
    const juce::String pluginFormatName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVAPIWrapper)
};
