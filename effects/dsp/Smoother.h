#pragma once

#include <algorithm>
#include <cmath>

namespace mofx
{
/** A linear parameter ramp: setTarget starts a straight line from the current value to the
    target that next() walks in `length` steps, one per sample, landing exactly on the
    target. A new target while a ramp runs starts a fresh ramp of the full length from
    wherever the value is.

        Smoother gain (0.0f);
        gain.setSampleRate (48000.0f);
        gain.setLengthMs (10.0f);      // 480 samples
        gain.setTarget (1.0f);
        for (auto& s : block) s *= gain.next();

    Plain fields: it belongs to the audio side of one plug-in, which is the only caller. */
class Smoother
{
public:
    explicit Smoother (float value = 0.0f) noexcept : current (value), target (value) {}

    void setSampleRate (float rate) noexcept { sampleRate = rate; }

    /** Ramp length in milliseconds at the smoother's sample rate; at least one sample. */
    void setLengthMs (float ms) noexcept
    {
        setLengthSamples (static_cast<int> (std::trunc (sampleRate * 0.001f * ms)));
    }

    void setLengthSamples (int samples) noexcept { length = std::max (1, samples); }

    void setTarget (float x) noexcept
    {
        if (x == target)
            return;
        target = x;
        remaining = length;
        step = (x - current) / static_cast<float> (length);
    }

    void jumpTo (float x) noexcept
    {
        current = target = x;
        step = 0.0f;
        remaining = 0;
    }

    float next() noexcept
    {
        if (current != target)
        {
            // The last step lands on the target itself, so float rounding never leaves the
            // value short of it or past it.
            if (remaining-- <= 1)
            {
                step = 0.0f;
                current = target;
            }
            else
            {
                current += step;
            }
        }
        return current;
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    int getLength() const noexcept { return length; }
    int getRemaining() const noexcept { return remaining; }
    bool isRamping() const noexcept { return current != target; }

private:
    int remaining = 0;
    int length = 1;
    float sampleRate = 1.0f;
    float current;
    float target;
    float step = 0.0f;
};
} // namespace mofx
