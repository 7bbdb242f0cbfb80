#include "effects/zelp/IIRDirectForm.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zelp
{
bool IIRDirectForm::setTaps (const double* taps, int newOrder) noexcept
{
    if (newOrder < 1 || newOrder > maxOrder)
    {
        clear();
        return false;
    }
    const double a0 = taps[newOrder + 1];
    bool usable = a0 != 0.0;
    for (int i = 0; usable && i < 2 * newOrder + 2; ++i)
        usable = std::isfinite (taps[i]);
    if (! usable)
    {
        clear();
        return false;
    }

    if (newOrder != order)
    {
        order = newOrder;
        reset();
    }
    for (int i = 0; i <= order; ++i)
    {
        b[i] = taps[i] / a0;
        a[i] = taps[order + 1 + i] / a0;
    }
    a[0] = 1.0;
    return true;
}

void IIRDirectForm::clear() noexcept
{
    order = 0;
    reset();
}

void IIRDirectForm::reset() noexcept
{
    std::fill (std::begin (x), std::end (x), 0.0);
    std::fill (std::begin (y), std::end (y), 0.0);
}

namespace
{
    /** The floored input: magnitudes below the floor take it, with the sign of a nonzero
        sample. A branch rather than selects: audio and digital silence each keep to one
        side for long runs, so it predicts well and adds less to every frame. */
    inline float directFormFloored (float x, float inputFloor) noexcept
    {
        if (std::abs (x) < inputFloor)
            return x < 0.0f ? -inputFloor : inputFloor;
        return x;
    }
} // namespace

void IIRDirectForm::process (float* samples, int count, float zeroBand) noexcept
{
    run<false> (samples, count, zeroBand, 0.0f);
}

void IIRDirectForm::processFloored (float* samples, int count, float zeroBand, float inputFloor) noexcept
{
    run<true> (samples, count, zeroBand, inputFloor);
}

template <bool floorInputs>
void IIRDirectForm::run (float* samples, int count, float zeroBand, float inputFloor) noexcept
{
    if (order == 2)
    {
        // The common case (every second-order section) keeps its history in registers.
        const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
        double x1 = x[0], x2 = x[1], y1 = y[0], y2 = y[1];
        for (int n = 0; n < count; ++n)
        {
            float sample = samples[n];
            if constexpr (floorInputs)
                sample = directFormFloored (sample, inputFloor);
            const double in = sample;
            double out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            float rounded = static_cast<float> (out);
            if (std::abs (rounded) <= zeroBand || ! std::isfinite (out))
            {
                // A non-finite input would poison the history for good: start again.
                if (! std::isfinite (out))
                    x1 = y1 = y2 = 0.0;
                out = 0.0;
                rounded = 0.0f;
            }
            x2 = x1;
            x1 = std::isfinite (in) ? in : 0.0;
            y2 = y1;
            y1 = out;
            samples[n] = rounded;
        }
        x[0] = x1;
        x[1] = x2;
        y[0] = y1;
        y[1] = y2;
        return;
    }

    if constexpr (floorInputs)
    {
        // Without a recursion the floored input is the output.
        if (order == 0)
        {
            for (int n = 0; n < count; ++n)
                samples[n] = directFormFloored (samples[n], inputFloor);
            return;
        }
    }

    for (int n = 0; n < count && order > 0; ++n)
    {
        float sample = samples[n];
        if constexpr (floorInputs)
            sample = directFormFloored (sample, inputFloor);
        const double in = sample;
        double out = b[0] * in;
        for (int k = 0; k < order; ++k)
            out += b[k + 1] * x[k] - a[k + 1] * y[k];
        float rounded = static_cast<float> (out);
        if (std::abs (rounded) <= zeroBand || ! std::isfinite (out))
        {
            if (! std::isfinite (out))
                reset();
            out = 0.0;
            rounded = 0.0f;
        }
        for (int k = order - 1; k > 0; --k)
        {
            x[k] = x[k - 1];
            y[k] = y[k - 1];
        }
        x[0] = std::isfinite (in) ? in : 0.0;
        y[0] = out;
        samples[n] = rounded;
    }
}
} // namespace zelp
