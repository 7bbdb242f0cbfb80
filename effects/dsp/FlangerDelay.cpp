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

double InterpolatedDelay::push (float x, double feedback, double delaySamples) noexcept
{
    // A longer delay would need a new buffer on the audio thread; the flanger's own times
    // stay far inside the line, so holding the delay at its end only guards odd values.
    const double d = std::clamp (delaySamples, 0.0, static_cast<double> (length - 2));

    double pos = writeIndex - d;
    if (pos < 0.0)
        pos += length;
    int i = static_cast<int> (pos);
    const double f = pos - i;
    if (i >= length)
        i -= length;

    const int im1 = i > 0 ? i - 1 : length - 1;
    const int i1 = i + 1 < length ? i + 1 : 0;
    const int i2 = i1 + 1 < length ? i1 + 1 : 0;

    const double xm1 = buffer[static_cast<std::size_t> (im1)];
    const double x0 = buffer[static_cast<std::size_t> (i)];
    const double x1 = buffer[static_cast<std::size_t> (i1)];
    const double x2 = buffer[static_cast<std::size_t> (i2)];
    const double y = (((1.5 * (x0 - x1) + 0.5 * (x2 - xm1)) * f + (xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2)) * f
                      + 0.5 * (x1 - xm1))
                         * f
                     + x0;

    float written = static_cast<float> (y * feedback + x);
    // Far below hearing; keeps a decaying echo out of the subnormal range.
    if (written < 1.0e-20f && written > -1.0e-20f)
        written = 0.0f;
    buffer[static_cast<std::size_t> (writeIndex)] = written;
    if (++writeIndex >= length)
        writeIndex = 0;
    return y;
}

StereoDelay::StereoDelay (double rate)
    : left (rate, maxTimeMs), right (rate, maxTimeMs), sampleRate (static_cast<float> (rate))
{
}

void StereoDelay::setDelay (float ms) noexcept
{
    if (ms == delayMs)
        return;
    delayMs = ms;
    delaySamples = ms > maxTimeMs ? 0.0f : sampleRate * ms / 1000.0f;
}

void StereoDelay::setFeedback (float value) noexcept
{
    feedback = std::clamp (value, 0.0f, 0.999f);
}
} // namespace mofx
