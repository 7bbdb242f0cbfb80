#include "audio_engine/scratch/ScratchMethod.h"

#include "audio_engine/scratch/ScratchFilter.h"
#include "effects/zelp/Primitives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vorx
{
namespace
{
    constexpr int scratchTapsPerWing = ScratchFilter::zeroCrossings;
    constexpr double scratchTableStep = ScratchFilter::entriesPerCrossing;
    constexpr double scratchTableEnd = ScratchFilter::length;
}

ScratchMethod::ScratchMethod()
{
    ScratchFilter::get();
    history = zelp::allocFloats (bufferFrames * numChannels);
    zelp::zeroFloats (history, bufferFrames * numChannels);
    sourceBuffer.clear();
}

ScratchMethod::~ScratchMethod()
{
    zelp::free (history);
}

void ScratchMethod::setSource (juce::AudioSource* newSource, bool resetOnChange)
{
    if (newSource == source)
        return;
    source = newSource;
    if (resetOnChange)
        reset();
}

void ScratchMethod::reset()
{
    zelp::zeroFloats (history, bufferFrames * numChannels);
    framesAhead = 0;
    readPosition = historyFrames;
}

void ScratchMethod::setGainSpeedOverride (float speed) noexcept
{
    gainSpeedOverride = speed;
    useGainSpeedOverride = true;
}

double ScratchMethod::takeAdvancedFrames() noexcept
{
    const double frames = advancedFrames;
    advancedFrames = 0.0;
    return frames;
}

int ScratchMethod::inputSamplesFor (int samples)
{
    const double s = currentSpeed;
    interpolatorSpeed = s;
    if (! (s > 0.0))
        return samples;
    return static_cast<int> (std::ceil (static_cast<double> (samples / numChannels) * (1.0 / s))) * numChannels;
}

int ScratchMethod::render (float* interleaved, int frames)
{
    if (source == nullptr || frames <= 0)
        return 0;
    if (canCopyAtUnitySpeed())
    {
        copyAtUnitySpeed (interleaved, frames);
        return frames;
    }
    int done = 0;
    while (frames - done > chunkFrames)
    {
        renderChunk (interleaved + done * numChannels, chunkFrames);
        done += chunkFrames;
    }
    renderChunk (interleaved + done * numChannels, frames - done);
    return frames;
}

bool ScratchMethod::canCopyAtUnitySpeed() const noexcept
{
    // Nothing of this changes within a render: without a glide the speed stays, the read
    // position moves by whole frames and a gain settled at 1 stays there.
    return unitySpeedCopy && startSpeed == 1.0f && targetSpeed == 1.0f && currentSpeed == 1.0f
           && readPosition == static_cast<double> (historyFrames)
           && gain.staysAtUnity (useGainSpeedOverride ? static_cast<double> (gainSpeedOverride) : 1.0);
}

void ScratchMethod::copyAtUnitySpeed (float* out, int frames)
{
    // Every tap but the centre one lies on a zero crossing, so each chunk's output is the
    // history from frame 101 on. The chunks still read the source in the same requests as
    // the filter would and leave the same history, read position and counts, so what
    // follows (a new speed, a glide) renders exactly as if they had been interpolated. The
    // history slides along the buffer and is moved back to its start only when it reaches
    // the end, and once at the end of the render.
    updateSpeed (chunkFrames);
    interpolatorSpeed = 1.0;
    int first = 0;
    for (int done = 0; done < frames;)
    {
        const int n = std::min (chunkFrames, frames - done);
        const int validFrames = historyFrames + framesAhead;
        const int needed = scratchTapsPerWing + historyFrames + n;
        if (first + std::max (validFrames, needed) > bufferFrames)
        {
            zelp::moveFloats (history, history + first * numChannels, validFrames * numChannels);
            first = 0;
        }
        if (needed > validFrames)
            fetchInput (needed - validFrames, first);
        float* chunk = out + done * numChannels;
        zelp::copyFloats (chunk, history + (first + historyFrames) * numChannels, n * numChannels);
        framesAhead = std::max (validFrames, needed) - historyFrames - n;
        first += n;
        advancedFrames += static_cast<float> (n);
        // A no-op on the samples that keeps the gain's record of the last two speeds;
        // after two chunks it would only repeat it.
        if (done < 2 * chunkFrames)
            gain.apply (chunk, n, useGainSpeedOverride ? static_cast<double> (gainSpeedOverride) : 1.0);
        done += n;
    }
    zelp::moveFloats (history, history + first * numChannels, (historyFrames + framesAhead) * numChannels);
    holdLeft = out[(frames - 1) * numChannels];
    holdRight = out[(frames - 1) * numChannels + 1];
}

void ScratchMethod::renderChunk (float* out, int n)
{
    updateSpeed (n);
    // A stop, and also what cannot be played forwards (a negative speed, not a number).
    const float s = currentSpeed > std::numeric_limits<float>::epsilon() ? currentSpeed : 0.0f;
    interpolatorSpeed = s;
    const int taps = s == 0.0f ? 0 : std::max (static_cast<int> (std::ceil (scratchTapsPerWing * s)), scratchTapsPerWing);

    const double start = readPosition;
    const float advance = static_cast<float> (n) * s;
    const double end = start + advance;
    // The read position is stored in single precision and may round down onto frame 100;
    // the history never moves backwards.
    const int wholeEnd = std::max (static_cast<int> (std::ceil (end)), historyFrames);

    const int validFrames = historyFrames + framesAhead;
    const int needed = taps + wholeEnd;
    if (needed > validFrames)
        fetchInput (needed - validFrames);

    zelp::zeroFloats (out, n * numChannels);
    interpolate (out, n, start, s);

    const int shift = wholeEnd - historyFrames;
    const int kept = std::max (validFrames, needed) - shift;
    if (shift > 0)
        zelp::moveFloats (history, history + shift * numChannels, kept * numChannels);
    framesAhead = kept - historyFrames;
    readPosition = static_cast<float> (end - shift);
    advancedFrames += advance;

    gain.apply (out, n, useGainSpeedOverride ? static_cast<double> (gainSpeedOverride) : static_cast<double> (s));
}

void ScratchMethod::fetchInput (int frames, int firstFrame)
{
    auto& buffer = sourceBuffer.getBuffer();
    source->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, frames));
    float* destination = history + (firstFrame + historyFrames + framesAhead) * numChannels;
    const float* rows[numChannels] { buffer.getReadPointer (0), buffer.getReadPointer (1) };
    zelp::interleave (destination, rows, numChannels, frames);
    zelp::guardDenormals (destination, numChannels, frames);
    framesAhead += frames;
}

void ScratchMethod::interpolate (float* out, int n, double x, double speed) noexcept
{
    if (speed == 0.0)
        holdLastFrame (out, n);
    else if (speed <= 1.0)
        interpolateNarrow (out, n, x, speed);
    else
        interpolateWide (out, n, x, speed);
    holdLeft = out[(n - 1) * numChannels];
    holdRight = out[(n - 1) * numChannels + 1];
}

void ScratchMethod::holdLastFrame (float* out, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
    {
        out[i * numChannels] = holdLeft;
        out[i * numChannels + 1] = holdRight;
    }
}

void ScratchMethod::interpolateNarrow (float* out, int n, double x, double speed) const noexcept
{
    const auto& filter = ScratchFilter::get();
    // At speed 1 every frame of a run has the same fraction: its taps are looked up once.
    // A cache keyed on the fraction itself gives the same sums as looking each one up.
    std::array<double, 2 * scratchTapsPerWing> taps {};
    double tapsFraction = -1.0;
    for (int frame = 0; frame < n; ++frame, x += speed)
    {
        const auto i = static_cast<int> (x);
        const double fraction = x - i;
        if (fraction != tapsFraction)
        {
            const double p = fraction * scratchTableStep;
            const double q = (1.0 - fraction) * scratchTableStep;
            for (int j = 0; j < scratchTapsPerWing; ++j)
            {
                taps[static_cast<std::size_t> (j)] = filter.at (p + j * scratchTableStep);
                taps[static_cast<std::size_t> (scratchTapsPerWing + j)] = filter.at (q + j * scratchTableStep);
            }
            tapsFraction = fraction;
        }
        if (speed == 1.0 && n - frame >= 4)
        {
            // At speed 1 the rest of the run shares these taps: four frames at a time, each
            // frame's sums in the same order as below, so the results are the same.
            const int run = (n - frame) & ~3;
            interpolateFourFramesAtATime (out + frame * numChannels, run, history + i * numChannels, taps.data());
            frame += run - 1;
            x += run - 1;
            continue;
        }
        double left = 0.0, right = 0.0;
        const float* centre = history + i * numChannels;
        for (int j = 0; j < scratchTapsPerWing; ++j)
        {
            const double c = taps[static_cast<std::size_t> (j)];
            left += c * centre[-j * numChannels];
            right += c * centre[-j * numChannels + 1];
        }
        for (int j = 0; j < scratchTapsPerWing; ++j)
        {
            const double c = taps[static_cast<std::size_t> (scratchTapsPerWing + j)];
            left += c * centre[(1 + j) * numChannels];
            right += c * centre[(1 + j) * numChannels + 1];
        }
        out[frame * numChannels] = static_cast<float> (left);
        out[frame * numChannels + 1] = static_cast<float> (right);
    }
}

void ScratchMethod::interpolateFourFramesAtATime (float* out, int frames, const float* centre, const double* taps) noexcept
{
    for (int frame = 0; frame < frames; frame += 4, centre += 4 * numChannels, out += 4 * numChannels)
    {
        std::array<double, 4> left {}, right {};
        for (int j = 0; j < scratchTapsPerWing; ++j)
        {
            const double c = taps[j];
            const float* at = centre - j * numChannels;
            for (int k = 0; k < 4; ++k)
            {
                left[static_cast<std::size_t> (k)] += c * at[k * numChannels];
                right[static_cast<std::size_t> (k)] += c * at[k * numChannels + 1];
            }
        }
        for (int j = 0; j < scratchTapsPerWing; ++j)
        {
            const double c = taps[scratchTapsPerWing + j];
            const float* at = centre + (1 + j) * numChannels;
            for (int k = 0; k < 4; ++k)
            {
                left[static_cast<std::size_t> (k)] += c * at[k * numChannels];
                right[static_cast<std::size_t> (k)] += c * at[k * numChannels + 1];
            }
        }
        for (int k = 0; k < 4; ++k)
        {
            out[k * numChannels] = static_cast<float> (left[static_cast<std::size_t> (k)]);
            out[k * numChannels + 1] = static_cast<float> (right[static_cast<std::size_t> (k)]);
        }
    }
}

namespace
{
    /** One wing of the widened filter for one output frame, from the tap at phase on, each
        next tap at the last one's whole table position plus the step, until the table ends;
        samples step by stride floats from first. The whole position of the next tap is the
        last one's plus the step's whole part, an integer add instead of a floor on the path
        from tap to tap; where the rounded phase says otherwise (a step whose fraction rounds
        up onto a whole number, or a phase starting below 0) it answers false at once and the
        caller takes the frame through scratchWideFrameByFloor. */
    bool scratchWideWing (const ScratchFilter& filter, const float* first, int stride, double phase, double phaseStep,
                          int wholeStep, double& left, double& right) noexcept
    {
        if (phase < 0.0)
            return false;
        auto k = static_cast<int> (phase);
        for (const float* sample = first; phase < scratchTableEnd; sample += stride)
        {
            const auto entry = static_cast<std::size_t> (k);
            const double c = filter.coefficient[entry] + static_cast<float> (phase - k) * filter.difference[entry];
            left += c * sample[0];
            right += c * sample[1];
            phase = static_cast<double> (k) + phaseStep;
            k += wholeStep;
            if (static_cast<int> (phase) != k && phase < scratchTableEnd)
                return false;
        }
        return true;
    }

    /** One frame of the widened filter with the phase stepped through floor, tap after tap. */
    void scratchWideFrameByFloor (const ScratchFilter& filter, const float* history, int i, double fraction, double r,
                                  double phaseStep, double& left, double& right) noexcept
    {
        constexpr int channels = ScratchMethod::numChannels;
        left = 0.0;
        right = 0.0;
        int j = 0;
        for (double phase = fraction * scratchTableStep; phase < scratchTableEnd; phase = std::floor (phase) + phaseStep, ++j)
        {
            const double c = filter.at (phase);
            left += c * history[(i - j) * channels];
            right += c * history[(i - j) * channels + 1];
        }
        jassert (i - j + 1 >= 0);
        j = 0;
        for (double phase = (static_cast<float> (r) - fraction) * scratchTableStep; phase < scratchTableEnd; phase = std::floor (phase) + phaseStep, ++j)
        {
            const double c = filter.at (phase);
            left += c * history[(i + 1 + j) * channels];
            right += c * history[(i + 1 + j) * channels + 1];
        }
        jassert (i + j < ScratchMethod::bufferFrames);
    }
} // namespace

void ScratchMethod::interpolateWide (float* out, int n, double x, double speed) const noexcept
{
    // The wings take at most 100 taps at any speed up to 20 (the dropped fractions of the
    // phase add at most three to 5 x speed), within the 101 frames kept behind the read
    // position and the frames read ahead.
    const auto& filter = ScratchFilter::get();
    const double r = 1.0 / speed;
    const double phaseStep = scratchTableStep * r;
    const auto wholeStep = static_cast<int> (phaseStep);
    const double rightStart = static_cast<float> (r);
    for (int frame = 0; frame < n; ++frame, x += speed)
    {
        const auto i = static_cast<int> (x);
        const double fraction = (x - i) * r;
        double left = 0.0, right = 0.0;
        const float* centre = history + i * numChannels;
        const bool stepped = scratchWideWing (filter, centre, -numChannels, fraction * scratchTableStep, phaseStep, wholeStep, left, right)
                             && scratchWideWing (filter, centre + numChannels, numChannels, (rightStart - fraction) * scratchTableStep, phaseStep,
                                                 wholeStep, left, right);
        if (! stepped)
            scratchWideFrameByFloor (filter, history, i, fraction, r, phaseStep, left, right);
        out[frame * numChannels] = static_cast<float> (left * r);
        out[frame * numChannels + 1] = static_cast<float> (right * r);
    }
}
} // namespace vorx
