#pragma once

#include "effects/fx/LevellerFx.h"
#include "effects/fx/Tweaks.h"

namespace fx
{
class MicroModulator;

/** An effect whose own tweaks (its macros) drive an inner effect: the inner effect plays
    inside a LevellerFx, the beat operations go to the inner effect and the bypass to the
    leveller. Named "Macro" plus the inner effect's name ("MacroBiFilter").

    MultiMacroFx<2> completes it: it fills the macros list and does the audio work through
    the leveller. The macro effect listens to its macros list from construction on, so a
    change of any listed tweak reaches the macro's own listeners.

    Holds the inner effect and the leveller by reference count; shared by its owners (the
    mini-effect slot, the column processor). Threads as Fx. */
class MacroFx : public Fx,
                public TweakableListener
{
public:
    explicit MacroFx (core::Ref<Fx> innerEffect);
    ~MacroFx() override;

    /** The inner effect's, then the macro's own (which has no time tweaks). */
    void applyBeatPeriod (bool alt) override;
    void setBeatPeriod (double ms, bool alt) override;
    double getBeatMultiple() const override;
    /** The inner effect's, then the macro's listeners hear of it. */
    void setBeatMultiple (double beats) override;

    void setBypassed (bool shouldBypass) override;
    bool isBypassed() const override;

    int getNumParameters() const override;
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;

    /** The modulator over the inner effect's tweaks and the one over the leveller's. */
    virtual MicroModulator& getEffectModulator() = 0;
    virtual MicroModulator& getLevelModulator() = 0;

    void tweakableChanged (Tweakable& source) override;

    Fx& getInnerFx() const noexcept { return *inner; }
    LevellerFx& getLeveller() const noexcept { return *leveller; }
    /** The tail the inner effect's pins give, in ms (10 when it sets none). */
    std::int32_t getTailLength() const noexcept { return pins.tailMs; }

protected:
    Tweaks& getMacros() noexcept { return macros; }

private:
    Tweaks macros;
    core::Ref<Fx> inner;
    audio::UnitPins pins;
    core::Ref<LevellerFx> leveller;
};
} // namespace fx
