/*
 * Builds the service's TrackEvent models for usage events. Each factory starts from an event that
 * has only its type string set. It then sets the user id and, depending on the event, the
 * content's type, name and identifier, or two name-value attributes for the session timer.
 * selectContent takes these fields from whichever alternative the variant holds and returns null
 * for alternatives it does not list. Every text field goes through OVAPIWrapper::toWideString
 * before it is stored.
 */
#include "services/UsageEvents.h"

#include "services/OVAPIWrapper.h"
#include "webapi/model/TrackEvent.h"

using namespace org::openapitools::client;

namespace
{
    // A new event with only its type set; each public factory adds the rest of the fields itself.
    UsageEvents::Event makeTrackEvent (const char* eventType)
    {
        auto event = std::make_shared<model::TrackEvent>();
        event->setEventType (OVAPIWrapper::toWideString (eventType));
        return event;
    }

    /** The identifier as the event's 32-bit field carries it: its low 32 bits. */
    std::int32_t lowBits32 (juce::int64 id)
    {
        // The int64 to uint32 step is modular, so only the low 32 bits survive. The uint32 to
        // int32 step then reads them as signed. Example: 4294967301 (2^32 + 5) gives 5, and
        // 4294967295 gives -1.
        return (std::int32_t) (std::uint32_t) id;
    }

    // Attribute values travel as text: the int is formatted in decimal by juce::String, so 125
    // seconds is sent as "125".
    std::shared_ptr<model::TrackEvent_event_attributes_inner> makeAttribute (const char* name, int value)
    {
        auto attribute = std::make_shared<model::TrackEvent_event_attributes_inner>();
        attribute->setName (OVAPIWrapper::toWideString (name));
        attribute->setValue (OVAPIWrapper::toWideString (juce::String (value).toStdString()));
        return attribute;
    }
}

UsageEvents::Event UsageEvents::logIn (int userId)
{
    auto event = makeTrackEvent ("login");
    event->setUserId (userId);
    return event;
}

UsageEvents::Event UsageEvents::logOut (int userId)
{
    auto event = makeTrackEvent ("logout");
    event->setUserId (userId);
    return event;
}

UsageEvents::Event UsageEvents::selectContent (const ContentDescriptionVariant& content, int userId)
{
    // Stays null unless one of the alternatives below matches; the null check after the chain
    // relies on this.
    const char* contentType = nullptr;
    juce::String name;
    juce::int64 id = 0;

    const auto take = [&] (const char* type, const juce::String& itemName, juce::int64 itemId)
    {
        contentType = type;
        name = itemName;
        id = itemId;
    };

    // The alternatives are tried in turn, and a variant holds exactly one, so at most one take()
    // runs.
    if (const auto* room = std::get_if<SpaceContentDescription> (&content))
        take ("room", room->Name, room->ID);
    else if (const auto* system = std::get_if<PlaybackSystemDescription> (&content))
        take ("speaker", system->Name, system->ID);
    else if (const auto* headphones = std::get_if<HeadphonesContentDescription> (&content))
        take ("headphone", headphones->Name, headphones->ID);
    else if (const auto* compensation = std::get_if<HeadphoneCompensationDescription> (&content))
        take ("compensation", compensation->Name, compensation->ID);
    else if (const auto* profile = std::get_if<BinauralProfileDescription> (&content))
        take ("binauralprofile", profile->Name, profile->binauralId);   // a profile is known by its binauralId

    if (contentType == nullptr)
        return nullptr;     // nothing selected, news or the bundle: no event

    auto event = makeTrackEvent ("select_content");
    event->setContentType (OVAPIWrapper::toWideString (contentType));
    event->setContentName (OVAPIWrapper::toWideString (name.toStdString()));
    // Only the low 32 bits reach the event's field, so two identifiers that differ only above bit
    // 31 send the same content id.
    event->setContentId (lowBits32 (id));
    event->setUserId (userId);
    return event;
}

UsageEvents::Event UsageEvents::sessionLength (int userId, int runLengthSeconds, int bypassedSeconds)
{
    auto event = makeTrackEvent ("timer");
    event->setContentType (OVAPIWrapper::toWideString ("application"));
    // Both durations are in seconds and are sent as the event's attribute list, in this order,
    // under the content type "application".
    event->setEventAttributes ({ makeAttribute ("session_duration", runLengthSeconds),
                                 makeAttribute ("bypass_duration", bypassedSeconds) });
    event->setUserId (userId);
    return event;
}
