// The machine settings file "registry.json" (VS_REGISTRY_FILE in the scratch folder): the input
// is the file that PlatformRegistry reads a value from.
#include "platform/PlatformRegistry.h"
#include "tools/fuzz/FuzzScratch.h"

namespace
{
    juce::File file;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzScratch::checkIsolation();
    file = PlatformRegistry::getRegistryFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzScratch::write (file, data, size);
    PlatformRegistry::readString ("InstallFolder");
    return 0;
}
