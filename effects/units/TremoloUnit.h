#pragma once

#include "effects/units/Lfo.h"
#include "effects/units/Unit.h"

#include <atomic>

namespace audio
{
/** An LFO-driven gain: gain = 1 - depth + v x depth, with v the selected shape's LFO
    value (1 - v when inverted), moved linearly from slice to slice (slices of at most
    32 samples). With depth 0 the gain is exactly 1 and nothing is multiplied.

    The unit keeps its own clock in ms, restarted at every prepare; each shape has its own
    LFO, and a rate reaches the selected one as a rate change at the clock's time.
    Setters run on the effect side (message thread) and store into atomics; the audio
    thread picks them up at the next slice. Works on every channel of the block. */
class TremoloUnit : public BusUnit
{
public:
    enum Shape : std::int32_t
    {
        shapeSquare = 0,
        shapeSine = 1,
        shapeTriangle = 2,
        shapeSawtooth = 3
    };

    static constexpr int sliceLength = 32;

    TremoloUnit() noexcept : BusUnit (2) {}

    void prepare (const UnitSpec& unitSpec) override;
    void process (BlockHolder& holder) override;
    void release() override;

    /** Shapes outside 0..3 are held to that range. */
    void setShape (std::int32_t newShape) noexcept;
    void setRate (double hz) noexcept;
    void setDepth (double value) noexcept { depth.store (value, std::memory_order_relaxed); }
    void setInvert (bool shouldInvert) noexcept { invert.store (shouldInvert, std::memory_order_relaxed); }

    std::int32_t getShape() const noexcept { return shape.load (std::memory_order_relaxed); }
    double getRate() const noexcept { return rate.load (std::memory_order_relaxed); }
    double getDepth() const noexcept { return depth.load (std::memory_order_relaxed); }
    bool getInvert() const noexcept { return invert.load (std::memory_order_relaxed); }

    /** Audio-thread state, for tests. */
    double getClockMs() const noexcept { return clockMs; }
    double getLastGain() const noexcept { return lastGain; }

private:
    void applyPendingRate() noexcept;
    double lfoValue (std::int32_t selected) noexcept;

    std::atomic<std::int32_t> shape { shapeSquare };
    std::atomic<double> rate { 0.5 };
    std::atomic<double> depth { 0.5 };
    std::atomic<bool> invert { false };
    /** Raised by setShape and setRate, and at construction so the default rate runs
        without a setter call; the audio thread hands the rate to the LFO. */
    std::atomic<bool> rateChanged { true };

    mofx::Lfo<double, mofx::SquareLfoGenerator> square;
    mofx::Lfo<double, mofx::SineLfoGenerator> sine;
    mofx::Lfo<double, mofx::TriangleLfoGenerator> triangle;
    mofx::Lfo<double, mofx::SawtoothLfoGenerator> sawtooth;
    double bankSampleRate = 0.0;
    double clockMs = 0.0;
    double lastGain = 1.0;
};
} // namespace audio
