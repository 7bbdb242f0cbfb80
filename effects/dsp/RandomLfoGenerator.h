#pragma once

#include <cmath>
#include <cstdint>
#include <ctime>
#include <random>

namespace mofx
{
/** The flanger's random LFO shape: holds one level (0..0.999 in steps of 0.001) and draws a
    new one once per period, when the phase enters 0.5..0.6.

    It draws from its own generator, seeded with the current time in seconds unless a seed
    is given, so it never disturbs (nor depends on) the C library's process-wide one, and
    tests can make it repeat. Used by one LFO on the audio thread; seed() must not run
    while that LFO is evaluated. */
class RandomLfoGenerator
{
public:
    RandomLfoGenerator() noexcept : RandomLfoGenerator (static_cast<std::uint32_t> (std::time (nullptr))) {}
    explicit RandomLfoGenerator (std::uint32_t seedValue) noexcept { seed (seedValue); }

    /** Restarts the sequence and draws a new held level. */
    void seed (std::uint32_t seedValue) noexcept
    {
        engine.seed (seedValue);
        held = draw();
        drawn = false;
    }

    double value (double phase) noexcept
    {
        if (static_cast<int> (std::floor (10.0 * phase)) == 5)
        {
            if (! drawn)
                held = draw();
            drawn = true;
        }
        else
        {
            drawn = false;
        }
        return held;
    }

    double getHeld() const noexcept { return held; }

private:
    double draw() noexcept { return static_cast<double> (engine() % 1000u) / 1000.0; }

    std::minstd_rand engine;
    double held = 0.0;
    bool drawn = false;
};
} // namespace mofx
