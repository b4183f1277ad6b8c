// A room's "Description.json": the input is the description of a room folder that holds its
// images and a playback-system file, loaded and checked by the content library (loadSpaceFolder).
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fuzz/ItemFolderFuzz.h"

namespace
{
    std::unique_ptr<ItemFolderFuzz> fuzz;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixtures::ContentTreeWriter::Room room;
    const auto folder = fixtures::ContentTreeWriter::writeRoom (ItemFolderFuzz::scratchPath ("Spaces"), room);
    fuzz = std::make_unique<ItemFolderFuzz> (folder, "Description.json", [] (OrbisonicDCLoader& library, const juce::File& roomFolder)
    {
        library.loadSpaceFolder (roomFolder, true);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzz->run (data, size);
}
