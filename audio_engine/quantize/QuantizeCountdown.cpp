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

    // Far beyond any wait (an hour at 192 kHz is under 2^30 samples), and far from
    // overflowing when a block is taken away.
    constexpr double longestCountedWait = 4.0e18;
}

void QuantizeCountdown::setSampleRate (double rate) noexcept
{
    sampleRate = rate;
    toleranceMs = rate > 0.0 ? 1000.0 / rate : 0.0;
    reset();
}

void QuantizeCountdown::loadCount (std::int64_t samplesBefore, double fraction) noexcept
{
    // The fraction is only read after a fire has taken this count (same thread).
    boundaryFraction.store (fraction, std::memory_order_relaxed);
    remainingMs.store (0.0);
    countedSamples.store (samplesBefore >= 0 ? samplesBefore + 1 : 0);
}

void QuantizeCountdown::setRemainingMs (double ms) noexcept
{
    samplesMode.store (false);
    if (! (toleranceMs > 0.0))
    {
        countedSamples.store (0);
        remainingMs.store (ms);
        return;
    }
    if (! (ms > 0.0))
    {
        reset();
        return;
    }
    // The one place the wait is rounded: the first sample at or after the boundary.
    const double position = std::min (ms / toleranceMs, longestCountedWait);
    const double sample = std::ceil (position - countdownSampleSlack);
    loadCount (static_cast<std::int64_t> (sample), sample - position);
}

double QuantizeCountdown::getRemainingMs() const noexcept
{
    if (! (toleranceMs > 0.0))
        return remainingMs.load();
    const auto stored = countedSamples.load();
    if (stored <= 0)
        return 0.0;
    const double left = (static_cast<double> (stored - 1) - boundaryFraction.load (std::memory_order_relaxed)) * toleranceMs;
    return std::max (left, boundaryAtBlockStartMs);
}

void QuantizeCountdown::setRemainingSamples (std::int32_t samples) noexcept
{
    samplesMode.store (true);
    loadCount (samples, 0.0);
}

std::int32_t QuantizeCountdown::getRemainingSamples() const noexcept
{
    const auto before = std::max<std::int64_t> (0, countedSamples.load() - 1);
    return static_cast<std::int32_t> (std::min<std::int64_t> (before, std::numeric_limits<std::int32_t>::max()));
}

void QuantizeCountdown::reset() noexcept
{
    countedSamples.store (0);
    remainingMs.store (0.0);
}

int QuantizeCountdown::toSampleOffset (double offsetMs) const noexcept
{
    if (! (toleranceMs > 0.0) || ! (offsetMs > 0.0))
        return 0;
    return static_cast<int> (std::ceil (offsetMs / toleranceMs - countdownSampleSlack));
}

std::int64_t QuantizeCountdown::consumeCounted (std::int64_t n) noexcept
{
    auto stored = countedSamples.load();
    if (stored <= 0)
        return -1;
    const auto before = stored - 1;
    if (before >= n)
    {
        // A failed exchange means the control side reset the countdown meanwhile: its
        // value stands.
        countedSamples.compare_exchange_strong (stored, stored - std::max<std::int64_t> (0, n));
        return -1;
    }
    if (! countedSamples.compare_exchange_strong (stored, 0))
        return -1;
    return before;
}

bool QuantizeCountdown::consumeUncounted (double& blockMs) noexcept
{
    double remaining = remainingMs.load();
    if (! (remaining > 0.0))
        return false;
    if (remaining > blockMs)
    {
        // A boundary on the next block's first sample stays loaded and fires there.
        remainingMs.compare_exchange_strong (remaining, std::max (remaining - blockMs, boundaryAtBlockStartMs));
        return false;
    }
    if (! remainingMs.compare_exchange_strong (remaining, 0.0))
        return false;
    blockMs = std::min (blockMs, remaining);
    return true;
}

bool QuantizeCountdown::consumeMs (double& blockMs) noexcept
{
    if (! (toleranceMs > 0.0))
        return consumeUncounted (blockMs);
    // Owners hand in whole blocks of samples: the block is counted as its samples.
    const auto offset = consumeCounted (std::llround (blockMs / toleranceMs));
    if (offset < 0)
        return false;
    // The boundary's own time within the block, which lies on or just before the sample.
    const double boundaryMs = (static_cast<double> (offset) - boundaryFraction.load (std::memory_order_relaxed)) * toleranceMs;
    blockMs = std::max (boundaryMs, boundaryAtBlockStartMs);
    return true;
}

bool QuantizeCountdown::consumeSamples (std::int32_t& n) noexcept
{
    const auto offset = consumeCounted (n);
    if (offset < 0)
        return false;
    n = static_cast<std::int32_t> (offset);
    return true;
}
} // namespace vorx
