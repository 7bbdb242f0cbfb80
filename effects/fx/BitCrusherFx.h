#pragma once

#include "effects/fx/FxValueMaps.h"
#include "effects/fx/UnitFx.h"
#include "effects/units/BitCrusherUnit.h"
#include "effects/units/MelRange.h"

namespace fx
{
/** "BitCrusher": "Wet/Dry", "Filter resonance" and "Filter gain" (-12..12 dB) of the
    shelf, "Down-sampling freq" (200..16000 Hz) and "Bit resolution" (one of 1..32 bits
    in 17 steps). Has no wrapper, hence no time tweaks; keeps its own five tweaks. Owns the
    unit. Threads as UnitFx. */
class BitCrusherFx : public UnitFx
{
public:
    static constexpr int numBitEntries = 17;
    /** The bit counts "Bit resolution" steps through. */
    static constexpr std::int32_t bitEntries[numBitEntries] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 20, 24, 32 };

    explicit BitCrusherFx (std::unique_ptr<audio::BitCrusherUnit> crusherUnit);

    int getNumParameters() const override;
    const TweakDescriptor& getParameterDescriptor (int i) const override;
    const Tweak& getParameterTweak (int i) override;
    void setParameterTweak (int i, const Tweak& value) override;
    juce::String getParameterText (int i, int j) override;

    audio::BitCrusherUnit& getBitCrusherUnit() const noexcept { return unit; }

    /** Entry (integer part of 16 x) of the table. */
    static std::int32_t bitsFor (double x) noexcept;
    /** The entry's index / 16; 0 for a count not in the table. */
    static double normalForBits (std::int32_t bits) noexcept;

private:
    BitCrusherFx (audio::BitCrusherUnit& unitRef, std::unique_ptr<audio::BitCrusherUnit>&& ownedUnit);

    audio::BitCrusherUnit& unit;
    const audio::MelRange frequencyRange { 200.0, 16000.0 };
    const LevelRange gainRange { -12.0, 12.0 };
    const LinearRange resonanceRange { 0.1, 39.9 };
};
} // namespace fx
