/*
 * Plays a reversible media source at a signed, variable speed, by plain resampling in mode 0 and
 * through the time stretcher, if there is one, in other modes. Samples are pulled: scratch draws
 * from the stretcher, which draws from input, or from input directly. Setters mostly record what
 * is wanted, and the next audio block turns it into seeks, speed targets and stretch factors
 * before rendering. Afterwards the block works out the new position from the frames consumed, so
 * position follows the rendering rather than the request.
 */
#include "audio_engine/warping/WarpingAudioSource.h"

#include <cmath>

namespace vorx
{
namespace
{
/** The speed-to-gain curve of plain playback: level follows speed below 1.5. */
constexpr int playbackGainCurve = 4;
} // namespace

WarpingAudioSource::WarpingAudioSource (bool withTimeStretch)
{
    if (withTimeStretch)
    {
        stretcher = std::make_unique<ElastiqueAudioSource> (&input, false);
        scratch.setInput (stretcher.get(), false);
        scratch.setBypassInput (&input, false);
    }
    else
    {
        scratch.setInput (&input, false);
    }
    scratch.setGainCurve (playbackGainCurve);
    scratch.clearGainSpeedOverride();
    setGlideTime (50.0);
    scratch.setSpeed (1.0f, 0.0f);
}

WarpingAudioSource::~WarpingAudioSource()
{
    // The destructor body runs before members are destroyed, so scratch lets go of both sources
    // while they still exist.
    scratch.setInput (nullptr, false);
    scratch.setBypassInput (nullptr, false);
}

void WarpingAudioSource::prepareToPlay (int blockSize, double rate)
{
    // Positions count frames, so a new rate rescales them to keep the same time: frame 44100 at
    // 44100 Hz becomes 48000 at 48000 Hz.
    if (sampleRate > 0.0 && rate != sampleRate)
    {
        const double scale = rate / sampleRate;
        position = static_cast<juce::int64> (std::llround (static_cast<double> (position) * scale));
        pendingPosition = static_cast<juce::int64> (std::llround (static_cast<double> (pendingPosition) * scale));
    }
    scratch.prepareToPlay (blockSize, rate);
    sampleRate = rate;
    // Must follow the sampleRate assignment, because the glide is rounded to whole frames of that
    // rate.
    setGlideTime (glideTimeMs);
}

void WarpingAudioSource::releaseResources()
{
    scratch.releaseResources();
}

void WarpingAudioSource::setGlideTime (double ms)
{
    glideTimeMs = ms;
    if (sampleRate <= 0.0 || static_cast<double> (scratch.getDefaultGlideMs()) == ms)
        return;
    // Rounds to whole frames: 50 ms at 22050 Hz is 1102.5 frames, which becomes 1103, or about
    // 50.023 ms.
    appliedGlideMs = std::round (ms * sampleRate / 1000.0) * 1000.0 / sampleRate;
    scratch.setDefaultGlideMs (static_cast<float> (appliedGlideMs));
}

// Leaves position and any pending position as they are; only the fraction left over from the old
// media is dropped.
void WarpingAudioSource::setMedia (ReversibleAudioSource* newMedia, bool prepareNow)
{
    media = newMedia;
    input.setSource (newMedia, prepareNow);
    scratch.resetMethod();
    if (stretcher != nullptr)
        stretcher->reset();
    unconsumedFrames = 0.0;
}

void WarpingAudioSource::setNextReadPosition (juce::int64 p)
{
    pendingPosition = p;
    // Asking for the current position cancels an earlier request that has not been applied yet.
    positionPending = p != position;
}

juce::int64 WarpingAudioSource::getNextReadPosition() const
{
    return positionPending ? pendingPosition : position;
}

void WarpingAudioSource::setReversed (bool r)
{
    if (r == reversed)
        return;
    reversed = r;
    speed = -speed;
}

double WarpingAudioSource::getPositionMs() const
{
    return sampleRate > 0.0 ? static_cast<double> (getNextReadPosition()) * 1000.0 / sampleRate : 0.0;
}

void WarpingAudioSource::setPositionMs (double ms)
{
    setNextReadPosition (static_cast<juce::int64> (std::llround (sampleRate * ms / 1000.0)));
}

bool WarpingAudioSource::isUnitySpeed (int m, double s) const
{
    // A local function object keeps this query from disturbing the cached warp result.
    MultiWarpingFunction function;
    function.setMode (functionIndex (m));
    return m != 0 && function.mapSigned (static_cast<float> (s)).resample == 1.0f;
}

void WarpingAudioSource::evaluateWarp (int m, double s)
{
    const auto signedSpeed = static_cast<float> (s);
    if (m == lastMode && signedSpeed == lastSpeed)
        return;
    warpFunction.setMode (functionIndex (m));
    warpResult = warpFunction.mapSigned (signedSpeed);
    lastMode = m;
    // Caches the speed the function returned, not the one requested, so a request it alters is
    // mapped again next time.
    lastSpeed = warpResult.getSignedSpeed();
}

// Moves the sources only; callers keep position itself in step.
void WarpingAudioSource::seekTo (juce::int64 p, bool resetStretcher)
{
    if (resetStretcher && stretcher != nullptr)
        stretcher->reset();
    scratch.resetMethod();
    input.setNextReadPosition (p);
    if (cursor != nullptr)
        cursor->setPosition (p);
    unconsumedFrames = 0.0;
}

juce::int64 WarpingAudioSource::advance (bool backwards, juce::int64 p)
{
    const double moved = unconsumedFrames + scratch.getMethod().takeAdvancedFrames();
    const int stretched = stretcher != nullptr ? stretcher->takeConsumedFrames() : 0;
    if (mode != 0 && stretcher != nullptr)
    {
        // What was heard lags what was read by the stretcher's buffering: the cursor knows.
        unconsumedFrames = 0.0;
        // With nothing recorded in the cursor, the position stays where it was.
        if (cursor == nullptr || cursor->isEmpty())
            return p;
        return cursor->consume (stretched);
    }
    // Carries the fraction to the next block: 0.75 left over plus 256.5 gives 257 whole frames and
    // 0.25 kept.
    const auto whole = static_cast<int> (std::floor (moved));
    unconsumedFrames = moved - whole;
    if (cursor != nullptr && ! cursor->isEmpty())
        cursor->consume (backwards ? -whole : whole);
    return input.getNextReadPosition();
}

void WarpingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Read once, so both edges below are judged from the same value.
    const bool runningNow = running.load (std::memory_order_relaxed);
    const bool startedRunning = runningNow && ! wasRunning;
    const bool stoppedRunning = wasRunning && ! runningNow;
    wasRunning = runningNow;

    if (media == nullptr)
    {
        // Without media the warp is still evaluated to keep the unity flags current, while a
        // pending seek waits.
        evaluateWarp (mode, speed);
        atUnity = mode != 0 && warpResult.resample == 1.0f;
        stretchAtUnity = mode != 0;
        clearRegion (info);
        return;
    }

    if (stretcher != nullptr)
        scratch.setUseBypass (mode == 0);

    // Taken before evaluateWarp overwrites lastMode. Going from mode 1 to 2 is a mode change but
    // not a path switch; only entering or leaving mode 0 is.
    const int previousMode = lastMode;
    evaluateWarp (mode, speed);
    const bool modeChanged = previousMode != lastMode;
    const bool switchedPath = (previousMode == 0) != (mode == 0);

    bool sought = false;
    bool glideHeld = false;
    if (! switchedPath)
    {
        if (positionPending && pendingPosition != position)
        {
            seekTo (pendingPosition, true);
            position = pendingPosition;
            sought = true;
        }
        else if (startedRunning)
        {
            seekTo (position, true);
            sought = true;
        }
    }
    else
    {
        // Stretching and resampling stand at different points of the media: start both
        // from the position again.
        if (positionPending)
            position = pendingPosition;
        seekTo (position, true);
        sought = true;
        if (stoppedRunning || speed == 0.0)
        {
            scratch.setDefaultGlideMs (0.0f);
            glideHeld = true;
        }
    }
    positionPending = false;

    const bool backwards = warpResult.getSignedSpeed() < 0.0f;
    // A change of direction restarts from position, unless a seek in this block has already done
    // so.
    if (backwards != input.isReversed() && ! sought)
        seekTo (position, true);
    input.setReversed (backwards);

    // A new target only: handing the same one over again would restart the glide.
    if (modeChanged)
        scratch.setSpeed (warpResult.resample, 0.0f);
    else if (warpResult.resample != scratchTarget)
        scratch.setSpeed (warpResult.resample);
    scratchTarget = warpResult.resample;

    if (stretcher != nullptr)
    {
        // Set before rendering, since scratch pulls from the stretcher inside getNextAudioBlock.
        stretcher->setStretch (warpResult.stretch);
        stretcher->setPitch (static_cast<float> (pitchRatio));
        stretcher->beginBlock();
        scratch.getNextAudioBlock (info);
        stretcher->endBlock();
    }
    else
    {
        scratch.getNextAudioBlock (info);
    }

    // Ends the zero glide that a path switch at standstill set for this block alone.
    if (glideHeld)
        scratch.setDefaultGlideMs (static_cast<float> (appliedGlideMs));

    position = advance (input.isReversed(), position);

    atUnity = mode != 0 && warpResult.resample == 1.0f;
    stretchAtUnity = atUnity && (stretcher == nullptr || std::abs (stretcher->getAppliedPitch() - pitchRatio) <= 0.01);
    // Uses the speed scratch has actually reached, which can differ from the target during a
    // glide, and puts the direction back as the sign.
    effectiveSpeed = input.isReversed() ? -scratch.getCurrentSpeed() : scratch.getCurrentSpeed();
}
} // namespace vorx
