#pragma once

#include "support/IsolatedInstall.h"
#include "tests/plugin/SpatialWrapperTestSupport.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <string>

/** Content for the tests through the headless host: rooms whose render data answer the left input
    with one tap, heard through the default profile on the left ear at once and on the right ear at
    -0.5 five samples later, and that profile. */
struct HostRoomContent
{
    /** A room with one playback system ("Stereo", `systemId`) holding the tap's render data. */
    static void writeTapRoom (const IsolatedInstall& install, juce::int64 id, const std::string& name, juce::int64 sort, juce::int64 systemId)
    {
        fixtures::ContentTreeWriter::Room room;
        room.id = id;
        room.name = name;
        room.sort = sort;
        room.playbackSystems.front().id = systemId;
        room.renderData = fixtures::RenderDataWriter::writeRoom (spatialWrapperTests::singleTapRoom (1.0f, 0.0f));
        fixtures::ContentTreeWriter::writeRoom (install.factoryFolder (dcSpace), room);
    }

    /** The default binaural profile (31, order 5). */
    static void writeDefaultProfile (const IsolatedInstall& install)
    {
        fixtures::ContentTreeWriter::BinauralProfile profile;
        profile.id = 31;
        profile.order = 5;
        profile.binFileBaseName = "profile31";
        profile.isDefaultProfile = true;
        fixtures::ContentTreeWriter::writeBinauralProfile (install.factoryFolder (dcBinauralProfile), profile);
    }
};
