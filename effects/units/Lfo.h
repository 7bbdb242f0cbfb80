#pragma once

#include <algorithm>
#include <cmath>

namespace mofx
{
/** Phase-to-value shapes of the LFOs; x is the phase 0..1, results are 0..1. A generator
    may keep state of its own (a random one does), so the LFO holds one by value. */
struct SineLfoGenerator
{
    /** 0 at phase 0, 1 at phase 0.5. */
    double value (double x) const noexcept
    {
        constexpr double pi = 3.141592653589793;
        return (std::sin (2.0 * pi * x - pi * 0.5) + 1.0) * 0.5;
    }
};

struct SquareLfoGenerator
{
    double value (double x) const noexcept { return x < 0.5 ? 0.0 : 1.0; }
};

struct TriangleLfoGenerator
{
    double value (double x) const noexcept { return x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x; }
};

struct SawtoothLfoGenerator
{
    double value (double x) const noexcept { return x; }
};

class LfoBase
{
public:
    virtual ~LfoBase() = default;
};

/** A low-frequency oscillator that is a pure function of time: the phase at t (in ms)
    follows from the last sync point (syncTime, syncPhase) and the rate, so units that keep
    their own clock evaluate it once per slice without accumulating any state.

    setRate stores the new rate before resyncing, so the phase at the change time is the
    one the new rate gives from the old sync point (a rate change may step the phase).
    Plain fields: the owning unit calls it from one thread. */
template <typename T, typename Generator>
class Lfo : public LfoBase
{
public:
    /** The phase 0..1 at t ms; a time before the sync point counts forwards too. */
    T phase (T t) const noexcept
    {
        if (t == syncTime || rateHz == T (0))
            return syncPhase;
        const T period = T (1) / rateHz * T (1000);
        const T elapsed = std::abs (t - syncTime);
        const T x = (phaseOffset + syncPhase) * period + elapsed;
        return std::clamp (std::fmod (x, period) / period, T (0), T (1));
    }

    T value (T t) noexcept { return static_cast<T> (generator.value (phase (t))); }

    /** Makes t the sync point, keeping the phase it has there. */
    void resync (T t) noexcept
    {
        syncPhase = phase (t);
        syncTime = t;
    }

    /** The new rate applies from t on; the phase at t is taken with the new rate. */
    void setRate (T rate, T t) noexcept
    {
        rateHz = rate;
        resync (t);
    }

    /** Restarts at phase 0 at time t. */
    void reset (T t) noexcept
    {
        syncTime = t;
        syncPhase = 0;
        phaseOffset = 0;
    }

    void setPhaseOffset (T offset) noexcept { phaseOffset = offset; }
    Generator& getGenerator() noexcept { return generator; }

    T getRate() const noexcept { return rateHz; }
    T getSyncTime() const noexcept { return syncTime; }
    T getSyncPhase() const noexcept { return syncPhase; }
    T getPhaseOffset() const noexcept { return phaseOffset; }

private:
    T syncTime = 0;
    T syncPhase = 0;
    T phaseOffset = 0;
    T rateHz = 0;
    Generator generator {};
};
} // namespace mofx
