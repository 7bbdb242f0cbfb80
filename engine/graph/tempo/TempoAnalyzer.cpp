/*
 * Estimates a tempo by testing how well the multiples of each candidate beat length hit the lags
 * found between onsets. Input blocks are mixed down to mono at the working rate and passed hop by
 * hop to two onset detectors, one at twice the hop of the other. After the last block, analyse
 * builds both histograms, scans them coarsely, refines around the winner and folds the result into
 * two ranges. It belongs after all feeding and runs once, since the histograms accumulate.
 */
#include "engine/graph/tempo/TempoAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelbrane_engine
{
namespace
{
constexpr std::int32_t tempoAnalyzerLongestInput = 26460000;
// Holds 16 hops of 128 and 8 of 256, so feed leaves no samples over at the end of a block.
constexpr std::int32_t tempoAnalyzerBlockUnit = 2048;

std::int32_t tempoScanNearestIndex (double x) noexcept
{
    return static_cast<std::int32_t> (std::floor (x + 0.5));
}
} // namespace

double foldTempo (double x, double lo, double hi) noexcept
{
    // Zero and infinity would keep the loops below running forever; the negated comparison also
    // catches NaN. The result is sure to lie in range only when hi is at least twice lo.
    if (! (x > 0.0) || ! std::isfinite (x) || lo <= 0.0 || hi <= lo)
        return 0.0;
    while (x < lo)
        x *= 2.0;
    while (x >= hi)
        x *= 0.5;
    return x;
}

TempoAnalyzer::TempoAnalyzer (std::int64_t interleavedValues, std::int32_t inputRate, std::int64_t blockValues, bool stereo)
{
    // Counts the input values behind one mono sample at the working rate: 2 for 44.1 kHz stereo, 8
    // for 192 kHz stereo.
    factor = stereo ? 2 : 1;
    workingRate = inputRate;
    if (inputRate == 96000)
    {
        workingRate = 48000;
        factor *= 2;
    }
    else if (inputRate == 192000)
    {
        workingRate = 48000;
        factor *= 4;
    }

    const auto totalSamples = interleavedValues / factor;
    const auto blockSamples = blockValues / factor;
    // The lower bound is needed besides the remainder test, which a block of 0 would pass.
    valid = blockSamples >= tempoAnalyzerBlockUnit && blockSamples % tempoAnalyzerBlockUnit == 0
            && blockSamples <= std::numeric_limits<std::int32_t>::max()
            && totalSamples >= 10LL * workingRate && totalSamples <= std::numeric_limits<std::int32_t>::max()
            && workingRate > 22049;
    if (! valid)
        return;

    total = static_cast<std::int32_t> (totalSamples);
    block = static_cast<std::int32_t> (blockSamples);
    framesPerSecond = workingRate / 128.0;
    maximum = std::min (total, tempoAnalyzerLongestInput);
    mono.assign (static_cast<size_t> (block), 0.0f);
    highFrequency = std::make_unique<OnsetDetector> (128, OnsetDetector::Function::highFrequencyContent, maximum);
    bass = std::make_unique<OnsetDetector> (256, OnsetDetector::Function::bassEnergy, maximum);
}

// Judges a whole block by its start position. Below 210 seconds everything is analysed; a
// 300-second input uses only the blocks starting between 10 and 130 and between 200 and 290
// seconds.
bool TempoAnalyzer::inWindow() const noexcept
{
    const auto rate = static_cast<std::int64_t> (workingRate);
    const std::int64_t done = processed;
    return (10 * rate < done && done < 130 * rate) || (maximum - 100 * rate < done && done < maximum - 10 * rate)
           || total < 210 * rate;
}

void TempoAnalyzer::downMix (const float* in) noexcept
{
    for (std::int32_t k = 0; k < block; ++k)
    {
        const auto* values = in + static_cast<std::int64_t> (k) * factor;
        switch (factor)
        {
            case 1: mono[static_cast<size_t> (k)] = values[0]; break;
            case 2: mono[static_cast<size_t> (k)] = 0.5f * (values[0] + values[1]); break;
            case 4: mono[static_cast<size_t> (k)] = 0.25f * (values[0] + values[1] + values[2] + values[3]); break;
            // Factor 8 is four stereo frames at 192 kHz, of which the first and third are
            // averaged.
            default: mono[static_cast<size_t> (k)] = 0.25f * (values[0] + values[1] + values[4] + values[5]); break;
        }
    }
}

void TempoAnalyzer::feed (const float* interleaved) noexcept
{
    if (! valid || processed > total)
        return;

    downMix (interleaved);
    const auto window = inWindow();
    for (std::int32_t at = 0; at + 128 <= block; at += 128)
        highFrequency->step (mono.data() + at, window);
    for (std::int32_t at = 0; at + 256 <= block; at += 256)
        bass->step (mono.data() + at, window);
    processed += block;
}

double TempoAnalyzer::scan (double from, double to, double step, ScanKind kind) const noexcept
{
    const auto& h1 = highFrequency->getHistogram();
    const auto& h2 = bass->getHistogram();
    const auto size1 = static_cast<std::int32_t> (h1.size());
    const auto size2 = static_cast<std::int32_t> (h2.size());
    const auto frames = highFrequency->getFrames();
    auto at1 = [&] (std::int32_t i) { return i >= 0 && i < size1 ? h1[static_cast<size_t> (i)] : 0.0; };
    auto at2 = [&] (std::int32_t i) { return i >= 0 && i < size2 ? h2[static_cast<size_t> (i)] : 0.0; };

    double best = 60.0, bestScore = 0.0, lowestScore = 1e99;
    const auto steps = static_cast<std::int64_t> (std::ceil ((to - from) / step));
    for (std::int64_t n = 0; n < steps; ++n)
    {
        const auto tempo = from + static_cast<double> (n) * step;
        if (tempo <= 0.0)
            continue;
        const auto lag = 60.0 / tempo * framesPerSecond;
        double s1 = 0.0, s2 = 0.0;
        std::int32_t m = 0;
        if (kind == ScanKind::wide)
        {
            const auto limit = std::min (frames, 5000);
            for (auto u = lag; u < limit; u += lag, ++m)
            {
                const auto i = tempoScanNearestIndex (u);
                // A bass frame spans two high-frequency frames, so the same time lies at half the
                // index.
                const auto j = tempoScanNearestIndex (u / 2.0);
                s1 += (at1 (i - 1) + at1 (i) + at1 (i + 1)) / u;
                s2 += (at2 (j - 1) + at2 (j) + at2 (j + 1)) / u;
            }
        }
        else
        {
            // Only multiples in the second half count, because there small tempo errors have grown
            // visible. With 3,456 frames at 44.1 kHz, 120 bpm has a lag of 172.27; going to 120.1
            // moves the first multiple by 0.14 frames but the 20th by almost 3.
            for (auto u = lag; u < frames; u += lag)
            {
                if (u <= frames / 2.0)
                    continue;
                s1 += at1 (tempoScanNearestIndex (u)) * u;
                s2 += at2 (tempoScanNearestIndex (u / 2.0)) * u;
                ++m;
            }
        }
        // A tempo whose beat is longer than the analysed stretch has no multiple to score.
        const auto score = m > 0 ? (s2 / m) * (s1 / m) : 0.0;
        // The strict comparison keeps the lowest of equal tempos, and leaves best at 60 when every
        // score is 0, as for silence.
        if (score > bestScore)
        {
            bestScore = score;
            best = tempo;
        }
        lowestScore = std::min (lowestScore, score);
    }

    // The best score must be about 32 times the lowest, or the fine scan is too flat to trust and
    // returns 0, which makes analyse keep the coarse tempo.
    if (kind == ScanKind::fine && std::log10 ((bestScore + 0.001) / (lowestScore + 0.001)) < 1.5)
        return 0.0;
    return best;
}

TempoAnalyzer::Candidates TempoAnalyzer::analyse()
{
    if (! valid)
        return {};

    highFrequency->buildLagHistogram();
    bass->buildLagHistogram();
    const auto coarse = scan (12.5, 600.0, 0.1, ScanKind::wide);
    // The step scales with the tempo: at 120 bpm it is 0.0004, about 1,000 candidates.
    const auto fine = scan (coarse - 0.2, coarse + 0.2, coarse * 0.0005 / 150.0, ScanKind::fine);
    const auto tempo = fine > 0.0 ? fine : coarse;
    return { foldTempo (tempo, 50.0, 100.0), foldTempo (tempo, 100.0, 200.0) };
}
} // namespace quelbrane_engine
