/*
 * Filters a stereo block through a low-pass and a high-pass stage and outputs the dry signal, one
 * stage, or a one-block crossfade. Setters leave values and flags in atomics; process takes the
 * flags once, lets planBlock fix each stage's cut-off for the block, then cuts the block into
 * pieces for designAt and processChunk. processChunk filters copies of the input in two work rows,
 * and the stage states decide which rows reach the output. prepare has to come first, as process
 * returns early while the sample rate is 0.
 */
#include "effects/units/BiFilterUnit.h"

#include "effects/zelp/Primitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace audio
{
namespace
{
    // At 1000 the next double is about 1.1e-13 away, well above this threshold, so the setters
    // drop repeats and let real changes through. A NaN fails the comparison too and is not stored.
    constexpr double biFilterEpsilon = 2.220446049250313e-16;
    // A cut-off of 0 Hz would put the high-pass's poles on the unit circle and a Q of 0
    // or below divides by zero; these floors keep every design stable.
    constexpr double biFilterMinimumHz = 1.0;
    constexpr double biFilterMinimumQ = 0.001;
    constexpr double biFilterDesignRate = 44100.0;

    /** Multiplies count samples by the ramp from `from` moving by `step` per sample,
        starting at the ramp's sample `offset`. */
    void biFilterRamp (float* samples, int count, double from, double step, int offset) noexcept
    {
        // The gain comes from the sample's index in the whole block, not from a running sum, so
        // pieces join without a step: with a total of 64, a fade-in piece at offset 32 starts at
        // 32/64 = 0.5.
        for (int i = 0; i < count; ++i)
            samples[i] *= static_cast<float> (from + step * (offset + i));
    }
} // namespace

BiFilterUnit::BandStage::BandStage (std::int32_t filterType)
{
    type = filterType;
    order = 2;
    biquad = false;
    sampleRate = biFilterDesignRate;
    frequency = targetFrequency.load();
    q = targetQ.load();
    for (auto& filter : filters)
    {
        zelp::IIRResoFilterDesc initial = *this;
        filter = zelp::IIRFilter::create (&initial);
    }
}

void BiFilterUnit::BandStage::setFrequency (double hz) noexcept
{
    const double current = targetFrequency.load (std::memory_order_relaxed);
    // Stored before the target changes, because planBlock measures the half-way point from here.
    // The flag goes last with release order, pairing with the acquire in planBlock, so a block
    // that sees the flag also sees both values.
    previousFrequency.store (current, std::memory_order_relaxed);
    if (std::abs (hz - current) > biFilterEpsilon)
    {
        targetFrequency.store (hz, std::memory_order_relaxed);
        frequencyChanged.store (true, std::memory_order_release);
    }
}

void BiFilterUnit::BandStage::setQ (double newQ) noexcept
{
    if (std::abs (newQ - targetQ.load (std::memory_order_relaxed)) > biFilterEpsilon)
        targetQ.store (newQ, std::memory_order_relaxed);
}

bool BiFilterUnit::BandStage::planBlock (double rate) noexcept
{
    // The exchange uses up the flag, so this may run only once per block. With a previous cut-off
    // of 1000 and a target of 3000, the flagged block aims at 3000 - 2000 * 0.5 = 2000 and the
    // next, unflagged, at 3000.
    const bool changed = frequencyChanged.exchange (false, std::memory_order_acquire);
    const double target = targetFrequency.load (std::memory_order_relaxed);
    // A new cut-off lands half-way in this block and fully in the next.
    const double wanted = changed ? target - (target - previousFrequency.load (std::memory_order_relaxed)) * 0.5 : target;
    // A rate of 48000 gives 24000 - 1 = 23999. The 1 Hz floor is applied after this ceiling, so it
    // wins at a very low rate.
    const double ceiling = std::floor (rate * 0.5) - 1.0;
    const double limited = std::max (std::min (wanted, ceiling), biFilterMinimumHz);
    const double wantedQ = std::max (targetQ.load (std::memory_order_relaxed), biFilterMinimumQ);

    sampleRate = rate;
    if (std::isfinite (wantedQ))
        q = wantedQ;
    // In a flagged block an infinite target makes the half-way value inf - inf = NaN, which passes
    // through min and max unchanged. The last block's cut-off then stays, or 50 Hz within the
    // limits if there was none yet.
    if (std::isfinite (limited))
        blockFrequency = limited;
    else if (blockFrequency <= 0.0)
        blockFrequency = std::max (std::min (50.0, ceiling), biFilterMinimumHz);
    // Kept apart from designedFrequency, which designAt moves with each slice while the glide
    // needs a fixed start. After prepare designedFrequency is 0, so the glide starts at its own
    // end and the first block needs one design.
    glideFrom = designedFrequency > 0.0 ? std::max (std::min (designedFrequency, ceiling), biFilterMinimumHz) : blockFrequency;
    return glideFrom != blockFrequency;
}

void BiFilterUnit::BandStage::designAt (double fraction) noexcept
{
    // Equal fractions give equal ratios: from 100 to 400 Hz, a quarter of the way is 100 * 4^0.25
    // = 141 Hz and half is 200 Hz. At 1 the target is taken directly, because a rounding error in
    // pow would make planBlock report a glide again.
    frequency = fraction >= 1.0 ? blockFrequency : glideFrom * std::pow (blockFrequency / glideFrom, fraction);
    // The same design again would give the same taps: a block where no control moved
    // keeps them.
    if (frequency == designedFrequency && q == designedQ && sampleRate == designedRate)
        return;
    designedFrequency = frequency;
    designedQ = q;
    designedRate = sampleRate;
    ++designCount;
    if (zelp::IIRFilter::design (*this))
        for (auto& filter : filters)
            filter->setup (*this);
}

void BiFilterUnit::BandStage::applyState (float* channel, float* work, bool channelSilent,
                                          int count, int offset, int total) const noexcept
{
    // The ramps span the whole block, and a stage's dry and filtered gains add up to 1: over 4
    // samples a fade-in gives the work row 0, 0.25, 0.5, 0.75 and the dry row 1, 0.75, 0.5, 0.25.
    // A silent dry row stays zero under such gains, so its ramp is skipped, while the filter may
    // still ring.
    const double step = 1.0 / total;
    switch (stageState)
    {
        case stageFadingIn:
            if (! channelSilent)
                biFilterRamp (channel, count, 1.0, -step, offset);
            biFilterRamp (work, count, 0.0, step, offset);
            break;
        case stageFadingOut:
            if (! channelSilent)
                biFilterRamp (channel, count, 0.0, step, offset);
            biFilterRamp (work, count, 1.0, -step, offset);
            break;
        case stageOff:
            zelp::zeroFloats (work, count);
            break;
        default:
            break;
    }
}

BiFilterUnit::BiFilterUnit()
    : BusUnit (2), low (zelp::IIRFilterType::ResonantLowPass), high (zelp::IIRFilterType::ResonantHighPass)
{
}

BiFilterUnit::~BiFilterUnit()
{
    for (auto* stage : { &low, &high })
        for (auto& filter : stage->filters)
            zelp::IIRFilter::destroy (filter);
}

void BiFilterUnit::setMode (std::int32_t newMode) noexcept
{
    if (mode.exchange (newMode, std::memory_order_relaxed) != newMode)
        modeChanged.store (true, std::memory_order_release);
}

void BiFilterUnit::prepare (const UnitSpec& unitSpec)
{
    sampleRate = unitSpec.sampleRate;
    const std::int32_t size = std::max (unitSpec.maxBlockSize, 0);
    if (workLow.getNumSamples() != size || workLow.getNumChannels() != numChannels)
    {
        workLow.allocate (numChannels, size);
        workHigh.allocate (numChannels, size);
    }
    for (auto* stage : { &low, &high })
    {
        stage->frequencyChanged.store (true);
        // Matches no planned cut-off, since those are at least 1 Hz, so the next block designs
        // anew even at an unchanged rate.
        stage->designedFrequency = 0.0;
    }
}

void BiFilterUnit::applyModeChange (std::int32_t newMode) noexcept
{
    low.frequencyChanged.store (true, std::memory_order_relaxed);
    high.frequencyChanged.store (true, std::memory_order_relaxed);
    // Only a stage that is heard may fade out; a fade-out from stageOff would start its output at
    // full gain.
    const auto sounding = [] (const BandStage& stage) { return stage.stageState == stageOn || stage.stageState == stageFadingIn; };
    switch (newMode)
    {
        case modeOff:
            for (auto* stage : { &low, &high })
                if (sounding (*stage))
                    stage->stageState = stageFadingOut;
            break;
        case modeLowPass:
            low.stageState = stageFadingIn;
            if (sounding (high))
                high.stageState = stageFadingOut;
            break;
        case modeHighPass:
            if (sounding (low))
                low.stageState = stageFadingOut;
            high.stageState = stageFadingIn;
            break;
        default:
            break;
    }
}

void BiFilterUnit::process (BlockHolder& holder)
{
    if (holder.buffer == nullptr || sampleRate <= 0.0)
        return;
    auto& buffer = *holder.buffer;
    const int n = buffer.getNumSamples();
    // A failed allocate leaves the rows at size 0. The check below then passes the block through
    // dry, as a piece size of 0 would keep the loop from advancing.
    const int chunkSize = std::min (workLow.getNumSamples(), workHigh.getNumSamples());
    // A block without samples could not carry a fade; the switch waits for the next one.
    if (n <= 0 || chunkSize <= 0)
        return;

    if (modeChanged.exchange (false, std::memory_order_acquire))
        applyModeChange (mode.load (std::memory_order_relaxed));
    const bool lowGlides = low.planBlock (sampleRate);
    const bool highGlides = high.planBlock (sampleRate);
    if (! lowGlides)
        low.designAt (1.0);
    if (! highGlides)
        high.designAt (1.0);

    // Read before getWritePointer, which resets the cleared flag of a JUCE buffer.
    const bool silent = buffer.hasBeenCleared();
    const int channels = std::min ({ numChannels, buffer.getNumChannels(), workLow.getNumChannels(), workHigh.getNumChannels() });
    float* rows[2] = {};
    for (int c = 0; c < channels; ++c)
        rows[c] = buffer.getWritePointer (c);

    // Blocks above the prepared size go through the work rows in pieces; the fades still
    // span the whole block.
    const int pieceSize = (lowGlides || highGlides) ? std::min (glideSliceLength, chunkSize) : chunkSize;
    for (int offset = 0; offset < n; offset += pieceSize)
    {
        const int count = std::min (pieceSize, n - offset);
        // Each slice is designed for the cut-off at its end: while gliding, n = 100 gives slices
        // of 32, 32, 32 and 4 with fractions 0.32, 0.64, 0.96 and 1, so the last lands exactly on
        // the block's cut-off.
        const double reached = static_cast<double> (offset + count) / n;
        if (lowGlides)
            low.designAt (reached);
        if (highGlides)
            high.designAt (reached);
        float* pieces[2] = {};
        for (int c = 0; c < channels; ++c)
            pieces[c] = rows[c] + offset;
        processChunk (pieces, channels, silent, count, offset, n);
    }

    // Fades settle here and not per piece, because the pieces of a block share one ramp.
    for (auto* stage : { &low, &high })
    {
        if (stage->stageState == stageFadingIn)
            stage->stageState = stageOn;
        else if (stage->stageState == stageFadingOut)
            stage->stageState = stageOff;
    }
}

void BiFilterUnit::processChunk (float* const* rows, int channels, bool silent, int count, int offset, int total) noexcept
{
    float* lowRows[2] = {};
    float* highRows[2] = {};
    zelp::IIRFilter* lowFilters[2] = {};
    zelp::IIRFilter* highFilters[2] = {};
    for (int c = 0; c < channels; ++c)
    {
        lowRows[c] = workLow.getChannel (c);
        highRows[c] = workHigh.getChannel (c);
        lowFilters[c] = low.filters[c].get();
        highFilters[c] = high.filters[c].get();
    }

    const bool lowFading = low.stageState == stageFadingIn || low.stageState == stageFadingOut;
    const bool highFading = high.stageState == stageFadingIn || high.stageState == stageFadingOut;

    if (! lowFading)
    {
        // A steady low stage leaves the dry row as it is, so both stages filter the same
        // input and their recursions can run side by side in one pass.
        for (int c = 0; c < channels; ++c)
        {
            zelp::copyFloats (lowRows[c], rows[c], count);
            zelp::copyFloats (highRows[c], rows[c], count);
        }
        zelp::IIRFilter::processParallel (lowFilters, lowRows, highFilters, highRows, channels, count);
        for (int c = 0; c < channels; ++c)
            low.applyState (rows[c], lowRows[c], silent, count, offset, total);
    }
    else
    {
        // Each channel sees the stages in this order: a fading low stage changes the dry
        // row that the high stage then copies.
        for (int c = 0; c < channels; ++c)
            zelp::copyFloats (lowRows[c], rows[c], count);
        zelp::IIRFilter::processChains (lowFilters, 1, lowRows, channels, count);
        for (int c = 0; c < channels; ++c)
            low.applyState (rows[c], lowRows[c], silent, count, offset, total);

        for (int c = 0; c < channels; ++c)
            zelp::copyFloats (highRows[c], rows[c], count);
        zelp::IIRFilter::processChains (highFilters, 1, highRows, channels, count);
    }
    for (int c = 0; c < channels; ++c)
        high.applyState (rows[c], highRows[c], silent, count, offset, total);

    const int fading = (lowFading ? 1 : 0) + (highFading ? 1 : 0);
    for (int c = 0; c < channels; ++c)
    {
        float* channel = rows[c];
        if (fading == 2)
        {
            zelp::addFloatsPair (channel, lowRows[c], highRows[c], count);
        }
        else if (fading == 1)
        {
            // The stage that is off marks its partner as the fading one, whose row is added to the
            // dry row already ramped the other way.
            if (high.stageState == stageOff)
                zelp::addFloats (channel, lowRows[c], count);
            if (low.stageState == stageOff)
                zelp::addFloats (channel, highRows[c], count);
        }
        else
        {
            // A steady stage replaces the dry row. With both stages off neither copy runs and the
            // input passes unchanged.
            if (low.stageState == stageOn)
                zelp::copyFloats (channel, lowRows[c], count);
            if (high.stageState == stageOn)
                zelp::copyFloats (channel, highRows[c], count);
        }
    }
}

void BiFilterUnit::release()
{
    for (auto* stage : { &low, &high })
        for (auto& filter : stage->filters)
            if (filter != nullptr)
                filter->reset();
    workLow.free();
    workHigh.free();
    sampleRate = 0.0;
}
} // namespace audio
