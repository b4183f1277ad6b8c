#pragma once

#include "services/ContentStatusHandler.h"

#include <functional>
#include <map>
#include <vector>

class OrbisonicDCLoader;
class OrbisonicDCParserDownloader;

/** The start-up run of the online services: connectivity probe, service status, log-in check and
    token renewal, then (online and logged in) binaural profiles, rooms, headphone emulations,
    automatic downloads, news, the compensation bundle and the update check, each reported to the
    handler's listener. Every run ends with exactly one "finished" report.

    A catalogue list is reported only when the service's answer was read completely: the listener
    prunes installed items by the listed ids, so a failed query must never look like an empty one.
*/
class StartUpRoutine final : public ContentStatusHandler::StartUpRoutineBody
{
public:
    /** The entries to download in full, by catalogue Sort; the first entry of each Sort wins. */
    template <typename Record>
    using AutoDownloads = std::map<juce::int64, Record>;

    void run (ContentStatusHandler& handler, juce::Thread& thread) override;

    //==============================================================================
    /** Installs or confirms the preview of every catalogue room, in order, until shouldStop: a
        preview that fails has its user item folder deleted and is not listed; a new or renewed one
        gets its "Description.json" and is reported as changed, as is a kept one whose sort changed
        or that the library loaded again. Previews with autoDownload join the selection. */
    static void mergeRooms (OrbisonicDCParserDownloader& manager, OrbisonicDCLoader& library,
                            const std::vector<SpaceContentDescription>& rooms,
                            juce::StringArray& changedFolders, juce::Array<juce::int64>& listedIds,
                            AutoDownloads<SpaceContentDescription>& autoDownloads,
                            const std::function<bool()>& shouldStop);

    /** As mergeRooms, for headphone emulations. */
    static void mergeHeadphones (OrbisonicDCParserDownloader& manager, OrbisonicDCLoader& library,
                                 const std::vector<HeadphonesContentDescription>& headphones,
                                 juce::StringArray& changedFolders, juce::Array<juce::int64>& listedIds,
                                 AutoDownloads<HeadphonesContentDescription>& autoDownloads,
                                 const std::function<bool()>& shouldStop);

    /** Starts the download of every listed binaural profile and appends its id; true when the
        service's list was read completely. */
    static bool updateBinauralProfiles (ContentStatusHandler& handler, juce::Array<juce::int64>& listedIds);

    /** Downloads the service's compensation bundle when no bundle is installed or the service's
        version is greater than the installed one. */
    static void updateHeadphoneCompensations (ContentStatusHandler& handler);

private:
    /** The steps; each exit path simply returns. */
    static void runSteps (ContentStatusHandler& handler, juce::Thread& thread);
};
