// "compensations.bin": the input is the binary file of a compensations folder whose
// "CompensationsBundle.json" lists the identifiers 1 and 2; the content library reads the bundle
// as it does at start-up (loadCompensationsBundleFolder).
#include "content/OrbisonicDCLoader.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fuzz/FuzzScratch.h"

namespace
{
    juce::File folder;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    folder = FuzzScratch::checkIsolation().getChildFile ("Compensations");
    fixtures::ContentTreeWriter::writeCompensationsFolder (folder.getFullPathName().toStdString(), { 1, 2 });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzScratch::write (folder.getChildFile ("compensations.bin"), data, size);

    OrbisonicDCLoader library (nullptr);
    library.loadCompensationsBundleFolder (folder);

    for (const auto& [id, compensation] : *library.getCompensations())
        for (const auto& filter : { compensation->filter44100, compensation->filter48000 })
            if (filter != nullptr)
                filter->getMagnitude (0, filter->getNumSamples());

    return 0;
}
