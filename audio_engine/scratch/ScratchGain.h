#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorx
{
/** Scales the scratch resampler's output with its speed through one of five
    speed-to-gain curves, so slow playback fades like a record slowed by hand; the gain
    moves to each new value as a linear ramp over the chunk it is applied to.

    Curves, by index: 0 phono (the default), 1 quick, 2 logarithmic, 3 low-speed-down,
    4 high-speed square-root-log over a linear low range. Every curve gives 0 at speed 0.

    Owned by one scratch method and called from its rendering thread only. */
class ScratchGain
{
public:
    /** One speed-to-gain curve; the five are process-wide constant objects. */
    class SpeedGainFunction
    {
    public:
        virtual ~SpeedGainFunction() = default;
        virtual float gain (double speed) const = 0;
    };

    static constexpr int numCurves = 5;

    /** The curve of an index 0-4 (any other index gives the phono curve). */
    static const SpeedGainFunction& getCurve (int index);

    void setCurve (int index) { function = &getCurve (index); }
    const SpeedGainFunction& getFunction() const noexcept { return *function; }
    float getCurrentGain() const noexcept { return currentGain; }
    /** True when the gain is the curve's gain at speed, so a ramp to it is a constant. */
    bool isSettledAt (double speed) const noexcept;

    /** Ramps the gain from its current value to the curve's gain at speed over the frames,
        on interleaved stereo, single samples, or each channel of a block. A speed below 0
        or not a number counts as 0. */
    void apply (float* interleavedStereo, int frames, double speed) noexcept;
    void applyMono (float* samples, int numSamples, double speed) noexcept;
    void apply (const juce::AudioSourceChannelInfo& block, double speed) noexcept;

private:
    /** Returns the gain to start from and sets the target and per-frame step; false when
        both are 1, so nothing needs doing. */
    bool beginRamp (int frames, double speed, float& target, float& step) noexcept;
    void endRamp (float target) noexcept;

    const SpeedGainFunction* function = &getCurve (0);
    double previousSpeed = 1.0;
    double lastSpeed = 1.0;
    float currentGain = 1.0f;
};

struct PhonoSpeedGainFunction : ScratchGain::SpeedGainFunction { float gain (double speed) const override; };
struct QuickSpeedGainFunction : ScratchGain::SpeedGainFunction { float gain (double speed) const override; };
struct LogSpeedGainFunction : ScratchGain::SpeedGainFunction { float gain (double speed) const override; };
struct LowSpeedDownGainFunction : ScratchGain::SpeedGainFunction { float gain (double speed) const override; };
struct HiSqrtLogLowLinSpeedGainFunction : ScratchGain::SpeedGainFunction { float gain (double speed) const override; };
} // namespace vorx
