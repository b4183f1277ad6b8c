/*
 * Checks SampleDelay against the framework's non-interpolating delay line, which is fed one sample
 * at a time as the reference. Each case prepares both for two channels and one maximum, plays
 * seeded random blocks of the listed lengths through both, and requires every output sample to be
 * exactly equal. The cases vary the delay, the block lengths, in-place processing, a delay change
 * halfway through, null input on silent blocks, and a delay above the maximum. After the blocks, a
 * reset must turn zero input into zero output.
 */
#include "engine/SampleDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    // One scenario. Blocks are played in order on every channel, and the two delays must agree at
    // each sample of each block.
    struct DelayCase
    {
        const char* name;
        int maximum;
        int delay;
        std::vector<int> blocks;     // block lengths, played in turn
        bool inPlace;
        int changedDelay = -1;       // set after the first half of the blocks (-1: no change)
        bool silentInput = false;    // a null input every third block
    };

    using FrameworkDelay = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;
}

// The framework's delay line, a sample at a time, is the reference: every sample must be the same.
TEST (SampleDelayTest, PlaysWhatTheFrameworkDelayLinePlays)
{
    // In "beyond the maximum" the delay of 50 exceeds the maximum of 20. The reference is clamped
    // to 20 below, so SampleDelay must behave as a delay of 20.
    const DelayCase cases[] = {
        { "no delay", 0, 0, { 1, 7, 64, 300 }, false },
        { "short delay, short blocks", 40, 17, { 1, 3, 5, 16, 32, 2, 9 }, false },
        { "the whole maximum", 600, 600, { 64, 512, 33, 1024, 7 }, false },
        { "blocks longer than a step", 100, 99, { 1000, 4097, 3, 257, 256, 255 }, false },
        { "in place", 300, 123, { 31, 64, 700, 1, 2048 }, true },
        { "delay changed on the way", 500, 40, { 64, 64, 64, 64, 100, 100, 100, 100 }, false, 480 },
        { "delay shortened in place", 500, 480, { 128, 128, 77, 77, 300, 300 }, true, 3 },
        { "silent blocks", 200, 150, { 50, 60, 70, 80, 90, 100, 500 }, false, -1, true },
        { "beyond the maximum", 20, 50, { 40, 40, 40 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr int channels = 2;

        SampleDelay delay;
        delay.prepare (channels, c.maximum);
        delay.setDelay (c.delay);

        // The reference is sized and then given the same maximum as SampleDelay, so both hold
        // exactly `maximum` samples of history.
        FrameworkDelay reference (c.maximum + 1);
        reference.prepare ({ 48000.0, 4096, (juce::uint32) channels });
        reference.setMaximumDelayInSamples (c.maximum);
        // Clamped into 0..maximum: for the case with maximum 20 and delay 50 this gives 20. The
        // later change values (480 and 3) already lie within their maximum of 500, so they are
        // passed unclamped.
        reference.setDelay ((float) juce::jlimit (0, c.maximum, c.delay));
        reference.reset();

        // A fixed seed makes every run draw the same input, so a failing sample index is
        // repeatable.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        // The absolute sample index across all blocks, used only in failure messages.
        long position = 0;

        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            // The change comes before block size/2. With 8 blocks it lands before block 4, and
            // with 6 blocks before block 3, so both delays switch at the same sample.
            if (c.changedDelay >= 0 && b == c.blocks.size() / 2)
            {
                delay.setDelay (c.changedDelay);
                reference.setDelay ((float) c.changedDelay);
            }

            const auto length = c.blocks[b];
            // With the flag set, blocks 1, 4, 7 and so on are silent. Of the seven blocks in
            // "silent blocks" that means blocks 1 and 4.
            const bool silent = c.silentInput && b % 3 == 1;

            for (int channel = 0; channel < channels; ++channel)
            {
                // The output starts at 99, so any sample that SampleDelay fails to write shows up
                // as a mismatch.
                std::vector<float> input ((size_t) length), output ((size_t) length, 99.0f), expected ((size_t) length);
                for (auto& sample : input)
                    sample = silent ? 0.0f : uniform (random);

                // The reference is pushed and popped per sample on this channel alone, giving the
                // expected output before SampleDelay processes the same block.
                for (int i = 0; i < length; ++i)
                {
                    reference.pushSample (channel, input[(size_t) i]);
                    expected[(size_t) i] = reference.popSample (channel);
                }

                if (c.inPlace)
                {
                    // Input and output are the same buffer, so SampleDelay must read each sample
                    // before it overwrites it.
                    delay.process (channel, input.data(), input.data(), length);
                    output = input;
                }
                else
                {
                    // A silent block passes a null input, while the reference was fed zeros. Null
                    // input must therefore act exactly like silence.
                    delay.process (channel, silent ? nullptr : input.data(), output.data(), length);
                }

                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (output[(size_t) i], expected[(size_t) i]) << "channel " << channel << ", sample " << position + i;
            }

            position += length;
        }

        // A reset silences what the delay holds.
        delay.reset();
        // The output starts at 1.0, so a sample left unwritten after the reset would fail the zero
        // check.
        std::vector<float> zeros (64, 0.0f), afterReset (64, 1.0f);
        delay.process (0, zeros.data(), afterReset.data(), 64);
        for (auto sample : afterReset)
            EXPECT_EQ (sample, 0.0f);
    }
}
