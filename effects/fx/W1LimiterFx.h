#pragma once

#include "effects/fx/Fx.h"
#include "effects/fx/W1LimiterKernel.h"

#include <atomic>

namespace fx
{
/** The limiter's wrapper: four parameters, polling, no times (so its effect gets a poller
    and no time tweaks). */
class W1LimiterParametersWrapper : public EmptyParametersWrapper
{
public:
    bool needsPolling() const override { return true; }
    int getNumParameters() const override { return 4; }
};

/** "W1Limiter", the master look-ahead limiter: drives the stereo signal by "Threshold"
    (-30..0 dB), holds every peak under "Ceiling" (-30..+6 dB) with 64 samples of
    look-ahead (W1LimiterKernel) and releases over "Release" (0.001..5 s); "LimitAmount" is
    the smallest gain of the last block, a meter that cannot be set.

    Built with meter true, it has its meter polled every 10 ms so the interface re-reads it;
    the session processor builds its two limiters without. Shared by reference count.
    Threads as Fx: settings from the message thread (they reach the kernel through atomics
    at the next block), the kernel on the audio thread, the meter read on any thread. */
class W1LimiterFx : public Fx
{
public:
    enum Setting : int
    {
        threshold = 0,
        ceiling = 1,
        release = 2,
        limitAmount = 3
    };

    explicit W1LimiterFx (bool meter);
    ~W1LimiterFx() override;

    int getNumParameters() const override;
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;
    /** "-6.0dB" for threshold and ceiling, "200ms" for the release, the meter as "%f". */
    juce::String getParameterText (int i, int j) override;

    /** Two input and two output pins, each pair flagged as a pair. */
    void describeUnit (audio::UnitPins& pins) override;
    void prepareUnit (const audio::UnitSpec& unitSpec) override;
    /** Limits the block's first two channels in place and keeps the smallest gain. */
    void processUnit (audio::BlockHolder& holder) override;
    void releaseUnit() override;

    /** A switch merges as a switch, a value by the mean. */
    core::Ref<CombinableTweak::Combinator> getCombinator (int i) override;

    /** The setting's value in its own unit (linear gain or seconds). */
    double getSettingValue (int i) const noexcept;
    /** The smallest gain of the last block. */
    float getLimitAmount() const noexcept { return meterValue.load (std::memory_order_relaxed); }

private:
    struct SettingRange
    {
        double minimum;
        double maximum;
        double value;
    };

    void reconfigure() noexcept;

    SettingRange settings[3];
    std::atomic<float> meterValue { 1.0f };
    /** Written by prepare on the audio thread, read by a reconfiguration on the message
        thread. */
    std::atomic<double> sampleRate { 44100.0 };
    W1LimiterKernel kernel;
    MultiTweak<1> tweaks[4];
};
} // namespace fx
