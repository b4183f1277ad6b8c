// Preset files: the input is a ".xml" preset in the presets folder of the product's processor,
// listed by its presets manager (reloadPresets) and loaded into the processor (loadPreset). The
// processor is made once, on an empty content tree.
#include "plugin/OVPresetsManager.h"
#include "plugin/OrbisonicAudioProcessor.h"
#include "tools/fuzz/FuzzScratch.h"

namespace
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<OrbisonicAudioProcessor> processor;
    juce::File file;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto folder = FuzzScratch::checkIsolation().getChildFile ("Presets");
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    processor = std::make_unique<OrbisonicAudioProcessor>();

    // Torn down before the framework's own statics, which were made after these pointers.
    FuzzScratch::tearDownAtExit ([]
    {
        processor.reset();
        framework.reset();
    });
    processor->presetsManager = std::make_shared<OVPresetsManager> (processor.get(), processor->parameters, folder);
    file = folder.getChildFile ("Fuzz.xml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzScratch::write (file, data, size);

    auto& presets = *processor->presetsManager;
    presets.reloadPresets();
    for (int id = 1; presets.loadPreset (id); ++id) {}
    return 0;
}
