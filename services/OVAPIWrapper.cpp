/*
 * Gateway to the online service. One shared configuration serves the account record, a main client
 * for catalogue, account, news, update and status requests, and a separate client for usage
 * events, so cancelling one leaves the other running. Every request goes through GuardedRequest,
 * blocks the calling thread and turns any exception into text. Answers are converted from the
 * generated models into the plug-in's description records and handed to callbacks. Session changes
 * carry a generation number taken before the request, so an answer for a session replaced
 * meanwhile cannot bring it back. Reachability is probed with a bare TCP connect that has a
 * time-out and can be cancelled.
 */
#include "services/OVAPIWrapper.h"

#include "core/Constants.h"
#include "core/StrictUtf8.h"
#include "platform/PlatformFolders.h"
#include "services/AccountRecord.h"
#include "services/GuardedRequest.h"
#include "services/UsageEvents.h"
#include "webapi/api/ApiClient.h"
#include "webapi/api/ApiConfiguration.h"
#include "webapi/api/BinauralprofilesApi.h"
#include "webapi/api/CompensationsApi.h"
#include "webapi/api/CompensationsbundleApi.h"
#include "webapi/api/HeadphonesApi.h"
#include "webapi/api/NewsApi.h"
#include "webapi/api/RoomsApi.h"
#include "webapi/api/StatusApi.h"
#include "webapi/api/TrackApi.h"
#include "webapi/api/UpdateApi.h"
#include "webapi/api/UserApi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

using namespace org::openapitools::client;

namespace
{
    // Used only for the one-off configuration of a log-out with a bearer token passed in; the held
    // session's header is not set here.
    const utility::string_t authorizationHeader = "Authorization";

    juce::String fromWide (const utility::string_t& text)
    {
        // `toWideString` passes UTF-8 bytes through unchanged, so the text is read back as UTF-8
        // with its own length.
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    utility::string_t toWide (const juce::String& text)
    {
        // Goes through the strict UTF-8 check, so invalid text becomes empty.
        return OVAPIWrapper::toWideString (text.toStdString());
    }

    /** The answers by which the service says that it no longer accepts the bearer's session. */
    bool isRefusal (int httpStatus)
    {
        // Any other status counts as no refusal, including 0 when no answer came at all.
        return httpStatus == 401 || httpStatus == 403;
    }
}

//==============================================================================
OVAPIWrapper::OVAPIWrapper (const juce::String& formatName, const ServiceEndpoints& endpointsToUse)
    : endpoints (endpointsToUse), pluginFormatName (formatName)
{
    // The account record and both clients are given this one configuration, so the user agent set
    // below goes with their requests.
    configuration = std::make_shared<api::ApiConfiguration>();
    endpoints.applyTo (*configuration);     // no origin: every request fails at once, unsent

    // Host, plug-in format, system, processor and interface language all go into the user agent
    // string; `composeUserAgent` gives its layout.
    const juce::String host (juce::PluginHostType().getHostDescription());
    configuration->setUserAgent (toWide (composeUserAgent (pluginFormatName, host,
                                                           systemName (juce::SystemStats::getOperatingSystemType()),
                                                           PlatformFolders::getProcessorName(),
                                                           PlatformFolders::getInterfaceLanguage())));

    account = std::make_unique<AccountRecord> (*configuration);
    client = std::make_shared<api::ApiClient> (configuration);

    // Usage events have a client of their own on the same configuration: the tracker may still
    // send the session's last event after the handler has cancelled its requests.
    usageEventClient = std::make_shared<api::ApiClient> (configuration);

    // Every API object except tracking is built on the main client, so `cancelRequests` stops all
    // of them while usage events can still go out.
    roomsApi = std::make_shared<api::RoomsApi> (client);
    headphonesApi = std::make_shared<api::HeadphonesApi> (client);
    userApi = std::make_shared<api::UserApi> (client);
    compensationsBundleApi = std::make_shared<api::CompensationsbundleApi> (client);
    binauralProfilesApi = std::make_shared<api::BinauralprofilesApi> (client);
    newsApi = std::make_shared<api::NewsApi> (client);
    updateApi = std::make_shared<api::UpdateApi> (client);
    trackApi = std::make_shared<api::TrackApi> (usageEventClient);
    statusApi = std::make_shared<api::StatusApi> (client);
    compensationsApi = std::make_shared<api::CompensationsApi> (client);
}

OVAPIWrapper::~OVAPIWrapper() = default;

//==============================================================================
juce::String OVAPIWrapper::composeUserAgent (const juce::String& format, const juce::String& host,
                                             const juce::String& system, const juce::String& cpu,
                                             const juce::String& language)
{
    // Example: format "F", host "H", system "Windows 10", cpu "C" and language "en" give
    // "<bundleIdentifier>/<productVersion> (F; H; Windows 10; C; en)".
    return juce::String (bundleIdentifier) + "/" + productVersion + " ("
         + format + "; " + host + "; " + system + "; " + cpu + "; " + language + ")";
}

juce::String OVAPIWrapper::systemName (int operatingSystemType)
{
    using OS = juce::SystemStats::OperatingSystemType;

    // Only Windows versions are named; every other system type falls to the default.
    switch (operatingSystemType)
    {
        case OS::Win2000:    return "Windows 2000";
        case OS::WinXP:      return "Windows XP";
        case OS::WinVista:   return "Windows Vista";
        case OS::Windows7:   return "Windows 7";
        case OS::Windows8_0: return "Windows 8.0";
        case OS::Windows8_1: return "Windows 8.1";
        case OS::Windows10:  return "Windows 10";
        case OS::Windows11:  return "Windows 11";
        default:             return "Unknown OS";
    }
}

utility::string_t OVAPIWrapper::toWideString (const std::string& utf8)
{
    // Text that fails the strict check is replaced by an empty string rather than sent; valid text
    // is returned byte for byte.
    if (! StrictUtf8::isValidText (utf8.data(), utf8.size()))
        return {};

    return utf8;
}

juce::String OVAPIWrapper::getUserAgent() const
{
    return fromWide (configuration->getUserAgent());
}

//==============================================================================
TokensDescription OVAPIWrapper::getTokens() const
{
    return account->get();
}

bool OVAPIWrapper::hasToken() const
{
    return account->hasToken();
}

bool OVAPIWrapper::getBackendStatus (juce::String& message) const
{
    // Message and flag are read under the lock that `checkBackendStatus` writes them under, so the
    // pair always comes from the same check.
    const std::lock_guard<std::mutex> guard (stateLock);
    message = backendStatusMessage;
    return backendAvailable.load();
}

int OVAPIWrapper::millisecondsUntil (std::chrono::steady_clock::time_point deadline)
{
    // Rounded up: 0.2 ms left gives 1, and 1500.3 ms gives 1501. A deadline already passed gives
    // 0, never a negative count, which the thread waits would take as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
    return (int) juce::jmax ((decltype (left.count())) 0, left.count());
}

void OVAPIWrapper::cancelRequests()
{
    // Closing the main client's cancellation also makes every later `checkInternetConnection`
    // return false at once, because that method tests `isClosed` first.
    client->getCancellation()->close();
}

void OVAPIWrapper::cancelUsageEvents()
{
    // Only the usage-event client's running requests are ended; the main client and its requests
    // are untouched.
    usageEventClient->getCancellation()->cancelRunning();
}

//==============================================================================
bool OVAPIWrapper::checkInternetConnection()
{
    juce::String address;
    int port = 0;
    const auto& cancellation = *client->getCancellation();

    if (cancellation.isClosed() || endpoints.getProbeTarget (address, port).failed())
    {
        internetAvailable = false;      // closing, offline, not configured or refused: no socket at all
        return false;
    }

    // Written by the completion handler, which runs on this thread inside `run_for` or `run`, so
    // no lock is needed.
    bool connected = false;

    try
    {
        namespace asio = boost::asio;
        asio::io_context context;
        asio::ip::tcp::socket socket (context);

        // Numeric only: the probe must never start a name lookup.
        const asio::ip::tcp::endpoint target (asio::ip::make_address (address.toStdString()),
                                              (unsigned short) port);
        bool finished = false;

        // The handler runs once: on connection, on refusal, or with an abort error when the socket
        // is closed. `finished` therefore tells whether any outcome arrived before the time-out.
        socket.async_connect (target, [&] (const boost::system::error_code& error)
        {
            finished = true;
            connected = ! error;
        });

        // Cancelling the facade's requests closes the socket on the context's thread, which
        // ends the wait at once. The registration goes before the socket and the context do.
        struct Registration
        {
            pplx::cancellation_token token;
            pplx::cancellation_token_registration registration;
            ~Registration() { token.deregister_callback (registration); }
        };

        const auto token = cancellation.getToken();
        const Registration closeOnCancel { token, token.register_callback ([&context, &socket]
        {
            // The cancellation callback only posts the close. The close then runs on the thread
            // running the context, never on the cancelling thread.
            asio::post (context, [&socket]
            {
                boost::system::error_code ignored;
                socket.close (ignored);
            });
        }) };

        // Returns early once the connect handler has run and no work is left; otherwise it returns
        // when the probe time-out passes.
        context.run_for (endpoints.getProbeTimeout());

        if (! finished)
        {
            // Neither accepted nor refused in time (a silent firewall): give up.
            boost::system::error_code ignored;
            socket.close (ignored);
            // `restart` allows the context to be run again after `run_for` has returned. `run`
            // then delivers the aborted connect's handler, so no handler is left pending when the
            // socket and context are destroyed; that handler's result is overridden just below.
            context.restart();
            context.run();
            connected = false;
        }

        boost::system::error_code ignored;
        // Closing twice is harmless. On success this close ends the connection the probe opened,
        // so only reachability is learned.
        socket.close (ignored);
    }
    catch (...)
    {
        // Any exception counts as no connection, for example `make_address` rejecting an address
        // that is not numeric.
        connected = false;
    }

    // Every path through this method updates the stored flag, the early return included.
    internetAvailable = connected;
    return connected;
}

bool OVAPIWrapper::checkBackendStatus()
{
    juce::String message;

    // The status message is read as an outage notice: an empty message means the service is
    // available.
    const auto failure = GuardedRequest::run ([&]
    {
        return statusApi->statusMessage().then ([&message] (const std::shared_ptr<model::StatusResponse>& answer)
        {
            message = fromWide (answer->getMessage());
        });
    });

    if (failure.isNotEmpty())
        message = failure;

    const std::lock_guard<std::mutex> guard (stateLock);
    backendStatusMessage = message;
    // Example: an answer with an empty message gives true. An answer saying "maintenance" gives
    // false with that text, and so does a failed request, which gives its error text.
    backendAvailable = message.isEmpty();
    return message.isEmpty();
}

// True only when the request and the callback both ran without throwing. The callback runs inside
// the guarded task, so an exception it throws also reads as false.
bool OVAPIWrapper::checkSoftwareUpdate (std::function<void (SoftwareUpdateDescription)> callback) const
{
    const auto userAgent = configuration->getUserAgent();

    return GuardedRequest::run ([&]
    {
        return updateApi->getUpdate (userAgent).then ([&callback] (const std::shared_ptr<model::SoftwareUpdate>& answer)
        {
            SoftwareUpdateDescription update;
            update.version = VersionNumber (fromWide (answer->getVersion()));
            update.link = fromWide (answer->getLink());
            callback (std::move (update));
        });
    }).isEmpty();
}

void OVAPIWrapper::getLatestNews (std::function<void (NewsDescription)> callback) const
{
    // Failures are dropped: without an answer the callback is simply not called.
    const auto userAgent = configuration->getUserAgent();

    GuardedRequest::run ([&]
    {
        return newsApi->getNews (userAgent).then ([&callback] (const std::shared_ptr<model::News>& answer)
        {
            NewsDescription news;
            news.ID = answer->getId();
            news.Title = fromWide (answer->getTitle());
            news.Text = fromWide (answer->getText());
            news.Subtitle = fromWide (answer->getSubtitle());
            news.ImgName = fromWide (answer->getPhotoUrls());
            news.Link = fromWide (answer->getLink());
            news.LinkText = fromWide (answer->getLinkText());
            news.WasRead = true;
            callback (std::move (news));
        });
    });
}

//==============================================================================
TokensDescription OVAPIWrapper::userLogin (const juce::String& username, const juce::String& password)
{
    // Both strings pass through `toWide`, so a name or password that is not valid UTF-8 is sent as
    // empty.
    auto request = std::make_shared<model::UserLoginInfo>();
    request->setUsername (toWide (username));
    request->setPassword (toWide (password));

    const auto userAgent = configuration->getUserAgent();
    TokensDescription result;

    // The failure text is not used. Any failure, like an answer without a token, leaves `result`
    // as default-constructed.
    GuardedRequest::run ([&]
    {
        return userApi->userLogin (userAgent, request).then ([&] (const std::shared_ptr<model::User>& answer)
        {
            // An answer without a token is no log-in, whatever its status said.
            if (! answer->isTokenSet() || answer->getToken().empty())
                return;

            result.loginSuccessful = true;
            result.username = username;
            const auto currentUser = answer->getCurrentUser();
            // A missing current-user object gives user id 0.
            result.user_id = currentUser != nullptr ? (int) currentUser->getUid() : 0;
            result.token = fromWide (answer->getToken());
            result.logout_token = fromWide (answer->getLogoutToken());
            result.hrttfTrainingLink = fromWide (answer->getHrtfTrainingLink());
            result.account_link = fromWide (answer->getAccountLink());
            result.privacy_link = fromWide (answer->getPrivacyLink());
            result.online_guide_link = fromWide (answer->getOnlineGuideLink());
            result.online_support_form = fromWide (answer->getOnlineSupportForm());
        });
    });

    // Stored whether or not the log-in succeeded, so a failed attempt replaces the held record
    // with `result` as it stands.
    setTokens (result);
    return result;
}

// Logs out the session whose bearer the shared configuration carries. True only for an answer
// without error; the held record is not touched here.
bool OVAPIWrapper::userLogout() const
{
    const auto userAgent = configuration->getUserAgent();
    bool accepted = false;

    GuardedRequest::run ([&]
    {
        return userApi->userLogout (userAgent).then ([&accepted] { accepted = true; });
    });

    return accepted;
}

bool OVAPIWrapper::userLogout (const juce::String& bearerToken) const
{
    bool refused = false;
    return userLogout (bearerToken, refused);
}

bool OVAPIWrapper::userLogout (const juce::String& bearerToken, bool& refused) const
{
    // A client of its own, so that the held session's header is neither used nor touched.
    auto sessionConfiguration = std::make_shared<api::ApiConfiguration>();
    endpoints.applyTo (*sessionConfiguration);
    sessionConfiguration->setUserAgent (configuration->getUserAgent());

    // With an empty token no Authorization header is set, and the request goes out without a
    // bearer.
    if (bearerToken.isNotEmpty())
        sessionConfiguration->setDefaultHeader (authorizationHeader, "Bearer " + toWide (bearerToken));

    // The one-off client is given the main client's cancellation, so `cancelRequests` ends this
    // request too.
    const api::UserApi sessionUserApi (std::make_shared<api::ApiClient> (sessionConfiguration, client->getCancellation()));
    const auto userAgent = sessionConfiguration->getUserAgent();
    bool accepted = false;
    int answeredStatus = 0;

    GuardedRequest::run ([&]
    {
        return sessionUserApi.userLogout (userAgent).then ([&accepted] { accepted = true; });
    }, &answeredStatus);

    // Example: a 401 or 403 answer gives false with `refused` true. A network failure leaves the
    // status at 0, and any other error status gives false with `refused` false.
    refused = ! accepted && isRefusal (answeredStatus);
    return accepted;
}

bool OVAPIWrapper::checkLoginStatus() const
{
    bool answered = false;
    return checkLoginStatus (answered);
}

bool OVAPIWrapper::checkLoginStatus (bool& answered) const
{
    answered = false;

    // With no token held nothing is sent, and `answered` stays false.
    if (! hasToken())
        return false;

    const auto userAgent = configuration->getUserAgent();
    bool loggedIn = false;
    int answeredStatus = 0;

    const auto failure = GuardedRequest::run ([&]
    {
        return userApi->userLoginstatus (userAgent).then ([&loggedIn] (const std::shared_ptr<model::UserLoginStatus>& answer)
        {
            // Any non-zero status counts as logged in.
            loggedIn = answer->getStatus() != 0;
        });
    }, &answeredStatus);

    // A bearer the service no longer knows is refused outright: that says as much about the
    // session as a status of 0.
    answered = failure.isEmpty() || isRefusal (answeredStatus);
    // Example: a 401 gives `answered` true with false returned, while a time-out gives `answered`
    // false. Callers can thus tell a logged-out session from an unknown one.
    return loggedIn;
}

bool OVAPIWrapper::refreshTokens()
{
    bool refused = false;
    return refreshTokens (refused);
}

bool OVAPIWrapper::refreshTokens (bool& refused)
{
    refused = false;
    std::uint64_t generation = 0;

    // The generation read here identifies the session being renewed. Without a token nothing is
    // sent, and both the result and `refused` stay false.
    if (! account->getSessionWithToken (generation))
        return false;

    const auto userAgent = configuration->getUserAgent();
    auto request = std::make_shared<model::UserRefreshRequest>();
    bool refreshed = false;
    int answeredStatus = 0;
    juce::String heldNowhere;

    GuardedRequest::run ([&]
    {
        return userApi->userRefresh (userAgent, request).then ([&] (const std::shared_ptr<model::RefreshResponse>& answer)
        {
            if (! answer->isTokenSet() || answer->getToken().empty())
                return;     // nothing to renew with: the session stays as it is

            // A log-in, log-out or new record since the request went out: this answer belongs
            // to a session that no longer exists and must not bring it back.
            refreshed = account->renewOf (generation, [&answer] (TokensDescription& renewed)
            {
                applyRefreshResponse (*answer, renewed);
            });

            // The renewed token is kept aside only when no held record took it, so the log-out
            // below can end that session.
            if (! refreshed)
                heldNowhere = fromWide (answer->getToken());
        });
    }, &answeredStatus);

    // The service renewed a session that nobody holds any more (the old token is gone with the
    // renewal): it ends now instead of staying open until it expires.
    if (heldNowhere.isNotEmpty())
        userLogout (heldNowhere);

    // Taken from the refresh answer even when nothing was renewed. The log-out above has its own
    // status variable, so it does not change this one.
    refused = isRefusal (answeredStatus);
    return refreshed;
}

// Only the token and the links are replaced. User id, name, log-out token and log-in flag stay as
// the held record had them.
void OVAPIWrapper::applyRefreshResponse (const model::RefreshResponse& answer, TokensDescription& target)
{
    target.token = fromWide (answer.getToken());
    target.hrttfTrainingLink = fromWide (answer.getHrtfTrainingLink());
    target.account_link = fromWide (answer.getAccountLink());
    target.privacy_link = fromWide (answer.getPrivacyLink());
    target.online_guide_link = fromWide (answer.getOnlineGuideLink());
    target.online_support_form = fromWide (answer.getOnlineSupportForm());
}

void OVAPIWrapper::setTokens (const TokensDescription& record)
{
    account->set (record);
}

void OVAPIWrapper::clearTokens()
{
    account->set ({});
}

// Read before a slow request. It is then handed back to `clearTokensOf` or `replaceTokensOf`, as
// `refreshTokens` does with `renewOf`, so the account record can tell whether its session is still
// the one held.
std::uint64_t OVAPIWrapper::getSessionGeneration() const
{
    return account->getGeneration();
}

bool OVAPIWrapper::clearTokensOf (std::uint64_t generation)
{
    return account->replaceOf (generation, {});
}

bool OVAPIWrapper::replaceTokensOf (std::uint64_t generation, const TokensDescription& record)
{
    return account->replaceOf (generation, record);
}

void OVAPIWrapper::setBeforeRequest (std::function<void()> call)
{
    // Stored on the shared configuration, not on the one-off configuration that a log-out with a
    // passed token builds.
    configuration->setBeforeRequest (std::move (call));
}

//==============================================================================
// Catalogue
namespace
{
    /** The sum (not the union) of the categories' codes: two entries with the same code count twice. */
    int sumOfCategories (const std::vector<std::shared_ptr<model::Category>>& categories)
    {
        juce::int64 sum = 0;

        for (const auto& category : categories)
            if (category != nullptr)
                sum += category->getCid();

        // Null entries are skipped. Example: codes 2, 4 and 4 give 10. The 64-bit sum is cut to
        // its low 32 bits, so a sum of 2^32 + 5 gives 5.
        return (int) (std::uint32_t) sum;
    }

    /** The low 32 bits of a 64-bit version. */
    int lowBits (std::int64_t value)
    {
        // Example: 2^32 + 1 gives 1, and a value with bit 31 set comes out negative.
        return (int) (std::uint32_t) value;
    }
}

bool OVAPIWrapper::getRoomPreviews (const std::function<void (const std::vector<SpaceContentDescription>&)>& callback) const
{
    const auto userAgent = configuration->getUserAgent();
    std::vector<SpaceContentDescription> rooms;

    // A failure part-way leaves the rooms converted so far; the callback still gets them and false
    // is returned. A failed request gives an empty list.
    const auto complete = GuardedRequest::fetchList<model::RoomPreview> ([&] { return roomsApi->findAllRooms (userAgent); },
                                     [&rooms] (const auto& preview) { rooms.push_back (convertRoomPreview (preview)); });

    callback (rooms);   // outside the guarded steps: the caller's own exceptions reach the caller
    return complete;
}

bool OVAPIWrapper::getHeadphonesPreviews (const std::function<void (const std::vector<HeadphonesContentDescription>&)>& callback) const
{
    const auto userAgent = configuration->getUserAgent();
    std::vector<HeadphonesContentDescription> headphones;

    const auto complete = GuardedRequest::fetchList<model::HeadphoneEmulationPreview> ([&] { return headphonesApi->findAllHeadphoneEmulations (userAgent); },
                                     [&headphones] (const auto& preview) { headphones.push_back (convertHeadphoneEmulationPreview (preview)); });

    callback (headphones);
    return complete;
}

bool OVAPIWrapper::getBinauralProfiles (const std::function<void (const std::vector<BinauralProfileDescription>&)>& callback) const
{
    const auto userAgent = configuration->getUserAgent();
    bool complete = false;

    const auto failure = GuardedRequest::run ([&]
    {
        // Unlike the list fetches, the callback runs inside the guarded task. It is called only
        // after every element was converted, and any exception it throws reads as false.
        return binauralProfilesApi->findAllBinauralProfiles (userAgent).then ([&] (const std::vector<std::shared_ptr<model::BinauralProfile>>& answer)
        {
            std::vector<BinauralProfileDescription> profiles;

            for (const auto& element : answer)
            {
                auto profile = convertBinauralProfile (element);

                // Profiles that are neither default nor the user's are dropped, yet the answer
                // still counts as complete.
                if (profile.isDefaultProfile || profile.isUserProfile)
                    profiles.push_back (std::move (profile));
            }

            callback (profiles);
            complete = true;
        });
    });

    return complete && failure.isEmpty();
}

bool OVAPIWrapper::getHeadphoneCompensationsBundle (const std::function<void (const HeadphoneCompensationBundleDescription&)>& callback) const
{
    const auto userAgent = configuration->getUserAgent();
    bool complete = false;

    const auto failure = GuardedRequest::run ([&]
    {
        return compensationsBundleApi->findCompensationsBundle (userAgent).then ([&] (const std::vector<std::shared_ptr<model::HeadphoneCompensationsBundle>>& answer)
        {
            if (! answer.empty())
                callback (convertHeadphoneCompensationsBundle (answer.front()));     // further bundles are ignored

            // Reached for an empty list too, so true without a callback means the service listed
            // no bundle.
            complete = true;
        });
    });

    return complete && failure.isEmpty();
}

juce::URL OVAPIWrapper::getFullFileDownloadLink (juce::int64 id, eDCType kind) const
{
    const auto userAgent = configuration->getUserAgent();
    juce::String link;

    // One handler serves both kinds. Room downloads send the user agent; headphone downloads do
    // not.
    const auto takeLink = [&link] (const std::shared_ptr<model::ContentDownloadLink>& answer)
    {
        link = fromWide (answer->getZipFileLink());
    };

    juce::String failure;

    // Any other kind gets an empty URL without a request.
    if (kind == dcSpace)
        failure = GuardedRequest::run ([&] { return roomsApi->downloadRoomData (id, userAgent).then (takeLink); });
    else if (kind == dcHeadphones)
        failure = GuardedRequest::run ([&] { return headphonesApi->downloadHeadphoneEmulationData (id).then (takeLink); });
    else
        return {};

    // A link the product may not fetch is refused here, before any download can start from it.
    if (failure.isNotEmpty() || ! isAcceptableDownloadLink (link))
        return {};

    return juce::URL (link);
}

bool OVAPIWrapper::isAcceptableDownloadLink (const juce::String& link, ServiceEndpoints::HostPolicy policy)
{
    if (link.isEmpty() || ServiceEndpoints::checkUrl (link, policy).failed())
        return false;

    return link.startsWithIgnoreCase ("https://") || policy == ServiceEndpoints::HostPolicy::loopbackOnly;
}

SpaceContentDescription OVAPIWrapper::convertRoomPreview (std::shared_ptr<model::RoomPreview> preview)
{
    SpaceContentDescription room;
    room.ID = preview->getId();
    room.Sort = preview->getSort();
    room.Version = lowBits (preview->getVersion());
    // `DescriptionType` is fixed at 1 and both playback-system fields at 0 for every converted
    // room, whatever the preview holds.
    room.DescriptionType = 1;
    room.autoDownload = preview->getAutoDownload();
    room.Category = sumOfCategories (preview->getCategory());
    room.Name = fromWide (preview->getName());
    room.Tooltip = fromWide (preview->getSummary());
    room.DefaultPlaybackSystem = 0;
    room.TileImage = fromWide (preview->getTileImage());
    room.ReverbLength = (float) preview->getReverbLength();
    room.PreviewDialogImage = fromWide (preview->getPreviewImageLarge());
    room.PreviewDialogText = fromWide (preview->getDescription());
    room.CapturedBy = fromWide (preview->getAuthorName());
    room.selectedPlaybackSystem = 0;
    return room;
}

HeadphonesContentDescription OVAPIWrapper::convertHeadphoneEmulationPreview (std::shared_ptr<model::HeadphoneEmulationPreview> preview)
{
    HeadphonesContentDescription headphones;
    headphones.ID = preview->getId();
    headphones.Version = lowBits (preview->getVersion());
    headphones.DescriptionType = 1;
    headphones.Sort = preview->getSort();
    headphones.autoDownload = preview->getAutoDownload();
    headphones.Category = sumOfCategories (preview->getCategory());
    headphones.Name = fromWide (preview->getName());
    headphones.Tooltip = fromWide (preview->getSummary());
    headphones.TileImage = fromWide (preview->getTileImage());
    // `BigImage` is left empty, and the bin file base name is the catalogue constant rather than a
    // value from the preview.
    headphones.BigImage = {};
    headphones.CapturedBy = fromWide (preview->getAuthorName());
    headphones.PreviewDialogImage = fromWide (preview->getPreviewImageLarge());
    headphones.PreviewDialogText = fromWide (preview->getDescription());
    headphones.BinFileBaseName = Constants::catalogueBinFileBaseName;
    return headphones;
}

BinauralProfileDescription OVAPIWrapper::convertBinauralProfile (std::shared_ptr<model::BinauralProfile> profile)
{
    BinauralProfileDescription record;
    record.ID = profile->getId();
    record.binauralId = profile->getBinauralId();
    // Assigned without `lowBits`, unlike the room and headphone versions.
    record.Version = profile->getVersion();
    record.Name = fromWide (profile->getName());
    record.BinFileBaseName = fromWide (profile->getBinFileBaseName());
    record.zipFileLink = fromWide (profile->getZipFileLink());
    record.isDefaultProfile = profile->getIsDefaultProfile();
    record.isUserProfile = profile->getIsUserProfile();
    return record;
}

HeadphoneCompensationBundleDescription OVAPIWrapper::convertHeadphoneCompensationsBundle (std::shared_ptr<model::HeadphoneCompensationsBundle> bundle)
{
    HeadphoneCompensationBundleDescription record;
    record.ID = bundle->getId();
    record.Version = bundle->getVersion();
    record.Name = fromWide (bundle->getName());
    record.zipFileLink = fromWide (bundle->getZipFileLink());
    return record;      // the compensations come only from the installed bundle's files
}

//==============================================================================
// Usage events
void OVAPIWrapper::sendTrackEvent (std::shared_ptr<model::TrackEvent> event) const
{
    // A kind for which `UsageEvents` makes no event arrives here as null and sends nothing.
    if (event == nullptr)
        return;

    const auto userAgent = configuration->getUserAgent();

    // The answer and any failure are dropped, with no retry. `trackApi` uses the usage-event
    // client, so `cancelUsageEvents` ends this request without touching any other.
    GuardedRequest::run ([&]
    {
        return trackApi->trackEvent (userAgent, event).then ([] (const std::shared_ptr<model::TrackResponse>&) {});
    });
}

// Each of these blocks its caller, an event thread, until the request ends or is cancelled.
void OVAPIWrapper::sendLogInTrackEventSync (int userId) const
{
    sendTrackEvent (UsageEvents::logIn (userId));
}

void OVAPIWrapper::sendLogOutTrackEventSync (int userId) const
{
    sendTrackEvent (UsageEvents::logOut (userId));
}

void OVAPIWrapper::sendSelectContentTrackEventSync (ContentDescriptionVariant content, int userId) const
{
    sendTrackEvent (UsageEvents::selectContent (content, userId));     // none for news or the bundle
}

void OVAPIWrapper::sendSessionLegnthEventSync (int userId, int runLengthSeconds, int bypassedSeconds) const
{
    sendTrackEvent (UsageEvents::sessionLength (userId, runLengthSeconds, bypassedSeconds));
}

//==============================================================================
// Detail look-ups
namespace
{
    /** Asks for the full record of each identifier in turn (`fetch` starts one request) and keeps
        what `convert` makes of the record's catalogue entry; true only when every request was
        answered with a record that holds one. */
    template <typename Detail, typename Record, typename Fetch, typename Convert>
    bool lookUpEach (const std::vector<juce::int64>& ids, Fetch&& fetch, Convert&& convert, std::vector<Record>& records)
    {
        // One request after another, each blocking; a failure for one id does not stop the rest.
        bool complete = true;

        for (const auto id : ids)
        {
            std::shared_ptr<Detail> detail;
            const auto failure = GuardedRequest::run ([&]
            {
                return fetch (id).then ([&detail] (const std::shared_ptr<Detail>& answer) { detail = answer; });
            });

            if (failure.isNotEmpty() || detail == nullptr || detail->getInfo() == nullptr)
            {
                complete = false;   // a record without its entry would only be an item "0" without a name
                continue;
            }

            records.push_back (convert (detail->getInfo()));
        }

        // Example: ids 7, 8 and 9, where 8 fails, give records for 7 and 9 and return false.
        return complete;
    }
}

bool OVAPIWrapper::getMissingRoomPreviews (const std::vector<juce::int64>& roomIds,
                                           const std::function<void (const std::vector<SpaceContentDescription>&)>& callback) const
{
    const auto userAgent = configuration->getUserAgent();
    std::vector<SpaceContentDescription> rooms;

    const auto complete = lookUpEach<model::Room> (roomIds, [&] (juce::int64 id) { return roomsApi->getRoomById (id, userAgent); },
                                                   [] (const auto& info) { return convertRoomPreview (info); }, rooms);
    // The callback gets whatever records were found even when some look-ups failed; the return
    // value tells whether all succeeded.
    callback (rooms);
    return complete;
}

bool OVAPIWrapper::getMissingHeadphonesPreviews (const std::vector<juce::int64>& headphoneIds,
                                                 const std::function<void (const std::vector<HeadphonesContentDescription>&)>& callback) const
{
    const auto userAgent = configuration->getUserAgent();
    std::vector<HeadphonesContentDescription> headphones;

    const auto complete = lookUpEach<model::HeadphoneEmulation> (headphoneIds, [&] (juce::int64 id) { return headphonesApi->getHeadphoneEmulationById (id, userAgent); },
                                                                 [] (const auto& info) { return convertHeadphoneEmulationPreview (info); }, headphones);
    callback (headphones);
    return complete;
}

bool OVAPIWrapper::getHeadphoneCompensations (const std::function<void (const std::vector<HeadphoneCompensationDescription>&)>& callback) const
{
    const auto userAgent = configuration->getUserAgent();
    std::vector<HeadphoneCompensationDescription> compensations;

    const auto complete = GuardedRequest::fetchList<model::HeadphoneCompensation> ([&] { return compensationsApi->findAllCompensations (userAgent); },
                                     [&compensations] (const auto& compensation) { compensations.push_back (convertHeadphoneCompensation (compensation)); });

    // Called outside the guarded steps, with a partial or empty list on failure, as in
    // `getRoomPreviews`.
    callback (compensations);
    return complete;
}

HeadphoneCompensationDescription OVAPIWrapper::convertHeadphoneCompensation (std::shared_ptr<model::HeadphoneCompensation> compensation)
{
    HeadphoneCompensationDescription record;
    record.ID = compensation->getId();
    record.Version = compensation->getVersion();
    record.Name = fromWide (compensation->getName());
    record.BinFileBaseName = fromWide (compensation->getBinFileBaseName());
    record.zipFileLink = fromWide (compensation->getZipFileLink());
    return record;
}
