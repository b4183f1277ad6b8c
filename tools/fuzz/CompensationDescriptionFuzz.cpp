// A single headphone compensation's "Description.json": the input is the description of a
// compensation folder that holds both filters, loaded by the content library
// (loadCompensationFolder), which reads the filters the description names.
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fuzz/ItemFolderFuzz.h"

namespace
{
    std::unique_ptr<ItemFolderFuzz> fuzz;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixtures::ContentTreeWriter::Compensation compensation;
    compensation.length44100 = compensation.length48000 = 16;
    const auto folder = fixtures::ContentTreeWriter::writeCompensation (ItemFolderFuzz::scratchPath ("Compensations"), compensation);
    fuzz = std::make_unique<ItemFolderFuzz> (folder, "Description.json", [] (OrbisonicDCLoader& library, const juce::File& itemFolder)
    {
        library.loadCompensationFolder (itemFolder);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzz->run (data, size);
}
