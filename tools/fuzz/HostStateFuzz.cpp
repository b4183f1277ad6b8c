// The plug-in state that a host hands back: the input is the block given to the product's
// processor (setStateInformation: the binary XML wrapper, the state tree's checks and its
// application, then the selection applied to the engine), after which the processor saves its
// state again and plays one block. The processor is made once, on an empty content tree.
#include "plugin/OrbisonicAudioProcessor.h"
#include "tools/fuzz/FuzzScratch.h"

namespace
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<OrbisonicAudioProcessor> processor;
    constexpr int blockSize = 256;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzScratch::checkIsolation();
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    processor = std::make_unique<OrbisonicAudioProcessor>();

    // Torn down before the framework's own statics, which were made after these pointers.
    FuzzScratch::tearDownAtExit ([]
    {
        processor.reset();
        framework.reset();
    });
    processor->setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor->prepareToPlay (48000.0, blockSize);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    processor->setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    return 0;
}
