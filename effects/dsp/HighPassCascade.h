#pragma once

#include "effects/dsp/PendingParameters.h"
#include "effects/dsp/Smoother.h"

#include <cmath>

namespace mofx
{
/** One second-order section of the cascade: its taps (a0 = 1) and, per channel, the last
    two inputs and outputs. */
struct HighPassSection
{
    double step (int channel, double x) noexcept
    {
        double y = b0 * x + b1 * x1[channel] + b2 * x2[channel] - a1 * y1[channel] - a2 * y2[channel];
        // A dying tail far below hearing ends in exact zeros instead of subnormals. Both
        // outputs go at once: clearing one alone would kick a resonant section into a new,
        // self-renewing ring at the clearing threshold.
        if (std::abs (y) < 1.0e-20 && std::abs (y1[channel]) < 1.0e-20)
            y1[channel] = y = 0.0;
        x2[channel] = x1[channel];
        x1[channel] = x;
        y2[channel] = y1[channel];
        y1[channel] = y;
        return y;
    }

    double a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
    double x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {};
};

/** The "Zuridi -120vE" filter: up to ten second-order high-pass sections in series
    (Audio EQ Cookbook), whose corner frequencies can be spread apart around the set
    frequency, mixed with the dry signal.

    Parameters (index: meaning, table range): 0 wet/dry 0..1, 1 unused, 2 frequency Hz
    35..8000 (glides to a new value over the next block, the sections following sample by
    sample), 3 resonance 0.1..1 (each section's Q is 12 v / stages), 4 stages 1..10,
    5 spread 0..50 (percent of the frequency, split over the stages).

    Threads: setParameter and setFilter may be called from any one thread while the audio
    thread runs process; they are applied at the start of the next process call. activate
    and the constructor must not run concurrently with process. process allocates nothing. */
class HighPassCascade
{
public:
    static constexpr int numParameters = 6;
    static constexpr int maxSections = 10;
    static constexpr double minFrequencyHz = 35.0;
    static constexpr double maxFrequencyHz = 8000.0;

    /** Inactive, with the table defaults; channels 1 is mono, anything else stereo. */
    HighPassCascade (double sampleRate, int numChannels) noexcept;

    /** on: an inactive filter takes the six values, designs its sections and becomes
        active (an active one is left as it is); off: zeroes every section and becomes
        inactive. */
    void activate (bool on, const float* values) noexcept;
    bool isActive() const noexcept { return active; }

    void setParameter (int index, float value) noexcept;
    float getParameter (int index) const noexcept;
    /** Sets frequency, resonance and spread together. */
    void setFilter (float frequency, float resonance, float spread) noexcept;

    /** Filters `frames` interleaved frames in place and returns frames; an inactive
        filter leaves the buffer alone and returns 0. */
    int process (float* samples, int frames) noexcept;

    /** The corner frequency of section i for a set frequency, stage count and spread. */
    static double sectionFrequency (double frequency, int stages, double spread, int section) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    /** Audio-side state, as of the last process call or activation. */
    int getStageCount() const noexcept { return stageCount; }
    double getDesignFrequency() const noexcept { return designFrequency; }
    const HighPassSection& getSection (int index) const noexcept { return sections[index]; }

private:
    void applyPending() noexcept;
    void setStageCount (float value) noexcept;
    void design() noexcept;
    void runFrame (float* frame, double wet) noexcept;

    double sampleRate;
    int numChannels;
    bool active = false;
    int stageCount = 4;
    double designFrequency = 65.0;
    float values[numParameters] {};
    PendingParameters<numParameters> pending;
    Smoother wetDry;
    Smoother frequency;
    HighPassSection sections[maxSections];
};
} // namespace mofx
