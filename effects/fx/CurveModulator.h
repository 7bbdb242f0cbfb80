#pragma once

#include "effects/fx/ModulatorCurve.h"

namespace fx
{
/** Drives one tweak of a target from the macro axes through a curve. Same thread rules as
    Tweakable. */
class CurveModulator : public Tweakable, public TweakableListener
{
public:
    virtual Curve& getCurve() = 0;
};

/** A curve modulator over N axes (N = 2: X and Y).

    Its tweaks: 0 "Amount" (the axis values), 1 "Active" (per-axis switches), then the
    curve's eight settings. Writing "Amount" bends each active axis value through the curve,
    lets the target tweak's combinator merge the results and writes the merged value to the
    target (unless the combinator declines); a curve settings change re-applies the current
    "Amount" so the target follows the new curve at once.

    Holds counted references to its target, its curve and its modulation record; listens to
    its curve. Runs on the thread that sets the macro axes, under the effect owner's lock. */
template <int N>
class MultiCurveModulator final : public CurveModulator
{
public:
    /** The target tweak's combinator and the per-axis results merged by it; made once, with
        the target's `getCombinator`, when the modulator is built. */
    struct Modulation : public core::RefCounted
    {
        core::Ref<CombinableTweak::Combinator> combinator;
        MultiCombinableTweak<N> sources;
    };

    MultiCurveModulator (core::Ref<Tweakable> target, int targetIndex, core::Ref<ModulatorCurve<N>> curve);
    ~MultiCurveModulator() override;

    ModulatorCurve<N>& getCurve() override { return *curve; }
    Tweakable& getTarget() const noexcept { return *target; }
    int getTargetIndex() const noexcept { return targetIndex; }

    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

    void tweakableChanged (Tweakable& source) override;

private:
    void applyAmount();

    core::Ref<Tweakable> target;
    int targetIndex;
    core::Ref<ModulatorCurve<N>> curve;
    MultiTweak<N> amount;
    MultiTweak<N> active;
    core::Ref<Modulation> modulation;
};

extern template class MultiCurveModulator<2>;
} // namespace fx
