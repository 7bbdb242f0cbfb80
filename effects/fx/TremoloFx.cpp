/*
 * Connects four numbered settings to a tremolo unit that the effect owns, and lets beat sync drive
 * its rate. A tweak write goes to the unit, is stored and then told to listeners; reads and texts
 * ask the unit. Beat sync takes another path: it hands the wrapper a time, which becomes a rate on
 * the same unit without touching the stored tweak.
 */
#include "effects/fx/TremoloFx.h"

namespace fx
{
namespace
{
    constexpr ListedParametersWrapper::Row tremoloRows[] {
        { "Kind", 0, 0.0 },
        { "Rate", 1, 0.5 },
        { "Depth", 0, 0.5 },
        { "Invert", 0, 0.0 },
    };

    const TweakDescriptor* tremoloDescriptors()
    {
        static const TweakDescriptor table[] {
            { "Kind", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.0, 1 },
            { "Rate", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Depth", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Invert", TweakDescriptor::switchType, 0, TweakDescriptor::readWriteStyle, 0.0, 1 },
        };
        return table;
    }

    constexpr int tremoloParameterCount = 4;
    constexpr int tremoloLastKind = 3;
} // namespace

TremoloParametersWrapper::TremoloParametersWrapper (audio::TremoloUnit& unitToDrive) noexcept
    : ListedParametersWrapper (tremoloRows, tremoloParameterCount), unit (unitToDrive)
{
}

bool TremoloParametersWrapper::getTimeRange (int index, double& minMs, double& maxMs) const
{
    if (index != rateIndex)
        return false;
    minMs = minTimeMs;
    maxMs = maxTimeMs;
    return true;
}

void TremoloParametersWrapper::setTimeParameter (int index, double value, bool isFreeValue)
{
    if (index != rateIndex)
        return;
    // A free value is first turned into a period: 0.5 gives about 10.012 ms. A synced value
    // already is one, so 500 ms makes a rate of 2.
    const double ms = isFreeValue ? value * 20.004000800160032 + 0.01 : value;
    // Keeps the division from a zero or negative period; the unit then stays at its current rate.
    if (ms > 0.0)
        unit.setRate (1000.0 / ms);
}

TremoloFx::TremoloFx (std::unique_ptr<audio::TremoloUnit> tremoloUnit) : TremoloFx (*tremoloUnit, std::move (tremoloUnit)) {}

// The base is built before the members, so the wrapper handed to UnitFx exists when the reference
// to it is taken. The cast relies on that wrapper being the TremoloParametersWrapper made here.
TremoloFx::TremoloFx (audio::TremoloUnit& unitRef, std::unique_ptr<audio::TremoloUnit>&& ownedUnit)
    : UnitFx ("Tremolo", std::move (ownedUnit), std::make_unique<TremoloParametersWrapper> (unitRef)),
      unit (unitRef),
      wrapper (static_cast<TremoloParametersWrapper&> (*getParametersWrapper()))
{
}

juce::String TremoloFx::getKindName (std::int32_t kind)
{
    static const char* const names[] { "square", "sine", "triangle", "sawtooth" };
    // Clamped to the table, so a kind of 7 gives "sawtooth" and -1 gives "square".
    return names[juce::jlimit (0, tremoloLastKind, static_cast<int> (kind))];
}

int TremoloFx::getNumParameters() const
{
    return tremoloParameterCount;
}

const TweakDescriptor& TremoloFx::getParameterDescriptor (int i) const
{
    return tremoloDescriptors()[i];
}

const Tweak& TremoloFx::getParameterTweak (int i)
{
    double x = 0.0;
    switch (i)
    {
        // Shapes 0 to 3 are spread evenly over 0 to 1: shape 2 reads as about 0.667.
        case 0: x = unit.getShape() / static_cast<double> (tremoloLastKind); break;
        case 1: x = wrapper.rateRange.toNormal (unit.getRate()); break;
        case 2: x = unit.getDepth(); break;
        default: x = unit.getInvert() ? 1.0 : 0.0; break;
    }
    return tweakAt (i).setDouble (x);
}

void TremoloFx::setParameterTweak (int i, const Tweak& value)
{
    const double x = value.getFirstValue();
    switch (i)
    {
        // Cut, not rounded: 0.5 gives 1.5 and so shape 1, which then reads back as about 0.333.
        case 0: unit.setShape (juce::jlimit (0, tremoloLastKind, static_cast<int> (tremoloLastKind * x))); break;
        case 1: unit.setRate (wrapper.rateRange.toValue (x)); break;
        case 2: unit.setDepth (x); break;
        case 3: unit.setInvert (value.getBool (0)); break;
        default: return;
    }
    tweakAt (i).assign (value);
    notifyTweaksChanged();
}

juce::String TremoloFx::getParameterText (int i, int)
{
    // The rate text comes from the unit, so a rate pushed by beat sync shows here as well.
    switch (i)
    {
        case 0: return getKindName (unit.getShape());
        case 1: return hertzText (unit.getRate());
        case 2: return percentText (unit.getDepth());
        case 3: return unit.getInvert() ? "true" : "false";
        default: return {};
    }
}
} // namespace fx
