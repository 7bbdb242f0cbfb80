// The pad processor's tempo following: the end of the play range in beats, the playback
// rate from the media tempo and the clock, the stretcher's pitch, the repeat length and loop
// range, and the alignment of a synced loop with the session clock. All of it runs on the
// audio thread inside the pad's block (and in start, which runs there too), on members the
// block owns; nothing here allocates, locks or keeps state of its own.

#include "engine/graph/processors/PadAudioProcessor.h"

#include "audio_engine/sources/MediaSource.h"
#include "audio_engine/sources/ReversibleAudioTransportSource.h"
#include "audio_engine/warping/WarpingAudioSource.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/processors/GraphSessionServices.h"

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
namespace padtempo
{
// Offsets that cut a loop of whole beats within this much are taken as the beats' length.
constexpr double beatLengthToleranceMs = 100.0;
constexpr double minimumRangeMs = 16.0;
constexpr double nudgeThresholdMs = 0.05;
constexpr double driftToleranceFloorMs = 50.0;
constexpr double nudgeScale = 50.0;
constexpr double maximumSpeed = 20.0;
// A hard resync moves by less than half of this, so it never skips whole loops of a long one.
constexpr double resyncPeriodBeats = 32.0;

// A clock tempo the pad may follow: 0 is a clock without tempo, and from 1000 bpm on the
// clock has no quantise lengths.
bool isFollowableTempo (double bpm)
{
    return bpm > 0.0 && bpm < clocks::quantizeTempoLimit;
}

double beatsToMs (double beats, double bpm)
{
    return beats * 60000.0 / bpm;
}

// The index the "Repeat Freq" value stands for: value x 10, cut to the table. The product
// is taken in single precision, where the stored tenths (0.7f is 0.69999999) give their
// whole numbers back.
int repeatIndexOf (float value)
{
    return std::clamp (static_cast<int> (value * 10.0f), 0, 9);
}
} // namespace padtempo

double PadAudioProcessor::getEndMs() const
{
    // Parameter reads are atomic loads; the base's getter is not const only because JUCE's is not.
    auto& self = const_cast<PadAudioProcessor&> (*this);
    const double lengthMs = mediaLengthMs.load (std::memory_order_relaxed);
    const double end = static_cast<double> (self.parameter (endOffsetParameter)) * lengthMs;
    const double start = getStartMs();

    if (tempoless.load (std::memory_order_relaxed))
    {
        // Media without a tempo of its own loops its beats at the clock's tempo from its start.
        const double clock = clockTempo.load (std::memory_order_relaxed);
        if (loopBeats > 0 && padtempo::isFollowableTempo (clock))
            return start + padtempo::beatsToMs (loopBeats, clock);
        return end;
    }

    const double effective = effectiveTempo.load (std::memory_order_relaxed);
    if (loopBeats > 0 && effective > 0.0 && mediaTempo > 0.0)
    {
        const double beatsMs = padtempo::beatsToMs (loopBeats, effective);
        return std::abs ((end - start) - beatsMs) > padtempo::beatLengthToleranceMs ? end : start + beatsMs;
    }
    return end;
}

void PadAudioProcessor::updatePlaybackRate()
{
    const bool tempoFollow = parameter (tempoFollowParameter) >= 0.5f;
    const double factor = parameter (speedFactorParameter);
    if (factor != lastSpeedFactor)
    {
        lastSpeedFactor = factor;
        speedRatio = speedRatioOf (factor);
    }

    double effective = 0.0;
    if (parameter (timeStretchParameter) >= 0.5f && ! editLoopMode && tempoSyncEnabled.load (std::memory_order_relaxed))
    {
        effective = std::abs (mediaTempo);
        // Derived from the media's own count every block, so the division never compounds;
        // without "TempoFollow" the media's count stands as it came.
        if (tempoFollow)
        {
            effective /= speedRatio;
            loopBeats = static_cast<int> (std::ceil (followBeats / speedRatio - sameValueTolerance));
        }
        else
        {
            loopBeats = followBeats;
        }
    }
    effectiveTempo.store (effective, std::memory_order_relaxed);

    const double clockBpm = clockTempo.load (std::memory_order_relaxed);
    const bool followable = padtempo::isFollowableTempo (clockBpm);
    double rate = 1.0;
    if (mediaTempo != 0.0 && effective != 0.0 && followable)
        rate = clockBpm / effective;
    if (! editLoopMode && (effective <= 0.0 || ! tempoFollow || ! followable))
        rate = speedRatio;

    if (reverse)
        rate = -rate;
    // A synced start waits for the clock: the pad stands still until it runs.
    const auto* clock = services.getBeatClock();
    if (syncedStart.load (std::memory_order_relaxed) && clock != nullptr && ! clock->isRunning())
        rate = 0.0;

    auto* chain = currentChain.load (std::memory_order_relaxed);
    const bool stretching = chain != nullptr ? chain->timeStretch : timeStretch.load (std::memory_order_relaxed);
    // Resampling moves the pitch with the speed, so transposing is a change of speed.
    if (! stretching)
        rate *= getTransposeRatio();

    speed = rate;
    if (phaseNudge != 0.0 && rate != 0.0)
        speed = std::clamp ((rate * padtempo::nudgeScale + phaseNudge) / padtempo::nudgeScale, -padtempo::maximumSpeed, padtempo::maximumSpeed);

    // A starting pad's first block plays at this speed already: the block would otherwise
    // hand it over only after rendering, and the glide from the old speed would set a
    // followed loop late from its first beat.
    if (chain != nullptr && playState.load (std::memory_order_relaxed) == starting)
        chain->warping->setSpeed (speed);
}

void PadAudioProcessor::updatePitch()
{
    auto* chain = currentChain.load (std::memory_order_relaxed);
    if (chain != nullptr && chain->timeStretch)
        chain->warping->setPitchRatio (getTransposeRatio());
}

void PadAudioProcessor::updateLoopRange()
{
    repeatBeats = repeatBeatsOf (padtempo::repeatIndexOf (parameter (repeatFreqParameter)));

    // Repeat beats count clock beats already (the range is repeat beats at the effective
    // tempo, which carries the speed ratio), as loop beats do.
    const double beats = repeatBeats > 0.0 ? repeatBeats : static_cast<double> (loopBeats);
    const int quantizeIndex = quantizeIndexOfBeats (beats);
    if (quantizeIndex != loopQuantizeIndex)
    {
        loopQuantizeIndex = quantizeIndex;
        phaseOffset.store (0.0, std::memory_order_relaxed);
    }

    if (! rangeDirty)
        return;
    rangeDirty = false;
    if (media == nullptr)
        return;

    const vorx::MediaRegion range { storedStartMs, std::max (padtempo::minimumRangeMs, loopLengthMs) };
    media->setRegion (range);
    auto* chain = currentChain.load (std::memory_order_relaxed);
    if (media->getReader() == nullptr || chain == nullptr)
        return;

    // A range that shrank below the play position takes the position back inside it.
    const double rangeEnd = range.startMs + range.lengthMs;
    const double position = positionMs.load (std::memory_order_relaxed);
    if (position >= rangeEnd)
    {
        const double over = std::fmod (position - rangeEnd, range.lengthMs);
        chain->transport->setPositionMs (reverse ? rangeEnd - over : range.startMs + over);
    }
}

void PadAudioProcessor::alignPhase()
{
    auto* chain = currentChain.load (std::memory_order_relaxed);
    const bool tempoFollow = parameter (tempoFollowParameter) >= 0.5f;
    if (! (syncedLoop.load (std::memory_order_relaxed) && tempoFollow))
    {
        // A stopped pad keeps its pending seek for its next start, which plays from there.
        if (seekPending && isPlaying())
        {
            seekPending = false;
            const double lengthMs = mediaLengthMs.load (std::memory_order_relaxed);
            if (lengthMs > 0.0 && chain != nullptr)
            {
                chain->transport->setPositionMs (parameter (seekRequestParameter) * lengthMs);
                envelopePhase = 0;
            }
        }
        return;
    }

    const auto* clock = services.getBeatClock();
    if (clock == nullptr || ! clock->isRunning() || ! looping.load (std::memory_order_relaxed))
        return;

    if (media == nullptr || chain == nullptr || ! isPlaying() || ! (loopBeats > 0 || repeatBeats > 0.0))
    {
        phaseOffset.store (1.0, std::memory_order_relaxed);
        return;
    }
    const double effective = effectiveTempo.load (std::memory_order_relaxed);
    if (effective <= 0.0 || loopQuantizeIndex == clocks::quantizeNone)
        return;
    // Checked before the offset update below: a clock without a valid tempo would otherwise
    // take the pad back to its start in every block.
    if (! padtempo::isFollowableTempo (clock->getTempo (false)))
        return;

    const double lengthMs = mediaLengthMs.load (std::memory_order_relaxed);
    const double startFraction = parameter (startOffsetParameter);
    const double endFraction = parameter (endOffsetParameter);
    const double seekFraction = parameter (seekRequestParameter);
    if (offsetUpdate)
    {
        chain->transport->setPositionMs ((startFraction + (endFraction - startFraction) * seekFraction) * lengthMs);
        phaseOffset.store (1.0, std::memory_order_relaxed);
    }
    else if (phaseOffset.load (std::memory_order_relaxed) > 0.0)
    {
        offsetUpdate = true;
    }

    const double position = positionMs.load (std::memory_order_relaxed);
    const double relative = position - getStartMs();

    // The clock's phase in the loop unit, -1..0, at the sample where the pad's position
    // stands: the block's start (the clock has already been advanced over the block), or
    // the sample a quantised launch started the pad from inside this block.
    const double loopUnitMs = clock->getQuantizeLengthMs (loopQuantizeIndex);
    const double padStartMs = sampleRate > 0.0 ? renderFrom * 1000.0 / sampleRate : 0.0;
    double clockPhase = (clock->getPreviousBoundaryDistance (loopQuantizeIndex, 0.0) + clock->getLastMoveMs() - padStartMs) / loopUnitMs;
    if (clockPhase > 0.0)
        clockPhase -= 1.0;
    else if (clockPhase <= -1.0)
        clockPhase += 1.0;

    double offset = phaseOffset.load (std::memory_order_relaxed);
    if (offsetUpdate)
    {
        offsetUpdate = false;
        if (offset > 0.0)
            offset = clockPhase;
        const int launchIndex = launchQuantizeIndex.load (std::memory_order_relaxed);
        if (launchIndex != clocks::quantizeNone)
        {
            // A launch on a grid finer than the loop keeps its place on that grid; a coarser
            // one plays the loop in the clock's own phase.
            const double launchUnitMs = clock->getQuantizeLengthMs (launchIndex);
            if (launchUnitMs > 0.0 && launchUnitMs < loopUnitMs)
            {
                offset = juce::roundToInt (offset * loopUnitMs / launchUnitMs) * launchUnitMs / loopUnitMs;
                while (offset > 0.0)
                    offset -= 1.0;
            }
            else
            {
                offset = 0.0;
            }
        }
        phaseOffset.store (offset, std::memory_order_relaxed);
    }

    const double beats = repeatBeats > 0.0 ? repeatBeats : static_cast<double> (loopBeats);
    const double loopMs = padtempo::beatsToMs (beats, effective);
    // Where a seek put the loop's start stays part of its phase.
    const double seekPhase = (endFraction - startFraction) * seekFraction * lengthMs / loopMs;
    double elapsed = clockPhase - offset;
    if (elapsed > 0.0)
        elapsed -= 1.0;
    const double target = (reverse ? 1.0 + elapsed : -elapsed) + seekPhase;
    const double phase = relative / loopMs;
    double chosen = target;
    if (std::abs (target - 1.0 - phase) < std::abs (target - phase))
        chosen = target - 1.0;
    else if (std::abs (target + 1.0 - phase) < std::abs (target - phase))
        chosen = target + 1.0;
    // Loops longer than the resync period are kept in time modulo that period, as the hard
    // resync below places them: a pad a whole period away from the target is in time.
    const double periodMs = padtempo::beatsToMs (padtempo::resyncPeriodBeats, effective);
    double drift = (chosen - phase) * loopMs;
    if (loopMs > periodMs)
        drift -= periodMs * std::round (drift / periodMs);
    phaseNudge = drift;

    if (! resyncRequest.exchange (false, std::memory_order_relaxed))
    {
        const double magnitude = std::abs (drift);
        if (magnitude < driftToleranceMs.load (std::memory_order_relaxed))
        {
            driftToleranceMs.store (std::max (magnitude, padtempo::driftToleranceFloorMs), std::memory_order_relaxed);
            phaseNudge = magnitude < padtempo::nudgeThresholdMs ? 0.0 : std::copysign (std::log (magnitude + 1.0), drift);
            return;
        }
    }

    // Hard resync: the place the clock says, within half a period, inside the media's range.
    double delta = target * loopMs - position;
    if (delta > periodMs / 2.0)
        delta -= periodMs;
    else if (delta < -periodMs / 2.0)
        delta += periodMs;
    double moved = getStartMs() + position + delta;
    const auto range = media->getRegion();
    if (range.lengthMs > 0.0)
    {
        if (moved < range.startMs)
            moved = range.startMs + range.lengthMs - std::fmod (range.startMs - moved, range.lengthMs);
        else if (moved >= range.startMs + range.lengthMs)
            moved = range.startMs + std::fmod (moved - (range.startMs + range.lengthMs), range.lengthMs);
    }
    chain->transport->setPositionMs (moved);
    envelopePhase = 0;
    phaseNudge = 0.0;
}
} // namespace quelbrane_engine
