#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/recording/AudioSink.h"
#include "remote/plov/RemoteDeviceModuleImpl.h"

#include <vector>

namespace plov
{
/** The audio sink that feeds the remote device a mono 16-bit copy of the device audio at
    44,100 Hz: the audio thread only fills the base's FIFO (input channels 0 and 1); this
    sink's thread resamples each 128-sample block, sums the channels, applies the gain
    (a ramp over one block when it changed) and hands the 16-bit samples to the module's
    audio entry.

    Threads: `prepare` on the owner's thread with the sink stopped; `processBlock` on the
    sink's thread (or the owner's, draining); `setGain` and `getGain` on any thread. */
class RemoteDeviceModule::Impl::PlovAudioThread final : public vorx::BufferingAudioSinkThread
{
public:
    static constexpr double deviceRate = 44100.0;
    static constexpr int inputBlockSize = 128;

    explicit PlovAudioThread (Impl& module);
    ~PlovAudioThread() override;

    void prepare (double sampleRate, int blockSize) override;

    void setGain (float gain) noexcept { targetGain = gain; }
    float getGain() const noexcept { return targetGain; }

    /** Output samples of one full input block: roundToInt (128 × 44,100 / sr). */
    int getWorkLength() const noexcept { return workLength; }
    double getRatio() const noexcept { return resampler.getRatio(); }

    /** JUCE's resampling algorithm (ResamplingAudioSource): linear interpolation over the
        input kept from block to block, with a second-order low-pass on each channel
        whenever the ratio is not 1 (on the input when reducing the rate, on the output
        when raising it). It consumes exactly what it is given, so a block yields as many
        output samples as fall within the input so far (at a ratio of 1, the block itself). */
    class Resampler
    {
    public:
        void prepare (int channels, int maxInput, int maxOutput);
        void setRatio (double ratio);
        double getRatio() const noexcept { return ratio; }
        /** Resamples the block into out (room for maxOutput samples per channel); answers
            the number of samples written. */
        int process (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& out);

    private:
        struct FilterState
        {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        };
        void applyFilter (float* samples, int count, FilterState& state) const noexcept;

        double ratio = 1.0;
        double coefficients[6] {};
        double subSampleOffset = 0.0;
        juce::AudioBuffer<float> pending;
        int pendingCount = 0;
        int carriedPosition = 0;
        std::vector<FilterState> filterStates;
    };

protected:
    void processBlock (const juce::AudioBuffer<float>& block) override;
    void handleOverflow() override {}

private:
    Impl& module;
    Resampler resampler;
    int workLength = inputBlockSize;
    // Room for one sample more than the work length: as the fraction carries over, a
    // block may yield the rounded-up count.
    vorx::AlignedAudioBuffer work;
    std::vector<std::int16_t> samples;
    std::atomic<float> targetGain { 1.0f };
    float currentGain = 1.0f;
};
} // namespace plov
