// A headphone emulation's "Description.json": the input is the description of an emulation
// folder that holds its images and both impulse responses, loaded by the content library
// (loadHeadphonesFolder), which reads the responses the description names.
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fuzz/ItemFolderFuzz.h"

namespace
{
    std::unique_ptr<ItemFolderFuzz> fuzz;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixtures::ContentTreeWriter::Headphones headphones;
    headphones.length44100 = headphones.length48000 = 16;
    const auto folder = fixtures::ContentTreeWriter::writeHeadphones (ItemFolderFuzz::scratchPath ("Headphones"), headphones);
    fuzz = std::make_unique<ItemFolderFuzz> (folder, "Description.json", [] (OrbisonicDCLoader& library, const juce::File& itemFolder)
    {
        library.loadHeadphonesFolder (itemFolder, true);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzz->run (data, size);
}
