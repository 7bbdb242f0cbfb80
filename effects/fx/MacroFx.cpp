/*
 * Presents a list of macro tweaks as an effect's parameters, and forwards beat operations to the
 * inner effect and bypass to the leveller around it. Changes the list reports arrive in
 * tweakableChanged, which passes them on to this effect's own listeners.
 */
#include "effects/fx/MacroFx.h"

namespace fx
{
MacroFx::MacroFx (core::Ref<Fx> innerEffect)
    : Fx ("Macro" + innerEffect->getName(), nullptr),
      inner (std::move (innerEffect))
{
    // The leveller shares the inner effect by reference count. The pins are read once, here, so
    // the tail length stays as it was at construction.
    leveller = new LevellerFx (inner);
    inner->describePins (pins);
    macros.addListener (this);
}

MacroFx::~MacroFx()
{
    macros.removeListener (this);
}

void MacroFx::applyBeatPeriod (bool alt)
{
    inner->applyBeatPeriod (alt);
    Fx::applyBeatPeriod (alt);
}

void MacroFx::setBeatPeriod (double ms, bool alt)
{
    inner->setBeatPeriod (ms, alt);
}

double MacroFx::getBeatMultiple() const
{
    return inner->getBeatMultiple();
}

void MacroFx::setBeatMultiple (double beats)
{
    inner->setBeatMultiple (beats);
    notifyTweaksChanged();
}

void MacroFx::setBypassed (bool shouldBypass)
{
    leveller->setBypassed (shouldBypass);
}

bool MacroFx::isBypassed() const
{
    return leveller->isBypassed();
}

int MacroFx::getNumParameters() const
{
    return macros.getNumTweaks();
}

const TweakDescriptor& MacroFx::getParameterDescriptor (int i) const
{
    return macros.getTweakDescriptor (i);
}

const Tweak& MacroFx::getParameterTweak (int i)
{
    return macros.getTweak (i);
}

void MacroFx::setParameterTweak (int i, const Tweak& value)
{
    macros.setTweak (i, value);
}

void MacroFx::tweakableChanged (Tweakable&)
{
    notifyTweaksChanged();
}
} // namespace fx
