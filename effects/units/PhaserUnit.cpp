/*
 * Runs the block in place through a chain of all-pass sections swept by a sine LFO, then blends
 * the result with the dry input. Setters only write atomics and raise dirty flags; process takes
 * them before each slice through applyDirtySettings, which derives the per-channel values. sweep
 * then writes one coefficient per sample, and processSlice or processSlicePair feeds samples and
 * coefficients to stepSample. prepare must supply a positive sample rate first, since process
 * leaves the buffer alone until then.
 */
#include "effects/units/PhaserUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace audio
{
namespace
{
    constexpr double phaserEpsilon = 2.220446049250313e-16;
    constexpr float phaserTwoPi = 6.2831855f;
    // Sweep corners are kept above 1 Hz so every all-pass coefficient stays inside
    // the unit circle.
    constexpr double phaserMinimumHz = 1.0;
    // Feedback and all-pass states below this are flushed to 0 after each slice, so a
    // decaying phaser never reaches the denormal range.
    constexpr float phaserStateFloor = 1.0e-15f;

    // Changes no larger than the epsilon are dropped, and so is NaN, because its comparison is
    // false. The value is stored before the flag is raised with release order, so a thread that
    // takes the flag with acquire also sees the value.
    void phaserStore (std::atomic<double>& field, std::atomic<bool>& dirty, double value) noexcept
    {
        if (std::abs (value - field.load (std::memory_order_relaxed)) > phaserEpsilon)
        {
            field.store (value, std::memory_order_relaxed);
            dirty.store (true, std::memory_order_release);
        }
    }

    float phaserFlush (float value) noexcept
    {
        return std::abs (value) < phaserStateFloor ? 0.0f : value;
    }
} // namespace

PhaserUnit::PhaserUnit() noexcept : BusUnit (2)
{
}

void PhaserUnit::setFeedback (double value) noexcept { phaserStore (feedback, feedbackDirty, value); }
void PhaserUnit::setMix (double value) noexcept { phaserStore (mix, mixDirty, value); }
// Both corners share one flag because dMin, dMax and dRange are derived together.
void PhaserUnit::setMinFrequency (double hz) noexcept { phaserStore (minFrequency, rangeDirty, hz); }
void PhaserUnit::setMaxFrequency (double hz) noexcept { phaserStore (maxFrequency, rangeDirty, hz); }
void PhaserUnit::setRate (double hz) noexcept { phaserStore (rate, rateDirty, hz); }

void PhaserUnit::markAllDirty() noexcept
{
    mixDirty.store (true, std::memory_order_relaxed);
    feedbackDirty.store (true, std::memory_order_relaxed);
    rangeDirty.store (true, std::memory_order_relaxed);
    rateDirty.store (true, std::memory_order_relaxed);
}

void PhaserUnit::prepare (const UnitSpec& unitSpec)
{
    sampleRate = unitSpec.sampleRate;
    // Range and rate are held relative to the sample rate, so they must be derived again.
    markAllDirty();
}

void PhaserUnit::applyDirtySettings() noexcept
{
    // Each flag is cleared before its value is read, so a setter landing in between raises it
    // again and the next slice picks up the change.
    if (feedbackDirty.exchange (false, std::memory_order_acquire))
    {
        const auto value = static_cast<float> (std::clamp (feedback.load (std::memory_order_relaxed), -maxFeedback, maxFeedback));
        for (auto& state : channelStates)
            state.feedback = value;
    }
    if (mixDirty.exchange (false, std::memory_order_acquire))
    {
        const auto value = static_cast<float> (mix.load (std::memory_order_relaxed));
        for (auto& state : channelStates)
            state.mix = value;
    }
    if (rangeDirty.exchange (false, std::memory_order_acquire))
    {
        // Corners become fractions of half the sample rate: at 48000 Hz, 80 Hz gives 0.0033 and
        // 12000 Hz gives 0.5. A maximum below the minimum makes the range negative, which mirrors
        // the sweep between the same corners.
        const double half = sampleRate * 0.5;
        const auto low = static_cast<float> (std::max (minFrequency.load (std::memory_order_relaxed), phaserMinimumHz) / half);
        const auto high = static_cast<float> (std::max (maxFrequency.load (std::memory_order_relaxed), phaserMinimumHz) / half);
        for (auto& state : channelStates)
        {
            state.dMin = low;
            state.dMax = high;
            state.dRange = high - low;
        }
    }
    if (rateDirty.exchange (false, std::memory_order_acquire))
    {
        // Radians per sample: 0.5 Hz at 48000 Hz gives about 0.0000654, one turn in 96000 samples.
        const auto increment = static_cast<float> (rate.load (std::memory_order_relaxed) / sampleRate) * phaserTwoPi;
        for (auto& state : channelStates)
            state.phaseIncrement = increment;
    }
}

void PhaserUnit::process (BlockHolder& holder)
{
    const bool wanted = enabled.load (std::memory_order_acquire);
    if (runState != 1 && wanted)
    {
        runState = 1;
        // The zero range and increment last only until the first slice, which derives them again
        // from the flags raised below; the phase does start from 0.
        for (auto& state : channelStates)
            state.lastOutput = state.dRange = state.phaseIncrement = state.phase = 0.0f;
        markAllDirty();
    }
    else if (runState == 1 && ! wanted)
    {
        runState = 0;
    }
    if (runState != 1 || holder.buffer == nullptr || sampleRate <= 0.0)
        return;

    auto& buffer = *holder.buffer;
    const int n = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());
    float* rows[2] = {};
    for (int c = 0; c < channels; ++c)
        rows[c] = buffer.getWritePointer (c);

    for (int start = 0; start < n; start += sliceLength)
    {
        const int count = std::min (sliceLength, n - start);
        applyDirtySettings();
        if (channels == 0)
            continue;
        float coefficients[sliceLength];
        auto& first = channelStates[0];
        auto& second = channelStates[1];
        // The channels sweep in step (one rate and range, restarted together), so the first
        // channel's coefficients serve the other, bit for bit, and the two all-pass chains
        // run side by side.
        const bool inStep = channels == 2 && second.phase == first.phase && second.phaseIncrement == first.phaseIncrement
                            && second.dMin == first.dMin && second.dRange == first.dRange;
        sweep (first, coefficients, count);
        if (inStep)
        {
            // Only the first phase was advanced, so it is copied to keep the channels in step for
            // the next slice.
            second.phase = first.phase;
            processSlicePair (first, second, rows[0] + start, rows[1] + start, coefficients, count);
            continue;
        }
        processSlice (first, rows[0] + start, coefficients, count);
        if (channels == 2)
        {
            // The phases can differ after mono blocks, which advance only the first channel. Its
            // slice is finished here, so the coefficient array can be reused.
            sweep (second, coefficients, count);
            processSlice (second, rows[1] + start, coefficients, count);
        }
    }
}

void PhaserUnit::sweep (ChannelState& state, float* coefficients, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float s = std::sin (state.phase);
        state.phase += state.phaseIncrement;
        // One subtraction covers an increment of up to a whole turn; fmod handles larger ones.
        if (state.phase > phaserTwoPi)
        {
            state.phase -= phaserTwoPi;
            if (state.phase > phaserTwoPi)
                state.phase = std::fmod (state.phase, phaserTwoPi);
        }

        // A sine of -1..1 maps to dMin..dMin + dRange. For 80 to 12000 Hz at 48000 Hz, a sine of 0
        // gives d = 0.2517 and a coefficient of 0.7483 / 1.2517 = 0.598.
        const float d = (s + 1.0f) * state.dRange * 0.5f + state.dMin;
        coefficients[i] = (1.0f - d) / (d + 1.0f);
    }
}

inline void PhaserUnit::stepSample (ChannelState& state, float& sample, float a) noexcept
{
    const float x = sample;
    float y = state.feedback * state.lastOutput + x;
    for (auto& section : state.sections)
    {
        section.coefficient = a;
        // Each section keeps the level of every frequency and shifts only its phase. The new state
        // needs this sample's out, so the order of the two lines matters.
        const float out = section.state - y * a;
        section.state = a * out + y;
        y = out;
    }
    state.lastOutput = y;
    sample = (1.0f - state.mix) * x + state.mix * y;
}

void PhaserUnit::flushState (ChannelState& state) noexcept
{
    state.lastOutput = phaserFlush (state.lastOutput);
    for (auto& section : state.sections)
        section.state = phaserFlush (section.state);
}

void PhaserUnit::processSlice (ChannelState& state, float* samples, const float* coefficients, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        stepSample (state, samples[i], coefficients[i]);
    flushState (state);
}

void PhaserUnit::processSlicePair (ChannelState& left, ChannelState& right, float* leftSamples, float* rightSamples,
                                   const float* coefficients, int count) noexcept
{
    // Each chain waits on its own previous sample only: interleaved, the two overlap.
    for (int i = 0; i < count; ++i)
    {
        stepSample (left, leftSamples[i], coefficients[i]);
        stepSample (right, rightSamples[i], coefficients[i]);
    }
    flushState (left);
    flushState (right);
}
} // namespace audio
