// Downloaded content archives: the input is the ZIP file that the archive checks read and, when
// every entry passes, unpack into a scratch staging folder (ArchiveUnpacker::unpack with the
// product's limits).
#include "content/ArchiveUnpacker.h"
#include "content/InstallFiles.h"
#include "tools/fuzz/FuzzScratch.h"

namespace
{
    juce::File archive, staging;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto scratch = FuzzScratch::checkIsolation();
    archive = scratch.getChildFile ("item.zip");
    staging = scratch.getChildFile ("unzip");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzScratch::write (archive, data, size);

    juce::File itemFolder;
    ArchiveUnpacker::unpack (archive, staging, itemFolder);
    InstallFiles::removeTree (staging);
    return 0;
}
