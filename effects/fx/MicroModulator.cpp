/*
 * Puts one global amount in front of a list that gathers the tweaks of one curve modulator per
 * target tweak. Index 0 is the global amount and a higher index i is list entry i - 1. A global
 * write goes straight to the modulators, other writes go through the list, and changes the list
 * reports are passed on to this object's listeners.
 */
#include "effects/fx/MicroModulator.h"

namespace fx
{
namespace
{
const TweakDescriptor& microModulatorAmountDescriptor()
{
    static const TweakDescriptor d { "Amount", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.0, 2 };
    return d;
}
} // namespace

template <int N>
MultiMicroModulator<N>::MultiMicroModulator (core::Ref<Tweakable> targetToDrive) : target (std::move (targetToDrive))
{
    const int count = target->getNumTweaks();
    modulators.reserve ((std::size_t) count);
    for (int k = 0; k < count; ++k)
    {
        core::Ref<ModulatorCurve<N>> curve (new ModulatorCurve<N>());
        modulators.emplace_back (new MultiCurveModulator<N> (target, k, curve));
        list.addAllTweaks (*modulators.back(), true, target->getTweakDescriptor (k).name);
    }
    list.addListener (this);
}

template <int N>
MultiMicroModulator<N>::~MultiMicroModulator()
{
    // Listening ends first, so nothing the list reports during the teardown reaches this object.
    // The modulators are dropped in the body because the list, declared after them, would
    // otherwise be destroyed before them.
    list.removeListener (this);
    // First to last; each one's deleted notification makes the list forget it.
    for (auto& modulator : modulators)
        modulator = nullptr;
}

template <int N>
int MultiMicroModulator<N>::getNumTweaks() const
{
    return 1 + list.getNumTweaks();
}

template <int N>
const TweakDescriptor& MultiMicroModulator<N>::getTweakDescriptor (int i) const
{
    return i == 0 ? microModulatorAmountDescriptor() : list.getTweakDescriptor (i - 1);
}

template <int N>
const Tweak& MultiMicroModulator<N>::getTweak (int i)
{
    return i == 0 ? static_cast<const Tweak&> (amount) : list.getTweak (i - 1);
}

template <int N>
void MultiMicroModulator<N>::setTweak (int i, const Tweak& value)
{
    if (i != 0)
    {
        list.setTweak (i - 1, value);
        return;
    }

    amount.assign (value);
    for (auto& modulator : modulators)
        modulator->setTweak (0, amount);
    // The global amount is not a list entry, so the list cannot report this write.
    notifyTweaksChanged();
}

template <int N>
void MultiMicroModulator<N>::tweakableChanged (Tweakable&)
{
    notifyTweaksChanged();
}

// The member definitions are visible only here, so another N needs its own instantiation to link.
template class MultiMicroModulator<2>;
} // namespace fx
