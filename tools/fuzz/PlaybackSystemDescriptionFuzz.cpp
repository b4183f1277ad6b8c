// A playback-system file: the input is the "Stereo.json" that a room's description lists (beside
// a second, well-formed one in a sub-folder), loaded with the room by the content library
// (loadSpaceFolder).
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fuzz/ItemFolderFuzz.h"

namespace
{
    std::unique_ptr<ItemFolderFuzz> fuzz;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixtures::ContentTreeWriter::Room room;
    room.playbackSystems.push_back ({ "systems/Wide.json", 2, "Wide", "Wide.png", "wide" });
    const auto folder = fixtures::ContentTreeWriter::writeRoom (ItemFolderFuzz::scratchPath ("Spaces"), room);
    fuzz = std::make_unique<ItemFolderFuzz> (folder, "Stereo.json", [] (OrbisonicDCLoader& library, const juce::File& roomFolder)
    {
        library.loadSpaceFolder (roomFolder, false);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzz->run (data, size);
}
