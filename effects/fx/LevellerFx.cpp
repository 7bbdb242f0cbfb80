/*
 * Runs an inner effect between two gain units and exposes the two gains as its tweaks. A written
 * tweak becomes a gain in its unit, and later reads and display texts are worked out from the
 * unit's gain, not from the stored tweak. Prepare, process and release visit the input gain, the
 * inner effect and the output gain in that order. Bypass and power requests are handed on to the
 * inner effect as well.
 */
#include "effects/fx/LevellerFx.h"

#include "effects/fx/TweakCombinators.h"
#include "effects/fx/TweakText.h"

#include <cmath>

namespace fx
{
namespace
{
    std::int32_t levellerPinCount (Fx& effect, bool inputs)
    {
        audio::UnitPins pins;
        effect.describePins (pins);
        return inputs ? pins.numInputs : pins.numOutputs;
    }

    const TweakDescriptor* levellerDescriptors()
    {
        static const TweakDescriptor table[] {
            { "Input gain", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 1.0, 1 },
            { "Output gain", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 1.0, 1 },
        };
        return table;
    }
} // namespace

// The base reads the name before the reference is moved into inner, and inner is declared ahead of
// the gain units, so their pin counts can be asked of it.
LevellerFx::LevellerFx (core::Ref<Fx> innerEffect)
    : Fx (innerEffect->getName() + "Modulator", nullptr),
      inner (std::move (innerEffect)),
      inputGainUnit (levellerPinCount (*inner, true)),
      outputGainUnit (levellerPinCount (*inner, false))
{
}

LevellerFx::~LevellerFx() = default;

double LevellerFx::gainFor (double x) noexcept
{
    // x = 0.6 gives -9 + 15 * 0.6 = 0 dB, a gain of 1.
    return std::pow (10.0, (minDb + (maxDb - minDb) * x) / 20.0);
}

double LevellerFx::normalFor (double gain) noexcept
{
    return gain > 0.0 ? (20.0 * std::log10 (gain) - minDb) / (maxDb - minDb) : 0.0;
}

void LevellerFx::setBypassed (bool shouldBypass)
{
    inputGainUnit.setBypassed (shouldBypass);
    inner->setBypassed (shouldBypass);
    outputGainUnit.setBypassed (shouldBypass);
}

bool LevellerFx::isBypassed() const
{
    return inner->isBypassed();
}

int LevellerFx::getNumParameters() const
{
    return 2;
}

const TweakDescriptor& LevellerFx::getParameterDescriptor (int i) const
{
    // i must be 0 or 1, as the two-row table is indexed unchecked.
    return levellerDescriptors()[i];
}

const Tweak& LevellerFx::getParameterTweak (int i)
{
    gains[i].setDouble (normalFor (gainUnit (i).getGain()));
    return gains[i];
}

void LevellerFx::setParameterTweak (int i, const Tweak& value)
{
    gainUnit (i).setGain (gainFor (value.getFirstValue()));
    gains[i].assign (value);
}

juce::String LevellerFx::getParameterText (int i, int)
{
    if (i != 0 && i != 1)
        return {};
    const double gain = gainUnit (i).getGain();
    return formatTweakValue ("%2.1fdB", gain > 0.0 ? 20.0 * std::log10 (gain) : minDb);
}

void LevellerFx::describeUnit (audio::UnitPins& pins)
{
    inner->describePins (pins);
}

void LevellerFx::prepareUnit (const audio::UnitSpec& unitSpec)
{
    inputGainUnit.prepare (unitSpec);
    inner->prepare (unitSpec);
    outputGainUnit.prepare (unitSpec);
}

void LevellerFx::processInPlace (audio::BlockHolder& holder)
{
    inputGainUnit.process (holder);
    inner->process (holder);
    outputGainUnit.process (holder);
}

void LevellerFx::processUnit (audio::BlockHolder& holder)
{
    if (! inner->isBypassed())
    {
        processInPlace (holder);
        return;
    }
    // While bypassed, the gains and the inner effect still process the incoming signal, but the
    // caller's block keeps its samples.
    processOnScratchCopy (holder, [this] (audio::BlockHolder& copy) { processInPlace (copy); });
}

void LevellerFx::releaseUnit()
{
    inputGainUnit.release();
    inner->release();
    outputGainUnit.release();
}

void LevellerFx::onPowerRequest (int mode)
{
    // The inner effect has a power state of its own, stepped in its own process call, so without
    // this it would not start or stop with the leveller.
    inner->requestPower (mode);
}

core::Ref<CombinableTweak::Combinator> LevellerFx::getCombinator (int)
{
    return new RMSTweakCombinator();
}
} // namespace fx
