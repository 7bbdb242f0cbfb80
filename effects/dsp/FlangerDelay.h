#pragma once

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
} // namespace mofx
