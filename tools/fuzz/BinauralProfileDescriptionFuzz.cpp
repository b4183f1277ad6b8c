// A binaural profile's "Description.json": the input is the description of a profile folder that
// holds both render data files, loaded by the content library (loadBinauralProfileFolder), which
// reads the files the description names and checks them.
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fuzz/ItemFolderFuzz.h"

namespace
{
    std::unique_ptr<ItemFolderFuzz> fuzz;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixtures::ContentTreeWriter::BinauralProfile profile;
    const auto folder = fixtures::ContentTreeWriter::writeBinauralProfile (ItemFolderFuzz::scratchPath ("BinauralProfiles"), profile);
    fuzz = std::make_unique<ItemFolderFuzz> (folder, "Description.json", [] (OrbisonicDCLoader& library, const juce::File& itemFolder)
    {
        library.loadBinauralProfileFolder (itemFolder);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzz->run (data, size);
}
