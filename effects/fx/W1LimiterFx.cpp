/*
 * Wraps the limiter kernel as an effect with three settings and a meter. Settings are kept in
 * their own units and appear as tweaks scaled to their range; each write recomputes the kernel's
 * targets through reconfigure, and the kernel picks them up at its next block. The audio thread
 * publishes the smallest gain of each block through an atomic, which the read-only fourth
 * parameter shows.
 */
#include "effects/fx/W1LimiterFx.h"

#include "effects/fx/TweakCombinators.h"
#include "effects/fx/TweakText.h"

#include <cmath>

namespace fx
{
namespace
{
    // Rows must stay in the order of the Setting enum, because parameter indexes select them
    // directly.
    const TweakDescriptor* limiterDescriptors()
    {
        static const TweakDescriptor table[] {
            { "Threshold", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.0, 1 },
            { "Ceiling", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.0, 1 },
            { "Release", TweakDescriptor::continuousType, 0, TweakDescriptor::readWriteStyle, 0.0, 1 },
            { "LimitAmount", TweakDescriptor::continuousType, 0, TweakDescriptor::readOnlyStyle, 0.0, 1 },
        };
        return table;
    }

    constexpr double limiterMinimumGain = 0.03162277660168379; // -30 dB
    constexpr double limiterMeterPollMs = 10.0;
} // namespace

W1LimiterFx::W1LimiterFx (bool meter)
    : Fx ("W1Limiter", std::make_unique<W1LimiterParametersWrapper>()),
      settings { { limiterMinimumGain, 1.0, 1.0 }, { limiterMinimumGain, 2.0, 1.0 }, { 0.001, 5.0, 0.2 } }
{
    // Configure comes before reset, since reset copies the targets into the smoothed values; in
    // the other order the first block would glide from the kernel's defaults.
    reconfigure();
    kernel.reset();
    if (meter)
        addTweakPoll (limitAmount, limiterMeterPollMs);
}

W1LimiterFx::~W1LimiterFx() = default;

void W1LimiterFx::reconfigure() noexcept
{
    kernel.configure (settings[threshold].value, settings[ceiling].value, settings[release].value, sampleRate.load (std::memory_order_relaxed));
}

double W1LimiterFx::getSettingValue (int i) const noexcept
{
    // Any index outside the three settings answers the meter.
    return i >= 0 && i < 3 ? settings[i].value : getLimitAmount();
}

int W1LimiterFx::getNumParameters() const
{
    return 4;
}

const TweakDescriptor& W1LimiterFx::getParameterDescriptor (int i) const
{
    return limiterDescriptors()[i];
}

const Tweak& W1LimiterFx::getParameterTweak (int i)
{
    if (i == limitAmount)
        return tweaks[i].setDouble (getLimitAmount());
    const auto& s = settings[i];
    // The inverse of the mapping in setParameterTweak: the initial release of 0.2 s reads (0.2 -
    // 0.001) / 4.999, about 0.04.
    return tweaks[i].setDouble ((s.value - s.minimum) / (s.maximum - s.minimum));
}

void W1LimiterFx::setParameterTweak (int i, const Tweak& value)
{
    if (i >= 0 && i < 3)
    {
        auto& s = settings[i];
        // Linear in the stored unit, not in decibels: 0 gives the minimum and 1 the maximum. The
        // meter's index skips this block, so writing it changes no setting.
        s.value = s.minimum + (s.maximum - s.minimum) * value.getFirstValue();
        reconfigure();
    }
    tweaks[i].assign (value);
}

juce::String W1LimiterFx::getParameterText (int i, int)
{
    switch (i)
    {
        case threshold:
        // The stored gain must be above zero for the logarithm; a gain of 1.0 shows as "0.0dB".
        case ceiling: return formatTweakValue ("%.1fdB", 20.0 * std::log10 (settings[i].value));
        case release: return juce::String (juce::roundToInt (settings[i].value * 1000.0)) + "ms";
        case limitAmount: return formatTweakValue ("%f", getLimitAmount());
        default: return {};
    }
}

void W1LimiterFx::describeUnit (audio::UnitPins& pins)
{
    pins.addInputPair ("w1In_0", "w1In_1");
    pins.addOutputPair ("w1Out_0", "w1Out_1");
}

void W1LimiterFx::prepareUnit (const audio::UnitSpec& unitSpec)
{
    // The rate is stored first because reconfigure reads it to turn the release time into a
    // per-sample coefficient.
    sampleRate.store (unitSpec.sampleRate, std::memory_order_relaxed);
    reconfigure();
    kernel.reset();
}

void W1LimiterFx::processUnit (audio::BlockHolder& holder)
{
    auto& block = *holder.buffer;
    // A block without channels leaves the meter at its previous value; a mono block passes a null
    // right row to the kernel.
    if (block.getNumChannels() < 1)
        return;
    float* right = block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr;
    const float smallest = kernel.process (block.getWritePointer (0), right, block.getNumSamples());
    // Audio thread to any reader: one float, the latest block's.
    meterValue.store (smallest, std::memory_order_relaxed);
}

// Nothing to free: the kernel keeps its buffers in fixed arrays inside this object.
void W1LimiterFx::releaseUnit() {}

core::Ref<CombinableTweak::Combinator> W1LimiterFx::getCombinator (int i)
{
    return makeCombinatorForType (getTweakDescriptor (i).type);
}
} // namespace fx
