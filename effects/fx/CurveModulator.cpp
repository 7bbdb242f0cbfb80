/*
 * Turns macro axis values into one value for a target tweak. A write to tweak 0 stores the axis
 * values and runs applyAmount, which shapes them through the curve, merges them and sets the
 * target. Indexes from 2 up go to the curve, lowered by 2; its notification returns through
 * tweakableChanged, which applies the stored values again. On both paths listeners are told after
 * applyAmount has run.
 */
#include "effects/fx/CurveModulator.h"

namespace fx
{
namespace
{
const TweakDescriptor& curveModulatorDescriptor (int i)
{
    static const TweakDescriptor d[] = {
        { "Amount", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.0, 2 },
        { "Active", TweakDescriptor::switchType, 0, TweakDescriptor::readWriteStyle, 0.0, 2 },
    };
    return d[i];
}
} // namespace

template <int N>
MultiCurveModulator<N>::MultiCurveModulator (core::Ref<Tweakable> targetToDrive, int targetTweak, core::Ref<ModulatorCurve<N>> curveToUse)
    : target (std::move (targetToDrive)), targetIndex (targetTweak), curve (std::move (curveToUse)), modulation (new Modulation())
{
    // Goes through the member because targetToDrive has already been moved from.
    modulation->combinator = target->getCombinator (targetIndex);
    curve->addListener (this);
}

template <int N>
MultiCurveModulator<N>::~MultiCurveModulator()
{
    curve->removeListener (this);
}

template <int N>
int MultiCurveModulator<N>::getNumTweaks() const
{
    return 2 + curve->getNumTweaks();
}

template <int N>
const TweakDescriptor& MultiCurveModulator<N>::getTweakDescriptor (int i) const
{
    return i < 2 ? curveModulatorDescriptor (i) : curve->getTweakDescriptor (i - 2);
}

template <int N>
const Tweak& MultiCurveModulator<N>::getTweak (int i)
{
    if (i == 0)
        return amount;
    if (i == 1)
        return active;
    return curve->getTweak (i - 2);
}

template <int N>
void MultiCurveModulator<N>::setTweak (int i, const Tweak& value)
{
    if (i == 0)
    {
        amount.assign (value);
        applyAmount();
        notifyTweaksChanged();
    }
    else if (i == 1)
    {
        // Only stored and announced: the switches are read at the next applyAmount.
        active.assign (value);
        notifyTweaksChanged();
    }
    else
    {
        // The curve's notification comes back through tweakableChanged and re-applies.
        curve->setTweak (i - 2, value);
    }
}

template <int N>
void MultiCurveModulator<N>::applyAmount()
{
    auto& sources = modulation->sources;
    // Cleared first, so an axis that is now switched off leaves no source from the previous run.
    sources.clear();
    for (int axis = 0; axis < N; ++axis)
        if (active.getBool (axis))
            sources.setSourceValue (curve->apply (amount.getDouble (axis), axis), axis);

    if (modulation->combinator == nullptr)
        return;

    MultiTweak<1> result;
    double merged = 0.0;
    // When combine returns false the target keeps its value and merged is not used.
    if (modulation->combinator->combine (sources, &merged))
        target->setTweak (targetIndex, result.setDouble (merged));
}

template <int N>
void MultiCurveModulator<N>::tweakableChanged (Tweakable&)
{
    applyAmount();
    notifyTweaksChanged();
}

template class MultiCurveModulator<2>;
} // namespace fx
