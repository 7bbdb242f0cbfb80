#pragma once

#include "engine/graph/tempo/FourierMagnitudes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quelbrane_engine
{
/** Decides whether the previous value of an onset function is a peak: the last 7 values
    are smoothed forward and backward by a fixed biquad, and the value before the newest is
    compared with its neighbours after subtracting the median and a share of the mean.
    Owned by one OnsetDetector; one thread. */
class PeakPicker
{
public:
    /** threshold: the share of the mean; 0.1 unless strictly between 0 and 10. */
    explicit PeakPicker (float threshold);

    /** Takes the next value; true when the previous thresholded value is a peak. peakValue
        receives that value either way. */
    bool push (float value, float& peakValue) noexcept;

private:
    void filterPass (std::array<float, 7>& values) noexcept;

    float threshold;
    std::array<float, 7> raw {}, filtered {}, sorted {};
    std::array<float, 3> thresholded {};
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

/** Short-time magnitude spectra of a signal given hop by hop: a Hann-windowed frame of the
    previous window - hop samples and the new hop, its halves swapped, transformed.
    Owned by one OnsetDetector; one thread. */
class PhaseVocoder
{
public:
    PhaseVocoder (std::int32_t windowSize, std::int32_t hopSize);

    /** hop: hopSize samples. magnitudesOut: windowSize / 2 values; bin 0 is set to 0. */
    void process (const float* hop, float* magnitudesOut) noexcept;

private:
    std::int32_t window, hop;
    std::vector<float> hann, previous, frame, swapped;
    SpectrumTransform transform;
};

/** One onset function of the tempo analysis over its hops: the high-frequency content
    (hop 128) or the weighted bass energy (hop 256); per frame an onset flag and value, and
    at analysis time the histogram of lags between strong onsets.
    Owned by one TempoAnalyzer; one thread. */
class OnsetDetector
{
public:
    enum class Function
    {
        highFrequencyContent,
        bassEnergy
    };

    OnsetDetector (std::int32_t hopSize, Function function, std::int32_t maximumSamples);

    /** One hop of hopSize mono samples; with inWindow false only the frame count moves. */
    void step (const float* hopSamples, bool inWindow) noexcept;

    /** Fills the lag histogram from the onsets found so far. */
    void buildLagHistogram();

    std::int32_t getFrames() const noexcept { return frames; }
    const std::vector<double>& getHistogram() const noexcept { return histogram; }

private:
    float onsetFunction() const noexcept;

    std::int32_t hop;
    Function function;
    std::int32_t frames, capacity;
    std::vector<std::uint8_t> onsetFlags;
    std::vector<float> onsetValues;
    std::vector<double> histogram;
    PhaseVocoder vocoder;
    std::vector<float> magnitudes;
    PeakPicker picker { 0.2f };
    std::int32_t frameCounter = 0;
};
} // namespace quelbrane_engine
