#pragma once

#include "effects/units/Unit.h"

#include <atomic>

namespace audio
{
/** A six-stage all-pass phaser with feedback and its own sine LFO sweeping the all-pass
    corner between the minimum and maximum frequency; mix blends dry and phased signal.

    Runs only while enabled: setEnabled is the effect's on/off request, taken at the next
    block start; switching on restarts the sweep and the feedback path. Setters run on the
    effect side (message thread) and store into atomics with dirty flags; the audio thread
    applies them at the next slice of at most 32 samples. Feedback is held within
    +-maxFeedback: at 1 the loop has unit gain at DC and would integrate the input without
    bound. */
class PhaserUnit : public BusUnit
{
public:
    static constexpr int numStages = 6;
    static constexpr int sliceLength = 32;
    static constexpr double maxFeedback = 0.99;

    PhaserUnit() noexcept;

    void prepare (const UnitSpec& unitSpec) override;
    void process (BlockHolder& holder) override;
    void release() override {}

    void setFeedback (double value) noexcept;
    void setMix (double value) noexcept;
    void setMinFrequency (double hz) noexcept;
    void setMaxFrequency (double hz) noexcept;
    void setRate (double hz) noexcept;
    void setEnabled (bool shouldRun) noexcept { enabled.store (shouldRun, std::memory_order_release); }

    double getFeedback() const noexcept { return feedback.load (std::memory_order_relaxed); }
    double getMix() const noexcept { return mix.load (std::memory_order_relaxed); }
    double getMinFrequency() const noexcept { return minFrequency.load (std::memory_order_relaxed); }
    double getMaxFrequency() const noexcept { return maxFrequency.load (std::memory_order_relaxed); }
    double getRate() const noexcept { return rate.load (std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    /** 1 while the phaser runs (audio thread's view). */
    std::int32_t getRunState() const noexcept { return runState; }

private:
    struct AllPassSection
    {
        float coefficient = 0.0f;
        float state = 0.0f;
    };

    struct ChannelState
    {
        float dMin = 0.0f;
        float dMax = 0.0f;
        float dRange = 0.0f;
        float feedback = 0.0f;
        float mix = 0.0f;
        float lastOutput = 0.0f;
        float phaseIncrement = 0.0f;
        float phase = 0.0f;
        AllPassSection sections[numStages];
    };

    void markAllDirty() noexcept;
    void applyDirtySettings() noexcept;
    /** Advances the channel's LFO over `count` samples, writing each one's all-pass coefficient. */
    void sweep (ChannelState& state, float* coefficients, int count) noexcept;
    void processSlice (ChannelState& state, float* samples, const float* coefficients, int count) noexcept;
    void processSlicePair (ChannelState& left, ChannelState& right, float* leftSamples, float* rightSamples,
                           const float* coefficients, int count) noexcept;
    static void stepSample (ChannelState& state, float& sample, float coefficient) noexcept;
    static void flushState (ChannelState& state) noexcept;

    std::atomic<double> feedback { 0.5 };
    std::atomic<double> mix { 0.5 };
    std::atomic<double> minFrequency { 80.0 };
    std::atomic<double> maxFrequency { 12000.0 };
    std::atomic<double> rate { 0.5 };
    std::atomic<bool> mixDirty { true };
    std::atomic<bool> feedbackDirty { true };
    std::atomic<bool> rangeDirty { true };
    std::atomic<bool> rateDirty { true };
    std::atomic<bool> enabled { false };
    std::int32_t runState = 0;
    double sampleRate = 0.0;
    ChannelState channelStates[2];
};
} // namespace audio
