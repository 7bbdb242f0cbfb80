#include "effects/fx/PhaserFx.h"

namespace fx
{
namespace
{
    constexpr ListedParametersWrapper::Row phaserRows[] {
        { "Feedback", 0, 0.5 },
        { "Depth", 0, 0.5 },
        { "Min frequency", 0, 0.5 },
        { "Max frequency", 0, 0.5 },
        { "Rate", 1, 0.5 },
    };

    const TweakDescriptor* phaserDescriptors()
    {
        static const TweakDescriptor table[] {
            { "Feedback", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Depth", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Min frequency", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Max frequency", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Rate", TweakDescriptor::continuousType, 1, TweakDescriptor::readWriteStyle, 0.5, 1 },
        };
        return table;
    }

    constexpr int phaserParameterCount = 5;
} // namespace

PhaserParametersWrapper::PhaserParametersWrapper (audio::PhaserUnit& unitToDrive) noexcept
    : ListedParametersWrapper (phaserRows, phaserParameterCount), unit (unitToDrive)
{
}

bool PhaserParametersWrapper::getTimeRange (int index, double& minMs, double& maxMs) const
{
    if (index != rateIndex)
        return false;
    minMs = minTimeMs;
    maxMs = maxTimeMs;
    return true;
}

void PhaserParametersWrapper::setTimeParameter (int index, double value, bool isFreeValue)
{
    if (index != rateIndex)
        return;
    const double ms = isFreeValue ? value * 40.016006402561025 + 0.01 : value;
    if (ms > 0.0)
        unit.setRate (1000.0 / ms);
}

PhaserFx::PhaserFx (std::unique_ptr<audio::PhaserUnit> phaserUnit) : PhaserFx (*phaserUnit, std::move (phaserUnit)) {}

PhaserFx::PhaserFx (audio::PhaserUnit& unitRef, std::unique_ptr<audio::PhaserUnit>&& ownedUnit)
    : UnitFx ("Phaser", std::move (ownedUnit), std::make_unique<PhaserParametersWrapper> (unitRef)),
      unit (unitRef),
      wrapper (static_cast<PhaserParametersWrapper&> (*getParametersWrapper()))
{
}

int PhaserFx::getNumParameters() const
{
    return phaserParameterCount;
}

const TweakDescriptor& PhaserFx::getParameterDescriptor (int i) const
{
    return phaserDescriptors()[i];
}

const Tweak& PhaserFx::getParameterTweak (int i)
{
    double x = 0.0;
    switch (i)
    {
        case 0: x = unit.getFeedback(); break;
        case 1: x = unit.getMix(); break;
        case 2: x = wrapper.frequencyRange.toNormal (unit.getMinFrequency()); break;
        case 3: x = wrapper.frequencyRange.toNormal (unit.getMaxFrequency()); break;
        default: x = wrapper.rateRange.toNormal (unit.getRate()); break;
    }
    return tweakAt (i).setDouble (x);
}

void PhaserFx::setParameterTweak (int i, const Tweak& value)
{
    const double x = value.getFirstValue();
    switch (i)
    {
        case 0: unit.setFeedback (x); break;
        case 1: unit.setMix (x); break;
        case 2: unit.setMinFrequency (wrapper.frequencyRange.toHz (x)); break;
        case 3: unit.setMaxFrequency (wrapper.frequencyRange.toHz (x)); break;
        case 4: unit.setRate (wrapper.rateRange.toValue (x)); break;
        default: return;
    }
    tweakAt (i).assign (value);
    notifyTweaksChanged();
}

juce::String PhaserFx::getParameterText (int i, int)
{
    switch (i)
    {
        case 0: return percentText (unit.getFeedback());
        case 1: return percentText (unit.getMix());
        case 2: return hertzText (unit.getMinFrequency());
        case 3: return hertzText (unit.getMaxFrequency());
        case 4: return hertzText (unit.getRate());
        default: return {};
    }
}

void PhaserFx::processUnit (audio::BlockHolder& holder)
{
    const auto state = getPowerState();
    if (state == powerStarting)
        unit.setEnabled (true);
    else if (state == powerStopping)
        unit.setEnabled (false);
    UnitFx::processUnit (holder);
}
} // namespace fx
