#pragma once

#include "audio_engine/processors/VorxAudioProcessor.h"

#include <atomic>

namespace vorx
{
/** What one strip stage does to one channel over a block of n samples: nothing, clear it,
    or multiply sample k by start + k (end - start) / n (a constant gain has start == end,
    and then every factor is that gain exactly). */
struct StripRamp
{
    enum class Kind { none, clear, scale };
    Kind kind = Kind::none;
    float start = 1.0f, end = 1.0f;
};

/** Runs the strip stages' ramps of one channel over its samples, in one pass when no stage
    clears: each sample goes through the stages in order, with the products one pass per
    stage gives. At most three stages. */
void applyStripRamps (float* samples, int numSamples, const StripRamp* stages, int numStages) noexcept;

/** The balance stage of a pad strip ("Balance"; 2 inputs, 2 outputs). A balance of 0.5
    leaves both sides at 1; below it the right side falls to 2b, above it the left side
    falls to 1 - 2 (b - 0.5); a balance that is not a number silences both sides. A new
    balance is reached by a linear ramp over the next block.

    Threads: setBalance from any thread (the pad processor calls it on the audio thread
    just before processBlock); the targets are atomic, and the audio thread reads them once
    per block. */
class BalanceAudioProcessor : public VorxAudioProcessor
{
public:
    BalanceAudioProcessor();

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    /** Balances outside 0..1 count as the nearest end, so a side is never inverted or
        boosted. Does nothing when the balance is unchanged. */
    void setBalance (float newBalance);
    float getBalance() const noexcept { return balance.load (std::memory_order_relaxed); }
    float getLeftTarget() const noexcept { return leftTarget.load (std::memory_order_relaxed); }
    float getRightTarget() const noexcept { return rightTarget.load (std::memory_order_relaxed); }

    /** What processBlock would do to the left (0) and right (1) channel of a block of
        numSamples and numChannels, moving the ramps on as it does; the caller then applies
        the ramps. */
    void takeBlockRamps (int numSamples, int numChannels, StripRamp (&ramps)[2]) noexcept;

private:
    std::atomic<float> leftTarget { 1.0f }, rightTarget { 1.0f };
    float leftCurrent = 1.0f, rightCurrent = 1.0f;
    std::atomic<float> balance { 0.5f };
};

/** A gain stage of a pad strip ("Gain"; N inputs, N outputs): multiplies every channel by
    its gain, reaching a new gain by a linear ramp over the next block (sample k of an
    n-sample block gets current + k (target - current) / n). At a gain of 1 it touches no
    sample; at 0 it clears the channels. The pad strip builds it with 2 channels and the
    range 0..2.

    Threads: setters from any thread; the audio thread reads the target once per block. */
class GainStageAudioProcessor : public VorxAudioProcessor
{
public:
    GainStageAudioProcessor (int numChannels, float maxGain, float minGain);

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    /** Gains are kept inside the stage's range (a gain that is not a number counts as the
        minimum); sends a change message only when the target changed. */
    void setGain (float newGain);
    float getGain() const noexcept { return targetGain.load (std::memory_order_relaxed); }
    void resetGain() { setGain (1.0f); }
    void setNormalisedGain (float normalised) { setGain (minGain + (maxGain - minGain) * normalised); }
    float getNormalisedGain() const noexcept { return (getGain() - minGain) / (maxGain - minGain); }
    juce::Range<float> getGainRange() const noexcept { return { minGain, maxGain }; }

    /** What processBlock would do to each of its channels in a block of numSamples, moving
        the ramp on as it does; the caller then applies the ramp to the channels. */
    StripRamp takeBlockRamp (int numSamples) noexcept;

private:
    std::atomic<float> targetGain { 1.0f };
    float currentGain = 1.0f;
    const float minGain, maxGain;
};

/** The volume stage of a pad strip ("Volume"; N inputs, N outputs): a gain stage of range
    0..2 inside, to which prepare, process and release are forwarded. Its own listeners
    hear of volume changes; the inner stage's listeners of gain changes. */
class VolumeStageAudioProcessor : public VorxAudioProcessor
{
public:
    explicit VolumeStageAudioProcessor (int numChannels);

    void prepareToPlay (double rate, int blockSize) override { stage.prepareToPlay (rate, blockSize); }
    void releaseResources() override { stage.releaseResources(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { stage.processBlock (buffer, midi); }

    void setVolume (float newVolume);
    float getVolume() const noexcept { return stage.getGain(); }
    GainStageAudioProcessor& getGainStage() noexcept { return stage; }

private:
    GainStageAudioProcessor stage;
};
} // namespace vorx
