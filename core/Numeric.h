#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

/** Numeric helpers shared by the whole product. */
namespace Numeric
{
    /** True when a and b are equal within a relative tolerance of the type's epsilon (scaled by
        the larger magnitude) or an absolute tolerance of the smallest normal value. Unlike the
        framework's 7.x helper it is symmetric and correct for negative values. */
    template <typename Type>
    constexpr bool approximatelyEqual (Type a, Type b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<Type>::min()
            || difference <= std::numeric_limits<Type>::epsilon() * std::max (std::abs (a), std::abs (b));
    }
}
