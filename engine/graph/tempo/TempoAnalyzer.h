#pragma once

#include "engine/graph/tempo/OnsetDetector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quelbrane_engine
{
/** Doubles x while it lies below lo and halves it while it lies at or above hi; 0 for
    x <= 0 (and for values that are not finite). */
double foldTempo (double x, double lo, double hi) noexcept;

/** Estimates the tempo of a stretch of music, fed as interleaved blocks: two onset
    functions (high-frequency content at a 128-sample hop, bass energy at 256), the lag
    histograms of their strong onsets, a coarse scan from 12.5 to 600 bpm and a fine scan
    around its result. 96 and 192 kHz input is analysed at 48 kHz.

    One analysis per object: made, fed, analysed once, destroyed. Made, fed and analysed on
    one worker thread (everything here may allocate and take long). */
class TempoAnalyzer
{
public:
    struct Candidates
    {
        double low = 0.0;  // the tempo folded into [50, 100)
        double high = 0.0; // the tempo folded into [100, 200)
    };

    /** interleavedValues: all input values expected (frames x channels); blockValues: the
        values of each block given to feed. An input that cannot be analysed (working rate
        below 22,050 Hz, a mono block that is not a positive multiple of 2,048 samples, less
        than 10 seconds) makes an invalid analyzer that allocates nothing. */
    TempoAnalyzer (std::int64_t interleavedValues, std::int32_t inputRate, std::int64_t blockValues, bool stereo);

    bool isValid() const noexcept { return valid; }
    std::int32_t getWorkingRate() const noexcept { return workingRate; }
    std::int32_t getInputFactor() const noexcept { return factor; }
    std::int32_t getBlock() const noexcept { return block; }
    std::int32_t getTotal() const noexcept { return total; }

    /** One block of blockValues interleaved values; nothing once more than the total was
        fed, or when invalid. */
    void feed (const float* interleaved) noexcept;

    /** The tempo of what was fed, in both folds; silence gives 60 and 120. */
    Candidates analyse();

private:
    enum class ScanKind
    {
        wide,
        fine
    };

    double scan (double from, double to, double step, ScanKind kind) const noexcept;
    bool inWindow() const noexcept;
    void downMix (const float* interleaved) noexcept;

    std::int32_t total = 0;
    std::int32_t workingRate = 0;
    std::int32_t factor = 1;
    std::int32_t block = 0;
    double framesPerSecond = 0.0;
    bool valid = false;
    std::int32_t processed = 0;
    std::int32_t maximum = 0;
    std::vector<float> mono;
    std::unique_ptr<OnsetDetector> highFrequency, bass;
};
} // namespace quelbrane_engine
