/*
 * Turns playback speed into gain and applies it to audio in three layouts. Each apply variant asks
 * beginRamp for a target and a step, multiplies its samples while adding the step, and ends with
 * endRamp, which stores the gain that the next call starts from. When beginRamp answers false the
 * samples and the stored gain stay as they are.
 */
#include "audio_engine/scratch/ScratchGain.h"

#include <cmath>
#include <numbers>

namespace vorx
{
float PhonoSpeedGainFunction::gain (double x) const
{
    // Both pieces give 1 at speed 1; above it the slope is gentler, so speed 2 gives 1.3238.
    return static_cast<float> (x <= 1.0 ? x : 0.3238 * x + 0.6762);
}

float QuickSpeedGainFunction::gain (double x) const
{
    // Full level is reached at a tenth of normal speed; 0.05 gives 0.5.
    return static_cast<float> (x <= 0.1 ? x / 0.1 : 1.0);
}

float LogSpeedGainFunction::gain (double x) const
{
    static const double ln10 = std::log (10.0);
    // This is the base 10 logarithm of 9x + 1, which gives 0 at speed 0 and 1 at speed 1.
    return static_cast<float> (std::log (9.0 * x + 1.0) / ln10);
}

float LowSpeedDownGainFunction::gain (double x) const
{
    static constexpr double cube = 0.1 * 0.1 * 0.1;
    // The cube fades faster than the quick curve: 0.05 gives 0.125.
    return static_cast<float> (x <= 0.1 ? x * x * x / cube : 1.0);
}

float HiSqrtLogLowLinSpeedGainFunction::gain (double x) const
{
    // Continuous at 1.5, where the logarithm's argument is e and the root is 1 / ln 1.6.
    static const double shift = std::numbers::e - 1.5;
    static const double ln16 = std::log (1.6);
    static const double offset = 1.5 - std::sqrt (1.0 / ln16);
    // Above 1.5 the gain grows slowly: speed 3 gives about 1.79.
    return static_cast<float> (x <= 1.5 ? x : std::sqrt (std::log (x + shift) / ln16) + offset);
}

const ScratchGain::SpeedGainFunction& ScratchGain::getCurve (int index)
{
    // Static objects, so the pointer setCurve stores stays valid after this call.
    static const PhonoSpeedGainFunction phono;
    static const QuickSpeedGainFunction quick;
    static const LogSpeedGainFunction logarithmic;
    static const LowSpeedDownGainFunction lowSpeedDown;
    static const HiSqrtLogLowLinSpeedGainFunction hiSqrtLog;
    static const SpeedGainFunction* const curves[numCurves] { &phono, &quick, &logarithmic, &lowSpeedDown, &hiSqrtLog };
    return index >= 0 && index < numCurves ? *curves[index] : phono;
}

bool ScratchGain::isSettledAt (double speed) const noexcept
{
    // Exact equality can hold because endRamp stores the curve's own value; a target it flushes to
    // 0 never compares as settled.
    return currentGain == function->gain (speed > 0.0 ? speed : 0.0);
}

bool ScratchGain::beginRamp (int frames, double speed, float& target, float& step) noexcept
{
    // The log curve has no value below -1/9 and the others would invert the signal.
    if (! (speed > 0.0))
        speed = 0.0;
    previousSpeed = lastSpeed;
    lastSpeed = speed;
    target = function->gain (speed);
    // Only a steady gain of 1 is skipped; a steady 0.5 still has to multiply, with a step of 0.
    if (frames <= 0 || (currentGain == target && target == 1.0f))
        return false;
    // From 1 to 0.5 over 8 frames the step is -0.0625: the first frame is scaled by 1, the last by
    // 0.5625, and the next call starts at 0.5.
    step = (target - currentGain) / static_cast<float> (frames);
    return true;
}

void ScratchGain::endRamp (float target) noexcept
{
    // The ramp lands on the target itself, not on the sum of its rounded steps, so a gain
    // back at 1 skips the arithmetic again.
    currentGain = std::abs (target) < 1.0e-24f ? 0.0f : target;
}

void ScratchGain::apply (float* interleavedStereo, int frames, double speed) noexcept
{
    float target = 1.0f, step = 0.0f;
    if (! beginRamp (frames, speed, target, step))
        return;
    float g = currentGain;
    for (int i = 0; i < frames; ++i, g += step)
    {
        interleavedStereo[2 * i] *= g;
        interleavedStereo[2 * i + 1] *= g;
    }
    endRamp (target);
}

void ScratchGain::applyMono (float* samples, int numSamples, double speed) noexcept
{
    float target = 1.0f, step = 0.0f;
    if (! beginRamp (numSamples, speed, target, step))
        return;
    float g = currentGain;
    for (int i = 0; i < numSamples; ++i, g += step)
        samples[i] *= g;
    endRamp (target);
}

void ScratchGain::apply (const juce::AudioSourceChannelInfo& block, double speed) noexcept
{
    float target = 1.0f, step = 0.0f;
    if (block.buffer == nullptr || ! beginRamp (block.numSamples, speed, target, step))
        return;
    for (int c = 0; c < block.buffer->getNumChannels(); ++c)
    {
        float* row = block.buffer->getWritePointer (c, block.startSample);
        // Every channel restarts from the same gain, so currentGain must not change until all rows
        // are done.
        float g = currentGain;
        for (int i = 0; i < block.numSamples; ++i, g += step)
            row[i] *= g;
    }
    endRamp (target);
}
} // namespace vorx
