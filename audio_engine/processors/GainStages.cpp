/*
 * Works out how the balance, gain and volume stages of a strip scale each audio block, and applies
 * the result. Setters store atomic targets; the take functions compare a target with the gain the
 * previous block ended on, return a StripRamp and move that gain on. Taking is therefore a state
 * change that must happen once per block, either inside processBlock or by a caller that applies
 * the ramps itself. applyStripRamp runs a single ramp over a channel, while applyStripRamps merges
 * up to three of them into one pass.
 */
#include "audio_engine/processors/GainStages.h"

#include "audio_engine/processors/GainRamp.h"

#include <cmath>

namespace vorx
{
namespace
{
    // Unequal gains give a ramp, equal ones a steady state. A fade from 1 to 0 yields scale 1 to 0
    // for one block, then a clear once current is 0 too. It never returns none, so callers must
    // pick out the resting gain of 1 beforehand.
    StripRamp rampOf (float current, float target) noexcept
    {
        if (current != target)
            return { StripRamp::Kind::scale, current, target };
        if (target == 0.0f)
            return { StripRamp::Kind::clear, 0.0f, 0.0f };
        return { StripRamp::Kind::scale, target, target };
    }

    // Treats the n samples as the whole block, so pieces of a block must not be passed here. A
    // ramp of kind none matches no branch and leaves the samples alone.
    void applyStripRamp (float* samples, int n, const StripRamp& ramp) noexcept
    {
        if (ramp.kind == StripRamp::Kind::clear)
            juce::FloatVectorOperations::clear (samples, n);
        else if (ramp.kind == StripRamp::Kind::scale && ramp.start != ramp.end)
            applyGainRamp (samples, n, 0, n, ramp.start, ramp.end);
        else if (ramp.kind == StripRamp::Kind::scale)
            juce::FloatVectorOperations::multiply (samples, ramp.start, n);
    }

    // A constant stage has a step of exactly 0, so start + k x 0 is its gain and the
    // product is the one a plain multiply gives.
    template <int numStages>
    void scaleInOnePass (float* samples, int n, const StripRamp* const* stages) noexcept
    {
        float start[numStages], step[numStages];
        for (int s = 0; s < numStages; ++s)
        {
            start[s] = stages[s]->start;
            step[s] = (stages[s]->end - stages[s]->start) / static_cast<float> (n);
        }
        for (int i = 0; i < n; ++i)
        {
            // The stage order matters because each float product is rounded. With n = 4, a ramp
            // from 1 to 0 followed by a constant 0.5 multiplies sample 2 by 0.5 and then by 0.5.
            float x = samples[i];
            for (int s = 0; s < numStages; ++s)
                x *= start[s] + static_cast<float> (i) * step[s];
            samples[i] = x;
        }
    }
} // namespace

void applyStripRamps (float* samples, int n, const StripRamp* stages, int numStages) noexcept
{
    jassert (numStages <= 3);
    // Keeps the scaling stages in their order and drops those of kind none. It has room for three,
    // which is why numStages may not exceed that.
    const StripRamp* scaling[3] {};
    int numScaling = 0;
    for (int s = 0; s < numStages; ++s)
    {
        // A clear between stages gives +0 where a product would keep a sign: stage by stage.
        if (stages[s].kind == StripRamp::Kind::clear)
        {
            // Starting again at the first stage is correct: the outer loop has only collected
            // pointers so far and has changed no sample.
            for (int t = 0; t < numStages; ++t)
                applyStripRamp (samples, n, stages[t]);
            return;
        }
        if (stages[s].kind == StripRamp::Kind::scale)
            scaling[numScaling++] = &stages[s];
    }
    // scaleInOnePass divides by n.
    if (n <= 0)
        return;
    // The count is a template argument, so the inner loop over stages has a fixed length. A count
    // of 0 means that every stage was none, and the samples stay as they are.
    switch (numScaling)
    {
        case 1: scaleInOnePass<1> (samples, n, scaling); break;
        case 2: scaleInOnePass<2> (samples, n, scaling); break;
        case 3: scaleInOnePass<3> (samples, n, scaling); break;
        default: break;
    }
}

BalanceAudioProcessor::BalanceAudioProcessor() : VorxAudioProcessor ("Balance", 2, 2) {}

void BalanceAudioProcessor::setBalance (float newBalance)
{
    // A clamp relies on comparisons, which NaN defeats, so NaN goes round it to the branch that
    // sets both sides to 0.
    if (! std::isnan (newBalance))
        newBalance = juce::jlimit (0.0f, 1.0f, newBalance);
    if (newBalance == balance.load (std::memory_order_relaxed))
        return;
    balance.store (newBalance, std::memory_order_relaxed);

    // A numeric balance lowers at most one side: 0.25 gives left 1 and right 0.5, while 0.75 gives
    // left 0.5 and right 1.
    float left = 1.0f, right = 1.0f;
    if (std::isnan (newBalance))
        left = right = 0.0f;
    else if (newBalance < 0.5f)
        right = 2.0f * newBalance;
    else if (newBalance > 0.5f)
        left = 1.0f - 2.0f * (newBalance - 0.5f);
    leftTarget.store (left, std::memory_order_relaxed);
    rightTarget.store (right, std::memory_order_relaxed);
    // Comes after the stores, so that a listener reacting to the message finds the new targets.
    notifyChange();
}

void BalanceAudioProcessor::takeBlockRamps (int numSamples, int numChannels, StripRamp (&ramps)[2]) noexcept
{
    ramps[0] = ramps[1] = {};
    // An empty block keeps the ramp for the next one rather than jumping to the target.
    if (numSamples == 0)
        return;
    const float targets[2] = { leftTarget.load (std::memory_order_relaxed), rightTarget.load (std::memory_order_relaxed) };
    float* currents[2] = { &leftCurrent, &rightCurrent };
    for (int channel = 0; channel < std::min (2, numChannels); ++channel)
    {
        // A channel the block does not have keeps its current gain, and its ramp stays none.
        float& current = *currents[channel];
        if (! (current == 1.0f && targets[channel] == 1.0f))
            ramps[channel] = rampOf (current, targets[channel]);
        current = targets[channel];
    }
}

void BalanceAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    StripRamp ramps[2];
    // Taken before the silence check, so a ramp also runs its course during a cleared block. The
    // early return then avoids getWritePointer, which would drop the buffer's cleared mark.
    takeBlockRamps (buffer.getNumSamples(), buffer.getNumChannels(), ramps);
    if (buffer.hasBeenCleared())
        return;
    for (int channel = 0; channel < std::min (2, buffer.getNumChannels()); ++channel)
        applyStripRamp (buffer.getWritePointer (channel), buffer.getNumSamples(), ramps[channel]);
}

GainStageAudioProcessor::GainStageAudioProcessor (int numChannels, float maximum, float minimum)
    : VorxAudioProcessor ("Gain", numChannels, numChannels), minGain (minimum), maxGain (maximum)
{
}

void GainStageAudioProcessor::setGain (float newGain)
{
    newGain = std::isnan (newGain) ? minGain : juce::jlimit (minGain, maxGain, newGain);
    // The exchange stores and compares in one step, so of two threads setting the same new gain
    // only one sees a change.
    if (targetGain.exchange (newGain, std::memory_order_relaxed) != newGain)
        notifyChange();
}

StripRamp GainStageAudioProcessor::takeBlockRamp (int numSamples) noexcept
{
    // Read once, so the tests, the ramp and the new currentGain agree even if a setter runs
    // meanwhile.
    const float target = targetGain.load (std::memory_order_relaxed);
    // The range may reach below 0, and such gains count as silence here when both ends are at or
    // below 0.
    if (target <= 0.0f && currentGain <= 0.0f)
        return { StripRamp::Kind::clear, 0.0f, 0.0f };
    // An empty block keeps the ramp for the next one rather than jumping to the target.
    if ((target == 1.0f && currentGain == 1.0f) || numSamples == 0)
        return {};
    const auto ramp = rampOf (currentGain, target);
    // The next block starts where this ramp ends. Going from 1 to 0 over 4 samples gives factors
    // 1, 0.75, 0.5 and 0.25, and the following block is cleared.
    currentGain = target;
    return ramp;
}

void GainStageAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    // One ramp serves all channels; taking it per channel would give the second channel the
    // finished gain.
    const auto ramp = takeBlockRamp (numSamples);
    if (ramp.kind == StripRamp::Kind::clear)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.clear (channel, 0, numSamples);
        return;
    }
    if (ramp.kind == StripRamp::Kind::none || buffer.hasBeenCleared())
        return;
    for (int channel = 0; channel < numChannels; ++channel)
        applyStripRamp (buffer.getWritePointer (channel), numSamples, ramp);
}

VolumeStageAudioProcessor::VolumeStageAudioProcessor (int numChannels)
    : VorxAudioProcessor ("Volume", numChannels, numChannels), stage (numChannels, 2.0f, 0.0f)
{
}

void VolumeStageAudioProcessor::setVolume (float newVolume)
{
    // Compares the gains the stage actually holds, after clamping: asking for 3 while already at 2
    // leaves 2 and sends nothing.
    const float before = stage.getGain();
    stage.setGain (newVolume);
    if (stage.getGain() != before)
        notifyChange();
}
} // namespace vorx
