#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"

#include <array>

namespace vorx
{
/** Converts the rate of an audio source with the arithmetic of JUCE's ResamplingAudioSource
    (linear interpolation, and a second-order low-pass before down-sampling or after
    up-sampling whose corner follows the ratio), block by block for the audio thread:

        LinearResamplingAudioSource resampler (&input, 2);
        resampler.setResamplingRatio (48000.0 / 44100.0);   // input samples per output sample
        resampler.prepareToPlay (512, 44100.0);

    Each output sample's position is computed from the block start instead of being stepped
    through a ring, and the filter runs over all channels in one pass, so the output agrees
    with JUCE's to float rounding while costing a fraction of it.

    getNextAudioBlock takes no lock and allocates nothing; a block longer than the one it was
    prepared for is rendered in parts. The input is not owned. Every call comes from one owner
    that serialises them with rendering. */
class LinearResamplingAudioSource : public juce::AudioSource
{
public:
    LinearResamplingAudioSource (juce::AudioSource* input, int numChannels);

    /** Input samples per output sample; takes effect at the next block. */
    void setResamplingRatio (double inputSamplesPerOutputSample);
    double getResamplingRatio() const noexcept { return ratio; }

    /** Forgets the buffered input and the filter history, as after a seek. */
    void flushBuffers() noexcept;

    /** Prepares the input for the block length and rate it will be asked for at this ratio. */
    void prepareToPlay (int blockSize, double outputRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

private:
    static constexpr int maxChannels = 32;
    static constexpr int maxHeld = 8;

    struct FilterState
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    int longestPart() const noexcept;
    /** Both answer how many input samples the part used up. */
    int renderPart (juce::AudioBuffer<float>& out, int start, int numSamples, int channels, int neededInput);
    int interpolate (float* const* out, int numSamples, int channels) noexcept;
    bool renderInPlace (juce::AudioBuffer<float>& out, int start, int numSamples, int channels, int neededInput);
    void fetchInput (int needed, int channels);
    void filter (float* const* rows, int numSamples, int channels) noexcept;
    void filterPair (float* left, float* right, int numSamples, FilterState& l, FilterState& r) const noexcept;
    void keepFilterPrimed (float* const* out, int numSamples, int channels) noexcept;

    juce::AudioSource* input;
    const int numChannels;
    double ratio = 1.0;
    // b0, b1, b2 on the input, a1, a2 on the output history (a0 = 1).
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    AlignedAudioBuffer buffer;
    int readIndex = 0;        // first buffered input sample still needed
    int available = 0;        // buffered input samples from readIndex on
    double phase = 0.0;       // position between readIndex and the next input sample, [0, 1)
    // Held in place beside the position: at ratio 1 every part updates them, and a separate
    // allocation would be one more cold line per pad and block.
    std::array<FilterState, maxChannels> states {};
};
} // namespace vorx
