#pragma once

#include <algorithm>
#include <vector>

namespace mofx
{
/** One channel's delay line of the flanger: a circular buffer read with a four-point
    cubic (Catmull-Rom) interpolation at a fractional delay, with the read value fed back
    into the write.

    The buffer is allocated by the constructor and resize (message thread, or the DSP
    unit's prepare); push never allocates. */
class InterpolatedDelay
{
public:
    InterpolatedDelay (double sampleRate, double maxTimeMs);

    /** New zeroed buffer of trunc(maxTimeMs x sampleRate / 1000) samples, write index 0. */
    void resize (double sampleRate, double maxTimeMs);

    /** Reads the line `delaySamples` behind the write index, writes y fb + x and advances;
        returns y. A delay is held inside the line (at most length - 2 samples). */
    double push (float x, double feedback, double delaySamples) noexcept;

    void clear() noexcept;

    int getLength() const noexcept { return length; }
    int getWriteIndex() const noexcept { return writeIndex; }
    double getMaxTimeMs() const noexcept { return maxTimeMs; }
    double getSampleRate() const noexcept { return sampleRate; }
    float sampleAt (int index) const noexcept { return buffer[static_cast<std::size_t> (index)]; }

private:
    std::vector<float> buffer;
    int writeIndex = 0;
    int length = 0;
    double maxTimeMs = 0.0;
    double sampleRate = 0.0;
};

/** The flanger's pair of lines with its shared delay and feedback. */
class StereoDelay
{
public:
    static constexpr float maxTimeMs = 1001.0f;

    explicit StereoDelay (double sampleRate);

    /** Delay in ms; in samples it follows only when the time changes. Longer than the lines
        gives 0 (no delay path). */
    void setDelay (float ms) noexcept;
    /** Clamped to 0..0.999. */
    void setFeedback (float value) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }
    float getDelayMs() const noexcept { return delayMs; }
    float getDelaySamples() const noexcept { return delaySamples; }
    float getFeedback() const noexcept { return feedback; }

    InterpolatedDelay left;
    InterpolatedDelay right;

private:
    float sampleRate;
    float delayMs = maxTimeMs;
    float delaySamples = 0.0f;
    float feedback = 0.0f;
};

// Inline: the flanger calls these once per frame and channel.
inline double InterpolatedDelay::push (float x, double feedback, double delaySamples) noexcept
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

inline void StereoDelay::setDelay (float ms) noexcept
{
    if (ms == delayMs)
        return;
    delayMs = ms;
    delaySamples = ms > maxTimeMs ? 0.0f : sampleRate * ms / 1000.0f;
}

inline void StereoDelay::setFeedback (float value) noexcept
{
    feedback = std::clamp (value, 0.0f, 0.999f);
}
} // namespace mofx
