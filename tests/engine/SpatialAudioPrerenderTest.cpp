/*
 * Tests SpatialAudioPrerender, which turns a room block and a decoder block into two response
 * buffers, one per input, each with a left-ear and a right-ear channel. The results are compared
 * with the fixtures' time-domain reference impulse responses. Other tests cover the response
 * length, how many times the exit check is asked and where, the effect of stopping at each of
 * those checks, and the refusal of bad render data. Each test reuses one prerenderer across its
 * cases, so a refused or interrupted call must not change the result of a later one.
 */
#include "engine/SpatialAudioPrerender.h"
#include "engine/RendererFixtures.h"
#include "tools/fixtures/RenderDataEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rendererFixtures;
using fixtures::RenderDataEditor;

namespace
{
    // Copies one channel of the buffer into a vector, for the comparison helpers.
    std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return std::vector<float> (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples());
    }

    /** The renderer's answer to a unit impulse on one input, over `length` samples per ear. */
    std::vector<std::vector<double>> impulseResponse (const RenderDataPair& pair, int order, int input, size_t length)
    {
        // A single unit sample on the chosen input and zero on the other, passed to the reference
        // renderer, which returns one vector per ear.
        return referenceOutput (pair, order, { input == 0 ? 1.0f : 0.0f }, { input == 1 ? 1.0f : 0.0f }, length);
    }

    /** Largest difference in the ear's channel relative to the expected channel's peak (the
        renderers' histories may sit at other places in their rings, which changes the rounding). */
    double relativeDifference (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int ear)
    {
        // The expected channel is widened to double, which the relative error helper takes as its
        // reference.
        const auto reference = channelOf (expected, ear);
        return rendererFixtures::relativeError (channelOf (actual, ear), std::vector<double> (reference.begin(), reference.end()));
    }

    std::vector<uint8_t> toBytes (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return std::vector<uint8_t> (data, data + block.getSize());
    }

    /** An exit check that counts its calls and asks to stop from call number `stopAt` on (never at 0). */
    struct CountingExitCheck
    {
        int calls = 0;
        int stopAt = 0;

        SpatialAudioPrerender::ExitCheck get()
        {
            // Each call to the check adds one to `calls`. With stopAt 3, calls 1 and 2 return
            // false and call 3 returns true. The lambda captures `this`, so the struct must
            // outlive the prerender that uses it.
            return [this] { ++calls; return stopAt > 0 && calls >= stopAt; };
        }
    };
}

//==============================================================================
TEST (SpatialAudioPrerenderTest, ResponsesEqualTheRenderersImpulseResponsesOverTheirLength)
{
    struct Case
    {
        std::string name;
        int order, roomChannels, decoderChannels, latePartitions, expectedLength;
        RenderDataWriter::Layout layout = RenderDataWriter::Layout::tagged;
    };

    // 10 early partitions of 192 samples: 11 × 1920 = 21120 samples → 20992 + 256; 10 × 1920 =
    // 19200 is already a whole number of blocks and still gets one more.
    const Case cases[] = {
        { "order 3, 10 late", 3, 16, 16, 10, 21248 },
        { "order 5, 9 late", 5, 36, 36, 9, 19456 },
        { "order 3 from an order-5 room, versioned files", 3, 36, 36, 9, 19456, RenderDataWriter::Layout::versioned },
    };

    // One prerenderer serves every case, so each case also checks that an earlier load does not
    // affect the next one.
    SpatialAudioPrerender prerender;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pair = makePair (c.roomChannels, c.decoderChannels, 10, c.latePartitions, Shape::decaying, 7, c.layout);
        // The length comes from the room block alone. For 10 early partitions with 10 late
        // partitions, the comment above traces it to 21248.
        EXPECT_EQ (SpatialAudioPrerender::getResponseLength (pair.roomBlock()), c.expectedLength);

        juce::AudioBuffer<float> left, right;
        // A null exit check runs the prerender to the end without asking.
        ASSERT_TRUE (prerender.prerender (pair.roomBlock(), pair.decoderBlock(), left, right, c.order, nullptr));

        const juce::AudioBuffer<float>* responses[] = { &left, &right };
        for (int input = 0; input < 2; ++input)
        {
            ASSERT_EQ (responses[input]->getNumChannels(), 2);
            // Each input's buffer has one channel per ear, covering the full response length.
            ASSERT_EQ (responses[input]->getNumSamples(), c.expectedLength);

            const auto expected = impulseResponse (pair, c.order, input, (size_t) c.expectedLength);
            for (int ear = 0; ear < 2; ++ear)
                EXPECT_LT (relativeError (channelOf (*responses[input], ear), expected[(size_t) ear]), 1.0e-4)
                    << "input " << input << ", ear " << ear;
        }
    }
}

TEST (SpatialAudioPrerenderTest, AsksForAnExitAfterEachLoadAndBeforeEveryLaterBlock)
{
    const auto pair = makePair (16, 16, 2, 3, Shape::random, 3);
    const int length = SpatialAudioPrerender::getResponseLength (pair.roomBlock());
    // The number of blocks the response is processed in, used to predict how many checks are made.
    const int blocks = length / SpatialAudioPrerender::blockSize;
    ASSERT_EQ (length, 1792); // 4 × 384 = 1536 samples → 1536 + 256

    SpatialAudioPrerender prerender;
    juce::AudioBuffer<float> expectedLeft, expectedRight;
    CountingExitCheck never;
    ASSERT_TRUE (prerender.prerender (pair.roomBlock(), pair.decoderBlock(), expectedLeft, expectedRight, 3, never.get()));
    // With no stop, there are two checks (one after each load) plus one before every block but the
    // first.
    EXPECT_EQ (never.calls, 2 + blocks - 1);

    // A stop at any check ends the prerender there; the next one starts afresh and gives the same
    // responses, whatever the interrupted one left in the renderers.
    for (int stopAt = 1; stopAt <= never.calls; ++stopAt)
    {
        SCOPED_TRACE (testing::Message() << "stop at check " << stopAt);
        CountingExitCheck stopping;
        stopping.stopAt = stopAt;
        juce::AudioBuffer<float> left, right;
        EXPECT_FALSE (prerender.prerender (pair.roomBlock(), pair.decoderBlock(), left, right, 3, stopping.get()));
        // The count shows that the prerender returned at the check that said stop, without asking
        // again.
        EXPECT_EQ (stopping.calls, stopAt);

        // A full run right after the interrupted one must give the first run's responses to within
        // 1e-6 relative error.
        ASSERT_TRUE (prerender.prerender (pair.roomBlock(), pair.decoderBlock(), left, right, 3, nullptr));
        for (int ear = 0; ear < 2; ++ear)
        {
            EXPECT_LT (relativeDifference (left, expectedLeft, ear), 1.0e-6) << "ear " << ear;
            EXPECT_LT (relativeDifference (right, expectedRight, ear), 1.0e-6) << "ear " << ear;
        }
    }
}

TEST (SpatialAudioPrerenderTest, RefusedRenderDataFailAndLeaveThePrerendererUsable)
{
    const auto good = makePair (36, 36, 3, 2, Shape::random, 5);
    const auto lowOrderProfile = makePair (16, 16, 3, 2, Shape::random, 5);

    auto corrupt = toBytes (good.roomBytes);
    // Damages one payload byte, at offset 300, without resealing, so the room's checksum no longer
    // matches.
    RenderDataEditor::corruptPayloadByte (corrupt, 300);
    auto otherFrame = toBytes (good.decoderBytes);
    // Writes 256 into the word at byte offset 20 and then reseals the payload, so the checksum is
    // valid while the profile declares a frame size that differs from the room's.
    RenderDataEditor::writeWord (otherFrame, 20, 256);
    RenderDataEditor::resealDeclaredPayload (otherFrame);

    struct Case { std::string name; juce::MemoryBlock room, profile; int order; };
    const Case cases[] = {
        { "missing room", {}, good.decoderBytes, 3 },
        { "missing profile", good.roomBytes, {}, 5 },
        { "room checksum wrong", toMemory (corrupt), good.decoderBytes, 3 },
        { "profile frame size differs from the room's", good.roomBytes, toMemory (otherFrame), 3 },
        { "profile with too few channels for order 5", good.roomBytes, lowOrderProfile.decoderBytes, 5 },
        { "blocks swapped", good.decoderBytes, good.roomBytes, 3 },
    };

    SpatialAudioPrerender prerender;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> left, right;
        // An empty MemoryBlock stands for a missing block. Every case must be refused.
        EXPECT_FALSE (prerender.prerender (RenderDataBlock (c.room), RenderDataBlock (c.profile), left, right, c.order, nullptr));
    }

    // A decoder block given in place of a room yields a response length of 0.
    EXPECT_EQ (SpatialAudioPrerender::getResponseLength (RenderDataBlock (good.decoderBytes)), 0);

    // After all the refusals, the same prerenderer must still render correctly at both orders.
    // This is checked on input 1, right ear.
    for (const int order : { 3, 5 })
    {
        SCOPED_TRACE (testing::Message() << "order " << order);
        juce::AudioBuffer<float> left, right;
        ASSERT_TRUE (prerender.prerender (good.roomBlock(), good.decoderBlock(), left, right, order, nullptr));
        const auto expected = impulseResponse (good, order, 1, (size_t) right.getNumSamples());
        EXPECT_LT (relativeError (channelOf (right, 1), expected[1]), 1.0e-4);
    }
}
