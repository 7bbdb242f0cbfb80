#include "effects/fx/MultiMacroFx.h"

namespace fx
{
namespace multi_macro_fx
{
const TweakDescriptor& descriptor (int i)
{
    static const TweakDescriptor descriptors[] {
        { "Power", TweakDescriptor::switchType, 0, TweakDescriptor::readWriteStyle, 0.0, 1 },
        { "Amount", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.0, 2 },
    };
    return i == 0 || i == 1 ? descriptors[i] : TweakDescriptor::invalid();
}
} // namespace multi_macro_fx

const TweakDescriptor& MultiMacroFx<2>::MacroTweaks::getTweakDescriptor (int i) const
{
    return multi_macro_fx::descriptor (i);
}

const Tweak& MultiMacroFx<2>::MacroTweaks::getTweak (int i)
{
    if (i == powerTweak)
        return macro.power;
    if (i == amountTweak)
        return macro.amount;
    return InvalidTweak::instance();
}

void MultiMacroFx<2>::MacroTweaks::setTweak (int i, const Tweak& value)
{
    if (i == amountTweak)
    {
        macro.amount.assign (value);
        macro.levelModulator->setTweak (0, macro.amount);
        macro.effectModulator->setTweak (0, macro.amount);
        macro.applyBeatPeriod (false);
    }
    else if (i == powerTweak)
    {
        macro.switchPowerInBlock (value.getBool (0));
        macro.power.assign (value);
    }
    else
    {
        return;
    }
    notifyTweaksChanged();
}

MultiMacroFx<2>::MultiMacroFx (core::Ref<Fx> innerEffect)
    : MacroFx (std::move (innerEffect))
{
    macroTweaks = std::make_unique<MacroTweaks> (*this);
    effectModulator = new MultiMicroModulator<2> (core::Ref<Tweakable> (&getInnerFx()));
    levelModulator = new MultiMicroModulator<2> (core::Ref<Tweakable> (&getLeveller()));

    // Stored only: the modulators are driven by the first "Amount" write.
    power.setDouble (1.0);
    amount.fill (0.5);

    auto& macros = getMacros();
    macros.addAllTweaks (*macroTweaks, true);
    macros.addTweaks (*effectModulator, 1, -1, true);
    macros.addAllTweaks (getInnerFx(), true);
    macros.addTweaks (*levelModulator, 1, -1, true);
}

MultiMacroFx<2>::~MultiMacroFx()
{
    // The macros list forgets each source as it goes (its deleted notification).
    macroTweaks.reset();
    levelModulator = nullptr;
    effectModulator = nullptr;
}

void MultiMacroFx<2>::switchPowerInBlock (bool on)
{
    if (on)
    {
        requestPower (2);
        auto& inner = getInnerFx();
        inner.setBeatPeriod (inner.getBeatPeriod (true), false);
        applyBeatPeriod (false);
    }
    else
    {
        requestPower (0);
    }
    power.setBool (on);
}

void MultiMacroFx<2>::describeUnit (audio::UnitPins& pins) { getLeveller().describePins (pins); }

void MultiMacroFx<2>::prepareUnit (const audio::UnitSpec& unitSpec) { getLeveller().prepare (unitSpec); }

void MultiMacroFx<2>::processUnit (audio::BlockHolder& holder) { getLeveller().process (holder); }

void MultiMacroFx<2>::releaseUnit() { getLeveller().release(); }

void MultiMacroFx<2>::onPowerRequest (int mode) { getLeveller().requestPower (mode); }
} // namespace fx
