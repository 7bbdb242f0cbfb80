#pragma once

#include "audio_engine/scratch/ScratchMethod.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorx
{
/** The last stage of a pad's warping source: plays its input through the scratch
    resampler at a speed from 0 to 20, gliding between speeds and scaling the level with
    the speed's gain curve.

    It has a main input (the time-stretch source) and a bypass input (the media connector),
    one of which plays, chosen by the owner with setUseBypass; switching between them keeps
    the resampler's history. Inputs are owned only when said so.

        ScratchAudioSource scratch (&stretcher, false);
        scratch.setBypassInput (&connector, false);
        scratch.setDefaultGlideMs (50.0f);
        scratch.prepareToPlay (512, 44100.0);
        scratch.setSpeed (1.25f);                   // glides over 50 ms
        scratch.getNextAudioBlock (info);

    getNextAudioBlock neither allocates nor locks, and renders a block longer than the one
    prepared for in parts. One thread at a time: the owner serialises the setters with
    rendering (the warping source calls both from its own rendering). */
class ScratchAudioSource : public juce::AudioSource
{
public:
    ScratchAudioSource();
    ScratchAudioSource (juce::AudioSource* mainInput, bool ownsMainInput);
    ~ScratchAudioSource() override;
    ScratchAudioSource (const ScratchAudioSource&) = delete;
    ScratchAudioSource& operator= (const ScratchAudioSource&) = delete;

    /** A different main input replaces the old one (deleted when owned) and resets the
        resampler. */
    void setInput (juce::AudioSource* input, bool owns);
    /** A different bypass input replaces the old one (deleted when owned). */
    void setBypassInput (juce::AudioSource* input, bool owns);
    void setUseBypass (bool shouldUseBypass) noexcept { useBypass = shouldUseBypass; }
    bool isUsingBypass() const noexcept { return useBypass; }

    void setSpeed (float speed) noexcept { method.setSpeed (speed); }
    void setSpeed (float speed, float glideMs) noexcept { method.setSpeed (speed, glideMs); }
    void setDefaultGlideMs (float ms) noexcept { method.setDefaultGlideMs (ms); }
    float getDefaultGlideMs() const noexcept { return method.getDefaultGlideMs(); }
    float getCurrentSpeed() const noexcept { return method.getCurrentSpeed(); }
    void setGainCurve (int index) { method.setGainCurve (index); }
    void setGainSpeedOverride (float speed) noexcept { method.setGainSpeedOverride (speed); }
    void clearGainSpeedOverride() noexcept { method.clearGainSpeedOverride(); }
    void resetMethod() { method.reset(); }

    /** On by default: a run copied at speed 1 goes straight into the block's channels.
        Off, every frame is rendered interleaved and then taken apart: for comparing the
        two in tests. */
    void setCopyIntoChannels (bool enabled) noexcept { copyIntoChannels = enabled; }

    /** The resampler itself, for the input frames it consumed (takeAdvancedFrames). */
    ScratchMethod& getMethod() noexcept { return method; }

    /** Sizes the interleave buffer for the block and prepares the inputs for four times the
        largest block seen; the resampler asks them for no more at once (a run at high speed
        needs more, fetched in parts). */
    void prepareToPlay (int blockSize, double sampleRate) override;
    /** Releases the main input (the bypass input belongs to the owner's chain). */
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

private:
    void replace (juce::AudioSource*& slot, bool& owned, juce::AudioSource* input, bool owns);

    ScratchMethod method;
    float* interleaveBuffer = nullptr;
    int interleaveCapacity = 0; // floats
    juce::AudioSource* mainInput = nullptr;
    bool ownsMainInput = false;
    juce::AudioSource* bypassInput = nullptr;
    bool ownsBypassInput = false;
    bool useBypass = false;
    bool copyIntoChannels = true;
};
} // namespace vorx
