/*
 * Builds a room and decoder pair from the fixture generator, writes both into memory blocks in the
 * chosen layout, and keeps the time-domain filters they came from. referenceOutput convolves those
 * filters in double precision to give the renderer's expected output, and relativeError measures a
 * float result against it.
 */
#pragma once

#include "engine/RenderDataBlock.h"
#include "tools/fixtures/NoiseSignal.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** Render data pairs for renderer tests, with the time-domain filters they were made from and a
    double-precision time-domain answer to compare the renderer's output with. */
namespace rendererFixtures
{
    using fixtures::RenderDataGenerator;
    using fixtures::RenderDataWriter;
    using Shape = RenderDataGenerator::Shape;

    /* One frame is 192 samples: the early partition length and the renderer's one-frame output
       delay. */
    constexpr int frameSize = 192;

    struct RenderDataPair
    {
        fixtures::RoomFilters room;
        fixtures::DecoderFilters decoder;
        juce::MemoryBlock roomBytes, decoderBytes;

        /* Each call builds a new RenderDataBlock over the bytes this pair holds, so the pair must
           outlive the block. */
        RenderDataBlock roomBlock() const { return RenderDataBlock (roomBytes); }
        RenderDataBlock decoderBlock() const { return RenderDataBlock (decoderBytes); }
    };

    inline juce::MemoryBlock toMemory (const std::vector<uint8_t>& bytes)
    {
        return juce::MemoryBlock (bytes.data(), bytes.size());
    }

    inline RenderDataPair makePair (int roomChannels, int decoderChannels, int earlyPartitions, int latePartitions,
                                    Shape shape = Shape::random, uint32_t seed = 1,
                                    RenderDataWriter::Layout layout = RenderDataWriter::Layout::tagged)
    {
        RenderDataPair pair;
        pair.room = RenderDataGenerator::makeRoom (roomChannels, earlyPartitions, latePartitions, shape, seed);
        /* The seed is offset by 100 so the decoder's noise differs from the room's. */
        pair.decoder = RenderDataGenerator::makeDecoder (decoderChannels, shape, seed + 100);

        RenderDataWriter::Options options;
        options.layout = layout;
        pair.roomBytes = toMemory (RenderDataWriter::writeRoom (pair.room, options));
        pair.decoderBytes = toMemory (RenderDataWriter::writeDecoder (pair.decoder, options));
        return pair;
    }

    inline std::vector<float> randomSignal (size_t length, uint32_t seed)
    {
        return fixtures::NoiseSignal::uniform (length, seed);
    }

    /** y[n + delay] += Σ h[m] x[n - m], skipping the zero taps of h. */
    inline void addConvolution (std::vector<double>& y, const std::vector<double>& h, const std::vector<float>& x, size_t delay)
    {
        for (size_t m = 0; m < h.size(); ++m)
        {
            if (h[m] == 0.0)
                continue;
            /* Stops at y's end, so anything past outputLength is dropped rather than written out
               of range. */
            for (size_t n = 0; n < x.size() && n + m + delay < y.size(); ++n)
                y[n + m + delay] += h[m] * x[n];
        }
    }

    /** What a renderer of the given order should produce for the two input signals, over
        outputLength samples: per ear, each input through its early SH filters decoded through
        the profile (first min (room, (order + 1)²) channels), plus the late tail on the sum of
        the inputs, all one frame late. */
    inline std::vector<std::vector<double>> referenceOutput (const RenderDataPair& pair, int order,
                                                            const std::vector<float>& input0,
                                                            const std::vector<float>& input1, size_t outputLength)
    {
        const auto& room = pair.room;
        /* Order 1 uses (1 + 1)² = 4 channels of a 16-channel room; order 3 uses all 16. */
        const int channelsInUse = std::min (room.shChannels, (order + 1) * (order + 1));
        const int lateBlock = room.lateBlockSize();

        std::vector<float> inputSum (input0.size());
        for (size_t n = 0; n < inputSum.size(); ++n)
            inputSum[n] = input0[n] + input1[n];

        std::vector<std::vector<double>> output (2, std::vector<double> (outputLength, 0.0));
        for (int ear = 0; ear < 2; ++ear)
        {
            for (int input = 0; input < 2; ++input)
            {
                /* Long enough for the last early partition shifted by its start plus the longest
                   decoder filter. */
                std::vector<double> h ((size_t) (room.earlyPartitions * frameSize + fixtures::DecoderFilters::maximumTaps), 0.0);
                for (int p = 0; p < room.earlyPartitions; ++p)
                    for (int s = 0; s < channelsInUse; ++s)
                    {
                        const auto& segment = room.early[(size_t) input][(size_t) p][(size_t) s];
                        const auto& decoder = pair.decoder.filters[(size_t) ear][(size_t) s];
                        for (size_t i = 0; i < segment.size(); ++i)
                            if (segment[i] != 0.0f)
                                for (size_t j = 0; j < decoder.size(); ++j)
                                    h[(size_t) (p * frameSize) + i + j] += (double) segment[i] * decoder[j];
                    }
                /* Shifted by one frame to match the renderer's latency. */
                addConvolution (output[(size_t) ear], h, input == 0 ? input0 : input1, frameSize);
            }

            std::vector<double> g ((size_t) room.responseLength(), 0.0);
            for (int q = 0; q < room.latePartitions; ++q)
            {
                const auto& segment = room.late[(size_t) q][(size_t) ear];
                for (size_t i = 0; i < segment.size(); ++i)
                    g[(size_t) ((q + 1) * lateBlock) + i] += segment[i];
            }
            /* One late filter per ear, applied to the sum of both inputs. */
            addConvolution (output[(size_t) ear], g, inputSum, frameSize);
        }
        return output;
    }

    /** Largest |a - b| relative to the largest |b|. */
    inline double relativeError (const std::vector<float>& actual, const std::vector<double>& expected)
    {
        double peak = 0.0, error = 0.0;
        for (size_t n = 0; n < expected.size(); ++n)
        {
            peak = std::max (peak, std::abs (expected[n]));
            error = std::max (error, std::abs ((double) actual[n] - expected[n]));
        }
        /* With an all-zero expected signal, the absolute error is returned instead. */
        return peak > 0.0 ? error / peak : error;
    }
}
