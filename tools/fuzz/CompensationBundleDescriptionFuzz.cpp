// The compensation bundle's descriptions: the input is the "CompensationsBundle.json" of a
// compensations folder whose "compensations.bin" holds records 1 and 2, read by the content
// library (loadCompensationsBundleFolder); the same text is also read as a bundle archive's
// "compensations.json" list, as the installer reads it (parseCompensationList).
#include "content/HeadphoneDescriptionFiles.h"
#include "core/JsonFiles.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fuzz/ItemFolderFuzz.h"

namespace
{
    std::unique_ptr<ItemFolderFuzz> fuzz;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto folder = ItemFolderFuzz::scratchPath ("Compensations");
    fixtures::ContentTreeWriter::writeCompensationsFolder (folder, { 1, 2 });
    fuzz = std::make_unique<ItemFolderFuzz> (folder, "CompensationsBundle.json", [] (OrbisonicDCLoader& library, const juce::File& bundleFolder)
    {
        library.loadCompensationsBundleFolder (bundleFolder);

        juce::var list;
        if (loadJSONFile (bundleFolder.getChildFile ("CompensationsBundle.json"), list).wasOk())
        {
            std::map<juce::int64, HeadphoneCompensationDescription> compensations;
            parseCompensationList (list, compensations);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzz->run (data, size);
}
