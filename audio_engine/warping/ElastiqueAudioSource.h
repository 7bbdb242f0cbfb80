#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/warping/ElastiqueStretcher.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace vorx
{
/** The time-stretch stage of a pad's warping source: plays its input at a tempo factor
    (pitch kept) and a pitch factor (tempo kept), two channels.

    Its owner brackets every block with beginBlock and endBlock (see ElastiqueStretcher);
    a block rendered outside them, before prepareToPlay, after releaseResources or without
    an input is silence. Inside, a block pulls from the input exactly what the stretcher
    asks for, in calls of at most the stretcher's frames per call (one call while the input
    passes by at unity), so a caller may ask for blocks of any length up to the prepared
    block size.

        stage.setStretch (1.25f);
        stage.beginBlock();
        stage.getNextAudioBlock (info);
        stage.endBlock();
        cursor.consume (stage.takeConsumedFrames());

    Threads: the factor setters may be called from any thread and reach the stretcher at
    the next block. setInput, prepareToPlay and releaseResources are the owner's and never
    run while the stage renders; rendering allocates nothing. */
class ElastiqueAudioSource : public juce::AudioSource
{
public:
    ElastiqueAudioSource();
    ElastiqueAudioSource (juce::AudioSource* input, bool ownsInput);
    /** With a time-stretch engine of the caller's making (see ElastiqueStretcher). */
    ElastiqueAudioSource (juce::AudioSource* input, bool ownsInput, ElastiqueStretcher::KitFactory makeKit);
    ~ElastiqueAudioSource() override;

    /** A different source replaces the current one (deleted when owned) and flushes the
        stretcher, so no tail of the old input reaches the new one. */
    void setInput (juce::AudioSource* source, bool owns);
    juce::AudioSource* getInput() const noexcept { return input; }

    void setPitch (float p) noexcept { pitch.store (p, std::memory_order_relaxed); }
    void setStretch (float s) noexcept { stretch.store (s, std::memory_order_relaxed); }
    float getPitch() const noexcept { return pitch.load (std::memory_order_relaxed); }
    float getStretch() const noexcept { return stretch.load (std::memory_order_relaxed); }

    void prepareToPlay (int blockSize, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    int reset() { return stretcher->reset(); }
    /** See ElastiqueStretcher::setBatchPhase. */
    void setBatchPhase (int phase) { stretcher->setBatchPhase (phase); }
    void beginBlock() { stretcher->beginBlock(); }
    void endBlock() { stretcher->endBlock(); }
    int takeConsumedFrames() { return stretcher->takeConsumedFrames(); }
    float getAppliedPitch() const noexcept { return stretcher->getAppliedPitch(); }
    float getAppliedTempo() const noexcept { return stretcher->getAppliedTempo(); }

    ElastiqueStretcher& getStretcher() noexcept { return *stretcher; }
    int getInputBufferLength() const noexcept { return inputBuffer.getNumSamples(); }

private:
    void handFactorsToStretcher() noexcept;

    std::atomic<float> pitch { 1.0f };
    std::atomic<float> stretch { 1.0f };
    bool ownsInput = false;
    bool prepared = false;
    juce::AudioSource* input = nullptr;
    std::unique_ptr<ElastiqueStretcher> stretcher;
    AlignedAudioBuffer inputBuffer;
    // The rendering thread's own record of the factors it last handed the stretcher and
    // what the stretcher kept of them (read and written only inside getNextAudioBlock).
    bool factorsHanded = false;
    float handedTempo = 1.0f, handedPitch = 1.0f, keptTempo = 1.0f, keptPitch = 1.0f;
};
} // namespace vorx
