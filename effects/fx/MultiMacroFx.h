#pragma once

#include "effects/fx/MacroFx.h"
#include "effects/fx/MicroModulator.h"

#include <memory>

namespace fx
{
template <int N>
class MultiMacroFx;

/** The two-axis macro effect of the mini-effects and the column filter: its two tweaks,
    "Power" and "Amount" (X and Y), drive every parameter of the inner effect and the
    leveller's "Input gain" and "Output gain" through one curve modulator per parameter.
    A built-in tweak sheet sets all of it at once (curves, which parameters each axis drives,
    the inner effect's base values, the power).

    Its tweaks, in the order the built-in sheets store them: "Power", "Amount"; for each
    inner tweak P the ten curve tweaks P + "Amount" ... P + "CurveOrigin"; the inner
    effect's tweaks; the ten curve tweaks of "Input gain" and of "Output gain".

        core::Ref<fx::MultiMacroFx<2>> macro (new fx::MultiMacroFx<2> (inner));
        fx::loadTweakSheet (sheet.data, sheet.size, *macro);
        macro->setTweak (1, fx::MultiTweak<2> (x, y));   // under the owner's effect lock

    The leveller, and through it the inner effect, does the audio work, each with its own
    power state machine. Built and written on the message and control threads under the
    owner's effect lock (writes reach the units the audio thread plays); processed on the
    audio thread as any Fx. Reference-counted, owned by the slot or column that made it. */
template <>
class MultiMacroFx<2> final : public MacroFx
{
public:
    explicit MultiMacroFx (core::Ref<Fx> innerEffect);
    ~MultiMacroFx() override;

    /** The macro's own two tweaks: 0 "Power" (a switch, on exactly at 1.0), 1 "Amount"
        (two values, X and Y). Refers back to its macro. */
    class MacroTweaks final : public Tweakable
    {
    public:
        explicit MacroTweaks (MultiMacroFx& owner) noexcept : macro (owner) {}

        int getNumTweaks() const override { return 2; }
        const TweakDescriptor& getTweakDescriptor (int i) const override;
        const Tweak& getTweak (int i) override;
        /** "Amount" drives the level modulator, then the effect modulator, then re-applies
            the beat period; "Power" requests a start (after making the inner effect's
            alternate beat period its main one) or a stop. Other indexes do nothing. */
        void setTweak (int i, const Tweak& value) override;

    private:
        MultiMacroFx& macro;
    };

    void describeUnit (audio::UnitPins& pins) override;
    void prepareUnit (const audio::UnitSpec& unitSpec) override;
    void processUnit (audio::BlockHolder& holder) override;
    void releaseUnit() override;
    void onPowerRequest (int mode) override;

    /** What the "Power" tweak does, without its change notification: for an owner's audio
        thread at the edge of a power fade, where listeners must not run (they belong to the
        control side, which has announced the change itself). */
    void switchPowerInBlock (bool on);

    MicroModulator& getEffectModulator() override { return *effectModulator; }
    MicroModulator& getLevelModulator() override { return *levelModulator; }
    MacroTweaks& getMacroTweaks() noexcept { return *macroTweaks; }

    /** Tweak numbers of the macro's own tweaks. */
    static constexpr int powerTweak = 0;
    static constexpr int amountTweak = 1;

private:
    MultiTweak<1> power;
    MultiTweak<2> amount;
    std::unique_ptr<MacroTweaks> macroTweaks;
    core::Ref<MultiMicroModulator<2>> effectModulator;
    core::Ref<MultiMicroModulator<2>> levelModulator;
};
} // namespace fx
