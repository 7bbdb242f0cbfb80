#pragma once

#include "effects/fx/Fx.h"
#include "effects/units/GainUnit.h"

namespace fx
{
/** Plays another effect between an input gain and an output gain, each -9..+6 dB, so that
    macros and tweak sheets can set the level into and out of any effect ("Input gain",
    "Output gain"). Every macro effect plays its inner effect through one. A gain change
    glides there (a quarter of the remaining way per block, audio::GainUnit).

    Named after the inner effect plus "Modulator" ("BiFilter" gives BiFilterModulator);
    no wrapper, so no time tweaks and no poller. Holds the inner effect by reference count;
    owned by its macro effect. Threads as Fx. */
class LevellerFx : public Fx
{
public:
    static constexpr double minDb = -9.0;
    static constexpr double maxDb = 6.0;

    explicit LevellerFx (core::Ref<Fx> innerEffect);
    ~LevellerFx() override;

    /** Bypasses the two gains and the inner effect together. */
    void setBypassed (bool shouldBypass) override;
    /** The inner effect's. */
    bool isBypassed() const override;

    int getNumParameters() const override;
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    /** The gain unit's target, mapped back to 0..1 (a gain of 0 reads as 0). */
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;
    /** "%2.1fdB" of the gain (-9.0dB for a gain of 0); empty for another index. */
    juce::String getParameterText (int i, int j) override;

    void describeUnit (audio::UnitPins& pins) override;
    void prepareUnit (const audio::UnitSpec& unitSpec) override;
    /** In place; when the inner effect is bypassed, on a throw-away copy in the scratch. */
    void processUnit (audio::BlockHolder& holder) override;
    void releaseUnit() override;

    /** Passed on to the inner effect as its power request. */
    void onPowerRequest (int mode) override;

    /** Sources merge by root mean square. */
    core::Ref<CombinableTweak::Combinator> getCombinator (int i) override;

    Fx& getInnerFx() const noexcept { return *inner; }
    const audio::GainUnit& getInputGainUnit() const noexcept { return inputGainUnit; }
    const audio::GainUnit& getOutputGainUnit() const noexcept { return outputGainUnit; }

    /** gain = 10^((-9 + 15 x) / 20). */
    static double gainFor (double x) noexcept;
    /** The inverse of gainFor; 0 for a gain of 0 or less. */
    static double normalFor (double gain) noexcept;

private:
    void processInPlace (audio::BlockHolder& holder);
    audio::GainUnit& gainUnit (int i) noexcept { return i == 0 ? inputGainUnit : outputGainUnit; }

    core::Ref<Fx> inner;
    MultiTweak<1> gains[2];
    audio::GainUnit inputGainUnit;
    audio::GainUnit outputGainUnit;
};
} // namespace fx
