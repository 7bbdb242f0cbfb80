/*
 * Loads the built VST3 bundle and plays audio through it block by block, the way a host does. A
 * caller loads an instance, prepares it, then passes it to the render loop with a play head, which
 * the plug-in can query during each block. The loop feeds a sine that is a pure function of the
 * sample index, so a test can recompute any input sample and compare it with the output.
 */
#include "plugin/tests/host/PluginTestHost.h"

namespace quelbrane_plugin_host
{
juce::File vst3Bundle()
{
    return juce::File (QUELBRANE_PLUGIN_VST3_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle().getFullPathName());
    if (types.isEmpty())
    {
        error = "no plug-in found in " + vst3Bundle().getFullPathName();
        return nullptr;
    }
    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

MovingPlayHead::MovingPlayHead (double sampleRate, double bpm) : rate (sampleRate), tempo (bpm) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> MovingPlayHead::getPosition() const
{
    PositionInfo info;
    info.setTimeInSamples (samples);
    info.setTimeInSeconds ((double) samples / rate);
    info.setBpm (tempo);
    info.setTimeSignature (TimeSignature { 4, 4 });
    // Quarter notes since the start: at 120 bpm, 72000 samples at 48 kHz are 1.5 s, so 3.0. The
    // bar start below rounds down to a multiple of 4, matching the 4/4 signature.
    info.setPpqPosition ((double) samples / rate * tempo / 60.0);
    info.setPpqPositionOfLastBarStart (std::floor (*info.getPpqPosition() / 4.0) * 4.0);
    info.setIsPlaying (playing);
    return info;
}

void MovingPlayHead::advance (int count) noexcept
{
    if (playing)
        samples += count;
}

float inputSample (juce::int64 index, double sampleRate) noexcept
{
    return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) index / sampleRate);
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, MovingPlayHead& playHead, int blockSize,
                                 int totalSamples, bool silentInput)
{
    // processBlock reads its input from and writes its output to one buffer, so it needs the
    // larger of the two channel counts.
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (instance.getTotalNumOutputChannels(), totalSamples);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    instance.setPlayHead (&playHead);
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const auto count = juce::jmin (blockSize, totalSamples - start);
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and 488.
        block.setSize (channels, count, false, false, true);
        for (int i = 0; i < count; ++i)
        {
            const auto value = silentInput ? 0.0f : inputSample (start + i, instance.getSampleRate());
            for (int channel = 0; channel < channels; ++channel)
                block.setSample (channel, i, value);
        }
        midi.clear();
        instance.processBlock (block, midi);
        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            out.copyFrom (channel, start, block, channel, 0, count);
        // Moved after the block, so the plug-in sees the position of the block's first sample.
        playHead.advance (count);
    }
    // The play head belongs to the caller and may be gone before the instance is.
    instance.setPlayHead (nullptr);
    return out;
}
} // namespace quelbrane_plugin_host
