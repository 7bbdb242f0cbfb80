#pragma once

#include "effects/fx/FxValueMaps.h"
#include "effects/fx/ParametersWrapper.h"
#include "effects/fx/UnitFx.h"
#include "effects/units/BiFilterUnit.h"
#include "effects/units/MelRange.h"

namespace fx
{
/** The bi-filter's wrapper: six parameters, no times. Holds the unit (not owned) and the
    value ranges. */
class BiFilterParametersWrapper : public ListedParametersWrapper
{
public:
    explicit BiFilterParametersWrapper (audio::BiFilterUnit& unitToDrive) noexcept;

    audio::BiFilterUnit& getUnit() const noexcept { return unit; }

    const audio::MelRange lowRange { 50.0, 20000.0 };
    const audio::MelRange highRange { 50.0, 5250.0 };
    /** 0.707..5, the lower end at single precision. */
    const LinearRange resonanceRange { 0.7070000171661377, 4.292999982833862 };

private:
    audio::BiFilterUnit& unit;
};

/** "BiFilter", the column filter: "Wet/Dry", "Active filter" (below 0.49 the low-pass,
    above 0.51 the high-pass, none between), the low-pass cut-off (50..20000 Hz) and
    resonance, the high-pass cut-off (50..5250 Hz) and resonance. Tweak 0 merges its
    sources as an enumeration (mean x 2), the two resonances by product. The unit always
    works on the block itself: the bypass flag does not apply. Owns the unit. Threads as
    UnitFx. */
class BiFilterFx : public UnitFx
{
public:
    explicit BiFilterFx (std::unique_ptr<audio::BiFilterUnit> filterUnit);

    int getNumParameters() const override;
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;
    juce::String getParameterText (int i, int j) override;

    core::Ref<CombinableTweak::Combinator> getCombinator (int i) override;
    void processUnit (audio::BlockHolder& holder) override;

    audio::BiFilterUnit& getBiFilterUnit() const noexcept { return unit; }

    /** x < 0.49 low-pass (1), x > 0.51 high-pass (2), else none (0). */
    static std::int32_t modeFor (double x) noexcept;
    /** None 0.5, low-pass 0, high-pass 1. */
    static double normalForMode (std::int32_t mode) noexcept;

private:
    BiFilterFx (audio::BiFilterUnit& unitRef, std::unique_ptr<audio::BiFilterUnit>&& ownedUnit);

    audio::BiFilterUnit& unit;
    BiFilterParametersWrapper& wrapper;
};
} // namespace fx
