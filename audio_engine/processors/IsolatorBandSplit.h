#pragma once

#include "effects/zelp/IIRFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace vorx
{
/** The isolator's three-band split and sum, shared by the band-split equaliser and the
    kill processor: low, mid and high bands that add back up to the input, each scaled by
    a gain that reaches a new value by a linear ramp over one block.

    The split is a crossover tree of fourth-order Linkwitz-Riley filters (two second-order
    Butterworth sections each): the high part of the low crossover is split again at the
    high crossover into mid and high, and the low band passes the high crossover's
    all-pass, so its phase matches theirs. With every gain at 1 the sum is the input
    through two all-pass filters: its magnitude is flat at every frequency, whatever the
    two crossover frequencies. Each band falls by 24 dB per octave outside its range.

    A band whose gain was 0 at the end of the last block and stays 0 costs nothing: the
    filters only it needs are neither run nor kept, and they start from an empty state when
    it comes back (its fade-in from 0 hides the start). Blocks longer than the prepared size
    are processed in pieces with the same ramps (sample k of a block of a samples gets
    start + k (end - start) / a).

    Owned by one processor; setCrossovers, setStartGain, reset and process run on its audio
    thread (or any thread while no block runs) and neither allocate nor lock; prepare and
    release allocate and run while no block runs. */
class IsolatorBandSplit
{
public:
    static constexpr int numBands = 3;

    explicit IsolatorBandSplit (int numChannels);

    /** Designs the two crossovers at the rate (frequencies kept between 1 Hz and just below
        half the rate); the delay lines are kept. */
    void setCrossovers (double lowHz, double highHz, double sampleRate) noexcept;
    double getLowCrossover() const noexcept { return lowCrossover; }
    double getHighCrossover() const noexcept { return highCrossover; }

    /** Allocates the band buffers (not on the audio thread) and clears the delay lines. */
    void prepare (int maximumBlockSize);
    void release();
    bool isPrepared() const noexcept { return blockCapacity > 0; }

    /** Clears every delay line. */
    void reset() noexcept;

    /** The gain a band starts the next block with (without a ramp from older values). */
    void setStartGain (int band, float gain) noexcept;
    float getStartGain (int band) const noexcept { return startGains[static_cast<size_t> (band)]; }

    /** Splits the buffer's first channels into the bands and sums them with their gains
        ramped from the start gains to targetGains (numBands values); the targets become
        the next block's start gains. A buffer that is not prepared for is left as it is. */
    void process (juce::AudioBuffer<float>& buffer, const float* targetGains) noexcept;

private:
    // The filter stages of one channel, in the order the tree runs them.
    enum Stage
    {
        lowCrossoverLowPass,   // the low band
        highCrossoverAllPass,  // the low band's phase match
        lowCrossoverHighPass,  // shared by mid and high
        highCrossoverLowPass,  // the mid band
        highCrossoverHighPass, // the high band
        numStages
    };

    zelp::IIRFilter& filter (int channel, Stage stage) const noexcept
    {
        return *filters[static_cast<size_t> (channel * numStages + stage)];
    }
    void setStages (Stage stage, const zelp::IIRFilterDesc& desc) noexcept;
    void resetStages (Stage stage) noexcept;
    void splitChannel (juce::AudioBuffer<float>& buffer, int channel, int offset, int length, const bool* bandActive) noexcept;

    const int numChannels;
    double lowCrossover = 0.0, highCrossover = 0.0;
    std::vector<std::unique_ptr<zelp::IIRFilter>> filters;
    std::array<bool, numStages> stageIdle {};
    std::array<float, numBands> startGains {};
    int blockCapacity = 0;
    std::vector<juce::AudioBuffer<float>> bandBuffers;
};
} // namespace vorx
