#include "audio_engine/processors/GainStages.h"

#include "audio_engine/processors/GainRamp.h"

#include <cmath>

namespace vorx
{
namespace
{
    void rampStripChannel (juce::AudioBuffer<float>& buffer, int channel, float current, float target)
    {
        if (buffer.hasBeenCleared())
            return;
        const int n = buffer.getNumSamples();
        if (current != target)
            applyGainRamp (buffer.getWritePointer (channel), n, 0, n, current, target);
        else if (target == 0.0f)
            buffer.clear (channel, 0, n);
        else
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), target, n);
    }
} // namespace

BalanceAudioProcessor::BalanceAudioProcessor() : VorxAudioProcessor ("Balance", 2, 2) {}

void BalanceAudioProcessor::setBalance (float newBalance)
{
    if (! std::isnan (newBalance))
        newBalance = juce::jlimit (0.0f, 1.0f, newBalance);
    if (newBalance == balance.load (std::memory_order_relaxed))
        return;
    balance.store (newBalance, std::memory_order_relaxed);

    float left = 1.0f, right = 1.0f;
    if (std::isnan (newBalance))
        left = right = 0.0f;
    else if (newBalance < 0.5f)
        right = 2.0f * newBalance;
    else if (newBalance > 0.5f)
        left = 1.0f - 2.0f * (newBalance - 0.5f);
    leftTarget.store (left, std::memory_order_relaxed);
    rightTarget.store (right, std::memory_order_relaxed);
    notifyChange();
}

void BalanceAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // An empty block keeps the ramp for the next one rather than jumping to the target.
    if (buffer.getNumSamples() == 0)
        return;
    const float targets[2] = { leftTarget.load (std::memory_order_relaxed), rightTarget.load (std::memory_order_relaxed) };
    float* currents[2] = { &leftCurrent, &rightCurrent };
    for (int channel = 0; channel < std::min (2, buffer.getNumChannels()); ++channel)
    {
        float& current = *currents[channel];
        if (! (current == 1.0f && targets[channel] == 1.0f))
            rampStripChannel (buffer, channel, current, targets[channel]);
        current = targets[channel];
    }
}

GainStageAudioProcessor::GainStageAudioProcessor (int numChannels, float maximum, float minimum)
    : VorxAudioProcessor ("Gain", numChannels, numChannels), minGain (minimum), maxGain (maximum)
{
}

void GainStageAudioProcessor::setGain (float newGain)
{
    newGain = std::isnan (newGain) ? minGain : juce::jlimit (minGain, maxGain, newGain);
    if (targetGain.exchange (newGain, std::memory_order_relaxed) != newGain)
        notifyChange();
}

void GainStageAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const float target = targetGain.load (std::memory_order_relaxed);

    if (target <= 0.0f && currentGain <= 0.0f)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.clear (channel, 0, numSamples);
        return;
    }
    if (target == 1.0f && currentGain == 1.0f)
        return;
    // An empty block keeps the ramp for the next one rather than jumping to the target.
    if (numSamples == 0)
        return;

    for (int channel = 0; channel < numChannels; ++channel)
        rampStripChannel (buffer, channel, currentGain, target);
    currentGain = target;
}

VolumeStageAudioProcessor::VolumeStageAudioProcessor (int numChannels)
    : VorxAudioProcessor ("Volume", numChannels, numChannels), stage (numChannels, 2.0f, 0.0f)
{
}

void VolumeStageAudioProcessor::setVolume (float newVolume)
{
    const float before = stage.getGain();
    stage.setGain (newVolume);
    if (stage.getGain() != before)
        notifyChange();
}
} // namespace vorx
