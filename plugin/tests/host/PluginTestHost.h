#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quelbrane_plugin_host
{
/** The built VST3 bundle (the build passes its path). */
juce::File vst3Bundle();

/** Loads the plug-in through JUCE's own VST3 hosting, as a host would: the bundle's
    description, then an instance at the given rate and block size. Null with the reason in
    error when it cannot. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate, int blockSize, juce::String& error);

/** A host transport: playing at a tempo, its position moving on by each block the host
    renders. */
class MovingPlayHead : public juce::AudioPlayHead
{
public:
    MovingPlayHead (double sampleRate, double bpm);

    juce::Optional<PositionInfo> getPosition() const override;
    void advance (int samples) noexcept;
    void setPlaying (bool shouldPlay) noexcept { playing = shouldPlay; }

    juce::int64 timeInSamples() const noexcept { return samples; }

private:
    double rate, tempo;
    juce::int64 samples = 0;
    bool playing = true;
};

/** Renders blocks through the instance with the play head moving: the input is a 440 Hz
    sine at half scale on both channels (0 dBFS silence when silentInput), the result every
    output sample. The instance must be prepared at the block size. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, MovingPlayHead& playHead, int blockSize,
                                 int totalSamples, bool silentInput = false);

/** The sine render feeds the plug-in, sample by sample. */
float inputSample (juce::int64 index, double sampleRate) noexcept;
} // namespace quelbrane_plugin_host
