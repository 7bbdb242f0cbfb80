#pragma once

#include "effects/fx/FxValueMaps.h"
#include "effects/fx/ParametersWrapper.h"
#include "effects/fx/UnitFx.h"
#include "effects/units/LoopRollUnit.h"

namespace fx
{
/** The loop roll's wrapper: its one parameter, "Length", is a time of 10..6000 ms that
    reaches the unit as the roll length. Holds the unit (not owned). */
class LoopRollParametersWrapper : public ListedParametersWrapper
{
public:
    static constexpr double minTimeMs = 10.0;
    static constexpr double maxTimeMs = 6000.0;

    explicit LoopRollParametersWrapper (audio::LoopRollUnit& unitToDrive) noexcept;

    bool getTimeRange (int index, double& minMs, double& maxMs) const override;
    /** A free value x gives 10 + 5990 x ms, a time t the length t. */
    void setTimeParameter (int index, double value, bool isFreeValue) override;

    const LinearRange lengthRange { 10.0, 5990.0 };

private:
    audio::LoopRollUnit& unit;
};

/** "LoopRoll": repeats the last stretch of audio, "Length" ms long (10..6000, may follow
    the beat), from the block the effect starts in (the unit engages) to the block it stops
    in (it disengages). The unit always works on the block itself: the bypass flag does not
    apply. Owns the unit. Threads as UnitFx. */
class LoopRollFx : public UnitFx
{
public:
    explicit LoopRollFx (std::unique_ptr<audio::LoopRollUnit> loopRollUnit);

    int getNumParameters() const override;
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;
    juce::String getParameterText (int i, int j) override;

    void processUnit (audio::BlockHolder& holder) override;

    audio::LoopRollUnit& getLoopRollUnit() const noexcept { return unit; }

private:
    LoopRollFx (audio::LoopRollUnit& unitRef, std::unique_ptr<audio::LoopRollUnit>&& ownedUnit);

    audio::LoopRollUnit& unit;
    LoopRollParametersWrapper& wrapper;
};
} // namespace fx
