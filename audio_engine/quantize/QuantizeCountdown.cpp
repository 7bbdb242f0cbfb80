#include "audio_engine/quantize/QuantizeCountdown.h"

#include <algorithm>
#include <cmath>

namespace vorx
{
namespace
{
    // Offsets within this fraction of a sample below a whole sample count as on it, so a
    // boundary on a whole sample survives the rounding of the clock's milliseconds.
    constexpr double countdownSampleSlack = 1.0e-6;
}

void QuantizeCountdown::setSampleRate (double rate) noexcept
{
    sampleRate = rate;
    toleranceMs = rate > 0.0 ? 1000.0 / rate : 0.0;
    reset();
}

void QuantizeCountdown::setRemainingMs (double ms) noexcept
{
    samplesMode.store (false);
    remainingMs.store (ms);
}

void QuantizeCountdown::setRemainingSamples (std::int32_t samples) noexcept
{
    samplesMode.store (true);
    remainingSamples.store (samples >= 0 && samples < std::numeric_limits<std::int32_t>::max() ? samples + 1 : 0);
}

void QuantizeCountdown::reset() noexcept
{
    remainingMs.store (0.0);
    remainingSamples.store (0);
}

int QuantizeCountdown::toSampleOffset (double offsetMs) const noexcept
{
    if (! (toleranceMs > 0.0) || ! (offsetMs > 0.0))
        return 0;
    return static_cast<int> (std::ceil (offsetMs / toleranceMs - countdownSampleSlack));
}

bool QuantizeCountdown::consumeMs (double& blockMs) noexcept
{
    double remaining = remainingMs.load();
    if (! (remaining > 0.0))
        return false;

    const bool inBlock = toleranceMs > 0.0
                             ? toSampleOffset (remaining) < std::llround (blockMs / toleranceMs)
                             : remaining <= blockMs;
    if (! inBlock)
    {
        // A boundary on the next block's first sample stays loaded and fires there. A failed
        // exchange means the control side reset the countdown meanwhile: its value stands.
        remainingMs.compare_exchange_strong (remaining, std::max (remaining - blockMs, boundaryAtBlockStartMs));
        return false;
    }
    if (! remainingMs.compare_exchange_strong (remaining, 0.0))
        return false;
    blockMs = std::min (blockMs, remaining);
    return true;
}

bool QuantizeCountdown::consumeSamples (std::int32_t& n) noexcept
{
    std::int32_t stored = remainingSamples.load();
    if (stored <= 0)
        return false;
    const std::int32_t before = stored - 1;
    if (before >= n)
    {
        // As consumeMs: a failed exchange means the control side reset the countdown.
        remainingSamples.compare_exchange_strong (stored, stored - std::max<std::int32_t> (0, n));
        return false;
    }
    if (! remainingSamples.compare_exchange_strong (stored, 0))
        return false;
    n = before;
    return true;
}
} // namespace vorx
