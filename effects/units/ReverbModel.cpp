/*
 * Turns a dry signal into reverberation by running it through parallel combs and then through
 * all-passes in series, writing the mix back in place. prepare sizes the delay lines and designs
 * the cut filters for the sample rate; the setters then change only targets, gains and
 * coefficients. Changes to room size, damping and freeze raise combsChanged, and the next process
 * call hands them to the combs through updateCombs. Comb delays are set by moving each read index
 * relative to its write index, from delaySmoothers that both channels' combs share.
 */
#include "effects/units/ReverbModel.h"

#include "effects/units/UnitFilters.h"
#include "effects/zelp/Primitives.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace audio
{
namespace
{
    // Delay lengths in samples at 44100 Hz.
    constexpr std::int32_t reverbCombTuning[ReverbModel::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr std::int32_t reverbAllPassTuning[ReverbModel::numAllPasses] = { 556, 441, 341, 225 };
    constexpr float reverbAllPassFeedback = 0.5f;
    constexpr float reverbLargestSizeScale = 1.9f;

    /** Adding and taking away 0.1 in single precision sends anything below about 4e-9
        to zero, so the network's state never decays into denormals. */
    inline float flushReverbValue (float v) noexcept
    {
        // The two operations must stay in this order and in single precision: a build allowed to
        // reassociate floating-point maths could reduce them to v and lose the flush.
        return (v + 0.1f) - 0.1f;
    }

    inline float clampReverbSetting (float x) noexcept
    {
        // NaN fails the comparison and becomes 0.
        return x >= 0.0f ? std::min (x, 1.0f) : 0.0f;
    }
} // namespace

void ReverbModel::Comb::allocate (std::int32_t capacity)
{
    // At least two samples, so that setDelay's range of 1..capacity - 1 is never empty.
    buffer.assign (static_cast<std::size_t> (std::max (capacity, 2)), 0.0f);
    writeIndex = readIndex = 0;
    filterStore = 0.0f;
}

void ReverbModel::Comb::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    filterStore = 0.0f;
}

void ReverbModel::Comb::setDelay (std::int32_t samples) noexcept
{
    const auto capacity = static_cast<std::int32_t> (buffer.size());
    // With a capacity of 2000, a write index of 10 and a delay of 1000, the read index is -990 and
    // wraps to 1010. One wrap is enough because the delay stays below the capacity. A delay of 0
    // is ruled out because process reads before it writes and would fetch the oldest sample
    // instead.
    readIndex = writeIndex - std::clamp (samples, 1, capacity - 1);
    if (readIndex < 0)
        readIndex += capacity;
}

float ReverbModel::Comb::process (float input) noexcept
{
    const auto capacity = static_cast<std::int32_t> (buffer.size());
    const float y = buffer[static_cast<std::size_t> (readIndex)];
    if (++readIndex == capacity)
        readIndex = 0;
    // A one-pole low-pass inside the loop: the more damp1 keeps of the previous value, the faster
    // high frequencies die away. With damp1 0, damp2 1 and feedback 1 the delayed sample is
    // written back at full level, which is how freeze holds the tail.
    filterStore = flushReverbValue (filterStore * damp1 + y * damp2);
    buffer[static_cast<std::size_t> (writeIndex)] = flushReverbValue (input + filterStore * feedback);
    if (++writeIndex == capacity)
        writeIndex = 0;
    return y;
}

void ReverbModel::AllPass::allocate (std::int32_t length)
{
    buffer.assign (static_cast<std::size_t> (std::max (length, 1)), 0.0f);
    index = 0;
}

void ReverbModel::AllPass::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

float ReverbModel::AllPass::process (float input) noexcept
{
    // The delay is the whole buffer: the slot read here was written one full round earlier and is
    // overwritten straight after.
    const float b = buffer[static_cast<std::size_t> (index)];
    buffer[static_cast<std::size_t> (index)] = flushReverbValue (b * reverbAllPassFeedback + input);
    if (++index == static_cast<std::int32_t> (buffer.size()))
        index = 0;
    return b - input;
}

ReverbModel::ReverbModel() : filterMode (unitFilters::currentMode())
{
    highPass.type = zelp::IIRFilterType::HighPass;
    lowPass.type = zelp::IIRFilterType::LowPass;
    // Both filters must exist before prepare, which designs and resets them through these
    // pointers.
    highPassFilter = zelp::IIRFilter::create();
    lowPassFilter = zelp::IIRFilter::create();
    applyParameters (ReverbParameters {});
    prepare (tuningRate, 512);
}

ReverbModel::~ReverbModel()
{
    zelp::IIRFilter::destroy (highPassFilter);
    zelp::IIRFilter::destroy (lowPassFilter);
}

void ReverbModel::applyParameters (const ReverbParameters& block) noexcept
{
    // Only the glide's target takes the new freeze value. The current one is put back below, so
    // advanceFreeze can still notice each change and update the input gain with it.
    freezeSmoother.setTarget (clampReverbSetting (block.freeze));
    const float currentFreeze = parameters.freeze;
    parameters = block;
    parameters.freeze = currentFreeze;
    combsChanged = true;
}

std::int32_t ReverbModel::tunedLength (std::int32_t tuning) const noexcept
{
    // The product needs 64 bits: 1617 times a rate of 10000000 is far beyond 32. The result is cut
    // to whole samples, so 1116 at 48000 Hz becomes 1214.
    return static_cast<std::int32_t> (static_cast<std::int64_t> (tuning) * modelSampleRate / tuningRate);
}

void ReverbModel::setSize (float x) noexcept
{
    parameters.size = clampReverbSetting (x);
    // Maps 0..1 to 0.1..1.9; the default of 0.5 gives 1.0, the plain tuned lengths.
    sizeScale = parameters.size * 1.8f + 0.1f;
    for (std::int32_t k = 0; k < numCombs; ++k)
        delaySmoothers[k].setTarget (static_cast<float> (tunedLength (reverbCombTuning[k])) * sizeScale);
}

void ReverbModel::setWet (float x) noexcept
{
    wet = x;
    // wet1 is a side's own share and wet2 the opposite side's; together they make wet at every
    // width. Width 1 gives wet and 0, width 0 gives half of wet each.
    wet1 = wet * (width * 0.5f + 0.5f);
    wet2 = wet * (1.0f - width) * 0.5f;
}

void ReverbModel::setWidth (float x) noexcept
{
    width = x;
    setWet (wet);
}

void ReverbModel::setDry (float x) noexcept
{
    dry = x;
}

double ReverbModel::cutFrequency (double x) const noexcept
{
    const double normal = x >= 0.0 ? std::min (x, 0.9999999999999998) : 0.0;
    // At 44100 Hz, 0 gives 10 Hz and 0.5 gives 11030 Hz. Holding x just below 1 keeps the result
    // under half the sample rate.
    const double hz = normal * static_cast<double> (modelSampleRate / 2 - 10) + 10.0;
    return unitFilters::limitFrequency (hz, modelSampleRate);
}

void ReverbModel::designCut (zelp::IIRBandCutDesc& desc, zelp::IIRFilter& filter, double x) noexcept
{
    desc.order = 1;
    desc.sampleRate = modelSampleRate;
    desc.frequency = cutFrequency (x);
    zelp::IIRFilter::design (desc, filterMode);
    filter.setup (desc);
}

void ReverbModel::setLowCut (double x) noexcept
{
    parameters.lowCut = x;
    designCut (highPass, *highPassFilter, x);
}

void ReverbModel::setHighCut (double x) noexcept
{
    parameters.highCut = x;
    designCut (lowPass, *lowPassFilter, x);
}

void ReverbModel::prepare (double sampleRate, std::int32_t blockSize)
{
    // The upper bound keeps the conversion to a 32-bit integer in range; a fractional rate is cut
    // to whole Hz.
    const auto rate = static_cast<std::int32_t> (std::clamp (sampleRate, 0.0, 1.0e7));
    if (rate <= 0)
        return;
    if (temp.getNumSamples() < blockSize)
        temp.allocate (1, blockSize);
    // A new block size at the same rate keeps the tail, the glides and the filter state.
    if (prepared && rate == modelSampleRate)
        return;

    modelSampleRate = rate;
    designCut (highPass, *highPassFilter, parameters.lowCut);
    designCut (lowPass, *lowPassFilter, parameters.highCut);
    highPassFilter->reset();
    lowPassFilter->reset();

    for (std::int32_t k = 0; k < numCombs; ++k)
    {
        const std::int32_t tuned = tunedLength (reverbCombTuning[k]);
        delaySmoothers[k].setSampleRate (static_cast<float> (rate));
        delaySmoothers[k].setLengthMs (rampMs);
        delaySmoothers[k].jumpTo (static_cast<float> (tuned));
        // The longest comb at 44100 Hz gets 3072 + 23 + 2 = 3097 samples, enough for the right
        // side's largest delay of 3095. setDelay would silently shorten anything longer than the
        // capacity less 1.
        const auto capacity = static_cast<std::int32_t> (static_cast<float> (tuned) * reverbLargestSizeScale) + stereoSpread + 2;
        combsLeft[k].allocate (capacity);
        combsRight[k].allocate (capacity);
    }

    // The user's freeze setting survives a rate change even when its glide was running.
    const float freezeTarget = freezeSmoother.getTarget();
    freezeSmoother.setSampleRate (static_cast<float> (rate));
    freezeSmoother.setLengthMs (rampMs);
    freezeSmoother.jumpTo (freezeTarget);
    parameters.freeze = freezeTarget;
    // Set here because advanceFreeze changes the gain only when the freeze value moves, and after
    // the jump the two already agree.
    inputGain = freezeTarget >= 0.5f ? 0.0f : fixedInputGain;

    // The delays have just jumped to the unscaled lengths, so this starts a glide from there to
    // the current size.
    setSize (parameters.size);
    for (std::int32_t a = 0; a < numAllPasses; ++a)
    {
        allPassesLeft[a].allocate (tunedLength (reverbAllPassTuning[a]));
        // Here the spread is scaled with the rate, unlike in the combs: at 48000 Hz, 556 gives 605
        // and 579 gives 630.
        allPassesRight[a].allocate (tunedLength (reverbAllPassTuning[a] + stereoSpread));
    }
    combsChanged = true;
    setMonoDelays();
    prepared = true;
}

// Indices and glides stay where they are, so the delays survive the emptying.
void ReverbModel::clear() noexcept
{
    for (std::int32_t k = 0; k < numCombs; ++k)
    {
        combsLeft[k].clear();
        combsRight[k].clear();
    }
    for (std::int32_t a = 0; a < numAllPasses; ++a)
    {
        allPassesLeft[a].clear();
        allPassesRight[a].clear();
    }
    highPassFilter->reset();
    lowPassFilter->reset();
}

float ReverbModel::smallestNonZeroState() const noexcept
{
    // This value is returned unchanged when everything held is zero.
    float smallest = std::numeric_limits<float>::max();
    const auto scan = [&smallest] (const std::vector<float>& values) {
        for (float v : values)
            if (v != 0.0f)
                smallest = std::min (smallest, std::abs (v));
    };
    for (std::int32_t k = 0; k < numCombs; ++k)
    {
        scan (combsLeft[k].buffer);
        scan (combsRight[k].buffer);
        for (float v : { combsLeft[k].filterStore, combsRight[k].filterStore })
            if (v != 0.0f)
                smallest = std::min (smallest, std::abs (v));
    }
    for (std::int32_t a = 0; a < numAllPasses; ++a)
    {
        scan (allPassesLeft[a].buffer);
        scan (allPassesRight[a].buffer);
    }
    return smallest;
}

void ReverbModel::updateCombs() noexcept
{
    float feedback = 1.0f;
    float damp1 = 0.0f;
    if (parameters.freeze < 0.5f)
    {
        // The defaults give damp1 = 0.25 x 0.4 = 0.1 and feedback = 0.75 x 0.28 + 0.7 = 0.91.
        // Feedback tops out at 0.98, so the tail decays unless frozen.
        damp1 = clampReverbSetting (parameters.damping) * 0.4f;
        feedback = clampReverbSetting (parameters.roomSize) * 0.28f + 0.7f;
    }
    for (std::int32_t k = 0; k < numCombs; ++k)
    {
        for (Comb* comb : { &combsLeft[k], &combsRight[k] })
        {
            comb->feedback = feedback;
            comb->damp1 = damp1;
            comb->damp2 = 1.0f - damp1;
        }
    }
    combsChanged = false;
}

void ReverbModel::advanceFreeze (std::int32_t steps) noexcept
{
    // The glide advances with the samples, so freezing takes the same time whatever
    // the block size.
    for (std::int32_t i = 0; i < steps && freezeSmoother.isRamping(); ++i)
        freezeSmoother.next();
    const float value = freezeSmoother.getCurrent();
    if (value != parameters.freeze)
    {
        parameters.freeze = value;
        inputGain = value >= 0.5f ? 0.0f : fixedInputGain;
        combsChanged = true;
    }
}

void ReverbModel::setMonoDelays() noexcept
{
    for (std::int32_t k = 0; k < numCombs; ++k)
        combsLeft[k].setDelay (static_cast<std::int32_t> (delaySmoothers[k].getCurrent()));
}

void ReverbModel::processStereo (float* left, float* right, std::int32_t n) noexcept
{
    // Must come before the combsChanged check, so a freeze crossing 0.5 in this block reaches the
    // combs at once. The whole block uses the value the glide has at its end.
    advanceFreeze (n);
    if (combsChanged)
        updateCombs();

    const std::int32_t chunk = temp.getNumSamples();
    float* input = temp.getChannel (0);
    // Blocks longer than the scratch buffer are split; the chunk > 0 test avoids looping forever
    // when that buffer is empty.
    for (std::int32_t start = 0; start < n && chunk > 0; start += chunk)
    {
        const std::int32_t m = std::min (chunk, n - start);
        float* l = left + start;
        float* r = right + start;
        zelp::addFloatsPair (input, l, r, m);
        zelp::multiplyByScalar (input, inputGain, m);
        highPassFilter->process (input, m);
        lowPassFilter->process (input, m);

        for (std::int32_t i = 0; i < m; ++i)
        {
            float outL = 0.0f;
            float outR = 0.0f;
            for (std::int32_t k = 0; k < numCombs; ++k)
            {
                // Both sides take the same glide step, so next is called once per pair and sample.
                // The delay is set before the combs run, as process reads from the index it
                // places.
                const auto d = static_cast<std::int32_t> (delaySmoothers[k].next());
                combsLeft[k].setDelay (d);
                combsRight[k].setDelay (d + stereoSpread);
                outL += combsLeft[k].process (input[i]);
                outR += combsRight[k].process (input[i]);
            }
            for (std::int32_t a = 0; a < numAllPasses; ++a)
            {
                outL = allPassesLeft[a].process (outL);
                outR = allPassesRight[a].process (outR);
            }
            // The dry samples are read before the outputs overwrite them in the same rows.
            const float inL = l[i];
            const float inR = r[i];
            l[i] = outL * wet1 + outR * wet2 + inL * dry;
            r[i] = outR * wet1 + outL * wet2 + inR * dry;
        }
    }
}

void ReverbModel::processMono (float* samples, std::int32_t n) noexcept
{
    if (combsChanged)
        updateCombs();
    // Once per call is enough, because the read and write indices then move on together and keep
    // their distance.
    setMonoDelays();
    for (std::int32_t i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float input = x * inputGain;
        float out = 0.0f;
        for (std::int32_t k = 0; k < numCombs; ++k)
            out += combsLeft[k].process (input);
        for (std::int32_t a = 0; a < numAllPasses; ++a)
            out = allPassesLeft[a].process (out);
        // Only the left combs and all-passes run here, so there is no opposite side to blend
        // through wet2.
        samples[i] = out * wet1 + x * dry;
    }
}
} // namespace audio
