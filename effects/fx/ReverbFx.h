#pragma once

#include "effects/fx/FxValueMaps.h"
#include "effects/fx/ParametersWrapper.h"
#include "effects/fx/UnitFx.h"
#include "effects/units/ReverbUnit.h"

namespace fx
{
/** The reverb's wrapper: nine parameters, no times. Holds the unit (not owned). */
class ReverbParametersWrapper : public ListedParametersWrapper
{
public:
    explicit ReverbParametersWrapper (audio::ReverbUnit& unitToDrive) noexcept;

    audio::ReverbUnit& getUnit() const noexcept { return unit; }

private:
    audio::ReverbUnit& unit;
};

/** "Reverb": nine settings of the reverberation unit, each the tweak value itself. Its
    pins report no tail of their own; leaving bypass starts from an empty room. Owns the
    unit. Threads as UnitFx. */
class ReverbFx : public UnitFx
{
public:
    explicit ReverbFx (std::unique_ptr<audio::ReverbUnit> reverbUnit);

    int getNumParameters() const override;
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;
    /** "%3.2f" of the setting. */
    juce::String getParameterText (int i, int j) override;

    /** The unit's pins with a tail of 0. */
    void describeUnit (audio::UnitPins& pins) override;
    /** Leaving bypass first clears the reverberation. */
    void setBypassed (bool shouldBypass) override;

    audio::ReverbUnit& getReverbUnit() const noexcept { return unit; }

private:
    ReverbFx (audio::ReverbUnit& unitRef, std::unique_ptr<audio::ReverbUnit>&& ownedUnit);

    double setting (int i) const noexcept;

    audio::ReverbUnit& unit;
};
} // namespace fx
