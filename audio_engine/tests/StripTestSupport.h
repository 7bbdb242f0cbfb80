#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vorx::stripfixtures
{
/** A stereo sum of sines, each given as (frequency, peak level), `numSamples` long. */
juce::AudioBuffer<float> makeTones (std::initializer_list<std::pair<double, float>> tones, double rate, int numSamples, int channels = 2);

/** The amplitude of the sine at `frequency` in the samples, by a Hann-windowed correlation
    (other tones a few hundred hertz away leak far below 1e-4 of their level). */
double toneAmplitude (const float* samples, int numSamples, double frequency, double rate);

/** The largest |x[i] - x[i-1]| over the samples. */
float largestStep (const float* samples, int numSamples);

double toDecibels (double ratio);

/** Runs `input` through the processor block by block (the last block shorter) and answers
    the output; `beforeBlock` (block index) runs before each block, as the owner's setters
    would. */
juce::AudioBuffer<float> renderThrough (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize,
                                        const std::function<void (int)>& beforeBlock = {});

/** Counts the change messages a broadcaster delivers on the message thread. */
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};
} // namespace vorx::stripfixtures
