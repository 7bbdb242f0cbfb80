#pragma once

#include <cstdint>

namespace core
{
/** The lower bound when the value is below it, otherwise the upper bound when the
    value is above that, otherwise the value. The lower test comes first, so with
    lower > upper a value below lower gives lower and any other value gives upper
    (callers rely on this for empty index ranges). */
constexpr int64_t clampInt64 (int64_t lower, int64_t upper, int64_t value) noexcept
{
    if (value < lower)
        return lower;
    if (value > upper)
        return upper;
    return value;
}
} // namespace core
