#include "engine/StepwiseSilence.h"

#include <algorithm>
#include <cstring>

void StepwiseSilence::add (float* values, size_t count) noexcept
{
    const auto start = listed;
    listed += count;

    // Silent already, or no budget left for it in this step. Earlier arrays are silent or the
    // budget ran out in them, so the silent part never ends before this array's start.
    if (silenced >= listed || available == nullptr || *available == 0)
        return;

    jassert (silenced >= start);
    const auto from = silenced - start;
    const auto length = std::min (count - from, *available);

    std::memset (values + from, 0, length * sizeof (float));
    silenced += length;
    *available -= length;
}

bool StepwiseSilence::end() noexcept
{
    available = nullptr;
    return silenced >= listed;
}
