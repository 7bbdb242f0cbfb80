#pragma once

#include "effects/fx/CurveModulator.h"
#include "effects/fx/Tweaks.h"

#include <vector>

namespace fx
{
/** Drives every tweak of a target from the macro axes, one curve modulator per tweak. Same
    thread rules as Tweakable. */
class MicroModulator : public Tweakable, public TweakableListener
{
public:
    virtual Tweakable& getTarget() = 0;
    virtual int getNumModulators() const = 0;
    /** The modulator of target tweak k (0 <= k < getNumModulators()). */
    virtual CurveModulator& getModulator (int k) = 0;
};

/** A micro modulator over N axes (N = 2).

    Its tweaks: 0 "Amount", then every per-tweak modulator's tweaks under the target tweak's
    name as prefix ("FreqAmount", "FreqActive", "FreqInvert", ... "RezAmount", ...). Writing
    "Amount" hands the same axis values to every per-tweak modulator in target order; writing
    one "<name>Amount" drives only that parameter until the next global write.

    Holds a counted reference to its target and to each per-tweak modulator (each with a new
    curve); listens to its tweak list. Runs on the thread that sets the macro axes, under the
    effect owner's lock. */
template <int N>
class MultiMicroModulator final : public MicroModulator
{
public:
    explicit MultiMicroModulator (core::Ref<Tweakable> target);
    ~MultiMicroModulator() override;

    Tweakable& getTarget() override { return *target; }
    int getNumModulators() const override { return (int) modulators.size(); }
    MultiCurveModulator<N>& getModulator (int k) override { return *modulators[(std::size_t) k]; }

    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

    void tweakableChanged (Tweakable& source) override;

private:
    core::Ref<Tweakable> target;
    MultiTweak<N> amount;
    std::vector<core::Ref<MultiCurveModulator<N>>> modulators;
    Tweaks list;
};

extern template class MultiMicroModulator<2>;
} // namespace fx
