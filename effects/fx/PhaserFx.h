#pragma once

#include "effects/fx/FxValueMaps.h"
#include "effects/fx/ParametersWrapper.h"
#include "effects/fx/UnitFx.h"
#include "effects/units/MelRange.h"
#include "effects/units/PhaserUnit.h"

namespace fx
{
/** The phaser's wrapper: parameter 4, "Rate", is a time of 40..100000 ms that reaches the
    unit as the rate 1000 / t Hz. Holds the unit (not owned) and the value ranges. */
class PhaserParametersWrapper : public ListedParametersWrapper
{
public:
    static constexpr int rateIndex = 4;
    static constexpr double minTimeMs = 40.0;
    static constexpr double maxTimeMs = 100000.0;

    explicit PhaserParametersWrapper (audio::PhaserUnit& unitToDrive) noexcept;

    bool getTimeRange (int index, double& minMs, double& maxMs) const override;
    /** A free value x gives 1000 / (40.016006402561025 x + 0.01) Hz, a time t 1000 / t Hz. */
    void setTimeParameter (int index, double value, bool isFreeValue) override;

    const audio::MelRange frequencyRange { 80.0, 12000.0 };
    /** Both constants at single precision. */
    const LinearRange rateRange { static_cast<double> (0.01f), static_cast<double> (29.99f) };

private:
    audio::PhaserUnit& unit;
};

/** "Phaser": the six-stage phaser with "Feedback", "Depth" (the mix), "Min frequency" and
    "Max frequency" (80..12000 Hz on the mel scale) and "Rate" (0.01..30 Hz), which may
    follow the beat. The unit runs from the block the effect starts in to the block it
    stops in. Owns the unit. Threads as UnitFx. */
class PhaserFx : public UnitFx
{
public:
    explicit PhaserFx (std::unique_ptr<audio::PhaserUnit> phaserUnit);

    int getNumParameters() const override;
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;
    juce::String getParameterText (int i, int j) override;

    /** Enables the unit in the starting block and disables it in the stopping block. */
    void processUnit (audio::BlockHolder& holder) override;

    audio::PhaserUnit& getPhaserUnit() const noexcept { return unit; }

private:
    PhaserFx (audio::PhaserUnit& unitRef, std::unique_ptr<audio::PhaserUnit>&& ownedUnit);

    audio::PhaserUnit& unit;
    PhaserParametersWrapper& wrapper;
};
} // namespace fx
