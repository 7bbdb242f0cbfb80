#pragma once

#include "effects/fx/FxValueMaps.h"
#include "effects/fx/ParametersWrapper.h"
#include "effects/fx/UnitFx.h"
#include "effects/units/MelRange.h"
#include "effects/units/NoiseUnit.h"

namespace fx
{
/** The noise effect's wrapper: five parameters, no times. Holds the unit (not owned) and
    the value ranges. */
class NoiseParametersWrapper : public ListedParametersWrapper
{
public:
    explicit NoiseParametersWrapper (audio::NoiseUnit& unitToDrive) noexcept;

    const audio::MelRange frequencyRange { 100.0, 14000.0 };
    const LevelRange dryRange { -96.0, 3.0 };
    const LevelRange noiseRange { -24.0, 24.0 };
    const LinearRange resonanceRange { 0.1, 14.9 };

    audio::NoiseUnit& getUnit() const noexcept { return unit; }

private:
    audio::NoiseUnit& unit;
};

/** "Noise": adds band-passed noise: "Dry level" (-96..3 dB), "Filter frequency"
    (100..14000 Hz), "Filter resonance", "Filter gain" (-24..24 dB) and "Mix level". The dry
    level's sources merge by product. Owns the unit. Threads as UnitFx. */
class NoiseFx : public UnitFx
{
public:
    explicit NoiseFx (std::unique_ptr<audio::NoiseUnit> noiseUnit);

    int getNumParameters() const override;
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;
    juce::String getParameterText (int i, int j) override;

    core::Ref<CombinableTweak::Combinator> getCombinator (int i) override;

    audio::NoiseUnit& getNoiseUnit() const noexcept { return unit; }

private:
    NoiseFx (audio::NoiseUnit& unitRef, std::unique_ptr<audio::NoiseUnit>&& ownedUnit);

    audio::NoiseUnit& unit;
    NoiseParametersWrapper& wrapper;
};
} // namespace fx
