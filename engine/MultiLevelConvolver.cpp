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

    applySchedulePhase();
    reset();
}

void MultiLevelConvolver::setSchedulePhase (int phase, int phaseCount) noexcept
{
    schedulePhaseCount = std::max (1, phaseCount);
    schedulePhase = std::clamp (phase, 0, schedulePhaseCount - 1);
    applySchedulePhase();
    reset();
}

void MultiLevelConvolver::applySchedulePhase() noexcept
{
    // The phases share the first segment's partition: each starts its partitions that much later,
    // so that the first segments of convolvers side by side complete their partitions in
    // different calls (when calls are smaller than a partition).
    const int firstOffset = firstPartitionSize * schedulePhase / schedulePhaseCount;
    levels.front()->setPartitionOffset (firstOffset);

    // The later segments' phases share the first half of a partition. Each is moved by a further
    // 3/8 of a first-segment partition past the first segment's partition boundaries, so that no
    // spread work starts in a call in which the first segment completes a partition, and the
    // third segment's by half a second-segment partition, so that its transforms do not start
    // with the second segment's.
    for (size_t level = 1; level < levels.size(); ++level)
    {
        auto& engine = *levels[level];
        const int shift = firstPartitionSize * 3 / 8 - firstOffset + (level >= 2 ? levelPartitionSize ((int) level - 1) / 2 : 0);
        engine.setSpreadOffset (engine.getPartitionSize() * schedulePhase / (2 * schedulePhaseCount) + shift);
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
        const bool firstSegmentTransforms = levels.front()->getPosition() + count >= firstPartitionSize;
        levels.front()->process (&channel, 1, count);

        for (size_t level = 1; level < levels.size(); ++level)
        {
            std::copy (dry.begin(), dry.begin() + count, wet.begin());
            channel = wet.data();

            // The first segment's partition work and a later segment's transform do not meet
            // in one call.
            if (firstSegmentTransforms)
                levels[level]->deferSpreadTransforms();

            levels[level]->process (&channel, 1, count);

            for (int i = 0; i < count; ++i)
                block[i] += wet[(size_t) i];
        }

        done += count;
    }
}
