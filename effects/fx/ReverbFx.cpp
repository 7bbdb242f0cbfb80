/*
 * Connects nine numbered settings to the reverberation unit that the effect owns. A write goes to
 * the unit first, then into the stored tweak, and then the listeners are told; a read asks the
 * unit again, so it shows what the unit holds. The row table and the two switches share one
 * numbering and must change together.
 */
#include "effects/fx/ReverbFx.h"

#include <array>

namespace fx
{
namespace
{
    constexpr ListedParametersWrapper::Row reverbRows[] {
        { "Dry level", 0, 0.5 },
        { "Wet level", 0, 0.5 },
        { "Duration", 0, 0.75 },
        { "Damping", 0, 0.25 },
        { "Stereo Spread", 0, 1.0 },
        { "Freeze", 0, 0.0 },
        { "Room Size", 0, 0.5 },
        { "LP Cutoff", 0, 1.0 },
        { "HP Cutoff", 0, 0.0 },
    };

    constexpr int reverbParameterCount = 9;

    const TweakDescriptor* reverbDescriptors()
    {
        // Built on the first call and kept until the process ends, so the references that
        // getParameterDescriptor hands out stay valid.
        static const auto table = []
        {
            std::array<TweakDescriptor, reverbParameterCount> rows;
            for (int i = 0; i < reverbParameterCount; ++i)
                rows[(std::size_t) i] = { reverbRows[i].name, TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, reverbRows[i].value, 1 };
            return rows;
        }();
        return table.data();
    }
} // namespace

ReverbParametersWrapper::ReverbParametersWrapper (audio::ReverbUnit& unitToDrive) noexcept
    : ListedParametersWrapper (reverbRows, reverbParameterCount), unit (unitToDrive)
{
}

ReverbFx::ReverbFx (std::unique_ptr<audio::ReverbUnit> reverbUnit) : ReverbFx (*reverbUnit, std::move (reverbUnit)) {}

// The wrapper and the member take unitRef, not ownedUnit, which may already be moved from; the
// unit itself stays in place when its owner changes.
ReverbFx::ReverbFx (audio::ReverbUnit& unitRef, std::unique_ptr<audio::ReverbUnit>&& ownedUnit)
    : UnitFx ("Reverb", std::move (ownedUnit), std::make_unique<ReverbParametersWrapper> (unitRef)),
      unit (unitRef)
{
}

int ReverbFx::getNumParameters() const
{
    return reverbParameterCount;
}

const TweakDescriptor& ReverbFx::getParameterDescriptor (int i) const
{
    return reverbDescriptors()[i];
}

double ReverbFx::setting (int i) const noexcept
{
    switch (i)
    {
        case 0: return unit.getDry();
        case 1: return unit.getWet();
        // Labels and unit names differ: "Duration" is the unit's room size, while "Room Size" (6)
        // is its size.
        case 2: return unit.getRoomSize();
        case 3: return unit.getDamping();
        case 4: return unit.getWidth();
        case 5: return unit.getFreeze();
        case 6: return unit.getSize();
        case 7: return unit.getHighCut();
        default: return unit.getLowCut();
    }
}

const Tweak& ReverbFx::getParameterTweak (int i)
{
    return tweakAt (i).setDouble (setting (i));
}

void ReverbFx::setParameterTweak (int i, const Tweak& value)
{
    const double x = value.getFirstValue();
    switch (i)
    {
        case 0: unit.setDry (x); break;
        case 1: unit.setWet (x); break;
        case 2: unit.setRoomSize (x); break;
        case 3: unit.setDamping (x); break;
        case 4: unit.setWidth (x); break;
        case 5: unit.setFreeze (x); break;
        case 6: unit.setSize (x); break;
        case 7: unit.setHighCut (x); break;
        case 8: unit.setLowCut (x); break;
        default: return;
    }
    tweakAt (i).assign (value);
    notifyTweaksChanged();
}

juce::String ReverbFx::getParameterText (int i, int)
{
    // Needed because setting() answers the low cut for an index it does not know.
    if (i < 0 || i >= reverbParameterCount)
        return {};
    return formatTweakValue ("%3.2f", setting (i));
}

void ReverbFx::describeUnit (audio::UnitPins& pins)
{
    UnitFx::describeUnit (pins);
    pins.tailMs = 0;
}

void ReverbFx::setBypassed (bool shouldBypass)
{
    // Tested before the base call, while isBypassed() still tells the old state. Ending a bypass
    // that is already off leaves the sounding reverberation alone.
    if (! shouldBypass && isBypassed())
        unit.clear();
    UnitFx::setBypassed (shouldBypass);
}
} // namespace fx
