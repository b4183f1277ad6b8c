#pragma once

#include "core/ContentDescriptionVariant.h"

#include <memory>

namespace org::openapitools::client::model
{
    class TrackEvent;
}

/** The usage events the service is told of, as the service's TrackEvent models: logging in and
    out, selecting an item and the session's length. Sending them is the service gateway's job. */
class UsageEvents
{
public:
    using Event = std::shared_ptr<org::openapitools::client::model::TrackEvent>;

    static Event logIn (int userId);
    static Event logOut (int userId);

    /** Rooms, playback systems, headphone emulations, compensations and binaural profiles (by
        their binauralId); identifiers keep their low 32 bits. Null for any other alternative. */
    static Event selectContent (const ContentDescriptionVariant& content, int userId);

    static Event sessionLength (int userId, int runLengthSeconds, int bypassedSeconds);
};
