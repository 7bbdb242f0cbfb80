/*
 * Turns hops of mono samples into a histogram of the distances between strong onsets. A hop inside
 * the analysed part becomes a magnitude spectrum, then one onset value, which the peak picker
 * judges; verdict and value are stored under the frame number. Once all hops are in, the stored
 * onsets are paired by lag. Vocoder and picker carry state between calls, so hops must arrive in
 * order, and the histogram is built once because it adds to what is there.
 */
#include "engine/graph/tempo/OnsetDetector.h"

#include "effects/zelp/Primitives.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quelbrane_engine
{
namespace
{
constexpr double peakPickerB0 = 0.16, peakPickerB1 = 0.32, peakPickerB2 = 0.16;
constexpr double peakPickerA1 = -0.5949, peakPickerA2 = 0.2348;

constexpr std::int32_t onsetCollectionLimit = 20000;
// Bounds the pair loop in buildLagHistogram: about 1,000 onsets give some 500,000 pairs, while
// 20,000 would give 200 million.
constexpr std::int32_t onsetStrongestCount = 1000;
constexpr std::int32_t onsetMinimumLag = 20;
} // namespace

PeakPicker::PeakPicker (float thresholdToUse)
    : threshold (thresholdToUse > 0.0f && thresholdToUse < 10.0f ? thresholdToUse : 0.1f)
{
}

// x1 and x2 are set anew from the first values of each pass, while y1 and y2 carry over from the
// pass before, so the order of passes matters.
void PeakPicker::filterPass (std::array<float, 7>& values) noexcept
{
    x1 = 2.0 * values[0] - values[2];
    x2 = 2.0 * values[0] - values[1];
    for (auto& value : values)
    {
        const double x = value;
        const double y = peakPickerB0 * x + peakPickerB1 * x1 + peakPickerB2 * x2 - peakPickerA1 * y1 - peakPickerA2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        value = static_cast<float> (y);
    }
}

bool PeakPicker::push (float value, float& peakValue) noexcept
{
    std::rotate (raw.begin(), raw.begin() + 1, raw.end());
    raw.back() = value;
    filtered = raw;

    // A forward pass and one over the reversed values cancel each other's delay, so a peak keeps
    // its index.
    filterPass (filtered);
    std::reverse (filtered.begin(), filtered.end());
    filterPass (filtered);
    std::reverse (filtered.begin(), filtered.end());

    const auto mean = std::accumulate (filtered.begin(), filtered.end(), 0.0f) / static_cast<float> (filtered.size());
    sorted = filtered;
    std::nth_element (sorted.begin(), sorted.begin() + 3, sorted.end());
    const auto median = sorted[3];

    // filtered[5] belongs to the push before this one and the middle thresholded value to the push
    // before that, so a peak is reported two pushes late. The delay is equal for every onset and
    // cancels out in the lags.
    std::rotate (thresholded.begin(), thresholded.begin() + 1, thresholded.end());
    thresholded.back() = filtered[5] - median - threshold * mean;

    peakValue = thresholded[1];
    return thresholded[1] > thresholded[0] && thresholded[1] > thresholded[2] && thresholded[1] > 0.0f;
}

PhaseVocoder::PhaseVocoder (std::int32_t windowSize, std::int32_t hopSize)
    : window (windowSize),
      hop (hopSize),
      hann (static_cast<size_t> (windowSize)),
      previous (static_cast<size_t> (windowSize - hopSize), 0.0f),
      frame (static_cast<size_t> (windowSize)),
      swapped (static_cast<size_t> (windowSize)),
      transform (static_cast<std::int32_t> (std::floor (std::log2 (static_cast<double> (windowSize)))))
{
    for (std::int32_t i = 0; i < window; ++i)
        hann[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (window - 1)));
}

void PhaseVocoder::process (const float* hopSamples, float* magnitudesOut) noexcept
{
    const auto kept = window - hop;
    zelp::copyFloats (frame.data(), previous.data(), kept);
    zelp::copyFloats (frame.data() + kept, hopSamples, hop);
    // Must come before the windowing below, which overwrites frame: the next hop needs these
    // samples unwindowed.
    zelp::copyFloats (previous.data(), frame.data() + hop, kept);

    zelp::multiplyFloats (frame.data(), frame.data(), hann.data(), window);
    const auto half = window / 2;
    zelp::copyFloats (swapped.data(), frame.data() + half, window - half);
    zelp::copyFloats (swapped.data() + (window - half), frame.data(), half);

    transform.magnitudes (swapped.data(), magnitudesOut, false);
    // Removes the constant offset, which would otherwise carry the largest weight, 25, in the bass
    // function.
    magnitudesOut[0] = 0.0f;
}

// capacity reads frames, which is declared and so initialised before it. A vocoder window of two
// hops yields hopSize bins, the size of magnitudes.
OnsetDetector::OnsetDetector (std::int32_t hopSize, Function functionToUse, std::int32_t maximumSamples)
    : hop (hopSize),
      function (functionToUse),
      frames (maximumSamples / hopSize),
      capacity (frames + 1000),
      onsetFlags (static_cast<size_t> (capacity), 0),
      onsetValues (static_cast<size_t> (capacity), 0.0f),
      histogram (static_cast<size_t> (capacity), 0.0),
      vocoder (2 * hopSize, hopSize),
      magnitudes (static_cast<size_t> (hopSize), 0.0f)
{
}

float OnsetDetector::onsetFunction() const noexcept
{
    double sum = 0.0;
    if (function == Function::highFrequencyContent)
    {
        for (std::int32_t k = 0; k < hop; ++k)
            sum += (k + 1) * static_cast<double> (magnitudes[static_cast<size_t> (k)]);
        return static_cast<float> (sum);
    }
    // Weights fall from 25 to 1, and the fourth power lets strong bins dominate: twice the
    // magnitude counts 16 times.
    for (std::int32_t k = 0; k < 25 && k < hop; ++k)
        sum += std::pow ((25 - k) * static_cast<double> (magnitudes[static_cast<size_t> (k)]) / 350.0, 4.0);
    return static_cast<float> (sum);
}

void OnsetDetector::step (const float* hopSamples, bool inWindow) noexcept
{
    if (! inWindow)
    {
        // Frame numbers stand for time, so skipped hops count too; otherwise onsets on both sides
        // of a gap would seem too close.
        ++frameCounter;
        return;
    }

    float energy = 0.0f;
    for (std::int32_t i = 0; i < hop; i += 4)
        energy += std::abs (hopSamples[i]);
    energy /= static_cast<float> (hop / 4);

    vocoder.process (hopSamples, magnitudes.data());
    float peakValue = 0.0f;
    const auto peak = picker.push (onsetFunction(), peakValue);

    // A block may run past the expected total; frames beyond the reserved room are counted
    // but not stored, so no input length can write outside the arrays.
    if (frameCounter < capacity)
    {
        onsetFlags[static_cast<size_t> (frameCounter)] = energy > 0.005f && peak ? 1 : 0;
        // Stored for frames without a peak as well, since the histogram reads both neighbours of
        // an onset; negative values become 0 so that no product lowers a bin.
        onsetValues[static_cast<size_t> (frameCounter)] = std::max (0.0f, peakValue);
    }
    ++frameCounter;
}

void OnsetDetector::buildLagHistogram()
{
    struct Onset
    {
        std::int32_t frame;
        float before, value, after;
    };

    std::vector<Onset> onsets;
    const auto stored = std::min (frameCounter, capacity);
    for (std::int32_t f = 0; f < stored && static_cast<std::int32_t> (onsets.size()) < onsetCollectionLimit; ++f)
    {
        if (onsetFlags[static_cast<size_t> (f)] == 0)
            continue;
        const auto valueAt = [&] (std::int32_t i) { return i >= 0 && i < stored ? onsetValues[static_cast<size_t> (i)] : 0.0f; };
        onsets.push_back ({ f, valueAt (f - 1), valueAt (f), valueAt (f + 1) });
    }

    float threshold = 0.0f;
    if (static_cast<std::int32_t> (onsets.size()) > onsetStrongestCount)
    {
        std::vector<float> values;
        values.reserve (onsets.size());
        for (const auto& onset : onsets)
            values.push_back (onset.value);
        std::nth_element (values.begin(), values.begin() + onsetStrongestCount, values.end(), std::greater<float>());
        // This is the 1,001st largest value, so at least 1,001 onsets pass, more when values tie.
        threshold = values[static_cast<size_t> (onsetStrongestCount)];
    }

    std::vector<Onset> strong;
    for (const auto& onset : onsets)
        if (onset.value >= threshold)
            strong.push_back (onset);

    auto add = [this] (std::int32_t index, double amount) {
        if (index >= 0 && index < capacity)
            histogram[static_cast<size_t> (index)] += amount;
    };
    for (size_t e = 0; e < strong.size(); ++e)
    {
        const auto& early = strong[e];
        for (size_t l = e + 1; l < strong.size(); ++l)
        {
            const auto& late = strong[l];
            const auto lag = late.frame - early.frame;
            if (lag <= onsetMinimumLag)
                continue;
            const double pe = early.before, ce = early.value, ne = early.after;
            const double pl = late.before, cl = late.value, nl = late.after;
            // Each of the three values around one onset meets each around the other, added at
            // their own distance. For onsets at frames 100 and 150 the lag is 50, and ne (101)
            // with pl (149) lands in bin 48.
            add (lag - 2, ne * pl);
            add (lag - 1, ne * cl + ce * pl);
            add (lag, ce * cl + pe * pl + ne * nl);
            add (lag + 1, pe * cl + ce * nl);
            add (lag + 2, pe * nl);
        }
    }

    // Longer lags fit into the stretch fewer times and so collect fewer pairs. The factor evens
    // this out: 2 at half the length, at most 30 near the end. j stays below frames, so the
    // divisor is at least 1.
    for (std::int32_t j = 0; j < frames && j < capacity; ++j)
        histogram[static_cast<size_t> (j)] *= std::min (30.0, static_cast<double> (frames) / (frames - j));
}
} // namespace quelbrane_engine
