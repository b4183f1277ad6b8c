/*
 * Tests FilterValueCheck's two checks: holdsPlayableSamples on raw float arrays and on
 * multichannel juce buffers, and holdsPlayableSpectra on render data built by the fixtures'
 * generator and serialized by their writer. Samples of magnitude up to 1000 pass, and larger,
 * infinite or extreme values fail. Each value from the ImpossibleFilters fixture must be refused
 * on its own, in a room's filters, in a late partition and in a decoder filter. Bytes that do not
 * parse as render data are accepted.
 */
#include "engine/FilterValueCheck.h"
#include "tools/fixtures/ImpossibleFilters.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using fixtures::RenderDataGenerator;
using fixtures::RenderDataWriter;

TEST (FilterValueCheck, SamplesPassUpToTheBoundAndNothingNonFiniteDoes)
{
    // Each case plants one sample in an otherwise playable signal, so the verdict depends on that
    // sample alone.
    struct Case { const char* what; float sample; bool playable; };
    const Case cases[] {
        { "zero", 0.0f, true },
        { "the bound", 1000.0f, true },
        { "minus the bound", -1000.0f, true },
        { "just beyond the bound", 1000.1f, false },
        { "an exponent bit flipped in 0.1", 3.4e37f, false },
        { "minus infinity", -std::numeric_limits<float>::infinity(), false },
        { "the largest float", std::numeric_limits<float>::max(), false },
    };

    for (const auto& c : cases)
    {
        // The value goes last of 300 samples, so the check has to reach the final element to
        // refuse it.
        std::vector<float> samples (300, 0.25f);
        samples[299] = c.sample;
        EXPECT_EQ (FilterValueCheck::holdsPlayableSamples (samples.data(), samples.size()), c.playable) << c.what;

        // The buffer is cleared and the value placed in the second channel at index 17, so the
        // buffer overload must scan past channel 0.
        juce::AudioBuffer<float> buffer (2, 300);
        buffer.clear();
        buffer.setSample (1, 17, c.sample);
        EXPECT_EQ (FilterValueCheck::holdsPlayableSamples (buffer), c.playable) << c.what;
    }

    // Every fixture value is also checked alone, as a one-sample array.
    for (const auto& value : fixtures::ImpossibleFilters::impossibleValues())
        EXPECT_FALSE (FilterValueCheck::holdsPlayableSamples (&value.sample, 1)) << value.name;
}

TEST (FilterValueCheck, SpectraOfFullScaleFiltersPassAndThoseOfImpossibleSamplesDoNot)
{
    const auto check = [] (const std::vector<uint8_t>& bytes) { return FilterValueCheck::holdsPlayableSpectra (RenderDataBlock (bytes.data(), bytes.size())); };

    // Full-length filters of samples up to 0.5, and a late partition spread over a long transform.
    EXPECT_TRUE (check (RenderDataWriter::writeRoom (RenderDataGenerator::makeRoom (16, 2, 3, RenderDataGenerator::Shape::random))));
    EXPECT_TRUE (check (RenderDataWriter::writeDecoder (RenderDataGenerator::makeDecoder (36, RenderDataGenerator::Shape::random))));

    // A single sample at the bound: every bin of its transform has the bound's magnitude.
    auto atBound = RenderDataGenerator::makeRoom (4, 2, 1, RenderDataGenerator::Shape::delta);
    // The first early filter becomes a single sample of exactly maximumSample, so the spectral
    // limit must accept magnitudes equal to the bound, not only those below it.
    atBound.early[0][0][0].assign (1, (float) FilterValueCheck::maximumSample);
    EXPECT_TRUE (check (RenderDataWriter::writeRoom (atBound)));

    for (const auto& value : fixtures::ImpossibleFilters::impossibleValues())
    {
        EXPECT_FALSE (check (fixtures::ImpossibleFilters::roomRenderData (value.sample))) << value.name;

        // The same value as the only sample of a late partition, so late partitions are checked as
        // well as early filters.
        auto late = RenderDataGenerator::makeRoom (4, 2, 2, RenderDataGenerator::Shape::delta);
        late.late[1][1].assign (1, value.sample);
        EXPECT_FALSE (check (RenderDataWriter::writeRoom (late))) << value.name << " in a late partition";

        auto decoder = RenderDataGenerator::makeDecoder (9, RenderDataGenerator::Shape::delta);
        decoder.filters[1][8].assign (1, value.sample);
        EXPECT_FALSE (check (RenderDataWriter::writeDecoder (decoder))) << value.name << " in a decoder";
    }

    // Bytes that are not render data hold no spectrum to refuse.
    EXPECT_TRUE (check (std::vector<uint8_t> (64, 0xFF)));
}
