/*
 * Tests for SpatialAudioPrerenderedConvolver. They check that it reproduces the real-time
 * SpatialAudioRender output for any call size, and that a new load or clearHistories starts it
 * from empty histories. They also cover passthrough at the set gain while nothing is loaded, that
 * process never allocates, and that the output matches latency-free MultiLevelConvolver references
 * whatever partition size it was prepared for. The helpers in the anonymous namespace feed signals
 * in chunks and build reference outputs. Each test uses the order prepare, loadResponses, then
 * process.
 */
#include "plugin/SpatialAudioPrerenderedConvolver.h"
#include "engine/SpatialAudioPrerender.h"
#include "engine/RendererFixtures.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rendererFixtures;

namespace
{
    using Signals = std::vector<std::vector<float>>;

    // Builds a 48 kHz, two-channel spec, so tests vary only the block size the convolver is told
    // to expect.
    juce::dsp::ProcessSpec specFor (int maximumBlockSize)
    {
        return { 48000.0, (juce::uint32) maximumBlockSize, 2 };
    }

    /** Runs the convolver over the signals in calls of `callSize` samples, out of place. */
    Signals convolve (SpatialAudioPrerenderedConvolver& convolver, const Signals& input, int callSize)
    {
        const auto length = input[0].size();
        // Output starts at 1000 rather than zero, so any sample the convolver leaves unwritten
        // shows up as a huge error instead of passing as silence.
        Signals output (input.size(), std::vector<float> (length, 1000.0f));
        // The last call takes what remains. For a length of 1000 and calls of 300, the sizes are
        // 300, 300, 300, 100.
        for (size_t done = 0; done < length; done += (size_t) callSize)
        {
            const auto count = std::min ((size_t) callSize, length - done);
            std::vector<const float*> in;
            std::vector<float*> out;
            for (size_t c = 0; c < input.size(); ++c)
            {
                in.push_back (input[c].data() + done);
                out.push_back (output[c].data() + done);
            }
            // Input and output are separate vectors, so this exercises the out-of-place path.
            convolver.process (in.data(), out.data(), (int) input.size(), (int) count);
        }
        return output;
    }

    // Reference path: the renderer always receives 256-sample calls. For mono input, the second
    // pointers are null and the channel count is 1.
    Signals renderInRealTime (SpatialAudioRender& renderer, const Signals& input)
    {
        const auto length = input[0].size();
        Signals output (input.size(), std::vector<float> (length));
        for (size_t done = 0; done < length; done += 256)
        {
            const auto count = std::min ((size_t) 256, length - done);
            const float* in[2] = { input[0].data() + done, input.size() > 1 ? input[1].data() + done : nullptr };
            float* out[2] = { output[0].data() + done, input.size() > 1 ? output[1].data() + done : nullptr };
            renderer.process (in, out, (int) input.size(), (int) count);
        }
        return output;
    }

    /** Largest |a - b| relative to the largest |b|. */
    double relativeDifference (const std::vector<float>& actual, const std::vector<float>& expected)
    {
        // The expected signal is widened to double, because relativeError takes a double
        // reference.
        std::vector<double> reference (expected.begin(), expected.end());
        return relativeError (actual, reference);
    }

    juce::AudioBuffer<float> randomResponse (int channels, int length, uint32_t seed)
    {
        juce::AudioBuffer<float> response (channels, length);
        for (int c = 0; c < channels; ++c)
        {
            // Each channel gets seed + c. With the seeds 1 and 3 used below, left channels use
            // seeds 1 and 2 and right channels use 3 and 4, so no two channels share noise.
            const auto samples = randomSignal ((size_t) length, seed + (uint32_t) c);
            std::copy (samples.begin(), samples.end(), response.getWritePointer (c));
        }
        return response;
    }

    /** y = Σ h[k] x[n - k] in double precision, truncated to the length of x. */
    std::vector<double> convolveDirectly (const std::vector<float>& x, const float* h, int taps)
    {
        std::vector<double> y (x.size(), 0.0);
        // y starts at zero, so it ends up holding only the convolution of x with the taps of h.
        addConvolution (y, std::vector<double> (h, h + taps), x, 0);
        return y;
    }
}

//==============================================================================
TEST (SpatialAudioPrerenderedConvolverTest, PlaysTheRoomAsRealTimeRenderingDoesInAnyCallSize)
{
    struct Case { std::string name; int order, channels, latePartitions; };
    const Case cases[] = {
        { "order 3, 10 late", 3, 16, 10 },
        { "order 5, 9 late", 5, 36, 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both calls in a case share this room/decoder pair, so prerendered and real-time outputs
        // come from the same data.
        const auto pair = makePair (c.channels, c.channels, 10, c.latePartitions, Shape::decaying, 11);

        SpatialAudioPrerender prerender;
        juce::AudioBuffer<float> leftResponse, rightResponse;
        // Collapses the room and decoder into the left and right responses the convolver loads
        // below.
        ASSERT_TRUE (prerender.prerender (pair.roomBlock(), pair.decoderBlock(), leftResponse, rightResponse, c.order, nullptr));

        // Noise long enough to reach past the end of the responses, where the renderer's tail
        // goes on a little (the decaying room makes that remainder negligible).
        const auto length = (size_t) leftResponse.getNumSamples() + 3000;
        const Signals stereo { randomSignal (length, 21), randomSignal (length, 22) };
        const Signals mono { stereo[0] };

        // The stereo and mono references each start from a freshly loaded renderer. Reset and
        // reload keep the stereo run's histories out of the mono one.
        SpatialAudioRender renderer (c.order, frameSize, 2);
        ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
        const auto expectedStereo = renderInRealTime (renderer, stereo);
        renderer.reset();
        ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
        const auto expectedMono = renderInRealTime (renderer, mono);

        // Covers single samples, an odd size, and calls larger than the 512 the convolver is
        // prepared for.
        for (const int callSize : { 1, 100, 4096, 5000 })
        {
            SCOPED_TRACE (testing::Message() << "calls of " << callSize);
            SpatialAudioPrerenderedConvolver convolver;
            convolver.prepare (specFor (512));
            ASSERT_TRUE (convolver.loadResponses (leftResponse, rightResponse));

            const auto output = convolve (convolver, stereo, callSize);
            EXPECT_LT (relativeDifference (output[0], expectedStereo[0]), 1.0e-4);
            EXPECT_LT (relativeDifference (output[1], expectedStereo[1]), 1.0e-4);

            // One channel feeds both inputs and hears the left ear, as the renderer does.
            ASSERT_TRUE (convolver.loadResponses (leftResponse, rightResponse));
            // Only channel 0 is compared, because a mono call has a single output.
            EXPECT_LT (relativeDifference (convolve (convolver, mono, callSize)[0], expectedMono[0]), 1.0e-4);
        }
    }
}

TEST (SpatialAudioPrerenderedConvolverTest, FirstSamplesAfterALoadComeFromTheNewResponsesAlone)
{
    const auto oldLeft = randomResponse (2, 3000, 1), oldRight = randomResponse (2, 3000, 3);
    // The new responses are shorter than the old ones, and newRight has a single channel, which
    // covers the one-channel case.
    const auto newLeft = randomResponse (2, 700, 5), newRight = randomResponse (1, 700, 7);

    SpatialAudioPrerenderedConvolver convolver;
    convolver.prepare (specFor (256));
    ASSERT_TRUE (convolver.loadResponses (oldLeft, oldRight));
    // Gives the old responses a full history. Any of it leaking past the load would show up in the
    // first samples below.
    convolve (convolver, { randomSignal (5000, 9), randomSignal (5000, 10) }, 256);

    // Loaded between two blocks, in place: no tail of the old responses, no fade.
    ASSERT_TRUE (convolver.loadResponses (newLeft, newRight));
    const Signals input { randomSignal (1500, 11), randomSignal (1500, 12) };
    auto output = input;
    for (size_t done = 0; done < input[0].size(); done += 256)
    {
        const auto count = std::min ((size_t) 256, input[0].size() - done);
        float* channels[] = { output[0].data() + done, output[1].data() + done };
        // The same pointers are passed as input and output, so the in-place path must read each
        // block before overwriting it.
        convolver.process (channels, channels, 2, (int) count);
    }

    for (int ear = 0; ear < 2; ++ear)
    {
        // Each ear is the left input through newLeft's channel for that ear, plus the right input
        // through newRight's only channel.
        auto expected = convolveDirectly (input[0], newLeft.getReadPointer (ear), 700);
        // A one-channel response serves both ears.
        const auto fromRight = convolveDirectly (input[1], newRight.getReadPointer (0), 700);
        for (size_t n = 0; n < expected.size(); ++n)
            expected[n] += fromRight[n];
        // Any residue of the old 3000-sample responses, or a crossfade, would exceed this
        // tolerance.
        EXPECT_LT (relativeError (output[(size_t) ear], expected), 1.0e-5) << "ear " << ear;
    }
}

TEST (SpatialAudioPrerenderedConvolverTest, ClearedHistoriesPlayExactlyAsAFreshLoadDoes)
{
    // A convolver run over anything (silence, to warm it up, or a signal) and cleared gives the
    // very samples of one that was just loaded, whatever the call size was before.
    const auto left = randomResponse (2, 20000, 21), right = randomResponse (2, 20000, 23);
    const Signals input { randomSignal (12000, 25), randomSignal (12000, 26) };

    SpatialAudioPrerenderedConvolver fresh, used;
    for (auto* convolver : { &fresh, &used })
    {
        convolver->prepare (specFor (512));
        ASSERT_TRUE (convolver->loadResponses (left, right));
    }

    // The call size 37 differs from the 64 used afterwards, so clearing must also forget
    // partial-block state left by odd calls.
    convolve (used, { randomSignal (3000, 27), randomSignal (3000, 28) }, 37);
    used.clearHistories();

    const auto expected = convolve (fresh, input, 64);
    // Both convolvers are then fed identical input in identical calls.
    const auto actual = convolve (used, input, 64);
    for (size_t c = 0; c < 2; ++c)
        for (size_t n = 0; n < expected[c].size(); ++n)
            ASSERT_EQ (actual[c][n], expected[c][n]) << "channel " << c << ", sample " << n;
}

TEST (SpatialAudioPrerenderedConvolverTest, PassesThroughAtItsGainUntilResponsesAreLoaded)
{
    const Signals input { randomSignal (1000, 1), randomSignal (1000, 2), randomSignal (1000, 3) };
    const auto scaled = [&input] (float gain)
    {
        auto expected = input;
        for (auto& channel : expected)
            for (auto& sample : channel)
                sample *= gain;
        return expected;
    };

    SpatialAudioPrerenderedConvolver convolver;
    EXPECT_FALSE (convolver.isLoaded());
    // Unloaded, at the default gain, the input passes through unchanged on all three channels. No
    // prepare has been called here.
    EXPECT_EQ (convolve (convolver, input, 300), input);

    convolver.setGainDb (-6.0f);
    // -6 dB is expected as the factor 10^(-6/20) = 10^-0.3, about 0.501.
    EXPECT_EQ (convolve (convolver, input, 300), scaled (std::pow (10.0f, -0.3f)));

    // An empty response unloads what was there.
    ASSERT_TRUE (convolver.loadResponses (randomResponse (2, 100, 4), randomResponse (2, 100, 5)));
    // An empty left response makes loadResponses return false and drops the responses loaded just
    // before.
    EXPECT_FALSE (convolver.loadResponses (juce::AudioBuffer<float>(), randomResponse (2, 100, 5)));
    EXPECT_FALSE (convolver.isLoaded());
    EXPECT_EQ (convolve (convolver, input, 1000), scaled (std::pow (10.0f, -0.3f)));

    // Expected as exactly zero, not 10^-5 times the input, so the convolver must mute outright at
    // this gain.
    convolver.setGainDb (-100.0f);
    EXPECT_EQ (convolve (convolver, input, 1000), scaled (0.0f));

    // Loaded, a third channel has no ear and is silenced.
    ASSERT_TRUE (convolver.loadResponses (randomResponse (2, 100, 4), randomResponse (2, 100, 5)));
    // Only the first two channels map to ears. The third must come out as zeros, not as the
    // passthrough input.
    EXPECT_EQ (convolve (convolver, input, 300)[2], std::vector<float> (1000, 0.0f));
}

TEST (SpatialAudioPrerenderedConvolverTest, ProcessAllocatesNothingEvenForBlocksLongerThanItsBuffers)
{
    SpatialAudioPrerenderedConvolver convolver;
    convolver.prepare (specFor (1024));
    // Responses of 40000 samples against a block size of 1024, with calls of up to 9000 below, so
    // process must split long calls internally.
    ASSERT_TRUE (convolver.loadResponses (randomResponse (2, 40000, 1), randomResponse (2, 40000, 3)));

    auto left = randomSignal (20000, 5), right = randomSignal (20000, 6);
    float* channels[] = { left.data(), right.data() };

    // Set up after prepare and load, so only the process calls below are counted.
    AllocationCounter window;
    // Also switches from two channels to one without reloading.
    for (const int channelCount : { 2, 1 })
        for (const int callSize : { 64, 1024, 9000 })
            convolver.process (channels, channels, channelCount, callSize);
    EXPECT_EQ (window.getNumAllocations(), 0);
}

TEST (SpatialAudioPrerenderedConvolverTest, PartitionsChosenForTheHostsCallsGiveTheOutputOfTheConvolversWithoutLatency)
{
    // Responses that start with the renderer's frame of silence, as prerendered ones do. The
    // convolver chooses its partitions from the call size of each preparation (laying a loaded
    // room out again when it changes); whatever it chose, and whatever calls the host then sends
    // (odd sizes, fewer samples than prepared for, sizes that change from call to call), the
    // output is that of convolvers without latency, each ear the sum of both inputs' responses.
    const int length = 30000;
    auto left = randomResponse (2, length, 41), right = randomResponse (2, length, 43);
    for (auto* response : { &left, &right })
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                response->getWritePointer (c)[n] = n < frameSize ? 0.0f : 0.02f * response->getSample (c, n) * std::exp (-3.0f * (float) n / (float) length);
    // The input a quarter of full scale, so that the output stays well below it, as a room's does.
    Signals input { randomSignal (50000, 45), randomSignal (50000, 46) };
    for (auto& channel : input)
        for (auto& sample : channel)
            sample *= 0.25f;

    // Each ear accumulates one reference run per input, so it ends as the sum of both inputs'
    // responses for that ear.
    Signals expected (2, std::vector<float> (input[0].size(), 0.0f));
    for (int in = 0; in < 2; ++in)
    {
        // One reference per input, with two outputs, one per ear, fed the whole signal in a single
        // call.
        MultiLevelConvolver reference (2);
        const auto& response = in == 0 ? left : right;
        const float* ears[] = { response.getReadPointer (0), response.getReadPointer (1) };
        reference.load (ears, 2, length);
        std::vector<float> outputs[2] = { std::vector<float> (input[0].size()), std::vector<float> (input[0].size()) };
        float* const targets[] = { outputs[0].data(), outputs[1].data() };
        reference.process (input[(size_t) in].data(), targets, (int) input[0].size());
        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t n = 0; n < input[0].size(); ++n)
                expected[ear][n] += outputs[ear][n];
    }

    Signals output (2, std::vector<float> (input[0].size()));
    const auto run = [&input, &output] (SpatialAudioPrerenderedConvolver& convolver, const std::vector<int>& pattern)
    {
        size_t call = 0;
        // Call sizes cycle through the pattern, and the last call is cut to what remains. Pattern
        // {8, 7, 8, 1} gives 8, 7, 8, 1, 8, 7, and so on.
        for (size_t done = 0; done < input[0].size(); ++call)
        {
            const auto count = std::min ((size_t) pattern[call % pattern.size()], input[0].size() - done);
            const float* in[] = { input[0].data() + done, input[1].data() + done };
            float* out[] = { output[0].data() + done, output[1].data() + done };
            convolver.process (in, out, 2, (int) count);
            done += count;
        }
    };

    // loadedAt is the block size at load time. preparedFor is passed to a second prepare after
    // loading, so that prepare must lay the loaded room out again.
    struct Case { int loadedAt, preparedFor; std::vector<int> calls; };
    const Case cases[] = {
        { 512, 512, { 512 } },
        { 512, 512, { 512, 100, 512, 37, 1, 511 } },
        { 64, 8, { 8, 7, 8, 1 } },
        { 8, 64, { 64, 63, 64 } },
        { 64, 300, { 300, 299, 5 } },
        { 512, 1000, { 1000, 999, 1000, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "loaded for calls of " << c.loadedAt << ", prepared for " << c.preparedFor
                                         << ", first call " << c.calls.front());
        SpatialAudioPrerenderedConvolver convolver;
        // Each case uses a fresh convolver.
        convolver.prepare (specFor (1024), c.loadedAt);
        ASSERT_TRUE (convolver.loadResponses (left, right));
        convolver.prepare (specFor (1024), c.preparedFor);

        // The counter starts after the second prepare, so any re-layout must happen there and not
        // in process.
        AllocationCounter window;
        run (convolver, c.calls);
        EXPECT_EQ (window.getNumAllocations(), 0);

        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t n = 0; n < expected[ear].size(); ++n)
                ASSERT_NEAR (output[ear][n], expected[ear][n], 1.0e-6f) << "ear " << ear << ", sample " << n;
    }
}
