#pragma once

#include "effects/fx/FxValueMaps.h"
#include "effects/fx/ParametersWrapper.h"
#include "effects/fx/UnitFx.h"
#include "effects/units/TremoloUnit.h"

namespace fx
{
/** The tremolo's wrapper: parameter 1, "Rate", is a time of 20..100000 ms that reaches the
    unit as the rate 1000 / t Hz. Holds the unit (not owned) and the rate range. */
class TremoloParametersWrapper : public ListedParametersWrapper
{
public:
    static constexpr int rateIndex = 1;
    static constexpr double minTimeMs = 20.0;
    static constexpr double maxTimeMs = 100000.0;

    explicit TremoloParametersWrapper (audio::TremoloUnit& unitToDrive) noexcept;

    bool getTimeRange (int index, double& minMs, double& maxMs) const override;
    /** A free value x gives 1000 / (20.004000800160032 x + 0.01) Hz, a time t 1000 / t Hz. */
    void setTimeParameter (int index, double value, bool isFreeValue) override;

    const LinearRange rateRange { 0.01, 49.99 };

private:
    audio::TremoloUnit& unit;
};

/** "Tremolo": an LFO-driven gain with "Kind" (square, sine, triangle, sawtooth), "Rate"
    (0.01..50 Hz, may follow the beat), "Depth" and "Invert". Owns the unit. Threads as
    UnitFx. */
class TremoloFx : public UnitFx
{
public:
    explicit TremoloFx (std::unique_ptr<audio::TremoloUnit> tremoloUnit);

    int getNumParameters() const override;
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;
    juce::String getParameterText (int i, int j) override;

    audio::TremoloUnit& getTremoloUnit() const noexcept { return unit; }

    /** The shape's name: "square", "sine", "triangle" or "sawtooth". */
    static juce::String getKindName (std::int32_t kind);

private:
    TremoloFx (audio::TremoloUnit& unitRef, std::unique_ptr<audio::TremoloUnit>&& ownedUnit);

    audio::TremoloUnit& unit;
    TremoloParametersWrapper& wrapper;
};
} // namespace fx
