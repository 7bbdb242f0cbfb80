#pragma once

#include <algorithm>
#include <emmintrin.h>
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
    friend class StereoDelay;

    /** The four taps around `delaySamples` behind the write index, and the fraction. */
    struct Taps
    {
        int index[4];
        double fraction;
    };
    Taps tapsFor (double delaySamples) const noexcept;
    void write (float value) noexcept;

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

    /** Both lines at once, giving the bits left.push (x[0], ...) and right.push (x[1], ...)
        give: while the lines move in step (one length, one write index, as the flanger keeps
        them) the taps are found once and both channels are interpolated in one register. */
    void push (const float* x, double feedback, double delaySamples, double* y) noexcept;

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
inline InterpolatedDelay::Taps InterpolatedDelay::tapsFor (double delaySamples) const noexcept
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
    return { { im1, i, i1, i2 }, f };
}

inline void InterpolatedDelay::write (float written) noexcept
{
    // Far below hearing; keeps a decaying echo out of the subnormal range.
    if (written < 1.0e-20f && written > -1.0e-20f)
        written = 0.0f;
    buffer[static_cast<std::size_t> (writeIndex)] = written;
    if (++writeIndex >= length)
        writeIndex = 0;
}

inline double InterpolatedDelay::push (float x, double feedback, double delaySamples) noexcept
{
    const auto taps = tapsFor (delaySamples);
    const double f = taps.fraction;
    const double xm1 = buffer[static_cast<std::size_t> (taps.index[0])];
    const double x0 = buffer[static_cast<std::size_t> (taps.index[1])];
    const double x1 = buffer[static_cast<std::size_t> (taps.index[2])];
    const double x2 = buffer[static_cast<std::size_t> (taps.index[3])];
    const double y = (((1.5 * (x0 - x1) + 0.5 * (x2 - xm1)) * f + (xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2)) * f
                      + 0.5 * (x1 - xm1))
                         * f
                     + x0;

    write (static_cast<float> (y * feedback + x));
    return y;
}

inline void StereoDelay::push (const float* x, double fb, double delaySamples, double* y) noexcept
{
    if (left.length != right.length || left.writeIndex != right.writeIndex)
    {
        y[0] = left.push (x[0], fb, delaySamples);
        y[1] = right.push (x[1], fb, delaySamples);
        return;
    }

    // The same operations in the same order as push, one channel per lane.
    const auto taps = left.tapsFor (delaySamples);
    const auto tap = [this, &taps] (int k) noexcept
    {
        const auto i = static_cast<std::size_t> (taps.index[k]);
        return _mm_set_pd (right.buffer[i], left.buffer[i]);
    };
    const __m128d xm1 = tap (0);
    const __m128d x0 = tap (1);
    const __m128d x1 = tap (2);
    const __m128d x2 = tap (3);
    const __m128d f = _mm_set1_pd (taps.fraction);
    const auto times = [] (double c, __m128d v) noexcept { return _mm_mul_pd (_mm_set1_pd (c), v); };

    const __m128d outer = _mm_add_pd (times (1.5, _mm_sub_pd (x0, x1)), times (0.5, _mm_sub_pd (x2, xm1)));
    const __m128d middle =
        _mm_sub_pd (_mm_add_pd (_mm_sub_pd (xm1, times (2.5, x0)), times (2.0, x1)), times (0.5, x2));
    __m128d v = _mm_add_pd (_mm_mul_pd (outer, f), middle);
    v = _mm_add_pd (_mm_mul_pd (v, f), times (0.5, _mm_sub_pd (x1, xm1)));
    v = _mm_add_pd (_mm_mul_pd (v, f), x0);
    _mm_storeu_pd (y, v);

    const __m128d in = _mm_set_pd (x[1], x[0]);
    alignas (16) float written[4];
    _mm_store_ps (written, _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (v, _mm_set1_pd (fb)), in)));
    left.write (written[0]);
    right.write (written[1]);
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
