/*
 * Maps five normalised tweaks to the settings of a bit-crusher unit and back. A set converts the
 * value, passes it to the unit, stores the tweak and notifies the listeners; reads and display
 * texts are derived from the unit's current settings. The bit count is the one stepped parameter
 * and goes through a table instead of a range.
 */
#include "effects/fx/BitCrusherFx.h"

namespace fx
{
namespace
{
    const TweakDescriptor* bitCrusherDescriptors()
    {
        static const TweakDescriptor table[] {
            { "Wet/Dry", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Filter resonance", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Filter gain", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Down-sampling freq", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Bit resolution", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
        };
        return table;
    }

    constexpr int bitCrusherParameterCount = 5;
} // namespace

// Needs a non-null pointer. The reference is taken while crusherUnit still owns the unit, since
// the pointer is only moved from once the base class is built.
BitCrusherFx::BitCrusherFx (std::unique_ptr<audio::BitCrusherUnit> crusherUnit) : BitCrusherFx (*crusherUnit, std::move (crusherUnit)) {}

BitCrusherFx::BitCrusherFx (audio::BitCrusherUnit& unitRef, std::unique_ptr<audio::BitCrusherUnit>&& ownedUnit)
    : UnitFx ("BitCrusher", std::move (ownedUnit), nullptr),
      unit (unitRef)
{
    // With no wrapper passed to the base class, the tweaks that tweakAt hands out are sized here.
    resizeTweaks (bitCrusherParameterCount);
}

std::int32_t BitCrusherFx::bitsFor (double x) noexcept
{
    // 0.5 gives index 8, which is 9 bits, and 0.7 gives 11.2, cut to index 11, 12 bits. Index 16,
    // 32 bits, needs x to reach 1; the limits keep values outside 0..1 within the table.
    const int index = juce::jlimit (0, numBitEntries - 1, static_cast<int> (16.0 * x));
    return bitEntries[index];
}

double BitCrusherFx::normalForBits (std::int32_t bits) noexcept
{
    // Sixteenths are exact in a double, so a listed count survives the round trip: 16 bits is
    // entry 13, 0.8125, and bitsFor returns 16 again.
    for (int i = 0; i < numBitEntries; ++i)
        if (bitEntries[i] == bits)
            return i / 16.0;
    return 0.0;
}

int BitCrusherFx::getNumParameters() const
{
    return bitCrusherParameterCount;
}

const TweakDescriptor& BitCrusherFx::getParameterDescriptor (int i) const
{
    return bitCrusherDescriptors()[i];
}

const Tweak& BitCrusherFx::getParameterTweak (int i)
{
    // The bit resolution reads back as the start of its step: after setting 0.7 the result is
    // 0.6875.
    double x = 0.0;
    switch (i)
    {
        case 0: x = unit.getMix(); break;
        case 1: x = resonanceRange.toNormal (unit.getShelfQ()); break;
        case 2: x = gainRange.toNormal (unit.getShelfGain()); break;
        case 3: x = frequencyRange.toNormal (unit.getHoldRate()); break;
        default: x = normalForBits (unit.getBits()); break;
    }
    return tweakAt (i).setDouble (x);
}

void BitCrusherFx::setParameterTweak (int i, const Tweak& value)
{
    const double x = value.getFirstValue();
    switch (i)
    {
        case 0: unit.setMix (x); break;
        case 1: unit.setShelfQ (resonanceRange.toValue (x)); break;
        case 2: unit.setShelfGain (gainRange.toGain (x)); break;
        case 3: unit.setHoldRate (frequencyRange.toHz (x)); break;
        case 4: unit.setBits (bitsFor (x)); break;
        // Returns before the store and the notification, so an index outside 0..4 changes nothing.
        default: return;
    }
    tweakAt (i).assign (value);
    notifyTweaksChanged();
}

juce::String BitCrusherFx::getParameterText (int i, int)
{
    switch (i)
    {
        case 0: return percentText (unit.getMix());
        case 1: return wholePercentText (resonanceRange.toNormal (unit.getShelfQ()));
        case 2: return gainRange.text (unit.getShelfGain());
        case 3: return hertzText (unit.getHoldRate());
        case 4: return formatTweakValue ("%d", unit.getBits());
        default: return {};
    }
}
} // namespace fx
