/*
 * Connects an effect to the DSP unit it owns. Unit calls are forwarded straight to that unit,
 * which must not be null, and the atomic bypass flag decides for each block whether the unit works
 * on the real buffer or on a scratch copy.
 */
#include "effects/fx/UnitFx.h"

#include "effects/fx/TweakCombinators.h"

namespace fx
{
UnitFx::UnitFx (const juce::String& name, std::unique_ptr<audio::Unit> ownedUnit, std::unique_ptr<ParametersWrapper> wrapper)
    : Fx (name, std::move (wrapper)), unit (std::move (ownedUnit))
{
    // The wrapper argument was moved into the base and is null by now, so it must be fetched back
    // through the getter.
    if (auto* w = getParametersWrapper())
        resizeTweaks (w->getNumParameters());
}

UnitFx::~UnitFx()
{
    // The tweaks, then the unit, then the base with the wrapper that refers to the unit.
    tweaks.clear();
    unit.reset();
}

void UnitFx::setBypassed (bool shouldBypass)
{
    bypassed.store (shouldBypass, std::memory_order_release);
}

bool UnitFx::isBypassed() const
{
    return bypassed.load (std::memory_order_acquire);
}

void UnitFx::describeUnit (audio::UnitPins& pins)
{
    unit->describePins (pins);
}

void UnitFx::prepareUnit (const audio::UnitSpec& unitSpec)
{
    unit->prepare (unitSpec);
}

void UnitFx::processUnit (audio::BlockHolder& holder)
{
    if (! isBypassed())
    {
        unit->process (holder);
        return;
    }
    processOnScratchCopy (holder, [this] (audio::BlockHolder& copy) { unit->process (copy); });
}

void UnitFx::releaseUnit()
{
    unit->release();
}

core::Ref<CombinableTweak::Combinator> UnitFx::getCombinator (int i)
{
    return makeCombinatorForType (getTweakDescriptor (i).type);
}

void UnitFx::resizeTweaks (int count)
{
    // Negative counts become 0. Every value is replaced by a fresh one, and references from
    // tweakAt taken earlier become invalid.
    tweaks.assign (static_cast<std::size_t> (std::max (count, 0)), MultiTweak<1>());
}
} // namespace fx
