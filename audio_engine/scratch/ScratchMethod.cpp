#include "audio_engine/scratch/ScratchMethod.h"

#include "audio_engine/scratch/ScratchFilter.h"
#include "effects/zelp/Primitives.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace vorx
{
namespace
{
    constexpr int scratchTapsPerWing = ScratchFilter::zeroCrossings;
    constexpr double scratchTableStep = ScratchFilter::entriesPerCrossing;
    constexpr double scratchTableEnd = ScratchFilter::length;
    // Zeroed frames after the history: rows padded to the longest read a few frames past
    // what a frame's own taps reach, always with weight 0.
    constexpr int scratchHistoryPadding = 128;
}

ScratchMethod::ScratchMethod()
{
    ScratchFilter::get();
    history = zelp::allocFloats ((bufferFrames + scratchHistoryPadding) * numChannels);
    zelp::zeroFloats (history, (bufferFrames + scratchHistoryPadding) * numChannels);
    wideRows = zelp::allocDoubles (wideRowsCapacity);
    sourceBuffer.clear();
}

ScratchMethod::~ScratchMethod()
{
    zelp::free (wideRows);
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
    glided = false;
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
    // Chunks of 8 from the start of each render, the rest last: the glide steps and the
    // positions fall on the same frames whether chunks go one by one or in runs.
    for (int done = 0; done < frames;)
    {
        float* out = interleaved + done * numChannels;
        if (wholeRuns && startSpeed == targetSpeed)
        {
            done += renderRun (out, frames - done);
            continue;
        }
        glided = glided || startSpeed != targetSpeed;
        const int n = std::min (chunkFrames, frames - done);
        renderChunk (out, n);
        done += n;
    }
    return frames;
}

namespace
{
    /** Frames of interleaved stereo into one or two rows at offset at. */
    void interleavedToRows (float* const* rows, int channels, int at, const float* interleaved, int frames) noexcept
    {
        if (frames <= 0)
            return;
        if (channels == ScratchMethod::numChannels)
        {
            float* const to[ScratchMethod::numChannels] { rows[0] + at, rows[1] + at };
            zelp::deinterleave (to, interleaved, ScratchMethod::numChannels, frames);
            return;
        }
        for (int i = 0; i < frames; ++i)
            rows[0][at + i] = interleaved[i * ScratchMethod::numChannels];
    }
} // namespace

int ScratchMethod::renderRows (float* const* rows, int channels, int frames, float* scratch)
{
    if (source == nullptr || frames <= 0)
        return 0;
    jassert (channels == 1 || channels == numChannels);
    // As render, chunk for chunk; what is not a copy collects in scratch at its own frame
    // and goes to the rows before each copy and at the end.
    int pending = 0;
    for (int done = 0; done < frames;)
    {
        float* out = scratch + done * numChannels;
        if (wholeRuns && startSpeed == targetSpeed)
        {
            // A copy writes its rows at once: what was rendered before it goes first.
            interleavedToRows (rows, channels, pending, scratch + pending * numChannels, done - pending);
            pending = done;
            done += renderRun (out, frames - done, rows, channels, done);
            if (lastRunToRows)
                pending = done;
            continue;
        }
        glided = glided || startSpeed != targetSpeed;
        const int n = std::min (chunkFrames, frames - done);
        renderChunk (out, n);
        done += n;
    }
    interleavedToRows (rows, channels, pending, scratch + pending * numChannels, frames - pending);
    return frames;
}

int ScratchMethod::tapsFor (float s) noexcept
{
    return s == 0.0f ? 0 : std::max (static_cast<int> (std::ceil (scratchTapsPerWing * s)), scratchTapsPerWing);
}

namespace
{
    /** Moves a read position over a chunk of n frames at speed s as a chunk on its own
        leaves it: the history shifted by the whole frames passed beyond frame 101 (added to
        base), the position stored in single precision. Answers the chunk's last whole frame
        before the shift. */
    int stepChunk (double& position, int& base, int n, float s) noexcept
    {
        constexpr int behind = ScratchMethod::historyFrames;
        const double end = position + static_cast<float> (n) * s;
        // The read position is stored in single precision and may round down onto frame
        // 100; the history never moves backwards.
        const int wholeEnd = std::max (static_cast<int> (std::ceil (end)), behind);
        const int shift = wholeEnd - behind;
        position = static_cast<float> (end - shift);
        base += shift;
        return wholeEnd;
    }
} // namespace

int ScratchMethod::planRun (int frames, float s, int taps, int& needed, double& endPosition, int& shift) noexcept
{
    double position = readPosition;
    int base = 0;
    needed = historyFrames + framesAhead;
    int chunks = 0, done = 0;
    for (; done < frames && chunks < maxRunChunks; ++chunks)
    {
        const int n = std::min (chunkFrames, frames - done);
        runChunks[chunks] = { position, base };
        const int reach = runChunks[chunks].base + taps + stepChunk (position, base, n, s);
        // A chunk on its own always fits; a run ends before the chunk that would not.
        if (done > 0 && reach > bufferFrames)
        {
            position = runChunks[chunks].start;
            base = runChunks[chunks].base;
            break;
        }
        needed = std::max (needed, reach);
        done += n;
    }
    endPosition = position;
    shift = base;
    return done;
}

void ScratchMethod::roundOntoWholeFrame() noexcept
{
    // A glide rarely lands on a whole frame, and between two frames speed 1 means the full
    // filter on every frame for as long as the speed stays. Moving the read position by
    // less than half a frame, once, lets the input be copied from then on; the move counts
    // as consumed frames, so the positions reported stay with what is heard.
    const double whole = std::round (readPosition);
    advancedFrames += whole - readPosition;
    readPosition = whole;
}

int ScratchMethod::renderRun (float* out, int frames, float* const* rows, int channels, int rowFrame)
{
    // Without a glide every chunk of the run has the same speed: stepping it once records
    // the previous speed as each chunk would.
    updateSpeed (std::min (chunkFrames, frames));
    const float s = currentSpeed > std::numeric_limits<float>::epsilon() ? currentSpeed : 0.0f;
    interpolatorSpeed = s;
    if (std::exchange (glided, false) && s == 1.0f)
        roundOntoWholeFrame();

    const int validFrames = historyFrames + framesAhead;
    int needed = validFrames, shift = 0;
    const bool copy = unitySpeedCopy && s == 1.0f && readPosition == std::floor (readPosition);
    lastRunToRows = copy && rows != nullptr;
    if (lastRunToRows)
    {
        float* const at[numChannels] { rows[0] + rowFrame, channels > 1 ? rows[1] + rowFrame : nullptr };
        const int n = copyRunToRows (at, channels, frames, needed, shift);
        framesAhead = needed - historyFrames;
        applyGainToRows (at, channels, n, s);
        return n;
    }
    const int n = copy ? copyRun (out, frames, needed, shift) : filterRun (out, frames, s, needed, shift);
    const int kept = needed - shift;
    if (shift > 0)
        zelp::moveFloats (history, history + shift * numChannels, kept * numChannels);
    framesAhead = kept - historyFrames;
    applyGain (out, n, s);
    return n;
}

int ScratchMethod::copyRunToRows (float* const* rows, int channels, int frames, int& needed, int& shift)
{
    // The same run as copyRun: the same frames, the same request, the same history after it.
    constexpr int taps = scratchTapsPerWing;
    const auto first = static_cast<int> (readPosition);
    const int n = std::min (frames, (bufferFrames - taps - first) / chunkFrames * chunkFrames);
    const int validFrames = needed;
    needed = std::max (validFrames, first + n + taps);
    const int fetched = needed - validFrames;
    if (fetched > 0)
        fetchRows (fetched);
    auto& buffer = sourceBuffer.getBuffer();
    const float* input[numChannels] { buffer.getReadPointer (0), buffer.getReadPointer (1) };
    // Frame v of the history as it would stand with the input appended behind the valid frames.
    const auto frameAt = [&] (int v, int c) { return v < validFrames ? history[v * numChannels + c] : input[c][v - validFrames]; };

    const int fromHistory = std::min (validFrames - first, n);
    interleavedToRows (rows, channels, 0, history + first * numChannels, fromHistory);
    for (int c = 0; c < channels; ++c)
        zelp::copyFloats (rows[c] + fromHistory, input[c], n - fromHistory);
    holdLeft = frameAt (first + n - 1, 0);
    holdRight = frameAt (first + n - 1, 1);
    for (int done = 0; done < n; done += chunkFrames)
        advancedFrames += static_cast<float> (std::min (chunkFrames, n - done));

    // What the filter keeps, frames moved to needed, goes to the front of the history.
    const int moved = first + n - historyFrames;
    if (moved > 0 && moved < validFrames)
        zelp::moveFloats (history, history + moved * numChannels, (validFrames - moved) * numChannels);
    const int appendFrom = std::max (validFrames, moved);
    if (needed > appendFrom)
    {
        const float* tail[numChannels] { input[0] + (appendFrom - validFrames), input[1] + (appendFrom - validFrames) };
        zelp::interleave (history + (appendFrom - moved) * numChannels, tail, numChannels, needed - appendFrom);
    }
    needed -= moved;
    shift = 0;
    readPosition = historyFrames;
    return n;
}

int ScratchMethod::copyRun (float* out, int frames, int& needed, int& shift)
{
    // Speed 1 on a whole frame moves each chunk by its frames, so where the run ends is
    // known without stepping through it, and its output is the history from the read
    // position on (every tap but the centre one lies on a zero crossing).
    constexpr int taps = scratchTapsPerWing;
    const auto first = static_cast<int> (readPosition);
    const int n = std::min (frames, (bufferFrames - taps - first) / chunkFrames * chunkFrames);
    const int validFrames = needed;
    needed = std::max (validFrames, first + n + taps);
    if (needed > validFrames)
        fetchInput (needed - validFrames);
    zelp::copyFloats (out, history + first * numChannels, n * numChannels);
    holdLeft = out[(n - 1) * numChannels];
    holdRight = out[(n - 1) * numChannels + 1];
    // Chunk by chunk, as the count may hold a fraction from an earlier speed.
    for (int done = 0; done < n; done += chunkFrames)
        advancedFrames += static_cast<float> (std::min (chunkFrames, n - done));
    shift = first + n - historyFrames;
    readPosition = historyFrames;
    return n;
}

int ScratchMethod::filterRun (float* out, int frames, float s, int& needed, int& shift)
{
    const int taps = tapsFor (s);
    const int validFrames = needed;
    double endPosition = readPosition;
    const int n = planRun (frames, s, taps, needed, endPosition, shift);
    if (needed > validFrames)
        fetchInput (needed - validFrames);
    const bool byRows = s > 1.0f && preparedWideRows && prepareWideRows (s);
    if (byRows)
        interpolateWideByRows (out, n, s);
    for (int c = 0, done = 0; done < n; ++c)
    {
        const int chunk = std::min (chunkFrames, n - done);
        if (! byRows)
        {
            float* at = out + done * numChannels;
            zelp::zeroFloats (at, chunk * numChannels);
            interpolate (at, chunk, history + runChunks[c].base * numChannels, runChunks[c].start, s);
        }
        advancedFrames += static_cast<float> (chunk) * s;
        done += chunk;
    }
    readPosition = endPosition;
    return n;
}

void ScratchMethod::applyGain (float* out, int frames, float s) noexcept
{
    const double g = useGainSpeedOverride ? static_cast<double> (gainSpeedOverride) : static_cast<double> (s);
    // The gain ramps over the first chunk; once on its target a single pass over the rest
    // multiplies as one pass per chunk would.
    const int first = std::min (chunkFrames, frames);
    gain.apply (out, first, g);
    if (gain.isSettledAt (g))
    {
        if (frames > first)
            gain.apply (out + first * numChannels, frames - first, g);
        return;
    }
    for (int done = first; done < frames; done += chunkFrames)
        gain.apply (out + done * numChannels, std::min (chunkFrames, frames - done), g);
}

void ScratchMethod::applyGainToRows (float* const* rows, int channels, int frames, float s) noexcept
{
    // applyGain on rows: the same ramps over the same frames.
    const double g = useGainSpeedOverride ? static_cast<double> (gainSpeedOverride) : static_cast<double> (s);
    juce::AudioBuffer<float> block (rows, channels, frames); // refers to the rows, allocates nothing
    const int first = std::min (chunkFrames, frames);
    gain.apply (juce::AudioSourceChannelInfo (&block, 0, first), g);
    if (gain.isSettledAt (g))
    {
        if (frames > first)
            gain.apply (juce::AudioSourceChannelInfo (&block, first, frames - first), g);
        return;
    }
    for (int done = first; done < frames; done += chunkFrames)
        gain.apply (juce::AudioSourceChannelInfo (&block, done, std::min (chunkFrames, frames - done)), g);
}

void ScratchMethod::renderChunk (float* out, int n)
{
    updateSpeed (n);
    // A stop, and also what cannot be played forwards (a negative speed, not a number).
    const float s = currentSpeed > std::numeric_limits<float>::epsilon() ? currentSpeed : 0.0f;
    interpolatorSpeed = s;
    const int taps = tapsFor (s);

    const double start = readPosition;
    double position = start;
    int shift = 0;
    const int wholeEnd = stepChunk (position, shift, n, s);
    advancedFrames += static_cast<float> (n) * s;

    const int validFrames = historyFrames + framesAhead;
    const int needed = taps + wholeEnd;
    if (needed > validFrames)
        fetchInput (needed - validFrames);

    zelp::zeroFloats (out, n * numChannels);
    interpolate (out, n, history, start, s);

    const int kept = std::max (validFrames, needed) - shift;
    if (shift > 0)
        zelp::moveFloats (history, history + shift * numChannels, kept * numChannels);
    framesAhead = kept - historyFrames;
    readPosition = position;

    gain.apply (out, n, useGainSpeedOverride ? static_cast<double> (gainSpeedOverride) : static_cast<double> (s));
}

void ScratchMethod::fetchRows (int frames)
{
    auto& buffer = sourceBuffer.getBuffer();
    for (int done = 0; done < frames; done += largestRequest)
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, done, std::min (largestRequest, frames - done)));
    // Row by row, each frame gets what guarding the interleaved frames gives it.
    for (int c = 0; c < numChannels; ++c)
        zelp::guardDenormals (buffer.getWritePointer (c), 1, frames);
}

void ScratchMethod::fetchInput (int frames)
{
    fetchRows (frames);
    auto& buffer = sourceBuffer.getBuffer();
    float* destination = history + (historyFrames + framesAhead) * numChannels;
    const float* rows[numChannels] { buffer.getReadPointer (0), buffer.getReadPointer (1) };
    zelp::interleave (destination, rows, numChannels, frames);
    framesAhead += frames;
}

void ScratchMethod::interpolate (float* out, int n, const float* from, double x, double speed) noexcept
{
    if (speed == 0.0)
        holdLastFrame (out, n);
    else if (speed <= 1.0)
        interpolateNarrow (out, n, from, x, speed);
    else
        interpolateWide (out, n, from, x, speed);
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

void ScratchMethod::interpolateNarrow (float* out, int n, const float* from, double x, double speed) const noexcept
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
            interpolateFourFramesAtATime (out + frame * numChannels, run, from + i * numChannels, taps.data());
            frame += run - 1;
            x += run - 1;
            continue;
        }
        double left = 0.0, right = 0.0;
        const float* centre = from + i * numChannels;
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

void ScratchMethod::interpolateWide (float* out, int n, const float* from, double x, double speed) const noexcept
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
        const float* centre = from + i * numChannels;
        const bool stepped = scratchWideWing (filter, centre, -numChannels, fraction * scratchTableStep, phaseStep, wholeStep, left, right)
                             && scratchWideWing (filter, centre + numChannels, numChannels, (rightStart - fraction) * scratchTableStep, phaseStep,
                                                 wholeStep, left, right);
        if (! stepped)
            scratchWideFrameByFloor (filter, from, i, fraction, r, phaseStep, left, right);
        out[frame * numChannels] = static_cast<float> (left * r);
        out[frame * numChannels + 1] = static_cast<float> (right * r);
    }
}

bool ScratchMethod::prepareWideRows (double speed) noexcept
{
    if (speed == wideRowsSpeed)
        return wideRowsValid;
    // A glide changes the speed chunk by chunk and never asks for rows: these are built
    // once per steady speed, in the order and arithmetic of the tap by tap look-up.
    const auto& filter = ScratchFilter::get();
    const double r = 1.0 / speed;
    const double phaseStep = scratchTableStep * r;
    // A wing's first phase is at most the fraction's largest value (r) or the right wing's
    // start (r in single precision) times the table step.
    const double firstPhaseEnd = std::max (r, static_cast<double> (static_cast<float> (r))) * scratchTableStep;
    const int rows = static_cast<int> (firstPhaseEnd) + 1;
    int taps = 0;
    for (double phase = phaseStep; phase < scratchTableEnd; phase = std::floor (phase) + phaseStep)
        ++taps;
    wideRowsSpeed = speed;
    wideRowCount = rows;
    wideRowTaps = taps;
    wideRowsValid = rows * taps * numChannels <= wideRowsCapacity;
    jassert (wideRowsValid);
    if (! wideRowsValid)
        return false;
    zelp::zeroDoubles (wideRows, rows * taps * numChannels);
    for (int k = 0; k < rows; ++k)
    {
        double* row = wideRows + k * taps * numChannels;
        // Later rows start further on the table and never take more taps than the first.
        double phase = static_cast<double> (k) + phaseStep;
        for (int j = 0; phase < scratchTableEnd && j < taps; phase = std::floor (phase) + phaseStep, ++j)
        {
            const double c = filter.at (phase);
            row[j * numChannels] = c;
            row[j * numChannels + 1] = c;
        }
        jassert (phase >= scratchTableEnd);
    }
    return true;
}

namespace
{
    /** What a frame of the widened filter sums: the first tap of each wing on its own, the
        rest from a row of prepared taps. */
    struct WideFrame
    {
        const float* centre;
        const double* leftRow;
        const double* rightRow;
        double leftFirst, rightFirst;
    };

    inline __m128d scratchStereoAt (const float* frame) noexcept
    {
        return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (frame))));
    }

    inline __m128d scratchStereoTap (__m128d sum, const double* tap, const float* frame) noexcept
    {
        return _mm_add_pd (sum, _mm_mul_pd (_mm_load_pd (tap), scratchStereoAt (frame)));
    }

    inline __m128d scratchStereoFirst (double tap, const float* frame) noexcept
    {
        return _mm_mul_pd (_mm_set1_pd (tap), scratchStereoAt (frame));
    }

    inline void scratchStoreStereo (float* out, __m128d sum, __m128d scale) noexcept
    {
        _mm_store_sd (reinterpret_cast<double*> (out), _mm_castps_pd (_mm_cvtpd_ps (_mm_mul_pd (sum, scale))));
    }

    /** One frame of the widened filter, both channels in one register. Each sum takes its
        products in the order the tap by tap look-up takes them, in double, so the results
        are the same; the rows' zero padding adds nothing. */
    void scratchWideFrame (const WideFrame& f, int taps, __m128d scale, float* out) noexcept
    {
        constexpr int channels = ScratchMethod::numChannels;
        __m128d sum = _mm_add_pd (_mm_setzero_pd(), scratchStereoFirst (f.leftFirst, f.centre));
        for (int j = 0; j < taps; ++j)
            sum = scratchStereoTap (sum, f.leftRow + j * channels, f.centre - (1 + j) * channels);
        sum = _mm_add_pd (sum, scratchStereoFirst (f.rightFirst, f.centre + channels));
        for (int j = 0; j < taps; ++j)
            sum = scratchStereoTap (sum, f.rightRow + j * channels, f.centre + (2 + j) * channels);
        scratchStoreStereo (out, sum, scale);
    }

    /** Four frames as scratchWideFrame sums them, side by side so the chains of adds overlap. */
    void scratchWideFourFrames (const WideFrame* f, int taps, __m128d scale, float* out) noexcept
    {
        constexpr int channels = ScratchMethod::numChannels;
        const float *c0 = f[0].centre, *c1 = f[1].centre, *c2 = f[2].centre, *c3 = f[3].centre;
        __m128d s0 = _mm_add_pd (_mm_setzero_pd(), scratchStereoFirst (f[0].leftFirst, c0));
        __m128d s1 = _mm_add_pd (_mm_setzero_pd(), scratchStereoFirst (f[1].leftFirst, c1));
        __m128d s2 = _mm_add_pd (_mm_setzero_pd(), scratchStereoFirst (f[2].leftFirst, c2));
        __m128d s3 = _mm_add_pd (_mm_setzero_pd(), scratchStereoFirst (f[3].leftFirst, c3));
        const double *r0 = f[0].leftRow, *r1 = f[1].leftRow, *r2 = f[2].leftRow, *r3 = f[3].leftRow;
        for (int j = 0; j < taps; ++j)
        {
            const int tap = j * channels, frame = (1 + j) * channels;
            s0 = scratchStereoTap (s0, r0 + tap, c0 - frame);
            s1 = scratchStereoTap (s1, r1 + tap, c1 - frame);
            s2 = scratchStereoTap (s2, r2 + tap, c2 - frame);
            s3 = scratchStereoTap (s3, r3 + tap, c3 - frame);
        }
        s0 = _mm_add_pd (s0, scratchStereoFirst (f[0].rightFirst, c0 + channels));
        s1 = _mm_add_pd (s1, scratchStereoFirst (f[1].rightFirst, c1 + channels));
        s2 = _mm_add_pd (s2, scratchStereoFirst (f[2].rightFirst, c2 + channels));
        s3 = _mm_add_pd (s3, scratchStereoFirst (f[3].rightFirst, c3 + channels));
        r0 = f[0].rightRow, r1 = f[1].rightRow, r2 = f[2].rightRow, r3 = f[3].rightRow;
        for (int j = 0; j < taps; ++j)
        {
            const int tap = j * channels, frame = (2 + j) * channels;
            s0 = scratchStereoTap (s0, r0 + tap, c0 + frame);
            s1 = scratchStereoTap (s1, r1 + tap, c1 + frame);
            s2 = scratchStereoTap (s2, r2 + tap, c2 + frame);
            s3 = scratchStereoTap (s3, r3 + tap, c3 + frame);
        }
        scratchStoreStereo (out, s0, scale);
        scratchStoreStereo (out + channels, s1, scale);
        scratchStoreStereo (out + 2 * channels, s2, scale);
        scratchStoreStereo (out + 3 * channels, s3, scale);
    }
} // namespace

void ScratchMethod::interpolateWideByRows (float* out, int n, float s) noexcept
{
    const auto& filter = ScratchFilter::get();
    const double speed = s;
    const double r = 1.0 / speed;
    const double rightStart = static_cast<float> (r);
    const __m128d scale = _mm_set1_pd (r);
    const int rows = wideRowCount, taps = wideRowTaps, rowLength = wideRowTaps * numChannels;
    const double* const table = wideRows;
    std::array<WideFrame, chunkFrames> frames;
    for (int c = 0, done = 0; done < n; ++c, done += chunkFrames)
    {
        const int count = std::min (chunkFrames, n - done);
        const float* from = history + runChunks[c].base * numChannels;
        double x = runChunks[c].start;
        // Below 0 the floor of a phase is -1, a row never prepared: a chunk with such a
        // frame goes tap by tap. Positions in single precision never come that close to
        // the next frame, but the sums must stay the tap by tap ones whatever they are.
        bool prepared = true;
        for (int k = 0; k < count && prepared; ++k, x += speed)
        {
            const auto i = static_cast<int> (x);
            const double fraction = (x - i) * r;
            const double leftPhase = fraction * scratchTableStep;
            const double rightPhase = (rightStart - fraction) * scratchTableStep;
            const auto leftEntry = static_cast<int> (leftPhase);
            const auto rightEntry = static_cast<int> (rightPhase);
            prepared = rightPhase >= 0.0 && leftEntry < rows && rightEntry < rows;
            frames[static_cast<std::size_t> (k)] = { from + i * numChannels, table + leftEntry * rowLength, table + rightEntry * rowLength,
                                                     filter.at (leftPhase), filter.at (rightPhase) };
        }
        float* at = out + done * numChannels;
        if (! prepared)
        {
            interpolateWide (at, count, from, runChunks[c].start, speed);
            continue;
        }
        int k = 0;
        for (; k + 4 <= count; k += 4)
            scratchWideFourFrames (frames.data() + k, taps, scale, at + k * numChannels);
        for (; k < count; ++k)
            scratchWideFrame (frames[static_cast<std::size_t> (k)], taps, scale, at + k * numChannels);
    }
    holdLeft = out[(n - 1) * numChannels];
    holdRight = out[(n - 1) * numChannels + 1];
}
} // namespace vorx
