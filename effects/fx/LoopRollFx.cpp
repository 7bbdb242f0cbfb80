/*
 * Connects one length tweak to a loop roll unit and ties the unit's engagement to the effect's
 * power state. The length arrives either as a tweak or through the wrapper as a time. Both paths
 * end in the same setting of the unit, from which the tweak and its text are read back.
 */
#include "effects/fx/LoopRollFx.h"

namespace fx
{
namespace
{
    constexpr ListedParametersWrapper::Row loopRollRows[] {
        { "Length", 1, 0.5 },
    };

    const TweakDescriptor& loopRollDescriptor()
    {
        static const TweakDescriptor length { "Length", TweakDescriptor::continuousType, 1, TweakDescriptor::readWriteStyle, 0.5, 1 };
        return length;
    }
} // namespace

LoopRollParametersWrapper::LoopRollParametersWrapper (audio::LoopRollUnit& unitToDrive) noexcept
    : ListedParametersWrapper (loopRollRows, 1), unit (unitToDrive)
{
}

bool LoopRollParametersWrapper::getTimeRange (int index, double& minMs, double& maxMs) const
{
    if (index != 0)
        return false;
    minMs = minTimeMs;
    maxMs = maxTimeMs;
    return true;
}

void LoopRollParametersWrapper::setTimeParameter (int index, double value, bool isFreeValue)
{
    // A free value of 0.5 becomes 10 + 5990 * 0.5 = 3005 ms, while a time of 500 is passed on as
    // 500 ms.
    if (index == 0)
        unit.setLengthMs (isFreeValue ? lengthRange.toValue (value) : value);
}

// std::move is only a cast here and the private constructor takes an rvalue reference, so the
// pointer is still set when it is dereferenced, whichever argument is evaluated first.
LoopRollFx::LoopRollFx (std::unique_ptr<audio::LoopRollUnit> loopRollUnit) : LoopRollFx (*loopRollUnit, std::move (loopRollUnit)) {}

LoopRollFx::LoopRollFx (audio::LoopRollUnit& unitRef, std::unique_ptr<audio::LoopRollUnit>&& ownedUnit)
    : UnitFx ("LoopRoll", std::move (ownedUnit), std::make_unique<LoopRollParametersWrapper> (unitRef)),
      unit (unitRef),
      wrapper (static_cast<LoopRollParametersWrapper&> (*getParametersWrapper()))
{
}

int LoopRollFx::getNumParameters() const
{
    return 1;
}

const TweakDescriptor& LoopRollFx::getParameterDescriptor (int) const
{
    return loopRollDescriptor();
}

const Tweak& LoopRollFx::getParameterTweak (int i)
{
    return tweakAt (i).setDouble (wrapper.lengthRange.toNormal (unit.getLengthMs()));
}

void LoopRollFx::setParameterTweak (int i, const Tweak& value)
{
    if (i != 0)
        return;
    // The unit is set before the listeners are told, because a listener that reads the tweak gets
    // its value from the unit.
    unit.setLengthMs (wrapper.lengthRange.toValue (value.getFirstValue()));
    tweakAt (i).assign (value);
    notifyTweaksChanged();
}

juce::String LoopRollFx::getParameterText (int i, int)
{
    return i == 0 ? millisecondsText (unit.getLengthMs()) : juce::String();
}

void LoopRollFx::processUnit (audio::BlockHolder& holder)
{
    // The unit is switched before it processes, so the change already applies to this block.
    const auto state = getPowerState();
    if (state == powerStarting)
        unit.engage();
    else if (state == powerStopping)
        unit.disengage();
    getUnit().process (holder);
}
} // namespace fx
