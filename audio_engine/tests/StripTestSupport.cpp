/*
 * Builds test tones, drives an audio processor over them and measures what comes out. A typical
 * path makes a buffer with known sines, passes it through the processor in blocks, then reads off
 * tone amplitudes or the largest sample step. None of the functions keeps state between calls.
 */
#include "audio_engine/tests/StripTestSupport.h"

#include <cmath>
#include <complex>

namespace vorx::stripfixtures
{
juce::AudioBuffer<float> makeTones (std::initializer_list<std::pair<double, float>> tones, double rate, int numSamples, int channels)
{
    juce::AudioBuffer<float> out (channels, numSamples);
    out.clear();
    for (int i = 0; i < numSamples; ++i)
    {
        double value = 0.0;
        for (const auto& [frequency, level] : tones)
            value += level * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
        for (int c = 0; c < channels; ++c)
            out.setSample (c, i, static_cast<float> (value));
    }
    return out;
}

double toneAmplitude (const float* samples, int numSamples, double frequency, double rate)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (i + 0.5) / numSamples);
        sum += window * samples[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / rate);
        windowSum += window;
    }
    // A real sine of level A puts half its amplitude at the positive frequency, so the sum has
    // magnitude A/2 times windowSum. For level 0.5 that is 0.25 * windowSum, and doubling gives
    // back 0.5.
    return 2.0 * std::abs (sum) / windowSum;
}

float largestStep (const float* samples, int numSamples)
{
    float largest = 0.0f;
    for (int i = 1; i < numSamples; ++i)
        largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
    return largest;
}

double toDecibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

juce::AudioBuffer<float> renderThrough (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize,
                                        const std::function<void (int)>& beforeBlock)
{
    // The copy only sets the size, as every sample is overwritten below. blockSize must be
    // positive for the loop to advance, and the caller prepares the processor beforehand.
    juce::AudioBuffer<float> output (input);
    juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);
    juce::MidiBuffer midi;
    int index = 0;
    for (int start = 0; start < input.getNumSamples(); start += blockSize, ++index)
    {
        const int length = std::min (blockSize, input.getNumSamples() - start);
        // The view shares block's memory but reports the real length: 1000 samples in blocks of
        // 256 end with one of 232.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), length);
        for (int c = 0; c < input.getNumChannels(); ++c)
            view.copyFrom (c, 0, input, c, start, length);
        if (beforeBlock)
            beforeBlock (index);
        processor.processBlock (view, midi);
        for (int c = 0; c < input.getNumChannels(); ++c)
            output.copyFrom (c, start, view, c, 0, length);
    }
    return output;
}
} // namespace vorx::stripfixtures
