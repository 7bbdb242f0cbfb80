#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <vector>

namespace quelbrane_engine
{
/** The process-wide table of square roots that the spectrum transforms may use for their
    magnitudes: 200,000 floats, entry i = sqrt (i / 4000).

    Created once, on first need, from any thread (creation is serialised), and kept for the
    rest of the process: transforms on audio and worker threads read it without a lock, so
    no owner may free it while one of them could still be running. */
class SquareRootTable
{
public:
    static constexpr std::int32_t size = 200000;
    static constexpr float scale = 4000.0f;

    /** Makes the table when it does not exist yet; no effect otherwise. Allocates. */
    static void createTable();
    /** The table, or null before createTable. Lock-free; any thread. */
    static const float* get() noexcept;
};

/** A forward real transform of 2^order points without scaling (JUCE's dsp::FFT) and the
    magnitudes of its first half of bins.

    The magnitude route is the square-root table (for sums of squares below 50) or the
    vector primitives' square root; with `automatic` the transform times both on random
    data when it is made, while the table exists, and keeps the faster. Tests force a route.

    Made and destroyed off the audio thread (it allocates); `magnitudes` allocates nothing
    and may run on the audio thread. One thread at a time. */
class SpectrumTransform
{
public:
    enum class MagnitudeRoute
    {
        automatic,
        table,
        library
    };

    explicit SpectrumTransform (std::int32_t order, MagnitudeRoute route = MagnitudeRoute::automatic);

    std::int32_t getSize() const noexcept { return size; }
    bool usesTableRoute() const noexcept { return tableRoute; }

    /** Transforms getSize() samples of signal (zero imaginary part) and writes |X[k]| for
        k = 0 .. getSize()/2 - 1 into out. With normalise, out is then scaled to 0..1 by
        (x - min) / (max - min) (left alone when max equals min). */
    void magnitudes (const float* signal, float* out, bool normalise) noexcept;

private:
    /** |X[k]| of count interleaved complex values into out. */
    static void magnitudesOf (const float* complexBins, float* out, std::int32_t count, bool useTable) noexcept;
    bool tableIsFaster();

    std::int32_t size;
    juce::dsp::FFT fft;
    std::vector<float> work; // 2 x size: JUCE's real transform returns interleaved complex bins
    bool tableRoute = false;
};
} // namespace quelbrane_engine
