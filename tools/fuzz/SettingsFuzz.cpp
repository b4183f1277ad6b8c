// The user settings file "Settings.json": the input is the file that a settings handler loads
// (PersistanceSettingsHandler::load) before its values are read.
#include "plugin/PersistanceSettingsHandler.h"
#include "tools/fuzz/FuzzScratch.h"

namespace
{
    juce::File file;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    file = FuzzScratch::checkIsolation().getChildFile ("Settings").getChildFile ("Settings.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzScratch::write (file, data, size);

    PersistanceSettingsHandler settings (file);
    settings.load();
    settings.getValues();
    return 0;
}
