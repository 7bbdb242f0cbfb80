/*
 * Translates between the six normalised tweaks and the settings of a bi-filter unit. Setting a
 * tweak converts the value, hands it to the unit, stores it and then notifies the listeners;
 * reading one goes the other way and starts from the unit's present setting. The ranges used in
 * both directions live in the wrapper, so the two conversions share the same limits. The effect
 * holds plain references to the unit and the wrapper, both of which are handed to the base class.
 */
#include "effects/fx/BiFilterFx.h"

#include "effects/fx/TweakCombinators.h"

#include <array>

namespace fx
{
namespace
{
    // The order is the parameter index that the switches below rely on. The wrapper and the
    // descriptors both read these rows, so names and defaults agree.
    constexpr ListedParametersWrapper::Row biFilterRows[] {
        { "Wet/Dry", 0, 0.5 },
        { "Active filter", 0, 0.5 },
        { "Low filter cutoff", 0, 0.5 },
        { "Low filter reso", 0, 0.5 },
        { "High filter cutoff", 0, 0.5 },
        { "High filter reso", 0, 0.5 },
    };

    constexpr int biFilterParameterCount = 6;

    const TweakDescriptor* biFilterDescriptors()
    {
        // Built once, on the first call; being static, it keeps the returned pointer valid
        // afterwards.
        static const auto table = []
        {
            std::array<TweakDescriptor, biFilterParameterCount> rows;
            for (int i = 0; i < biFilterParameterCount; ++i)
                rows[(std::size_t) i] = { biFilterRows[i].name, TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, biFilterRows[i].value, 1 };
            return rows;
        }();
        return table.data();
    }
} // namespace

BiFilterParametersWrapper::BiFilterParametersWrapper (audio::BiFilterUnit& unitToDrive) noexcept
    : ListedParametersWrapper (biFilterRows, biFilterParameterCount), unit (unitToDrive)
{
}

// The pointer must not be null, as it is dereferenced here. std::move only casts and the target
// takes an rvalue reference, so the unit is still owned by filterUnit whichever argument is
// evaluated first.
BiFilterFx::BiFilterFx (std::unique_ptr<audio::BiFilterUnit> filterUnit) : BiFilterFx (*filterUnit, std::move (filterUnit)) {}

// Moving the pointer does not move the unit, so unitRef stays valid. The cast holds because the
// base class is initialised first, with a wrapper of exactly this type.
BiFilterFx::BiFilterFx (audio::BiFilterUnit& unitRef, std::unique_ptr<audio::BiFilterUnit>&& ownedUnit)
    : UnitFx ("BiFilter", std::move (ownedUnit), std::make_unique<BiFilterParametersWrapper> (unitRef)),
      unit (unitRef),
      wrapper (static_cast<BiFilterParametersWrapper&> (*getParametersWrapper()))
{
}

std::int32_t BiFilterFx::modeFor (double x) noexcept
{
    // The gap from 0.49 to 0.51 lets a centred control that is slightly off still select no
    // filter. NaN fails both comparisons and gives none as well.
    if (x < 0.49)
        return audio::BiFilterUnit::modeLowPass;
    if (x > 0.51)
        return audio::BiFilterUnit::modeHighPass;
    return audio::BiFilterUnit::modeOff;
}

double BiFilterFx::normalForMode (std::int32_t mode) noexcept
{
    if (mode == audio::BiFilterUnit::modeLowPass)
        return 0.0;
    if (mode == audio::BiFilterUnit::modeHighPass)
        return 1.0;
    return 0.5;
}

int BiFilterFx::getNumParameters() const
{
    return biFilterParameterCount;
}

const TweakDescriptor& BiFilterFx::getParameterDescriptor (int i) const
{
    return biFilterDescriptors()[i];
}

const Tweak& BiFilterFx::getParameterTweak (int i)
{
    // Read from the unit, so a mode set with 0.3 comes back as 0, the low-pass position.
    double x = 0.0;
    switch (i)
    {
        case 0: x = unit.getLevel(); break;
        case 1: x = normalForMode (unit.getMode()); break;
        case 2: x = wrapper.lowRange.toNormal (unit.getLowFrequency()); break;
        case 3: x = wrapper.resonanceRange.toNormal (unit.getLowQ()); break;
        case 4: x = wrapper.highRange.toNormal (unit.getHighFrequency()); break;
        default: x = wrapper.resonanceRange.toNormal (unit.getHighQ()); break;
    }
    return tweakAt (i).setDouble (x);
}

void BiFilterFx::setParameterTweak (int i, const Tweak& value)
{
    const double x = value.getFirstValue();
    switch (i)
    {
        case 0: unit.setLevel (x); break;
        case 1: unit.setMode (modeFor (x)); break;
        case 2: unit.setLowFrequency (wrapper.lowRange.toHz (x)); break;
        case 3: unit.setLowQ (wrapper.resonanceRange.toValue (x)); break;
        case 4: unit.setHighFrequency (wrapper.highRange.toHz (x)); break;
        case 5: unit.setHighQ (wrapper.resonanceRange.toValue (x)); break;
        // An unknown index leaves without storing a value or notifying anyone.
        default: return;
    }
    tweakAt (i).assign (value);
    notifyTweaksChanged();
}

juce::String BiFilterFx::getParameterText (int i, int)
{
    switch (i)
    {
        case 0: return percentText (unit.getLevel());
        case 1:
        {
            const auto mode = unit.getMode();
            return mode == audio::BiFilterUnit::modeLowPass ? "LPF" : mode == audio::BiFilterUnit::modeHighPass ? "HPF" : "None";
        }
        case 2: return hertzText (unit.getLowFrequency());
        // Shows the place within the range, not the Q itself: a Q of 5 is the top of the range.
        case 3: return wholePercentText (wrapper.resonanceRange.toNormal (unit.getLowQ()));
        case 4: return hertzText (unit.getHighFrequency());
        case 5: return wholePercentText (wrapper.resonanceRange.toNormal (unit.getHighQ()));
        default: return {};
    }
}

core::Ref<CombinableTweak::Combinator> BiFilterFx::getCombinator (int i)
{
    if (i == 0)
        return new EnumerableTweakCombinator (2.0);
    if (i == 3 || i == 5)
        return new DefaultTweakCombinator();
    return UnitFx::getCombinator (i);
}

void BiFilterFx::processUnit (audio::BlockHolder& holder)
{
    getUnit().process (holder);
}
} // namespace fx
