/*
 * Tests SpatialAudioRender, which renders one or two inputs to two ears through loaded room and
 * decoder data and passes audio through unchanged when it is not ready. The `render` helper feeds
 * input in calls of chosen sizes. Its output is compared against the fixtures' time-domain
 * reference, against other renderers fed the same input, or against the input itself. The tests
 * cover independence from call sizes, work spread within a frame, warm-up, mono and single-input
 * use, acceptance and refusal of data, reloads that keep or rebuild histories, and the effects of
 * clearBuffers, clearHistories, silenceShare with restartHistories, and reset.
 */
#include "engine/SpatialAudioRender.h"
#include "engine/RendererFixtures.h"
#include "tools/fixtures/RenderDataEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace rendererFixtures;
using fixtures::RenderDataEditor;

namespace
{
    using Signals = std::vector<std::vector<float>>;

    /** Runs the signals through the renderer in calls of the given sizes (repeated as needed);
        the outputs start filled with a marker so that unwritten samples show. */
    Signals render (SpatialAudioRender& renderer, const Signals& input, const std::vector<int>& callSizes,
                    float marker = 1000.0f)
    {
        // The length is taken from the first channel. Every channel must be at least this long.
        const auto length = input[0].size();
        Signals output (2, std::vector<float> (length, marker));
        size_t done = 0;
        for (size_t call = 0; done < length; ++call)
        {
            // Call sizes are used in a cycle, so {7, 64} gives 7, 64, 7, 64 and so on. The last
            // call is cut to what remains.
            const auto count = std::min ((size_t) callSizes[call % callSizes.size()], length - done);
            // For one input channel the second pointer is null, and the channel count passed to
            // the renderer is 1.
            const float* in[2] = { input[0].data() + done, input.size() > 1 ? input[1].data() + done : nullptr };
            float* out[2] = { output[0].data() + done, output[1].data() + done };
            renderer.process (in, out, (int) input.size(), (int) count);
            done += count;
        }
        return output;
    }

    Signals stereoInput (size_t signalLength, size_t totalLength, uint32_t seed)
    {
        // Random samples for `signalLength`, then zeros up to `totalLength`, so that the response
        // can ring out after the input ends.
        Signals input { randomSignal (signalLength, seed), randomSignal (signalLength, seed + 1) };
        for (auto& channel : input)
            channel.resize (totalLength, 0.0f);
        return input;
    }

    /** Both ears equal the expected ones within 1e-5 of the expected output's (non-zero) peak. */
    void expectCloseTo (const Signals& output, const Signals& expected)
    {
        float peak = 0.0f;
        for (const auto& ear : expected)
            for (const auto x : ear)
                peak = std::max (peak, std::abs (x));

        // A zero peak would make the tolerance zero, so the expected output must contain sound.
        ASSERT_GT (peak, 0.0f);
        for (int ear = 0; ear < 2; ++ear)
            for (size_t n = 0; n < output[(size_t) ear].size(); ++n)
                ASSERT_NEAR (output[(size_t) ear][n], expected[(size_t) ear][n], 1.0e-5f * peak) << "ear " << ear << ", sample " << n;
    }

    struct ReferenceCase
    {
        std::string name;
        int order, roomChannels, decoderChannels, earlyPartitions, latePartitions;
        // Defaults: random filters in the tagged file layout.
        Shape shape = Shape::random;
        RenderDataWriter::Layout layout = RenderDataWriter::Layout::tagged;
    };
}

//==============================================================================
TEST (SpatialAudioRenderTest, MatchesTheTimeDomainReferenceDelayedByOneFrame)
{
    const ReferenceCase cases[] = {
        { "order 3, 2 early, 1 late", 3, 16, 16, 2, 1 },
        { "order 3, 3 early, 5 late", 3, 16, 16, 3, 5 },
        { "order 5, 4 early, 3 late", 5, 36, 36, 4, 3 },
        { "order 5, 10 early, 2 late", 5, 36, 36, 10, 2 },
        { "order 3, versioned, room with order-5 channels", 3, 36, 36, 2, 2, Shape::random, RenderDataWriter::Layout::versioned },
        { "order 5, room with order-3 channels", 5, 16, 36, 3, 2 },
        { "order 5, product sizes (10 early, 100 late), sparse filters", 5, 36, 36, 10, 100, Shape::delta },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pair = makePair (c.roomChannels, c.decoderChannels, c.earlyPartitions, c.latePartitions, c.shape, 7, c.layout);
        SpatialAudioRender renderer (c.order, frameSize, 2);
        ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
        // Channels in use are the smaller of the room's channels and (order + 1)². For example, an
        // order-3 renderer with a 36-channel room uses 16, and an order-5 renderer with a
        // 16-channel room uses 16.
        EXPECT_EQ (renderer.getChannelsInUse(), std::min (c.roomChannels, (c.order + 1) * (c.order + 1)));

        // Sparse filters need only a short input. For the others, the input lasts longer than the
        // response.
        const auto signalLength = (size_t) (c.shape == Shape::delta ? 2000 : pair.room.responseLength() + 1000);
        // The input is padded by the response length plus one frame, so that the whole tail, after
        // the one-frame delay, lies inside the rendered span.
        const auto total = signalLength + (size_t) pair.room.responseLength() + frameSize;
        const auto input = stereoInput (signalLength, total, 11);

        const auto output = render (renderer, input, { 256 });
        const auto expected = referenceOutput (pair, c.order, input[0], input[1], total);
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_LT (relativeError (output[(size_t) ear], expected[(size_t) ear]), 1.0e-4) << "ear " << ear;
    }
}

TEST (SpatialAudioRenderTest, ImpulseGivesTheEarlyResponseAfterOneFrameAndTheTailAfterALateBlock)
{
    // Sparse filters: every output sample is exact, so where the response starts and ends shows.
    const auto pair = makePair (16, 16, 3, 4, Shape::delta, 3);
    SpatialAudioRender renderer (3, frameSize, 2);
    ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));

    const auto total = (size_t) pair.room.responseLength() + 4 * frameSize;
    Signals input { std::vector<float> (total, 0.0f), std::vector<float> (total, 0.0f) };
    // A unit impulse at sample 0 of the first input only.
    input[0][0] = 1.0f;

    const auto output = render (renderer, input, { frameSize });
    const auto expected = referenceOutput (pair, 3, input[0], input[1], total);
    // Where the test expects the late tail to begin: one frame of latency plus one late block.
    const auto lateStart = (size_t) (frameSize + pair.room.lateBlockSize());

    for (int ear = 0; ear < 2; ++ear)
    {
        const auto& out = output[(size_t) ear];
        EXPECT_LT (relativeError (out, expected[(size_t) ear]), 1.0e-5);
        for (size_t n = 0; n < frameSize; ++n)
            ASSERT_NEAR (out[n], 0.0f, 1.0e-6f) << "before the first frame, sample " << n;

        double beforeTail = 0.0, tail = 0.0, after = 0.0;
        for (size_t n = 0; n < total; ++n)
        {
            const auto energy = (double) out[n] * out[n];
            (n < lateStart ? beforeTail : n < frameSize + (size_t) pair.room.responseLength() ? tail : after) += energy;
        }
        EXPECT_GT (beforeTail, 0.0);
        EXPECT_GT (tail, 0.0);
        EXPECT_LT (after, 1.0e-10) << "nothing after (late partitions + 1) x late block samples";
    }
}

TEST (SpatialAudioRenderTest, OutputDoesNotDependOnHowTheInputIsCutIntoCalls)
{
    const auto pair = makePair (16, 16, 3, 5, Shape::random, 5);
    const auto total = (size_t) pair.room.responseLength() + 3000;
    const auto input = stereoInput (3000, total, 21);

    SpatialAudioRender whole (3, frameSize, 2);
    ASSERT_TRUE (whole.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
    // A single call over the whole input is the expected output. The comparisons below are exact,
    // so cutting the input differently must not change even the rounding.
    const auto expected = render (whole, input, { (int) total });

    for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 7 }, { 192 }, { 500 }, { 4096 }, { 1, 7, 192, 500, 4096 } })
    {
        SCOPED_TRACE ("first call size " + std::to_string (sizes[0]) + ", " + std::to_string (sizes.size()) + " sizes");
        SpatialAudioRender renderer (3, frameSize, 2);
        ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
        EXPECT_EQ (render (renderer, input, sizes), expected);
    }
}

TEST (SpatialAudioRenderTest, WorkSpreadOverTheCallsOfAFrameGivesWhatWholeFramesGive)
{
    // Calls of whole frames leave nothing to spread; calls of odd sizes run the older early terms,
    // their decoding and the late tail's pending work in between. A reload with new filters of the same sizes
    // (histories kept) and a clearing of the frames fall inside a late block.
    const auto pair = makePair (36, 36, 4, 7, Shape::random, 31);
    const auto next = makePair (36, 36, 4, 7, Shape::random, 32);
    // The head ends 100 samples into a frame, so the reload and the clear happen mid-frame.
    const size_t before = 11 * frameSize + 100, total = before + (size_t) pair.room.responseLength() + 2000;
    const auto input = stereoInput (total - 1000, total, 41);
    const Signals head { { input[0].begin(), input[0].begin() + (long) before }, { input[1].begin(), input[1].begin() + (long) before } };
    const Signals tail { { input[0].begin() + (long) before, input[0].end() }, { input[1].begin() + (long) before, input[1].end() } };

    const auto run = [&] (const std::vector<int>& sizes)
    {
        SpatialAudioRender renderer (5, frameSize, 2);
        EXPECT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
        auto output = render (renderer, head, sizes);
        EXPECT_TRUE (renderer.loadRenderData (next.roomBlock(), next.decoderBlock()));
        // The first 900 tail samples are played under the new filters. Then the frames are cleared
        // and the rest is played.
        const auto middle = render (renderer, { { tail[0].begin(), tail[0].begin() + 900 }, { tail[1].begin(), tail[1].begin() + 900 } }, sizes);
        renderer.clearBuffers();
        const auto rest = render (renderer, { { tail[0].begin() + 900, tail[0].end() }, { tail[1].begin() + 900, tail[1].end() } }, sizes);
        for (int ear = 0; ear < 2; ++ear)
        {
            output[(size_t) ear].insert (output[(size_t) ear].end(), middle[(size_t) ear].begin(), middle[(size_t) ear].end());
            output[(size_t) ear].insert (output[(size_t) ear].end(), rest[(size_t) ear].begin(), rest[(size_t) ear].end());
        }
        return output;
    };

    // Calls of 192 are the expected run. The other call sizes must match it to within 1e-6
    // absolute.
    const auto expected = run ({ 192 });
    for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 7 }, { 32 }, { 13, 50, 191, 3 }, { 333 } })
    {
        SCOPED_TRACE ("first call size " + std::to_string (sizes[0]) + ", " + std::to_string (sizes.size()) + " sizes");
        const auto output = run (sizes);
        double difference = 0;
        for (int ear = 0; ear < 2; ++ear)
            for (size_t i = 0; i < total; ++i)
                difference = std::max (difference, (double) std::abs (output[(size_t) ear][i] - expected[(size_t) ear][i]));
        EXPECT_LT (difference, 1.0e-6);
    }
}

TEST (SpatialAudioRenderTest, WarmUpLeavesWhatTheRendererPlaysNextUnchanged)
{
    // Silence run through the renderer: new, just past a frame (a late block's products or its
    // completion pending), reloaded within a frame, or within a frame with part of its work done,
    // over lengths within and beyond the rest of the frame. The renderer then goes on sample for
    // sample as one that was not warmed, in calls of any size.
    struct Case { int order, channels; size_t stop; bool reload; int warm; };
    // Fields: order, channel count, how many samples are played before the warm-up (`stop`),
    // whether to reload at that point, and how many silent samples the warm-up takes.
    const std::vector<Case> cases {
        { 5, 36, 0, false, 8 }, { 5, 36, 0, false, 500 }, { 5, 36, 6 * frameSize, false, 33 },
        { 5, 36, 8 * frameSize, false, 191 }, { 5, 36, 5 * frameSize + 7, true, 100 },
        { 5, 36, 5 * frameSize + 7, false, 64 }, { 5, 36, 7 * frameSize + 180, false, 64 }, { 3, 16, 9 * frameSize, false, 300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.order << ", stopped at " << c.stop << (c.reload ? " and reloaded" : "")
                                         << ", warmed over " << c.warm);
        const auto pair = makePair (c.channels, c.channels, 4, 5, Shape::random, 51);
        const auto total = c.stop + (size_t) pair.room.responseLength() + 1000;
        const auto input = stereoInput (total - 1500, total, 53);
        const auto part = [&] (size_t from, size_t to)
        {
            return Signals { { input[0].begin() + (long) from, input[0].begin() + (long) to },
                             { input[1].begin() + (long) from, input[1].begin() + (long) to } };
        };

        SpatialAudioRender plain (c.order, frameSize, 2), warmed (c.order, frameSize, 2);
        // Both renderers get identical loads and inputs, so they differ only by the warm-up.
        for (auto* renderer : { &plain, &warmed })
        {
            ASSERT_TRUE (renderer->loadRenderData (pair.roomBlock(), pair.decoderBlock()));
            render (*renderer, part (0, c.stop), { 7 });
            if (c.reload)
                ASSERT_TRUE (renderer->loadRenderData (pair.roomBlock(), pair.decoderBlock()));
        }

        const std::vector<float> silence ((size_t) c.warm);
        Signals scratch (2, std::vector<float> ((size_t) c.warm));
        const float* in[2] = { silence.data(), silence.data() };
        float* out[2] = { scratch[0].data(), scratch[1].data() };
        // The warm-up's output goes to scratch and is discarded. Only its effect on later calls
        // matters.
        warmed.warmUp (in, out, 2, c.warm);

        // The comparison is exact, and both renderers use the same mixed call sizes.
        EXPECT_EQ (render (warmed, part (c.stop, total), { 7, 64 }), render (plain, part (c.stop, total), { 7, 64 }));
    }
}

TEST (SpatialAudioRenderTest, OneChannelFeedsBothInputsAndWritesOnlyTheFirstOutput)
{
    const auto pair = makePair (16, 16, 2, 3, Shape::random, 9);
    SpatialAudioRender renderer (3, frameSize, 2);
    ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));

    const auto total = (size_t) pair.room.responseLength() + 2000;
    // A single input channel: the render helper passes a null second input and a channel count of
    // 1.
    const Signals input { stereoInput (2000, total, 31)[0] };
    const float marker = 1000.0f;
    const auto output = render (renderer, input, { 300 }, marker);

    // The reference feeds the one channel to both inputs. The second output must keep the marker
    // in every sample, because a one-channel call writes only the first output.
    const auto expected = referenceOutput (pair, 3, input[0], input[0], total);
    EXPECT_LT (relativeError (output[0], expected[0]), 1.0e-4);
    EXPECT_EQ (output[1], std::vector<float> (total, marker));
}

TEST (SpatialAudioRenderTest, SingleInputRendererTakesTheMeanOfTwoChannels)
{
    const auto pair = makePair (16, 16, 2, 2, Shape::random, 13);
    // The last constructor argument of 1 builds a single-input renderer.
    SpatialAudioRender renderer (3, frameSize, 1);
    ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));

    const auto total = (size_t) pair.room.responseLength() + 1500;
    const auto input = stereoInput (1500, total, 41);
    const auto output = render (renderer, input, { 192 });

    std::vector<float> mean (total), silence (total, 0.0f);
    for (size_t n = 0; n < total; ++n)
        mean[n] = (input[0][n] + input[1][n]) * 0.5f;
    // The expected output is the reference fed the mean of the two channels on its first input and
    // silence on its second.
    const auto expected = referenceOutput (pair, 3, mean, silence, total);
    for (int ear = 0; ear < 2; ++ear)
        EXPECT_LT (relativeError (output[(size_t) ear], expected[(size_t) ear]), 1.0e-4);
}

//==============================================================================
TEST (SpatialAudioRenderTest, NotReadyPassesOneAndTwoChannelsThroughWithoutDelay)
{
    const auto input = stereoInput (1000, 1000, 51);
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (std::to_string (channels) + " channels");
        SpatialAudioRender renderer (5, frameSize, 2);
        EXPECT_FALSE (renderer.isReady());

        const Signals in (input.begin(), input.begin() + channels);
        // Mixed call sizes including 1 sample. Exact equality shows the passthrough adds no delay
        // and no change.
        const auto output = render (renderer, in, { 1, 7, 192, 500 });
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (output[(size_t) c], input[(size_t) c]);

        // In place, as the wrapper calls it.
        auto buffers = in;
        // The input and output pointers are the same. For one channel the second pointer is null.
        float* pointers[2] = { buffers[0].data(), channels > 1 ? buffers[1].data() : nullptr };
        renderer.process (pointers, pointers, channels, (int) buffers[0].size());
        EXPECT_EQ (buffers, in);
    }
}

TEST (SpatialAudioRenderTest, ProfileNeedsTheOrdersChannelsWhileTheRoomMayHaveFewerOrMore)
{
    struct Case { int order, roomChannels, decoderChannels, channelsInUse; bool loads; };
    // The profile must carry at least the renderer order's (order + 1)² channels. The room's
    // channels are capped at that count.
    const Case cases[] = {
        { 5, 16, 16, 0, false }, // profile of order 3 refused by an order-5 renderer
        { 3, 16, 16, 16, true },
        { 5, 16, 36, 16, true }, // order-3 room in an order-5 renderer uses its 16 channels
        { 3, 36, 36, 16, true }, // order-5 room in an order-3 renderer uses the first 16
        { 3, 36, 16, 16, true },
        { 3, 9, 36, 9, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("order " + std::to_string (c.order) + ", room " + std::to_string (c.roomChannels)
                      + ", profile " + std::to_string (c.decoderChannels));
        const auto pair = makePair (c.roomChannels, c.decoderChannels, 2, 1, Shape::delta);
        SpatialAudioRender renderer (c.order, frameSize, 2);
        EXPECT_EQ (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()), c.loads);
        EXPECT_EQ (renderer.isReady(), c.loads);
        if (c.loads)
            EXPECT_EQ (renderer.getChannelsInUse(), c.channelsInUse);
    }
}

TEST (SpatialAudioRenderTest, RefusedDataLeavesTheRendererResetAndPassingThrough)
{
    const auto good = makePair (16, 16, 3, 2, Shape::delta);
    const auto toBytes = [] (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return std::vector<uint8_t> (data, data + block.getSize());
    };

    std::vector<uint8_t> corrupt = toBytes (good.roomBytes);
    RenderDataEditor::corruptPayloadByte (corrupt, 200);
    std::vector<uint8_t> conventional = toBytes (good.decoderBytes);
    RenderDataEditor::storeConventionalChecksum (conventional);
    std::vector<uint8_t> otherFrame = toBytes (good.roomBytes);
    RenderDataEditor::writeWord (otherFrame, 20, 256);
    RenderDataEditor::resealDeclaredPayload (otherFrame);
    // A separately generated room with a single early partition, which the renderer refuses.
    const auto oneEarlyPartition = RenderDataWriter::writeRoom (RenderDataGenerator::makeRoom (16, 1, 2, Shape::delta));

    // Valid checksums over payloads that stop before the last spectrum: the rest is in the file
    // but outside the checksum, and must not be played.
    std::vector<uint8_t> roomTail = toBytes (good.roomBytes);
    // Sets the declared payload 8 bytes short of the file's data, so the checksum is valid over a
    // payload that leaves out the end of the last spectrum.
    RenderDataEditor::leaveTailOutOfPayload (roomTail, 8);
    std::vector<uint8_t> profileTail = toBytes (good.decoderBytes);
    RenderDataEditor::leaveTailOutOfPayload (profileTail, 8);

    struct Case { std::string name; juce::MemoryBlock room, decoder; };
    const Case cases[] = {
        { "missing room", {}, good.decoderBytes },
        { "missing profile", good.roomBytes, {} },
        { "room checksum wrong", toMemory (corrupt), good.decoderBytes },
        { "profile with the conventional CRC", good.roomBytes, toMemory (conventional) },
        { "room frame size 256", toMemory (otherFrame), good.decoderBytes },
        { "one early partition", toMemory (oneEarlyPartition), good.decoderBytes },
        { "room data beyond the checksummed payload", toMemory (roomTail), good.decoderBytes },
        { "profile data beyond the checksummed payload", good.roomBytes, toMemory (profileTail) },
        { "blocks swapped", good.decoderBytes, good.roomBytes },
        { "two rooms", good.roomBytes, good.roomBytes },
    };

    const auto input = stereoInput (800, 800, 61);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpatialAudioRender renderer (3, frameSize, 2);
        // The renderer is first loaded with good data, so each refusal is seen taking a ready
        // renderer back to not ready.
        ASSERT_TRUE (renderer.loadRenderData (good.roomBlock(), good.decoderBlock()));
        EXPECT_FALSE (renderer.loadRenderData (RenderDataBlock (c.room), RenderDataBlock (c.decoder)));
        EXPECT_FALSE (renderer.isReady());
        // After the refusal the input must come back exactly, as passthrough.
        EXPECT_EQ (render (renderer, input, { 100 }), input);
    }

    // A renderer built for another frame size never takes data (the files are made for 192).
    SpatialAudioRender other (3, 256, 2);
    EXPECT_FALSE (other.loadRenderData (good.roomBlock(), good.decoderBlock()));
}

//==============================================================================
TEST (SpatialAudioRenderTest, ReloadingWithEqualSizesKeepsTheHistoriesAndOtherSizesStartAfresh)
{
    const auto first = makePair (16, 16, 3, 4, Shape::random, 71);
    const auto sameSizes = makePair (16, 16, 3, 4, Shape::random, 72);
    const auto fewerChannels = makePair (9, 16, 3, 4, Shape::random, 73);
    const auto moreEarly = makePair (16, 16, 4, 4, Shape::random, 74);
    const auto moreLate = makePair (16, 16, 3, 5, Shape::random, 75);

    const size_t before = 7 * frameSize; // a frame boundary inside a late block
    const auto total = before + 6000;
    const auto input = stereoInput (total, total, 81);
    const Signals head { { input[0].begin(), input[0].begin() + (long) before }, { input[1].begin(), input[1].begin() + (long) before } };
    const Signals tail { { input[0].begin() + (long) before, input[0].end() }, { input[1].begin() + (long) before, input[1].end() } };

    struct Case { std::string name; const RenderDataPair* next; bool keepsHistories; };
    // Only a pair with equal channel, early and late counts keeps the histories. Each other size
    // change rebuilds them.
    const Case cases[] = {
        { "same sizes", &sameSizes, true },
        { "fewer SH channels", &fewerChannels, false },
        { "more early partitions", &moreEarly, false },
        { "more late partitions", &moreLate, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpatialAudioRender renderer (3, frameSize, 2);
        ASSERT_TRUE (renderer.loadRenderData (first.roomBlock(), first.decoderBlock()));
        render (renderer, head, { 192 });
        ASSERT_TRUE (renderer.loadRenderData (c.next->roomBlock(), c.next->decoderBlock()));
        EXPECT_EQ (renderer.getEarlyPartitions(), c.next->room.earlyPartitions);
        EXPECT_EQ (renderer.getLatePartitions(), c.next->room.latePartitions);
        // Played in whole-frame calls after the reload, on the same absolute timeline as
        // `expected` below.
        const auto reloaded = render (renderer, tail, { 192 });

        // Kept histories: the same as switching the filters under a running renderer whose frames
        // were cleared. Rebuilt: the same as a new renderer that starts here.
        SpatialAudioRender expected (3, frameSize, 2);
        if (c.keepsHistories)
        {
            ASSERT_TRUE (expected.loadRenderData (first.roomBlock(), first.decoderBlock()));
            render (expected, head, { 192 });
            ASSERT_TRUE (expected.loadRenderData (c.next->roomBlock(), c.next->decoderBlock()));
        }
        else
        {
            ASSERT_TRUE (expected.loadRenderData (c.next->roomBlock(), c.next->decoderBlock()));
        }
        EXPECT_EQ (reloaded, render (expected, tail, { 192 }));

        // And what kept histories means: the input before the reload still sounds through the
        // new filters.
        SpatialAudioRender fresh (3, frameSize, 2);
        ASSERT_TRUE (fresh.loadRenderData (c.next->roomBlock(), c.next->decoderBlock()));
        // With kept histories, the earlier input must make the output differ from a fresh
        // renderer's. With rebuilt ones, the output must be identical to it.
        EXPECT_EQ (reloaded == render (fresh, tail, { 192 }), ! c.keepsHistories);
    }
}

TEST (SpatialAudioRenderTest, ClearBuffersKeepsReadinessHistoriesAndTheLateAccumulation)
{
    const auto pair = makePair (16, 16, 3, 4, Shape::random, 91);
    const auto total = (size_t) pair.room.responseLength() + 4000;
    const auto input = stereoInput (4000, total, 93);
    const size_t clearAt = 5 * frameSize; // inside the second late block

    SpatialAudioRender running (3, frameSize, 2), cleared (3, frameSize, 2);
    ASSERT_TRUE (running.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
    ASSERT_TRUE (cleared.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
    // The uncleared run over the whole input is the expected output.
    const auto expected = render (running, input, { 192 });

    const Signals head { { input[0].begin(), input[0].begin() + (long) clearAt }, { input[1].begin(), input[1].begin() + (long) clearAt } };
    const Signals tail { { input[0].begin() + (long) clearAt, input[0].end() }, { input[1].begin() + (long) clearAt, input[1].end() } };
    render (cleared, head, { 192 });
    cleared.clearBuffers();
    EXPECT_TRUE (cleared.isReady());
    const auto output = render (cleared, tail, { 192 });

    // The frame rendered before the clear is lost; everything after it is unchanged.
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto& out = output[(size_t) ear];
        // The frame produced after the clear is exactly zero, because the samples it would have
        // played were cleared.
        for (size_t n = 0; n < frameSize; ++n)
            ASSERT_EQ (out[n], 0.0f);
        // Output index n corresponds to absolute sample clearAt + n. From one frame on, the output
        // must equal the uninterrupted run exactly.
        EXPECT_TRUE (std::equal (out.begin() + frameSize, out.end(), expected[(size_t) ear].begin() + (long) (clearAt + frameSize)));
    }
}

TEST (SpatialAudioRenderTest, ClearHistoriesPlaysOnFromSilenceAtItsPlaceInTheFrame)
{
    // Cleared at a frame's start, within a frame, and within a late block with its work pending:
    // from there the renderer plays what one that heard only silence before plays.
    struct Case { int order, channels; size_t clearAt; };
    // The clears happen at a frame start, 77 samples into a frame, and 180 samples into a frame
    // within a late block.
    const Case cases[] { { 3, 16, 4 * frameSize }, { 3, 16, 5 * frameSize + 77 }, { 5, 36, 7 * frameSize + 180 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.order << ", cleared at " << c.clearAt);
        const auto pair = makePair (c.channels, c.channels, 3, 4, Shape::random, 99);
        const auto total = c.clearAt + (size_t) pair.room.responseLength() + 3000;
        const auto before = stereoInput (c.clearAt, c.clearAt, 101);
        const auto after = stereoInput (2000, total - c.clearAt, 103);
        // The fresh renderer hears silence of the same length, so both renderers reach the same
        // place in the frame before `after` starts.
        const Signals silence (2, std::vector<float> (c.clearAt, 0.0f));

        SpatialAudioRender cleared (c.order, frameSize, 2), fresh (c.order, frameSize, 2);
        ASSERT_TRUE (cleared.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
        ASSERT_TRUE (fresh.loadRenderData (pair.roomBlock(), pair.decoderBlock()));

        render (cleared, before, { 7, 64 });
        cleared.clearHistories();
        EXPECT_TRUE (cleared.isReady());
        render (fresh, silence, { 7, 64 });

        // The comparison is within 1e-5 of the peak, not exact, because the two renderers reach
        // zero histories by different means.
        expectCloseTo (render (cleared, after, { 7, 64 }), render (fresh, after, { 7, 64 }));
    }
}

TEST (SpatialAudioRenderTest, HistoriesSilencedInSharesPlayOnAsClearedOnesAndStaySilentThroughAWarmUp)
{
    // Stopped at a frame's start, within a frame, and within a late block with its work pending;
    // silenced a few floats at a time or all at once, then warmed up over silence. From there it
    // plays what a renderer whose histories were cleared plays, and what one that heard only
    // silence plays, and the warm-up left nothing to silence again.
    struct Case { int order, channels; size_t stopAt; size_t share; };
    // Share sizes: 997 stops partway through arrays, 1 << 30 finishes in one call, and 4096 falls
    // in between.
    const Case cases[] { { 3, 16, 4 * frameSize, 997 }, { 3, 16, 5 * frameSize + 77, 1 << 30 }, { 5, 36, 7 * frameSize + 180, 4096 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.order << ", stopped at " << c.stopAt << ", shares of " << c.share);
        const auto pair = makePair (c.channels, c.channels, 3, 4, Shape::random, 99);
        const auto total = c.stopAt + (size_t) pair.room.responseLength() + 3000;
        const auto before = stereoInput (c.stopAt, c.stopAt, 101);
        const auto after = stereoInput (2000, total - c.stopAt, 103);

        SpatialAudioRender silenced (c.order, frameSize, 2), cleared (c.order, frameSize, 2), fresh (c.order, frameSize, 2);
        for (auto* renderer : { &silenced, &cleared, &fresh })
        {
            ASSERT_TRUE (renderer->loadRenderData (pair.roomBlock(), pair.decoderBlock()));
            render (*renderer, renderer == &fresh ? Signals (2, std::vector<float> (c.stopAt, 0.0f)) : before, { 7, 64 });
        }

        const std::vector<float> silence (100);
        Signals scratch (2, std::vector<float> (silence.size()));
        const float* in[2] = { silence.data(), silence.data() };
        float* out[2] = { scratch[0].data(), scratch[1].data() };
        int shares = 0;

        for (bool done = false; ! done; ++shares)
        {
            auto budget = c.share;
            // silenceShare reduces `budget` by the work it does and returns true when everything
            // is silent. A call that is not done must have used its whole budget.
            done = silenced.silenceShare (budget);
            ASSERT_TRUE (done || budget == 0);
        }

        // For example, with shares of 997 the silencing needs more than 10 calls. With larger
        // shares at least one call is made.
        EXPECT_GT (shares, c.share < 1000 ? 10 : 0);   // small shares stop within arrays
        silenced.warmUp (in, out, 2, (int) silence.size());
        auto budget = c.share;
        // After the warm-up over silence, the silencing finishes at once and spends none of the
        // budget.
        EXPECT_TRUE (silenced.silenceShare (budget));
        EXPECT_EQ (budget, c.share);

        silenced.restartHistories();
        cleared.clearHistories();
        const auto output = render (silenced, after, { 7, 64 });
        // restartHistories after the shares must give exactly what clearHistories gives, and the
        // result must stay close to a renderer that heard only silence.
        EXPECT_EQ (output, render (cleared, after, { 7, 64 }));
        expectCloseTo (output, render (fresh, after, { 7, 64 }));
    }
}

TEST (SpatialAudioRenderTest, ResetStopsRenderingUntilTheNextLoad)
{
    const auto pair = makePair (16, 16, 2, 2, Shape::random, 95);
    const auto total = (size_t) pair.room.responseLength() + 6 * frameSize; // whole frames: reset keeps the place in the frame
    const auto input = stereoInput (1000, total, 97);

    SpatialAudioRender renderer (3, frameSize, 2);
    ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
    render (renderer, input, { 192 });
    // After reset the renderer is not ready and passes its input through exactly.
    renderer.reset();
    EXPECT_FALSE (renderer.isReady());
    EXPECT_EQ (render (renderer, input, { 192 }), input);

    // Reloaded, it renders as a new renderer does: the histories were cleared.
    ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
    SpatialAudioRender fresh (3, frameSize, 2);
    ASSERT_TRUE (fresh.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
    // After the reload, the output must equal a new renderer's exactly, which shows that the reset
    // also cleared the histories.
    EXPECT_EQ (render (renderer, input, { 192 }), render (fresh, input, { 192 }));
}
