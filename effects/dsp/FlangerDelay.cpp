#include "effects/dsp/FlangerDelay.h"

#include <algorithm>
#include <cmath>

namespace mofx
{
InterpolatedDelay::InterpolatedDelay (double rate, double maxMs)
{
    resize (rate, maxMs);
}

void InterpolatedDelay::resize (double rate, double maxMs)
{
    sampleRate = rate;
    maxTimeMs = maxMs;
    // Whole samples: a fractional length would let the write index run one past the buffer.
    length = std::max (4, static_cast<int> (std::trunc (maxMs * rate / 1000.0)));
    buffer.assign (static_cast<std::size_t> (length), 0.0f);
    writeIndex = 0;
}

void InterpolatedDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

StereoDelay::StereoDelay (double rate)
    : left (rate, maxTimeMs), right (rate, maxTimeMs), sampleRate (static_cast<float> (rate))
{
}
} // namespace mofx
