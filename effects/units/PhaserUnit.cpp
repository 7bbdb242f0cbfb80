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
    markAllDirty();
}

void PhaserUnit::applyDirtySettings() noexcept
{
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
        float coefficients[sliceLength];
        const ChannelState& first = channelStates[0];
        const float firstPhase = first.phase;
        for (int c = 0; c < channels; ++c)
        {
            auto& state = channelStates[c];
            // The channels sweep in step (one rate and range, restarted together), so the
            // first channel's coefficients serve the other, bit for bit.
            const bool inStep = c > 0 && state.phase == firstPhase && state.phaseIncrement == first.phaseIncrement
                                && state.dMin == first.dMin && state.dRange == first.dRange;
            if (inStep)
                state.phase = first.phase;
            else
                sweep (state, coefficients, count);
            processSlice (state, rows[c] + start, coefficients, count);
        }
    }
}

void PhaserUnit::sweep (ChannelState& state, float* coefficients, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float s = std::sin (state.phase);
        state.phase += state.phaseIncrement;
        if (state.phase > phaserTwoPi)
        {
            state.phase -= phaserTwoPi;
            if (state.phase > phaserTwoPi)
                state.phase = std::fmod (state.phase, phaserTwoPi);
        }

        const float d = (s + 1.0f) * state.dRange * 0.5f + state.dMin;
        coefficients[i] = (1.0f - d) / (d + 1.0f);
    }
}

void PhaserUnit::processSlice (ChannelState& state, float* samples, const float* coefficients, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const float a = coefficients[i];
        float y = state.feedback * state.lastOutput + x;
        for (auto& section : state.sections)
        {
            section.coefficient = a;
            const float out = section.state - y * a;
            section.state = a * out + y;
            y = out;
        }
        state.lastOutput = y;
        samples[i] = (1.0f - state.mix) * x + state.mix * y;
    }

    state.lastOutput = phaserFlush (state.lastOutput);
    for (auto& section : state.sections)
        section.state = phaserFlush (section.state);
}
} // namespace audio
