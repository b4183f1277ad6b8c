#include "engine/MultiLevelConvolver.h"

#include <algorithm>

MultiLevelConvolver::MultiLevelConvolver()
    : dry ((size_t) chunkSize), wet ((size_t) chunkSize)
{
    const float unitImpulse = 1.0f;
    load (&unitImpulse, 1);
}

int MultiLevelConvolver::levelPartitionSize (int level) noexcept
{
    int size = firstPartitionSize;
    for (int i = 0; i < level; ++i)
        size *= growth;
    return size;
}

int MultiLevelConvolver::levelStart (int level) noexcept
{
    // A segment may start no earlier than its own partition size, its convolver's least latency;
    // twice that leaves the segment before it a whole number of its partitions.
    return level == 0 ? 0 : 2 * levelPartitionSize (level);
}

void MultiLevelConvolver::load (const float* filter, int length)
{
    const float unitImpulse = 1.0f;

    if (filter == nullptr || length <= 0)
    {
        filter = &unitImpulse;
        length = 1;
    }

    filterLength = length;

    int count = 1;
    while (count < maximumLevels && levelStart (count) < length)
        ++count;

    levels.resize ((size_t) count);

    for (int level = 0; level < count; ++level)
    {
        const int start = levelStart (level);
        const int end = level + 1 < count ? levelStart (level + 1) : length;
        auto& engine = levels[(size_t) level];

        if (engine == nullptr)
            engine = std::make_unique<FilterConvolver> (levelPartitionSize (level), start, 1);

        engine->load (filter + start, end - start);
    }
}

void MultiLevelConvolver::reset() noexcept
{
    for (auto& engine : levels)
        engine->reset();
}

void MultiLevelConvolver::process (float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (chunkSize, numSamples - done);
        float* const block = samples + done;

        if (levels.size() > 1)
            std::copy (block, block + count, dry.begin());

        float* channel = block;
        levels.front()->process (&channel, 1, count);

        for (size_t level = 1; level < levels.size(); ++level)
        {
            std::copy (dry.begin(), dry.begin() + count, wet.begin());
            channel = wet.data();
            levels[level]->process (&channel, 1, count);

            for (int i = 0; i < count; ++i)
                block[i] += wet[(size_t) i];
        }

        done += count;
    }
}
