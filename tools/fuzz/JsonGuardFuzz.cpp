// The JSON size and depth guard and the plain JSON file reader behind every description: the
// input is a JSON file read with loadJSONFile, and its text checked and parsed by JsonText with
// the default limits and with small ones (depth 3, 64 bytes). Text that passes the check must
// parse without running out of stack.
#include "core/JsonFiles.h"
#include "core/JsonText.h"
#include "tools/fuzz/FuzzScratch.h"

#include <vector>

namespace
{
    juce::File file;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    file = FuzzScratch::checkIsolation().getChildFile ("Description.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::var value;
    loadJSONFile (FuzzScratch::write (file, data, size), value);

    // As a file is read: with a zero byte after the bytes (the framework's text reader looks at
    // the byte after a text that is nothing but a byte-order mark).
    std::vector<char> bytes (data, data + size);
    bytes.push_back (0);
    const auto text = juce::String::createStringFromData (bytes.data(), (int) size);
    JsonText::isWithinLimits (text);
    JsonText::parse (text, value);
    JsonText::parse (text, value, 64, 3);
    return 0;
}
