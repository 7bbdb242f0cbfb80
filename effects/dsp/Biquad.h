#pragma once

namespace mofx
{
/** A second-order section in direct form I, double precision, with its own state: the
    echo path's band-pass of the delay plug-in (one per channel).

    Coefficients are divided by a0. Owned by one plug-in instance; design and process run on
    its audio side (or at activation), allocate nothing and never block. */
class Biquad
{
public:
    /** The Audio EQ Cookbook band-pass with a constant 0 dB peak, bandwidth form:
        frequency in Hz, bandwidth in octaves. The frequency is kept between 10 Hz and just
        under half the rate, and the bandwidth at 0.01 octave or more, so the section stays
        stable and damped whatever it is asked for. */
    void designBandPass (double frequency, double sampleRate, double octaves) noexcept;

    double process (double x) noexcept
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // A silent tail reaches zero instead of the subnormal range.
        if (y < 1.0e-30 && y > -1.0e-30)
            y = 0.0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void clear() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};
} // namespace mofx
