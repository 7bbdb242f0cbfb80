#include "effects/fx/NoiseFx.h"

#include "effects/fx/TweakCombinators.h"

namespace fx
{
namespace
{
    constexpr ListedParametersWrapper::Row noiseRows[] {
        { "Dry level", 0, 0.5 },
        { "Filter frequency", 0, 0.5 },
        { "Filter resonance", 0, 0.5 },
        { "Filter gain", 0, 0.5 },
        { "Mix level", 0, 0.5 },
    };

    const TweakDescriptor* noiseDescriptors()
    {
        static const TweakDescriptor table[] {
            { "Dry level", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Filter frequency", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Filter resonance", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Filter gain", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
            { "Mix level", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.5, 1 },
        };
        return table;
    }

    constexpr int noiseParameterCount = 5;
} // namespace

NoiseParametersWrapper::NoiseParametersWrapper (audio::NoiseUnit& unitToDrive) noexcept
    : ListedParametersWrapper (noiseRows, noiseParameterCount), unit (unitToDrive)
{
}

NoiseFx::NoiseFx (std::unique_ptr<audio::NoiseUnit> noiseUnit) : NoiseFx (*noiseUnit, std::move (noiseUnit)) {}

NoiseFx::NoiseFx (audio::NoiseUnit& unitRef, std::unique_ptr<audio::NoiseUnit>&& ownedUnit)
    : UnitFx ("Noise", std::move (ownedUnit), std::make_unique<NoiseParametersWrapper> (unitRef)),
      unit (unitRef),
      wrapper (static_cast<NoiseParametersWrapper&> (*getParametersWrapper()))
{
}

int NoiseFx::getNumParameters() const
{
    return noiseParameterCount;
}

const TweakDescriptor& NoiseFx::getParameterDescriptor (int i) const
{
    return noiseDescriptors()[i];
}

const Tweak& NoiseFx::getParameterTweak (int i)
{
    double x = 0.0;
    switch (i)
    {
        case 0: x = wrapper.dryRange.toNormal (unit.getDryLevel()); break;
        case 1: x = wrapper.frequencyRange.toNormal (unit.getBandFrequency()); break;
        case 2: x = wrapper.resonanceRange.toNormal (unit.getBandQ()); break;
        case 3: x = wrapper.noiseRange.toNormal (unit.getNoiseLevel()); break;
        default: x = unit.getNoiseGain(); break;
    }
    return tweakAt (i).setDouble (x);
}

void NoiseFx::setParameterTweak (int i, const Tweak& value)
{
    const double x = value.getFirstValue();
    switch (i)
    {
        case 0: unit.setDryLevel (wrapper.dryRange.toGain (x)); break;
        case 1: unit.setBandFrequency (wrapper.frequencyRange.toHz (x)); break;
        case 2: unit.setBandQ (wrapper.resonanceRange.toValue (x)); break;
        case 3: unit.setNoiseLevel (wrapper.noiseRange.toGain (x)); break;
        case 4: unit.setNoiseGain (x); break;
        default: return;
    }
    tweakAt (i).assign (value);
    notifyTweaksChanged();
}

juce::String NoiseFx::getParameterText (int i, int)
{
    switch (i)
    {
        case 0: return wrapper.dryRange.text (unit.getDryLevel());
        case 1: return hertzText (unit.getBandFrequency());
        case 2: return wholePercentText (wrapper.resonanceRange.toNormal (unit.getBandQ()));
        case 3: return wrapper.noiseRange.text (unit.getNoiseLevel());
        case 4: return percentText (unit.getNoiseGain());
        default: return {};
    }
}

core::Ref<CombinableTweak::Combinator> NoiseFx::getCombinator (int i)
{
    if (i == 0)
        return new DefaultTweakCombinator();
    return UnitFx::getCombinator (i);
}
} // namespace fx
