#include "engine/MultiLevelConvolver.h"

#include <algorithm>

MultiLevelConvolver::MultiLevelConvolver (int filterCountToUse, int inputCountToUse)
    : filterCount (std::clamp (filterCountToUse, 1, FilterConvolver::maxFilters)),
      inputCount (std::clamp (inputCountToUse, 1, FilterConvolver::maxChannels)),
      dry ((size_t) (chunkSize * inputCount)), wet ((size_t) (chunkSize * filterCount))
{
    for (int k = 0; k < inputCount * filterCount; ++k)
        firstLevel[k] = std::make_unique<FilterConvolver> (firstPartitionSize, 0, 1);

    const float unitImpulse = 1.0f;
    load (&unitImpulse, 1);
}

void MultiLevelConvolver::chooseSegments (const float* const* filters, int count, int length) noexcept
{
    // The latency may cover only silence every filter starts with, and leaves at least a tap.
    int silence = length - 1;
    for (int f = 0; f < count && silence > 0; ++f)
    {
        int leading = 0;
        while (leading < silence && filters[f][leading] == 0.0f)
            ++leading;
        silence = leading;
    }

    // Calls of fewer than smallestCallForLatency samples (or unknown ones) keep the layout without
    // latency: the first partitions the latency allows would put a whole partition's work into
    // one call of several.
    const int delay = blockSize >= smallestCallForLatency ? std::min (latencyBudget, silence) : 0;
    levelCount = 0;
    const auto add = [this, length] (int size, int start)
    {
        if (levelCount == 0 || (levelCount < maximumLevels && start < length))
        {
            sizes[levelCount] = size;
            starts[levelCount++] = start;
        }
    };

    if (delay < firstPartitionSize)
    {
        // Without latency: a direct-form first partition, then segments eight times larger, each
        // starting at twice its partition (a segment starts no earlier than its own partition,
        // its convolver's least latency; twice that lets it spread its work and leaves the
        // segment before it a whole number of its partitions).
        for (int size = firstPartitionSize, level = 0; level < 3; ++level, size *= growth)
            add (size, level == 0 ? 0 : 2 * size);
        return;
    }

    // The first partition as large as the latency allows: its convolver completes a partition
    // within the latency whatever the calls, so it needs no direct form.
    int size = firstPartitionSize;
    while (size * 2 <= delay)
        size *= 2;
    add (size, delay);

    // Blocks of at least twice that: a segment of partitions of the block, starting at one block,
    // completes a partition once per block (at the end of the call when calls are whole blocks).
    if (blockSize >= 2 * size)
    {
        int block = size;
        while (block * 2 <= std::min (blockSize, largestPartitionSize / 4))
            block *= 2;
        add (block, block);
        size = block;
    }

    // Then segments that spread their work, each partition four times the last.
    while (levelCount < maximumLevels && size < largestPartitionSize)
    {
        size = std::min (size * 4, largestPartitionSize);
        add (size, 2 * size);
    }
}

void MultiLevelConvolver::load (const float* filter, int length)
{
    load (&filter, 1, length);
}

void MultiLevelConvolver::load (const float* const* filters, int count, int length)
{
    const float unitImpulse = 1.0f;
    const float* const unitFilters[] = { &unitImpulse };

    if (filters == nullptr || count <= 0 || length <= 0 || filters[0] == nullptr)
    {
        filters = unitFilters;
        count = 1;
        length = 1;
    }

    filterLength = length;
    chooseSegments (filters, count, length);

    // Filter f of input i: filters[i * filterCount + f].
    const auto segment = [&] (int level, int index) { return filters[std::min (index, count - 1)] + starts[level]; };
    const auto segmentLength = [&] (int level)
    {
        return (level + 1 < levelCount ? starts[level + 1] : length) - starts[level];
    };

    // Calls of a first-segment partition or more complete a partition of every convolver of the
    // first segment in every call whatever their offsets: then one convolver takes every input and
    // filter, and transforms each input once for all. Smaller calls keep a convolver per input and
    // filter, each completing its partitions at its own offset.
    firstLevelShared = inputCount * filterCount > 1 && blockSize >= sizes[0];
    firstLevelCount = firstLevelShared ? 1 : inputCount * filterCount;

    for (int k = 0; k < firstLevelCount; ++k)
    {
        auto& engine = firstLevel[k];
        const int channels = firstLevelShared ? inputCount : 1, filtersOfLevel = firstLevelShared ? filterCount : 1;
        if (engine->getPartitionSize() != sizes[0] || engine->getLatency() != starts[0]
             || engine->getChannelCount() != channels || engine->getFilterCount() != filtersOfLevel)
            engine = std::make_unique<FilterConvolver> (sizes[0], starts[0], channels, filtersOfLevel, firstLevelShared && inputCount > 1);

        const float* segments[FilterConvolver::maxChannels * FilterConvolver::maxFilters] = {};
        const int segmentCount = firstLevelShared ? inputCount * filterCount : 1;
        for (int index = 0; index < segmentCount; ++index)
            segments[index] = segment (0, firstLevelShared ? index : k);

        engine->load (segments, segmentCount, segmentLength (0));
    }

    laterLevels.resize ((size_t) (levelCount - 1));

    for (int level = 1; level < levelCount; ++level)
    {
        auto& engine = laterLevels[(size_t) level - 1];

        if (engine == nullptr || engine->getPartitionSize() != sizes[level] || engine->getLatency() != starts[level])
            engine = std::make_unique<FilterConvolver> (sizes[level], starts[level], inputCount, filterCount, inputCount > 1);

        const float* segments[FilterConvolver::maxChannels * FilterConvolver::maxFilters] = {};
        for (int index = 0; index < inputCount * filterCount; ++index)
            segments[index] = segment (level, index);

        engine->load (segments, inputCount * filterCount, segmentLength (level));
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
    // The phases share the first segment's partition, a share per input and filter: each starts
    // its partitions that much later, so that the first segments of convolvers side by side (and
    // of the inputs and filters of one) complete their partitions in different calls (when calls
    // are smaller than a partition).
    const int perPhase = inputCount * filterCount;
    const int firstPhases = schedulePhaseCount * perPhase;
    for (int k = 0; k < firstLevelCount; ++k)
        firstLevel[k]->setPartitionOffset (sizes[0] * (schedulePhase * perPhase + k) / firstPhases);

    // The later segments' phases share the first half of a partition, and are due at different
    // places (the last phase a sixteenth of a partition before its end, the first three), so
    // that the last steps of their work, which the calls before may have deferred, do not meet
    // in one call. Each is moved by a further 3/8 of a first-segment partition past the first
    // segment's partition boundaries (of the first filter; a second filter's boundaries lie a
    // quarter of a partition before those), so that no spread work starts in a call in which the
    // first segment completes a partition, and each segment after the second by half the
    // partition before it, so that its transforms do not start with that segment's.
    const int firstOffset = sizes[0] * schedulePhase * perPhase / firstPhases;
    for (size_t index = 0; index < laterLevels.size(); ++index)
    {
        const int level = (int) index + 1;
        auto& engine = *laterLevels[index];
        const int shift = sizes[0] * 3 / 8 - firstOffset + (level >= 2 ? sizes[level - 1] / 2 : 0);
        const int size = engine.getPartitionSize();
        const int lastPhase = schedulePhaseCount - 1;
        engine.setSpreadOffset (size * schedulePhase / (2 * schedulePhaseCount) + shift,
                                size / 16 + (lastPhase > 0 ? size / 8 * (lastPhase - schedulePhase) / lastPhase : 0));
    }
}

void MultiLevelConvolver::reset() noexcept
{
    for (int k = 0; k < firstLevelCount; ++k)
        firstLevel[k]->reset();

    for (auto& engine : laterLevels)
        engine->reset();
}

void MultiLevelConvolver::restart() noexcept
{
    for (int k = 0; k < firstLevelCount; ++k)
        firstLevel[k]->restart();

    for (auto& engine : laterLevels)
        engine->restart();
}

bool MultiLevelConvolver::silenceShare (size_t& budget) noexcept
{
    for (int k = 0; k < firstLevelCount; ++k)
        if (! firstLevel[k]->silenceShare (budget))
            return false;

    for (auto& engine : laterLevels)
        if (! engine->silenceShare (budget))
            return false;

    return true;
}

void MultiLevelConvolver::process (float* samples, int numSamples) noexcept
{
    jassert (filterCount == 1);
    process (samples, &samples, numSamples);
}

void MultiLevelConvolver::process (const float* input, float* const* outputs, int numSamples) noexcept
{
    const float* inputs[FilterConvolver::maxChannels] = { input, input };
    process (inputs, outputs, numSamples);
}

void MultiLevelConvolver::process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (chunkSize, numSamples - done);

        // Every segment reads its own copy of the inputs, since the outputs may overwrite them.
        const float* sources[FilterConvolver::maxChannels] = {};
        for (int i = 0; i < inputCount; ++i)
        {
            std::copy (inputs[i] + done, inputs[i] + done + count, dry.begin() + i * chunkSize);
            sources[i] = dry.data() + i * chunkSize;
        }

        bool firstSegmentTransforms = false;
        for (int k = 0; k < firstLevelCount; ++k)
        {
            auto& engine = *firstLevel[k];
            firstSegmentTransforms = firstSegmentTransforms || engine.getPosition() + count >= sizes[0];

            if (firstLevelShared)
            {
                float* targets[FilterConvolver::maxFilters] = {};
                for (int f = 0; f < filterCount; ++f)
                    targets[f] = outputs[f] + done;
                engine.process (sources, targets, inputCount, count);
                continue;
            }

            // A convolver per input and filter: the first input's write the outputs, the others'
            // add to them.
            const int input = k / filterCount, f = k % filterCount;
            float* const target = input == 0 ? outputs[f] + done : wet.data();
            engine.process (&sources[input], &target, 1, count);
            if (input > 0)
                for (int i = 0; i < count; ++i)
                    outputs[f][done + i] += target[i];
        }

        for (auto& engine : laterLevels)
        {
            float* targets[FilterConvolver::maxFilters] = {};
            for (int f = 0; f < filterCount; ++f)
                targets[f] = wet.data() + f * chunkSize;

            // The first segment's partition work and a later segment's transform do not meet
            // in one call.
            if (firstSegmentTransforms)
                engine->deferSpreadTransforms();

            engine->process (sources, targets, inputCount, count);

            for (int f = 0; f < filterCount; ++f)
                for (int i = 0; i < count; ++i)
                    outputs[f][done + i] += targets[f][i];
        }

        done += count;
    }
}
