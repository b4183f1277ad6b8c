#include "engine/RaisedCosineFadeIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Every sample of a fade, however the blocks split it, is the raised cosine's value at its index
// from start() (to float precision), and the fade leaves the signal untouched at rest and after
// its end; a start() in the middle of a fade begins again from silence.
TEST (RaisedCosineFadeInTest, EverySampleHasTheGainOfItsIndexSinceTheStartWhateverTheBlocks)
{
    struct Case
    {
        const char* name;
        int length;                     // 50 ms at a rate, or none
        std::vector<int> blocks;        // block lengths, played in turn
        int restartAt = -1;             // a second start() before the block that begins here
    };

    const Case cases[] {
        { "44.1 kHz, blocks of 1", 2205, { 1 } },
        { "48 kHz, blocks of 17", 2400, { 17 } },
        { "88.2 kHz, varying blocks", 4410, { 1, 17, 64, 3, 512, 100, 4096, 2, 255, 1000, 5 } },
        { "192 kHz, one block longer than the fade", 9600, { 12000 } },
        { "a fade of one sample", 1, { 3, 1, 2 } },
        { "no fade", 0, { 64 } },
        { "started again half-way", 2400, { 100, 7 }, 1284 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr int channels = 2;
        const int total = c.length + 3000;
        std::vector<float> signal[channels];
        for (int channel = 0; channel < channels; ++channel)
            signal[channel].assign ((size_t) total, channel == 0 ? 0.5f : -0.25f);

        RaisedCosineFadeIn fade;
        fade.prepare (c.length);
        EXPECT_FALSE (fade.isFading());

        // At rest: untouched.
        std::vector<float> untouched (64, 0.75f);
        float* restChannels[] { untouched.data() };
        fade.process (restChannels, 1, 64);
        EXPECT_TRUE (std::all_of (untouched.begin(), untouched.end(), [] (float x) { return x == 0.75f; }));

        fade.start();
        EXPECT_EQ (fade.isFading(), c.length > 0);
        size_t next = 0;
        for (int start = 0; start < total;)
        {
            // A block never runs past a restart, which falls between two blocks.
            auto size = std::min (c.blocks[next++ % c.blocks.size()], total - start);
            if (start < c.restartAt)
                size = std::min (size, c.restartAt - start);
            else if (start == c.restartAt)
                fade.start();

            float* block[] { signal[0].data() + start, signal[1].data() + start };
            fade.process (block, channels, size);
            start += size;
        }
        EXPECT_FALSE (fade.isFading());

        for (int t = 0; t < total; ++t)
        {
            const auto k = c.restartAt >= 0 && t >= c.restartAt ? t - c.restartAt : t;
            const auto gain = fade.gainAt (k);
            ASSERT_NEAR (signal[0][(size_t) t], 0.5 * gain, 1.0e-7) << "sample " << t;
            ASSERT_NEAR (signal[1][(size_t) t], -0.25 * gain, 1.0e-7) << "sample " << t;
            if (k >= c.length)
                ASSERT_EQ (signal[0][(size_t) t], 0.5f) << "sample " << t;
        }

        // The first sample is silent, the middle one half, and the gain never steps by more than
        // the raised cosine's steepest slope (pi / 2 per length).
        if (c.length > 1)
        {
            EXPECT_EQ (signal[0][0], 0.0f);
            EXPECT_NEAR (fade.gainAt (c.length / 2), 0.5, 0.5 * 3.1416 / c.length);
            for (int k = 1; k <= c.length; ++k)
                ASSERT_LE (fade.gainAt (k) - fade.gainAt (k - 1), 1.5708 / c.length + 1.0e-12) << "sample " << k;
        }
    }
}
