#pragma once

#include "effects/units/ChannelsBuffer.h"
#include "effects/units/Unit.h"
#include "effects/zelp/IIRFilter.h"
#include "effects/zelp/NoiseGenerator.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace audio
{
/** Adds band-passed noise to the signal: per channel, uniform noise between 0 and 1
    through a band-pass at bandFrequency with bandQ, scaled by noiseLevel x noiseGain and
    added to the input scaled by dryLevel (a dryLevel of 0 replaces the input).

    The generators take the default seed (the calendar second) unless the unit is built
    with a seed, which makes its noise reproducible. Setters may be called from the effect
    side on any thread: they store atomics, and a changed band is designed at the next
    block. prepare, process and release run on the audio thread. */
class NoiseUnit : public BusUnit
{
public:
    static constexpr double changeThreshold = 2.220446049250313e-16;

    explicit NoiseUnit (std::optional<std::uint32_t> seed = std::nullopt);
    ~NoiseUnit() override;

    void prepare (const UnitSpec& unitSpec) override;
    void process (BlockHolder& holder) override;
    void release() override;

    /** Linear gain of the input; 0 or less removes it. */
    void setDryLevel (double level) noexcept { dryLevel.store (level, std::memory_order_relaxed); }
    double getDryLevel() const noexcept { return dryLevel.load (std::memory_order_relaxed); }
    void setBandFrequency (double hz) noexcept;
    double getBandFrequency() const noexcept { return bandFrequency.load (std::memory_order_relaxed); }
    void setBandQ (double q) noexcept;
    double getBandQ() const noexcept { return bandQ.load (std::memory_order_relaxed); }
    /** Linear gain of the band-passed noise. */
    void setNoiseLevel (double level) noexcept;
    double getNoiseLevel() const noexcept { return noiseLevel.load (std::memory_order_relaxed); }
    /** A second linear factor on the noise (the effect's mix). */
    void setNoiseGain (double gain) noexcept { noiseGain.store (gain, std::memory_order_relaxed); }
    double getNoiseGain() const noexcept { return noiseGain.load (std::memory_order_relaxed); }

    /** The band-pass as last designed, for tests on the audio thread. */
    const zelp::IIRBandPassDesc& getBandDescriptor() const noexcept { return band; }

private:
    static void storeIfChanged (std::atomic<double>& field, double value, std::atomic<bool>& flag) noexcept;
    void designBand() noexcept;

    std::atomic<double> dryLevel { 0.0 };
    std::atomic<double> bandFrequency { 50.0 };
    std::atomic<double> bandQ { 0.5 };
    std::atomic<double> noiseLevel { 1.0 };
    std::atomic<double> noiseGain { 1.0 };
    std::atomic<bool> bandChanged { true };

    const std::int32_t filterMode;
    zelp::IIRBandPassDesc band;
    std::unique_ptr<zelp::NoiseGenerator> generators[2];
    std::unique_ptr<zelp::IIRFilter> filters[2];
    ChannelsBuffer work;
    double sampleRate = 0.0;
};
} // namespace audio
