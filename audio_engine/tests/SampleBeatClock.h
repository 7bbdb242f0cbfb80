#pragma once

#include "audio_engine/clocks/BeatClock.h"

#include <cmath>
#include <cstdint>

namespace vorx::fixtures
{
/** A beat clock whose position is a whole number of samples, for offline tests that must
    know the exact sample a boundary falls on.

    Boundaries of grid q lie at sample positions k x gridSamples (q) - offsetMs x rate / 1000
    for every integer k; getBoundarySampleAtOrAfter gives the first whole sample at or after
    one, which is where a sample-exact consumer must act. Like the engine clock it answers
    0 for both distances while stopped, treats any index outside 0..10 as a one-beat grid,
    and only moves in advance() while running. Distances are divided by the rate factor;
    with a factor other than 1 the clock is no longer sample-exact. Single-threaded. */
class SampleBeatClock : public clocks::BeatClock
{
public:
    SampleBeatClock (double sampleRate, double tempo) : rate (sampleRate), bpm (tempo) {}

    void start() { running = true; }
    void stop() { running = false; }
    void setTempo (double tempo) { bpm = tempo; }
    void setRateFactor (double factor) { rateFactor = factor; }
    void setPositionSamples (std::int64_t samples) { position = samples; }
    std::int64_t getPositionSamples() const { return position; }
    double getSampleRate() const { return rate; }

    /** Moves the clock by one block, as the owner of the clock does after each block. */
    void advance (int numSamples)
    {
        if (running)
            position += numSamples;
    }

    /** Length of one grid step of the index in samples (not rounded). */
    double getGridSamples (int quantizeIndex) const
    {
        const double beats = quantizeIndex >= 0 && quantizeIndex <= 10 ? clocks::getQuantizeBeats (quantizeIndex) : 1.0;
        return bpm > 0.0 ? beats * 60.0 / bpm * rate : 0.0;
    }

    /** The first whole sample at or after the first boundary at or after the given sample. */
    std::int64_t getBoundarySampleAtOrAfter (std::int64_t from, int quantizeIndex, double offsetMs) const
    {
        const long double grid = getGridSamples (quantizeIndex);
        const long double shifted = static_cast<long double> (from) + offsetSamples (offsetMs);
        const long double k = std::ceil (shifted / grid - boundarySlack);
        const long double boundary = k * grid - offsetSamples (offsetMs);
        return static_cast<std::int64_t> (std::ceil (boundary - boundarySlack * grid));
    }

    double getPreviousBoundaryDistance (int quantizeIndex, double offsetMs) const override
    {
        if (! movesOnGrid (quantizeIndex))
            return 0.0;
        const long double grid = getGridSamples (quantizeIndex);
        const long double shifted = static_cast<long double> (position) + offsetSamples (offsetMs);
        const long double k = std::floor (shifted / grid + boundarySlack);
        return toMs (std::fmin (0.0L, k * grid - shifted));
    }

    double getNextBoundaryDistance (int quantizeIndex, double offsetMs) const override
    {
        if (! movesOnGrid (quantizeIndex))
            return 0.0;
        const long double grid = getGridSamples (quantizeIndex);
        const long double shifted = static_cast<long double> (position) + offsetSamples (offsetMs);
        const long double k = std::ceil (shifted / grid - boundarySlack);
        return toMs (std::fmax (0.0L, k * grid - shifted));
    }

    double getTempo() const override { return bpm; }
    bool isRunning() const override { return running; }
    double getRateFactor() const override { return rateFactor; }

private:
    // Grid positions closer than this fraction of a step to a boundary count as on it, so a
    // boundary on a whole sample is found exactly in spite of the division.
    static constexpr long double boundarySlack = 1.0e-12L;

    bool movesOnGrid (int quantizeIndex) const { return running && getGridSamples (quantizeIndex) > 0.0; }
    long double offsetSamples (double offsetMs) const { return static_cast<long double> (offsetMs) * rate / 1000.0L; }
    double toMs (long double samples) const { return static_cast<double> (samples * 1000.0L / rate / rateFactor); }

    double rate;
    double bpm;
    double rateFactor = 1.0;
    std::int64_t position = 0;
    bool running = false;
};
} // namespace vorx::fixtures
