// The pad's sound settings: the start/end and ADSR envelope with its nudge step, the
// edit-loop-BPM mode and the tempo measured from a region, the BPM tools, tempo follow and
// speed factor, time stretch, gain, pan, mute, reverse, transpose, repeat and the pad's
// own quantize.

#include "engine/pads/Pad.h"

#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/PadSession.h"
#include "engine/pads/BeatEstimate.h"
#include "foundation/core/RealtimeChecks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quelbrane_engine
{
namespace pad_sound_detail
{
/** Beats of the quantize indexes 0..11 (11: none). */
constexpr std::array<double, 12> quantizeBeatsTable { 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 0.0 };
// Runs parallel to quantizeBeatsTable, so both must keep the same order and length: index 2 is
// 0.25 beats and reads "1/4", index 11 is 0.0 beats and reads "none".
constexpr std::array<const char*, 12> quantizeLabelTable { "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32", "64", "none" };
// Indexed by the repeat index 0..9 that setRepeatFrequency accepts. Index 0 is the dash and index
// 1 is already "1/16", so these positions are one off from those of the quantize tables.
constexpr std::array<const char*, 10> repeatLabelTable { "-", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16" };
/** "ADSR edit snap" indexes 0..4 in beats (index 0 stands for the plain 0.01 step). */
constexpr std::array<double, 5> snapBeatsTable { 0.01, 0.0625, 0.125, 0.25, 0.5 };
/** The factors tempo follow chooses from, searched upward. */
constexpr std::array<double, 5> followFactorTable { 0.25, 0.5, 1.0, 2.0, 4.0 };
// The step envelopeStepFor falls back to when no beat grid can be worked out, a hundredth of the
// media per nudge.
constexpr double plainEnvelopeStep = 0.01;
// As a fraction of the media. setLoopEnd widens a shorter region to this, while setStartEnd
// refuses one.
constexpr double shortestLoopRegion = 0.01;
// Leaves exactly shortestLoopRegion before the end of the media, so the latest start with the
// shortest region still ends at 1.0. Change the two constants together.
constexpr double latestLoopStart = 0.99;
/** The beat count follows a new tempo for media longer than this many milliseconds. */
constexpr double beatsFollowTempoAboveMs = 45.1764705882353;
// These two bounds decide which tempos sendTempoToProcessor passes on, there with both ends
// excluded, and how far the double and halve tools may go.
constexpr double slowestSyncedBpm = 50.0;
constexpr double fastestSyncedBpm = 300.0;
constexpr int seekDelayMs = 100;
constexpr int envelopeDelayMs = 50;
// Stands for silence in gainTenthsDb, where minus infinity has no integer form. No audible gain
// can reach this number of tenths, so going to or from silence counts as a change of the text.
constexpr std::int32_t noGainPosted = std::numeric_limits<std::int32_t>::min();
/** Handed-off slot of a reverse already applied on another thread: only its row write
    and the session's notification are left for the message thread. */
constexpr int reverseSavedSlot = 127;

// The tolerance is absolute, not relative, and is used alike for 0..1 positions, for tempos and
// for the -1 marker of an unset row value.
bool sameValue (double a, double b)
{
    return std::abs (a - b) <= Pad::sameValueTolerance;
}

// Works by offset, so the processor's six envelope parameters must be consecutive from
// startOffsetParameter and in the order of ClampedSampleEnvelope::Value. Inserting a parameter
// between them would send values to the wrong one.
int envelopeParameterOf (ClampedSampleEnvelope::Value which)
{
    return PadAudioProcessor::startOffsetParameter + static_cast<int> (which);
}

// The same offset rule for the control numbers: start, end, attack, decay, sustain and release
// must follow startPositionControl without a gap.
int envelopeControlOf (ClampedSampleEnvelope::Value which)
{
    return Pad::startPositionControl + static_cast<int> (which);
}

/** One envelope value of a placement or a track row (both store the six the same way). */
template <typename Row>
double rowEnvelopeValue (const Row& row, ClampedSampleEnvelope::Value which)
{
    switch (which)
    {
        case ClampedSampleEnvelope::startValue: return row.getStart();
        case ClampedSampleEnvelope::endValue: return row.getEnd();
        case ClampedSampleEnvelope::attackValue: return row.getAttack();
        case ClampedSampleEnvelope::decayValue: return row.getDecay();
        case ClampedSampleEnvelope::sustainValue: return row.getSustain();
        case ClampedSampleEnvelope::releaseValue: return row.getRelease();
        case ClampedSampleEnvelope::numValues: break;
    }
    // The same -1 that marks an unset value in a placement, so a caller falls back instead of
    // using it as a position.
    return -1.0;
}

/** Stores one envelope value in a placement or a track row, saved at once. */
template <typename Row>
bool setRowEnvelopeValue (Row& row, ClampedSampleEnvelope::Value which, double value)
{
    switch (which)
    {
        case ClampedSampleEnvelope::startValue: return row.setStart (value, true);
        case ClampedSampleEnvelope::endValue: return row.setEnd (value, true);
        case ClampedSampleEnvelope::attackValue: return row.setAttack (value, true);
        case ClampedSampleEnvelope::decayValue: return row.setDecay (value, true);
        case ClampedSampleEnvelope::sustainValue: return row.setSustain (value, true);
        case ClampedSampleEnvelope::releaseValue: return row.setRelease (value, true);
        case ClampedSampleEnvelope::numValues: break;
    }
    return false;
}

// In the order of ClampedSampleEnvelope::Value, because resetAdsr and envelopeTimerTick index it
// with that enum.
constexpr std::array<double, ClampedSampleEnvelope::numValues> envelopeDefaults { ClampedSampleEnvelope::defaultStart,  ClampedSampleEnvelope::defaultEnd,
                                                                           ClampedSampleEnvelope::defaultAttack, ClampedSampleEnvelope::defaultDecay,
                                                                           ClampedSampleEnvelope::defaultSustain, ClampedSampleEnvelope::defaultRelease };
} // namespace pad_sound_detail


//==============================================================================
// Texts and steps

juce::String Pad::quantizeLabel (int index)
{
    // An index outside the table gives an empty text instead of reading past the array.
    return index >= 0 && index < static_cast<int> (pad_sound_detail::quantizeLabelTable.size()) ? pad_sound_detail::quantizeLabelTable[static_cast<size_t> (index)]
                                                                                : juce::String();
}

juce::String Pad::repeatLabel (int index)
{
    return index >= 0 && index < static_cast<int> (pad_sound_detail::repeatLabelTable.size()) ? pad_sound_detail::repeatLabelTable[static_cast<size_t> (index)]
                                                                              : juce::String();
}

juce::String Pad::formatGain (double value)
{
    // Written as a negation so that NaN takes this branch as well as zero and negative values, and
    // the logarithm below never sees them.
    if (! (value > 0.0))
        return juce::String::fromUTF8 ("-\xe2\x88\x9e");
    // The control's middle is unity gain, hence the factor 2: 0.5 gives 0 dB, 1.0 gives 6.02 dB,
    // which becomes 60 tenths and the text "6.0dB". setGain rounds the same way to decide whether
    // the text changed.
    const auto tenths = juce::roundToInt (20.0 * std::log10 (2.0 * value) * 10.0);
    return juce::String (tenths / 10.0, 1) + "dB";
}

juce::String Pad::formatPanning (double value)
{
    // The tolerance keeps a pan that is off centre by a rounding error from showing as "50.0% R"
    // or "50.0% L".
    if (pad_sound_detail::sameValue (value, 0.5))
        return "Center";
    if (value > 0.5)
        return juce::String ((value - 0.5) * 100.0 + 50.0, 1) + "% R";
    // Both sides count from 50 at the centre to 100 at the edge: 0.25 gives "75.0% L" and 0.75
    // gives "75.0% R".
    return juce::String (100.0 - 100.0 * value, 1) + "% L";
}

// The requested value gives the direction, not the distance. With current 0.50, requested 0.90 and
// step 0.01, c is 50 and the result is 0.51. A control that asks for a far value therefore moves
// one step per call.
double Pad::nudgeEnvelopeValue (double current, double requested, double step)
{
    if (! (step > 0.0))
        return std::clamp (requested, 0.0, 1.0);
    // Rounding to the grid first means a value lying between two steps lands on a grid line: 0.503
    // nudged up gives 0.51, not 0.513. An equal request still snaps the value to its nearest line.
    const double c = std::round (current / step);
    double next = c * step;
    if (current > requested)
        next = (c - 1.0) * step;
    else if (current < requested)
        next = (c + 1.0) * step;
    return std::clamp (next, 0.0, 1.0);
}

// Turns a snap in beats into a fraction of the media. At 120 BPM a beat lasts 500 ms, so 8000 ms
// hold 16 beats, and snap index 2 (0.125 beats) gives 0.125 / 16 = 0.0078125. Without a tempo or
// length, or with index 0, the plain step applies.
double Pad::envelopeStepFor (int snapIndex, double bpm, double mediaLengthMs)
{
    const int index = std::clamp (snapIndex, 0, static_cast<int> (pad_sound_detail::snapBeatsTable.size()) - 1);
    const double snap = pad_sound_detail::snapBeatsTable[static_cast<size_t> (index)];
    if (index > 0 && bpm > 0.0 && mediaLengthMs > 0.0)
    {
        // Rounded to whole beats so that a file slightly longer or shorter than its loop still
        // gets a step that divides the loop evenly.
        const double beats = std::round (mediaLengthMs / (60000.0 / bpm));
        // The snap must be smaller than the whole media, or one nudge would cover all of it.
        if (beats > 0.0 && beats > snap)
            return snap / beats;
    }
    return pad_sound_detail::plainEnvelopeStep;
}

//==============================================================================
// Hand-off of setter values to the message thread

bool Pad::handOffSetting (int number, double value)
{
    // The result tells a setter whether to stop: false means it runs on the message thread and
    // must do the work itself, true means the value is stored and deliverHandedOffSettings will
    // call the setter again there. This is why the setters test it before touching rows or plain
    // members.
    if (isOnMessageThread())
        return false;
    jassert (number >= 0 && number < static_cast<int> (handedOffValues.size()));
    // Control threads (MIDI, remote) and the audio thread store the value, then raise its
    // bit; the message thread takes the bits first, then reads the values, so it always
    // sees a value at least as new as the bit it took. A newer value of the same control
    // replaces an older one not yet applied: settings keep their last value.
    handedOffValues[static_cast<size_t> (number)].store (value);
    // Each word holds 64 numbers: number 70 is bit 6 of word 1. Raising the bit after the store is
    // what lets the reader rely on the value.
    handedOffNumbers[static_cast<size_t> (number / 64)].fetch_or (std::uint64_t { 1 } << (number % 64));
    return true;
}

void Pad::deliverHandedOffSettings()
{
    jassert (isOnMessageThread());
    for (size_t word = 0; word < handedOffNumbers.size(); ++word)
    {
        // The exchange empties the word in one step, so a bit raised while this loop runs stays
        // for the next delivery. Settings are applied in ascending number, not in the order they
        // were made.
        auto bits = handedOffNumbers[word].exchange (0);
        for (int bit = 0; bits != 0; ++bit, bits >>= 1)
            if ((bits & 1u) != 0)
            {
                const int number = static_cast<int> (word) * 64 + bit;
                applyHandedOffSetting (number, handedOffValues[static_cast<size_t> (number)].load());
            }
    }
}

void Pad::applyHandedOffSetting (int number, double value)
{
    // The slot holds a double whatever the setting's type, so switches are read back with a
    // threshold at one half and whole numbers by rounding. Actions such as resetAdsr carry a value
    // that is ignored.
    const bool on = value >= 0.5;
    const auto integer = static_cast<std::int32_t> (std::lround (value));
    switch (number)
    {
        case mediaBeatsCountControl: setMediaBeatsCount (integer); break;
        case mediaBpmControl: setMediaBpm (value); break;
        case muteAudioControl: setMuteAudio (on); break;
        case mediaProgressControl: setMediaProgress (value); break;
        case colorIdControl: setColorId (integer); break;
        case tempoFollowControl: setTempoFollow (on); break;
        case speedFactorControl: setSpeedFactorControl (value); break;
        case timeStretchControl: setTimeStretch (on); break;
        case quantizeValueControl: setQuantizeValue (value); break;
        case startPositionControl: setStartPosition (value); break;
        case endPositionControl: setEndPosition (value); break;
        case attackControl: setAttackControl (value); break;
        case decayControl: setDecayControl (value); break;
        case sustainControl: setSustainControl (value); break;
        case releaseControl: setReleaseControl (value); break;
        case resetAdsrControl: resetAdsr(); break;
        case gainControl: setGain (value); break;
        case reverseControl: setReverse (on); break;
        case panningControl: setPanning (value); break;
        case repeatFrequencyControl: setRepeatFrequency (integer); break;
        case transposeControl: setTranspose (integer); break;
        case dropBpmControl: dropBpm(); break;
        case calcBpmControl: calcBpm(); break;
        case toggleBpmControl: toggleBpm(); break;
        case doubleBpmControl: doubleBpm(); break;
        case halveBpmControl: halveBpm(); break;
        case resetAdsrFromTrackControl: resetAdsrFromTrack(); break;
        case flattenAdsrIntoTrackControl: flattenAdsrIntoTrack(); break;
        // setReverse can't be called again for this: the state already matches, so it would return
        // before the row write. A new setting that is applied early on the audio thread needs a
        // slot of its own in the same way.
        case pad_sound_detail::reverseSavedSlot:
            if (padRow != nullptr && getPersist())
                padRow->setReverse (on ? 1 : 0, true);
            notifySessionPadChanged();
            break;
        default: jassertfalse; break;
    }
}

void Pad::notifySessionPadChanged()
{
    // The session is given column and row counted from one, while the pad keeps its row from zero.
    session.notifyPadChanged (*this, getGridColumn() + 1, row + 1);
}

//==============================================================================
// Envelope

void Pad::mirrorEnvelope()
{
    // The getters read these atomic copies, while the envelope itself belongs to the message
    // thread. Whatever changes the envelope has to call this afterwards, or getStartPosition and
    // the others go on reporting the old values.
    for (int i = 0; i < ClampedSampleEnvelope::numValues; ++i)
        shownEnvelope[static_cast<size_t> (i)].store (envelope.get (static_cast<ClampedSampleEnvelope::Value> (i)));
}

// Must run again when the tempo or the media length changes, since snapping, the nudge step and
// the shortest region all follow from them. Snapping is for loop pads that have a tempo.
void Pad::updateEnvelopeLimits()
{
    const bool enabled = mediaBpm > 0.0 && kind == loopPad;
    envelope.setSnapping (enabled);
    envelopeEnabled = enabled;
    envelopeStep = envelopeStepFor (session.getAdsrEditSnap(), mediaBpm, mediaDurationMs);
    // The shortest region is one beat as a fraction of the media: 120 BPM in 8000 ms gives 500 /
    // 8000 = 0.0625. With a tempo but no known length the limit is zero, and without a tempo it is
    // the envelope's default.
    if (mediaBpm > 0.0 && mediaDurationMs > 0.0)
        envelope.setMinimumLength (60000.0 / mediaBpm / mediaDurationMs);
    else
        envelope.setMinimumLength (mediaBpm > 0.0 ? 0.0 : ClampedSampleEnvelope::defaultMinimumLength);
}

void Pad::refreshEnvelopeStep()
{
    JUCE_ASSERT_MESSAGE_THREAD
    envelopeStep = envelopeStepFor (session.getAdsrEditSnap(), mediaBpm, mediaDurationMs);
}

double Pad::getBeatFraction() const
{
    // Zero means that no beat length is known. The negated tests catch NaN as well.
    if (! (mediaBpm > 0.0) || ! (mediaDurationMs > 0.0))
        return 0.0;
    // Media shorter than one beat gives 1.0, the whole of it.
    return std::clamp (60000.0 / mediaBpm / mediaDurationMs, 0.0, 1.0);
}

double Pad::getEffectiveEnvelopeValue (ClampedSampleEnvelope::Value which) const
{
    // A placement stores -1 for a value it doesn't override, and the track row's value shows
    // through. The choice is made value by value, so a pad can have its own start and the track's
    // release.
    if (padRow != nullptr)
        if (const double own = pad_sound_detail::rowEnvelopeValue (*padRow, which); ! pad_sound_detail::sameValue (own, -1.0))
            return own;
    if (const auto* playingRow = getPlayingRow())
        return pad_sound_detail::rowEnvelopeValue (*playingRow, which);
    return -1.0;
}

void Pad::rebuildEnvelopeFromRows (bool fromTrackOnly)
{
    envelope.reset();
    // The stored values are placed as they are: moving the start must not carry the end.
    const bool enabled = envelope.isSnapping();
    envelope.setSnapping (false);
    // With fromTrackOnly the placement's overrides are passed over, which is what
    // resetAdsrFromTrack needs. Nothing is sent or saved here; the callers follow up with
    // applyEnvelope.
    const auto* playingRow = getPlayingRow();
    for (int i = 0; i < ClampedSampleEnvelope::numValues; ++i)
    {
        const auto which = static_cast<ClampedSampleEnvelope::Value> (i);
        const double value = fromTrackOnly ? (playingRow != nullptr ? pad_sound_detail::rowEnvelopeValue (*playingRow, which) : -1.0)
                                           : getEffectiveEnvelopeValue (which);
        envelope.setValue (which, value);
    }
    envelope.setSnapping (enabled);
    mirrorEnvelope();
}

void Pad::setEnvelope (const ClampedSampleEnvelope& newEnvelope)
{
    jassert (isOnMessageThread());
    // The values are placed on a copy with snapping off, so that setting the start can't move the
    // end before its own turn comes. The pad's envelope is replaced once all six are in, and its
    // snapping state is carried over.
    auto clamped = envelope;
    clamped.setSnapping (false);
    for (int i = 0; i < ClampedSampleEnvelope::numValues; ++i)
    {
        const auto which = static_cast<ClampedSampleEnvelope::Value> (i);
        clamped.setValue (which, std::clamp (newEnvelope.get (which), 0.0f, 1.0f));
    }
    clamped.setSnapping (envelope.isSnapping());
    envelope = clamped;
    mirrorEnvelope();
    applyEnvelope (false);
}

// Puts each value through setEnvelopeValue again, which sends it to the outputs and the rows.
// intoTrack chooses the row it is saved in.
void Pad::applyEnvelope (bool intoTrack)
{
    jassert (isOnMessageThread());
    for (int i = 0; i < ClampedSampleEnvelope::numValues; ++i)
    {
        const auto which = static_cast<ClampedSampleEnvelope::Value> (i);
        setEnvelopeValue (which, envelope.get (which), intoTrack);
    }
}

void Pad::setEnvelopeValue (ClampedSampleEnvelope::Value which, double value, bool intoTrack)
{
    // False means the envelope had to alter other values to stay valid. The flag repairingEnvelope
    // then stops the inner applyEnvelope from starting another round, as it calls back into this
    // method for all six values.
    const bool consistent = envelope.setValue (which, value);
    mirrorEnvelope();
    if (! consistent && ! repairingEnvelope)
    {
        // The envelope repaired itself: every value goes out again as repaired.
        const juce::ScopedValueSetter<bool> repairing (repairingEnvelope, true);
        applyEnvelope (false);
        return;
    }

    // Read back instead of using the argument, because the envelope may have limited it. The
    // processor, the controls and the rows must all get what the envelope holds.
    const double stored = envelope.get (which);
    // Start and end reach the processor later, from envelopeTimerTick, since moving the region may
    // also mean measuring the tempo again. The other four go to the processor at once.
    if (which == ClampedSampleEnvelope::startValue || which == ClampedSampleEnvelope::endValue)
    {
        sendOutputValue (pad_sound_detail::envelopeControlOf (which),
                         control::ControlValue::normal (which == ClampedSampleEnvelope::startValue ? getStartPosition() : getEndPosition()));
        if (processor != nullptr && processor->getLengthMs() > 0.0)
            startEnvelopeTimer();
    }
    else
    {
        if (processor != nullptr)
            processor->setParameterValue (pad_sound_detail::envelopeParameterOf (which), static_cast<float> (stored), false);
        sendOutputValue (pad_sound_detail::envelopeControlOf (which), control::ControlValue::normal (stored));
    }
    saveEnvelopeValue (which, stored, intoTrack);
}

// Without intoTrack the value becomes the placement's own. With it, the track row takes the value
// and the placement is set back to -1, so that the pad follows the track again.
void Pad::saveEnvelopeValue (ClampedSampleEnvelope::Value which, double value, bool intoTrack)
{
    if (! getPersist())
        return;
    bool changed = false;
    if (! intoTrack)
    {
        // Compared with the effective value, so a value that merely equals the track's is not
        // copied into a placement that follows the track. This lets applyEnvelope run over all six
        // without creating overrides.
        if (padRow != nullptr && ! pad_sound_detail::sameValue (value, getEffectiveEnvelopeValue (which)))
            changed = pad_sound_detail::setRowEnvelopeValue (*padRow, which, value);
    }
    else
    {
        if (padRow != nullptr)
            changed = pad_sound_detail::setRowEnvelopeValue (*padRow, which, -1.0);
        // The call stands before the "or" on purpose: the other way round, a changed placement
        // would skip the write to the track row.
        if (auto* playingRow = getPlayingRow())
            changed = pad_sound_detail::setRowEnvelopeValue (*playingRow, which, value) || changed;
    }
    if (! changed)
        return;
    // Picked up by the next envelopeTimerTick with a tempo, which then measures the region again.
    // A moved start doesn't raise it.
    if (which == ClampedSampleEnvelope::endValue)
        endChanged = true;
    notifySessionPadChanged();
}

// In the edit-loop-BPM mode the value is used as the position itself; otherwise it gives the
// direction of a single step.
void Pad::setStartPosition (double value)
{
    if (handOffSetting (startPositionControl, value))
        return;
    if (isEditLoopBpmMode())
        setLoopStart (value);
    else
        setEnvelopeValue (ClampedSampleEnvelope::startValue, nudgeEnvelopeValue (envelope.getStart(), value, envelopeStep), false);
}

void Pad::setEndPosition (double value)
{
    if (handOffSetting (endPositionControl, value))
        return;
    if (isEditLoopBpmMode())
    {
        setLoopEnd (value);
        return;
    }
    // The value again gives a direction only. From start 0 and end 0.5, a lower value gives 0.25
    // and a higher one 1.0, which keeps the region at the same beat count times a power of two.
    if (mediaBpm > 0.0 && mediaBeats > 0)
    {
        // With a tempo the end halves or doubles the region, never below one beat.
        const double start = envelope.getStart();
        const double end = envelope.getEnd();
        double next = end;
        if (value < end && ! pad_sound_detail::sameValue (value, end))
            next = start + (end - start) * 0.5;
        else if (value > end && ! pad_sound_detail::sameValue (value, end))
            next = start + (end - start) * 2.0;
        // Refuses a region below one beat by keeping the old end. If a beat is 0.0625 of the
        // media, a region of 0.0625 can't be halved to 0.03125. The tolerance lets a region of
        // exactly one beat pass despite rounding.
        if (mediaDurationMs > 0.0 && 60000.0 / mediaBpm / mediaDurationMs > next - start + sameValueTolerance)
            next = end;
        setEnvelopeValue (ClampedSampleEnvelope::endValue, next, false);
        return;
    }
    setEnvelopeValue (ClampedSampleEnvelope::endValue, nudgeEnvelopeValue (envelope.getEnd(), value, envelopeStep), false);
}

double Pad::getStartPosition() const
{
    // Reads the atomic copies, so it works from any thread that asks. The mode decides which
    // region counts as the pad's start and end.
    return isEditLoopBpmMode() ? shownLoopRegion[0].load() : shownEnvelope[ClampedSampleEnvelope::startValue].load();
}

double Pad::getEndPosition() const
{
    return isEditLoopBpmMode() ? shownLoopRegion[1].load() : shownEnvelope[ClampedSampleEnvelope::endValue].load();
}

void Pad::setAttackControl (double value)
{
    if (! handOffSetting (attackControl, value))
        setEnvelopeValue (ClampedSampleEnvelope::attackValue, nudgeEnvelopeValue (envelope.getAttack(), value, envelopeStep), false);
}

void Pad::setDecayControl (double value)
{
    if (! handOffSetting (decayControl, value))
        setEnvelopeValue (ClampedSampleEnvelope::decayValue, nudgeEnvelopeValue (envelope.getDecay(), value, envelopeStep), false);
}

double Pad::getDecayControl() const
{
    // The processor's decay follows the envelope's.
    return processor != nullptr ? static_cast<double> (processor->getParameterValue (PadAudioProcessor::decayParameter))
                                : shownEnvelope[ClampedSampleEnvelope::decayValue].load();
}

// Taken as given, without the nudge: it is a level, not a position in time, so the beat step has
// no meaning for it.
void Pad::setSustainControl (double value)
{
    if (! handOffSetting (sustainControl, value))
        setEnvelopeValue (ClampedSampleEnvelope::sustainValue, value, false);
}

void Pad::setReleaseControl (double value)
{
    if (! handOffSetting (releaseControl, value))
        setEnvelopeValue (ClampedSampleEnvelope::releaseValue, nudgeEnvelopeValue (envelope.getRelease(), value, envelopeStep), false);
}

// In the edit-loop-BPM mode the loop region alone goes back to the whole media and the ADSR values
// stay as they are, since that mode doesn't use them.
void Pad::resetAdsr()
{
    if (handOffSetting (resetAdsrControl, 0.0))
        return;
    if (isEditLoopBpmMode())
    {
        setLoopStart (0.0);
        setLoopEnd (1.0);
        return;
    }
    for (int i = 0; i < ClampedSampleEnvelope::numValues; ++i)
        setEnvelopeValue (static_cast<ClampedSampleEnvelope::Value> (i), pad_sound_detail::envelopeDefaults[static_cast<size_t> (i)], false);
}

void Pad::resetAdsrFromTrack()
{
    if (handOffSetting (resetAdsrFromTrackControl, 0.0))
        return;
    // The rebuild reads the track's values first; applyEnvelope (true) then sets the placement's
    // to -1. The pad sounds like its track afterwards and follows later changes to it.
    rebuildEnvelopeFromRows (true);
    appliedEnvelope = envelope;
    applyEnvelope (true);
}

void Pad::flattenAdsrIntoTrack()
{
    // The opposite direction to resetAdsrFromTrack: the pad's present values overwrite the
    // track's, and the placement gives up its own.
    if (! handOffSetting (flattenAdsrIntoTrackControl, 0.0))
        applyEnvelope (true);
}

//==============================================================================
// Loop region and the edit-loop-BPM mode

double Pad::getLoopRegionStart() const
{
    // A stored region of 0 to 1 counts as no region, as does an unset start, a zero length or
    // media without a known duration. The same test stands in getLoopRegionLength and has to stay
    // the same there, or a start could be paired with the wrong length.
    const bool region = loopStart >= 0.0 && loopLength > 0.0 && mediaDurationMs > 0.0 && ! (loopStart == 0.0 && loopLength == 1.0);
    return region ? loopStart : 0.0;
}

double Pad::getLoopRegionLength() const
{
    const bool region = loopStart >= 0.0 && loopLength > 0.0 && mediaDurationMs > 0.0 && ! (loopStart == 0.0 && loopLength == 1.0);
    return region ? loopLength : 1.0;
}

void Pad::setStartEnd (double start, double end)
{
    jassert (isOnMessageThread());
    // The first two tests are negated so that NaN is refused too. A bad region is dropped whole,
    // leaving the old one in place.
    if (! (start >= 0.0) || ! (end <= 1.0) || end - start < pad_sound_detail::shortestLoopRegion)
        return;
    // The start goes first because setLoopStart keeps the old end and setLoopEnd measures from the
    // new start. From 0.2..0.5 to 0.6..0.8, the length is 0.01 for a moment and then 0.2. In the
    // other order, moving the start would not disturb the end, but the end would first be measured
    // from the old start.
    setLoopStart (start);
    setLoopEnd (end);
}

void Pad::setLoopStart (double start)
{
    // The region is stored as start and length, so the end has to be taken before the start
    // changes. Passing it to setLoopEnd moves the start alone and works out the new length.
    const double end = loopStart + loopLength;
    loopStart = std::min (pad_sound_detail::latestLoopStart, start);
    shownLoopRegion[0].store (loopStart);
    setLoopEnd (end);
    if (auto* playingRow = getPlayingRow(); playingRow != nullptr && getPersist())
        playingRow->setPartialStart (loopStart, true);
    if (isEditLoopBpmMode())
        sendOutputValue (startPositionControl, control::ControlValue::normal (getStartPosition()));
}

void Pad::setLoopEnd (double end)
{
    // An end at or before the start gives the shortest region instead of a zero or negative
    // length.
    loopLength = std::max (pad_sound_detail::shortestLoopRegion, end - loopStart);
    // The second shown value is the end, not the length that the row stores.
    shownLoopRegion[1].store (loopStart + loopLength);
    startEnvelopeTimer();
    notifySessionPadChanged();
    if (auto* playingRow = getPlayingRow(); playingRow != nullptr && getPersist())
        playingRow->setPartialLength (loopLength, true);
    if (isEditLoopBpmMode())
        sendOutputValue (endPositionControl, control::ControlValue::normal (getEndPosition()));
}

void Pad::setEditLoopBpmMode (bool on)
{
    jassert (isOnMessageThread());
    if (editLoopBpmMode.exchange (on) == on)
        return;
    // Entering the mode, the present tempo is kept in originalBpm, because the timer clears
    // mediaBpm there and measures against originalBpm. Leaving it, the processor still has the
    // loop region and default ADSR values, so the flag asks the next tick to send the whole
    // envelope again.
    if (on && mediaDurationMs > 0.0)
        originalBpm = mediaBpm;
    else
        envelopeToProcessorPending = true;
    // The loop region has no envelope: the focused pad of this pad leaves an ADSR property.
    if (on && row >= 0 && session.isPadFocused (kind, column, row))
        session.resetFocusedAdsrSelection (kind);
    // The shown region is refreshed before the positions are sent below, as getStartPosition and
    // getEndPosition read it from the moment the mode is on.
    shownLoopRegion[0].store (loopStart);
    shownLoopRegion[1].store (loopStart + loopLength);
    // The reader is made again: the region it reads changes with the mode.
    startReaderCreation (0);
    if (processor != nullptr)
        processor->setParameterValue (PadAudioProcessor::editLoopModeParameter, on ? 1.0f : 0.0f, false);
    sendOutputValue (startPositionControl, control::ControlValue::normal (getStartPosition()));
    sendOutputValue (endPositionControl, control::ControlValue::normal (getEndPosition()));
    notifySessionPadChanged();
}

//==============================================================================
// Timers 1 and 3

void Pad::soundTimerFired (int timerId)
{
    jassert (isOnMessageThread());
    // One callback serves both timers. The seek goes to the position last stored by
    // setMediaProgress; any other id is the envelope's tick.
    if (timerId == seekTimerId)
    {
        if (processor != nullptr)
            processor->seek (resumePosition.load());
        return;
    }
    envelopeTimerTick();
}

void Pad::startEnvelopeTimer()
{
    envelopeTimer.startTimer (pad_sound_detail::envelopeDelayMs);
}

void Pad::stopEnvelopeTimer()
{
    envelopeTimer.stopTimer();
}

// Brings the processor in line after the start or end moved, then measures the tempo if the region
// calls for it. The edit-loop-BPM mode has its own path, which ends before the envelope is
// touched.
void Pad::envelopeTimerTick()
{
    if (processor == nullptr)
        return;
    const auto setParameter = [this] (int index, double value) {
        processor->setParameterValue (index, static_cast<float> (value), false);
    };
    if (isEditLoopBpmMode())
    {
        // With mediaBpm cleared, setMediaBpm doesn't return early when the measured tempo comes
        // out the same, and calculateBpm takes the tempo even where estimateBeats returns false.
        // The measuring itself starts from originalBpm.
        mediaBpm = 0.0;
        calculateBpm (false);
        setParameter (PadAudioProcessor::startOffsetParameter, loopStart);
        // Start plus length can pass 1.0, by rounding or by the least length, so the end is
        // limited to the end of the media.
        setParameter (PadAudioProcessor::endOffsetParameter, std::min (1.0, loopStart + loopLength));
        // The loop is heard without shaping, so the ADSR parameters get their defaults while the
        // envelope object keeps the real values. They come back through envelopeToProcessorPending
        // when the mode ends.
        for (int i = ClampedSampleEnvelope::attackValue; i < ClampedSampleEnvelope::numValues; ++i)
            setParameter (pad_sound_detail::envelopeParameterOf (static_cast<ClampedSampleEnvelope::Value> (i)), pad_sound_detail::envelopeDefaults[static_cast<size_t> (i)]);
        sendOutputValue (startPositionControl, control::ControlValue::normal (getStartPosition()));
        sendOutputValue (endPositionControl, control::ControlValue::normal (getEndPosition()));
        if (originalBpm > 0.0)
            calculateBpm (true);
        return;
    }

    setParameter (PadAudioProcessor::startOffsetParameter, envelope.getStart());
    setParameter (PadAudioProcessor::endOffsetParameter, envelope.getEnd());
    if (envelopeToProcessorPending)
    {
        for (int i = ClampedSampleEnvelope::attackValue; i < ClampedSampleEnvelope::numValues; ++i)
        {
            const auto which = static_cast<ClampedSampleEnvelope::Value> (i);
            setParameter (pad_sound_detail::envelopeParameterOf (which), envelope.get (which));
        }
        // This starts the envelope timer again if the processor has a length. The pending flag is
        // cleared below before that tick arrives, so the full hand-over happens once.
        applyEnvelope (false);
    }
    // Without a tempo there is nothing to measure. endChanged isn't cleared here, so a region
    // changed meanwhile is measured once a tempo is known.
    if (! (mediaBpm > 0.0))
    {
        envelopeToProcessorPending = false;
    }
    else if (envelopeToProcessorPending)
    {
        envelopeToProcessorPending = false;
        // Forced, because the length compared in calculateBpm may not have changed although the
        // mode has.
        calculateBpm (true);
    }
    else if (endChanged)
    {
        endChanged = false;
        calculateBpm (false);
    }
    appliedEnvelope = envelope;
}

void Pad::setMediaProgress (double position)
{
    if (handOffSetting (mediaProgressControl, position))
        return;
    // The seek waits for the timer, so a dragged position isn't sought at every move. Meanwhile
    // getMediaProgress and getBeatProgress report this target instead of the processor's position,
    // which keeps the display from jumping back.
    resumePosition.store (std::clamp (position, 0.0, 1.0));
    seekTimer.startTimer (pad_sound_detail::seekDelayMs);
}

double Pad::getMediaProgress() const noexcept
{
    return seekTimer.isTimerRunning() ? resumePosition.load() : mediaProgress.load();
}

double Pad::getBeatProgress() const noexcept
{
    return seekTimer.isTimerRunning() ? resumePosition.load() : beatProgress.load();
}

//==============================================================================
// Tempo

void Pad::sendTempoToProcessor()
{
    if (processor == nullptr)
        return;
    double tempo = 0.0;
    // Outside these bounds, or while the loop's tempo is being edited, the processor gets zero in
    // place of a tempo. Exactly 50 and exactly 300 count as outside.
    if (! isEditLoopBpmMode() && mediaBpm > pad_sound_detail::slowestSyncedBpm && mediaBpm < pad_sound_detail::fastestSyncedBpm)
        tempo = mediaBpm;
    processor->setPendingMediaTempo (tempo, mediaBeats);
    processor->setParameterValue (PadAudioProcessor::mediaBpmParameter, static_cast<float> (tempo / PadAudioProcessor::bpmNormal), false);
}

void Pad::postBpmStates()
{
    // The shown tempo and beats come from the playing row, not from mediaBpm, so a setter has to
    // write the row before it calls this. The double and halve states depend on them and are sent
    // last.
    const auto* playingRow = getPlayingRow();
    shownBpm.store (playingRow != nullptr ? playingRow->getBpm() : 0.0);
    shownBeats.store (playingRow != nullptr ? playingRow->getBeats() : 0);
    sendOutputValue (mediaBpmControl, control::ControlValue::real (getMediaBpm()));
    sendOutputValue (doubleBpmEnabledControl, control::ControlValue::logic (isDoubleBpmEnabled()));
    sendOutputValue (halveBpmEnabledControl, control::ControlValue::logic (isHalveBpmEnabled()));
}

void Pad::setMediaBpm (double bpm)
{
    if (handOffSetting (mediaBpmControl, bpm))
        return;
    if (pad_sound_detail::sameValue (bpm, mediaBpm))
        return;
    // Order matters below: the row is written before postBpmStates reads it, the limits are worked
    // out from the new mediaBpm, and the beats are counted before the tempo goes to the processor
    // with them.
    mediaBpm = bpm;
    if (auto* playingRow = getPlayingRow(); playingRow != nullptr && getPersist())
        playingRow->setBpm (bpm, true);
    updateEnvelopeLimits();
    postBpmStates();
    if (mediaDurationMs > pad_sound_detail::beatsFollowTempoAboveMs)
        // A hair above the whole number, so that a product that should be whole stays whole.
        mediaBeats = static_cast<int> (std::floor (mediaDurationMs / 60000.0 * bpm + 1.0e-9));
    sendTempoToProcessor();
}

void Pad::setMediaBeatsCount (std::int32_t beats)
{
    if (handOffSetting (mediaBeatsCountControl, static_cast<double> (beats)))
        return;
    // Nothing is stored when the row already has this count, and mediaBeats isn't touched then
    // either; callers that need mediaBeats set have to do it themselves.
    if (auto* playingRow = getPlayingRow(); playingRow != nullptr && playingRow->getBeats() != beats)
    {
        mediaBeats = beats;
        const int type = trackRow != nullptr ? trackRow->getMediaTypeId() : samples::SampleTrack::audioMedia;
        const bool ownTime = type == samples::SampleTrack::liveMedia || type == samples::SampleTrack::generatorMedia
                             || type == samples::SampleTrack::pictureMedia;
        // For these media types the processor is told the new beat count with -1 in place of a
        // tempo. Without a track row the pad counts as audio and this is skipped.
        if (ownTime && ! isEditLoopBpmMode() && processor != nullptr)
            processor->setPendingMediaTempo (-1.0, beats);
        if (getPersist())
            playingRow->setBeats (beats, true);
    }
    const auto* playingRow = getPlayingRow();
    shownBeats.store (playingRow != nullptr ? playingRow->getBeats() : 0);
    sendOutputValue (mediaBeatsCountControl, control::ControlValue::integer (getMediaBeatsCount()));
}

// Measures the tempo and beat count of the current region, which is the loop region in the
// edit-loop-BPM mode and the envelope's start to end otherwise. force asks for a result even when
// the region is unchanged or no tempo is known yet.
void Pad::calculateBpm (bool force)
{
    jassert (isOnMessageThread());
    const bool editing = isEditLoopBpmMode();
    const double start = editing ? loopStart : envelope.getStart();
    const double end = editing ? loopStart + loopLength : envelope.getEnd();
    const double baseBpm = editing ? originalBpm : mediaBpm;
    const double regionMs = (end - start) * mediaDurationMs;

    bool run = false;
    if (std::abs (regionMs - loopLengthMs) <= sameValueTolerance)
    {
        // An unchanged region is measured again only when forced, and not while a sequence is
        // loaded.
        run = force && (sequencer == nullptr || ! sequencer->hasLoadedSequence());
    }
    else
    {
        // The length is remembered even if no measuring follows, so a later unforced call for the
        // same region does nothing. Without force, a pad that has no tempo is not given one by
        // moving its region.
        loopLengthMs = regionMs;
        run = force || baseBpm > 0.0;
    }
    if (! run)
        return;

    double tempo = baseBpm;
    // Both are handed in as the starting guess and come back as the estimate.
    int beats = mediaBeats;
    if (! estimateBeats (regionMs / 1000.0, tempo, beats))
    {
        // The estimate didn't succeed, so a tempo the pad already has stays. A pad without one
        // still takes the returned numbers.
        if (mediaBpm == 0.0)
        {
            if (originalBpm == 0.0)
                originalBpm = tempo;
            setMediaBpm (tempo);
            setMediaBeatsCount (beats);
        }
        return;
    }

    if (mediaBpm > 0.0 && tempo < 10.0)
    {
        // Slower than any loop: the region becomes one beat from its start.
        const double beat = getBeatFraction();
        // Taken from the old tempo, which is kept here, as setMediaBpm isn't called on this path.
        if (editing)
        {
            setLoopStart (std::min (loopStart, 1.0 - beat));
            setLoopEnd (loopStart + beat);
        }
        else
        {
            // The start moves back if a beat no longer fits: with a beat of 0.0625 and a start of
            // 0.97, the region becomes 0.9375 to 1.0.
            const double from = std::min (static_cast<double> (envelope.getStart()), 1.0 - beat);
            // Both ends are placed on the envelope first and sent together afterwards, so that no
            // half-moved region is saved.
            envelope.setValue (ClampedSampleEnvelope::startValue, from);
            envelope.setValue (ClampedSampleEnvelope::endValue, from + beat);
            applyEnvelope (false);
        }
        setMediaBeatsCount (1);
        // The focused pad shows the new region.
        if (row >= 0 && session.isPadFocused (kind, column, row))
            session.focusPadNow (column + 1, row + 1);
        return;
    }

    // Keeps the first measured tempo as the reference for later measuring in the edit-loop-BPM
    // mode. It stays until dropBpm clears it or doubling or halving replaces it.
    if (originalBpm == 0.0)
        originalBpm = tempo;
    setMediaBpm (tempo);
    setMediaBeatsCount (beats);
    // Needed although the setter was just called. setMediaBpm counts the beats of the whole media,
    // say 16, and setMediaBeatsCount leaves that alone if the row already has the region's 8. The
    // processor then needs the right pair, hence the second send.
    mediaBeats = beats;
    sendTempoToProcessor();
}

bool Pad::isDoubleBpmEnabled() const
{
    const double bpm = getMediaBpm();
    const int doubled = 2 * getMediaBeatsCount();
    // The doubled count is even, so this allows up to 30 and also 32: a pad of 16 beats can be
    // doubled, one of 17 (34) can't.
    return bpm > 0.0 && 2.0 * bpm <= pad_sound_detail::fastestSyncedBpm && (doubled == 32 || doubled < 31);
}

bool Pad::isHalveBpmEnabled() const
{
    const double bpm = getMediaBpm();
    // At least two beats are needed, or halving would leave none. The tempo may go down to 50, so
    // 100 BPM can be halved and 99 can't.
    return bpm > 0.0 && bpm / 2.0 >= pad_sound_detail::slowestSyncedBpm && getMediaBeatsCount() > 1;
}

void Pad::doubleBpm()
{
    if (handOffSetting (doubleBpmControl, 0.0) || ! isDoubleBpmEnabled())
        return;
    const double bpm = getMediaBpm();
    const int beats = getMediaBeatsCount();
    if (2.0 * bpm < pad_sound_detail::fastestSyncedBpm)
    {
        setMediaBpm (2.0 * bpm);
        setMediaBeatsCount (2 * beats);
        // The reference tempo moves along, or the edit-loop-BPM mode would measure from the tempo
        // before doubling.
        originalBpm = 2.0 * bpm;
    }
    // Not forced: if the region's length hasn't changed, this returns at once and the chosen tempo
    // stands.
    calculateBpm (false);
}

void Pad::halveBpm()
{
    if (handOffSetting (halveBpmControl, 0.0) || ! isHalveBpmEnabled())
        return;
    const double bpm = getMediaBpm();
    const int beats = getMediaBeatsCount();
    if (bpm / 2.0 > pad_sound_detail::slowestSyncedBpm)
    {
        setMediaBpm (bpm / 2.0);
        // Integer division, so an odd count loses its half beat: 5 becomes 2.
        setMediaBeatsCount (beats / 2);
        originalBpm = bpm / 2.0;
    }
    calculateBpm (false);
}

void Pad::dropBpm()
{
    if (handOffSetting (dropBpmControl, 0.0))
        return;
    // Cleared before the rest because calculateBpm uses it as its base in the edit-loop-BPM mode;
    // left in place, it could bring a tempo straight back.
    originalBpm = 0.0;
    setMediaBpm (0.0);
    setMediaBeatsCount (0);
    // With both tempos at zero and no force this can't measure anything. It brings the remembered
    // region length up to date.
    calculateBpm (false);
}

void Pad::calcBpm()
{
    if (handOffSetting (calcBpmControl, 0.0))
        return;
    // Forced, as an unforced call never gives a tempo to a pad without one. A pad that has a tempo
    // is left alone.
    if (mediaBpm == 0.0)
        calculateBpm (true);
}

void Pad::toggleBpm()
{
    if (handOffSetting (toggleBpmControl, 0.0))
        return;
    if (mediaBpm == 0.0)
        calcBpm();
    else
        dropBpm();
}

//==============================================================================
// Tempo follow, speed factor, time stretch

void Pad::setTempoFollow (bool on)
{
    if (handOffSetting (tempoFollowControl, on ? 1.0 : 0.0))
        return;
    // The processor, the row and the control are brought in line even when the state is the same,
    // but the speed factor is worked out again only on a real change, so repeating the setting
    // doesn't shift the speed.
    const bool changed = tempoFollow.exchange (on) != on;
    if (processor != nullptr)
        processor->setTempoFollow (on);
    if (padRow != nullptr && getPersist())
        padRow->setTempoFollow (on ? 1 : 0, true);
    sendOutputValue (tempoFollowControl, control::ControlValue::logic (on));
    if (! changed || ! session.getFeatures().speedFactor || ! (mediaBpm > 0.0))
        return;

    auto* clock = session.getBeatClock();
    const double clockTempo = clock != nullptr ? clock->getTempo() : 0.0;
    const double current = speedFactor.load();
    double factor = current;
    if (on)
    {
        // The factor that brings the pad closest to the clock, searched upward.
        factor = pad_sound_detail::followFactorTable[0];
        double best = std::abs (clockTempo * factor - current * mediaBpm);
        for (size_t i = 1; i < pad_sound_detail::followFactorTable.size(); ++i)
        {
            const double distance = std::abs (clockTempo * pad_sound_detail::followFactorTable[i] - current * mediaBpm);
            // The distance falls and then rises along the ascending factors, so the first one that
            // is no better ends the search, and a tie keeps the lower factor. With the clock at
            // 120, the media at 60 and a speed of 1, the distances are 30, 0 and 60, and 0.5 is
            // chosen.
            if (! (distance < best))
                break;
            best = distance;
            factor = pad_sound_detail::followFactorTable[i];
        }
    }
    else
    {
        // Turns the factor on the clock into a factor on the media's own tempo, so the pad goes on
        // at the same speed. With the clock at 120, the media at 60 and a factor of 0.5, the pad
        // ran at 60 and the new factor is 1.0.
        factor = clockTempo / mediaBpm * current;
    }
    setSpeedFactor (factor);
    sendOutputValue (speedFactorControl, control::ControlValue::normal (getSpeedFactorControl()));
}

// Limits the factor to 0.25..4 and posts the text alone. setTempoFollow and setSpeedFactorControl
// send the control's own value afterwards.
void Pad::setSpeedFactor (double factor)
{
    jassert (isOnMessageThread());
    const double limited = std::clamp (factor, pad_sound_detail::followFactorTable.front(), pad_sound_detail::followFactorTable.back());
    speedFactor.store (limited);
    if (processor != nullptr)
        processor->setSpeedMultiplier (limited);
    if (padRow != nullptr && getPersist())
        padRow->setSpeedFactor (limited, true);
    postString (speedFactorValueControl, juce::String (std::round (limited * 100.0) / 100.0, 2));
}

void Pad::setSpeedFactorControl (double value)
{
    if (handOffSetting (speedFactorControl, value))
        return;
    // While following, the control has five positions, a quarter apart: 0.6 becomes 0.5. Without
    // follow it moves freely.
    if (getTempoFollow())
        value = std::round (value * 4.0) / 4.0;
    setSpeedFactor (PadAudioProcessor::speedRatioOf (value));
    sendOutputValue (speedFactorControl, control::ControlValue::normal (getSpeedFactorControl()));
}

double Pad::getSpeedFactorControl() const
{
    return PadAudioProcessor::speedFactorOf (speedFactor.load());
}

void Pad::setTimeStretch (bool on)
{
    if (handOffSetting (timeStretchControl, on ? 1.0 : 0.0))
        return;
    if (processor != nullptr)
        processor->setTimeStretch (on);
    if (padRow != nullptr && getPersist())
        padRow->setTimeStretch (on ? 1 : 0, true);
    sendOutputValue (timeStretchControl, control::ControlValue::logic (getTimeStretch()));
}

bool Pad::getTimeStretch() const
{
    // The processor holds this state, so a pad without one reports that it isn't stretching.
    return processor != nullptr && processor->isTimeStretching();
}

//==============================================================================
// Level, pan, mute, reverse, pitch, repeat

void Pad::setMuteAudio (bool on)
{
    if (handOffSetting (muteAudioControl, on ? 1.0 : 0.0))
        return;
    // Returning here when nothing changed also saves the row write and the message.
    if (muteAudio.exchange (on) == on)
        return;
    if (processor != nullptr)
        processor->setParameterValue (PadAudioProcessor::muteParameter, on ? 1.0f : 0.0f, false);
    if (padRow != nullptr && getPersist())
        padRow->setMuteAudio (on ? 1 : 0, true);
    sendOutputValue (muteAudioControl, control::ControlValue::logic (on));
}

void Pad::setGain (double value)
{
    if (handOffSetting (gainControl, value))
        return;
    const double gain = std::clamp (value, 0.0, 1.0);
    if (processor != nullptr)
        processor->setParameterValue (PadAudioProcessor::gainParameter, static_cast<float> (gain), false);
    const double decibels = gain > 0.0 ? 20.0 * std::log10 (2.0 * gain) : -std::numeric_limits<double>::infinity();
    // The text shows one decimal, so comparing whole tenths posts it only when it would read
    // differently. gainTenthsDb is a plain member, used after the hand-off check has put the call
    // on the message thread.
    const std::int32_t tenths = gain > 0.0 ? juce::roundToInt (decibels * 10.0) : pad_sound_detail::noGainPosted;
    if (tenths != gainTenthsDb)
    {
        gainTenthsDb = tenths;
        postString (gainStringValueControl, formatGain (gain));
    }
    // The row keeps the linear factor (1 = 0 dB).
    if (padRow != nullptr && getPersist())
        padRow->setGain (gain > 0.0 ? std::pow (10.0, decibels / 20.0) : 0.0, true);
    sendOutputValue (gainControl, control::ControlValue::normal (getGain()));
}

double Pad::getGain() const
{
    // Without a processor the pad reports the middle of the control, which is 0 dB.
    return processor != nullptr ? static_cast<double> (processor->getParameterValue (PadAudioProcessor::gainParameter)) : 0.5;
}

void Pad::setPanning (double value)
{
    if (handOffSetting (panningControl, value))
        return;
    const double pan = std::clamp (value, 0.0, 1.0);
    if (processor != nullptr)
        processor->setParameterValue (PadAudioProcessor::panParameter, static_cast<float> (pan), false);
    postString (panningStringControl, formatPanning (pan));
    if (padRow != nullptr && getPersist())
        padRow->setPan (getPanning(), true);
    sendOutputValue (panningControl, control::ControlValue::normal (getPanning()));
}

double Pad::getPanning() const
{
    return processor != nullptr ? static_cast<double> (processor->getParameterValue (PadAudioProcessor::panParameter)) : 0.5;
}

void Pad::setReverse (bool reversed)
{
    if (isReverse() == reversed)
        return;
    // The quantised action reverses on the audio thread at its boundary: the processor and
    // the state follow at once there, the row and the session hear it on the message thread.
    if (processor != nullptr)
        processor->setParameterValue (PadAudioProcessor::reverseParameter, reversed ? 1.0f : 0.0f, false);
    sendOutputValue (reverseControl, control::ControlValue::logic (isReverse()));
    if (handOffSetting (pad_sound_detail::reverseSavedSlot, reversed ? 1.0 : 0.0))
        return;
    if (padRow != nullptr && getPersist())
        padRow->setReverse (reversed ? 1 : 0, true);
    notifySessionPadChanged();
}

void Pad::setTranspose (std::int32_t semitones)
{
    if (handOffSetting (transposeControl, static_cast<double> (semitones)))
        return;
    // One octave either way. A value beyond that is limited, not refused.
    const auto limited = std::clamp<std::int32_t> (semitones, -12, 12);
    if (processor != nullptr)
        processor->setTranspose (limited == 0 ? 1.0 : std::pow (2.0, limited / 12.0));
    if (padRow != nullptr && getPersist())
        padRow->setPitch (limited, true);
    sendOutputValue (transposeControl, control::ControlValue::integer (getTranspose()));
}

std::int32_t Pad::getTranspose() const
{
    if (processor == nullptr)
        return 0;
    const double ratio = processor->getTransposeRatio();
    // Undoes the ratio: 1.498 divided in logarithms by one semitone (about 1.0595) gives 7.
    // Rounding takes up the error of the round trip, and a ratio that isn't positive would have no
    // logarithm.
    return ratio > 0.0 ? static_cast<std::int32_t> (std::lround (std::log (ratio) / std::log (std::pow (2.0, 1.0 / 12.0)))) : 0;
}

void Pad::setRepeatFrequency (std::int32_t index)
{
    if (handOffSetting (repeatFrequencyControl, static_cast<double> (index)))
        return;
    // An index out of range is ignored and the old setting stays, unlike gain, pan and transpose,
    // which are limited.
    if (index < 0 || index > 9)
        return;
    // The parameter and the row both keep a tenth of the index, so 3 is stored as 0.3.
    // getRepeatFrequency multiplies by ten to get it back.
    const float stored = static_cast<float> (index) / 10.0f;
    if (processor != nullptr)
        processor->setParameterValue (PadAudioProcessor::repeatFreqParameter, stored, false);
    if (padRow != nullptr && getPersist())
        padRow->setRepeat (stored, true);
    postString (repeatFrequencyStringControl, repeatLabel (index));
    sendOutputValue (repeatFrequencyControl, control::ControlValue::integer (getRepeatFrequency()));
}

std::int32_t Pad::getRepeatFrequency() const
{
    if (processor == nullptr)
        return 0;
    // Single precision, as the parameter holds it: 0.3f x 10 gives 3.
    return static_cast<std::int32_t> (processor->getParameterValue (PadAudioProcessor::repeatFreqParameter) * 10.0f);
}

//==============================================================================
// Quantize

void Pad::setQuantizeValue (double beats)
{
    if (! handOffSetting (quantizeValueControl, beats))
        applyQuantizeValue (beats, false);
}

void Pad::applyQuantizeValue (double beats, bool force)
{
    // Drum pads have no quantize, so whatever is asked for is stored and shown as zero.
    if (kind == drumPad)
        beats = 0.0;
    // A negative number of beats means the pad follows the pack's quantize; zero means none of its
    // own.
    const bool follow = beats < 0.0;
    // Must come before setQuantizeIndexFromBeats, which passes this flag on with the index.
    bool changed = followPackQuantize.exchange (follow) != follow;
    if (padRow != nullptr && getPersist())
        changed = padRow->setQuantize (beats, true) || changed;
    // The old index is kept to notice a change that neither the flag nor the row shows, such as on
    // a pad without a placement. force posts the texts even without a change, for use after
    // loading.
    const int before = quantizeIndex.load();
    setQuantizeIndexFromBeats (beats);
    changed = changed || before != quantizeIndex.load();
    if (! changed && ! force)
        return;
    sendOutputValue (quantizeValueControl, control::ControlValue::real (beats));
    if (follow)
        postString (quantizeValueStringControl, "GLOBAL");
    else if (beats == 0.0)
        postString (quantizeValueStringControl, "-");
    else
        postString (quantizeValueStringControl, quantizeLabel (quantizeIndexOf (beats)));
}

void Pad::setQuantizeIndexFromBeats (double beats)
{
    const int index = quantizeIndexOf (beats);
    const bool changed = index != quantizeIndex.load();
    // Called even for the same index, since the follow flag may have changed alone.
    setOwnQuantize (index, followPackQuantize.load());
    if (! changed)
        return;
    if (processor != nullptr)
        processor->setLaunchQuantize (index);
    // A launch that waits goes on waiting, now for the new boundary; a recording's start
    // keeps the boundary it counts down to.
    if (const int target = getTargetState(); isActionArmed() && ! isRecordArmWaiting() && cancelArmed())
        launchWith (getQuantizeIndex(), target);
}

double Pad::getQuantizeValue() const
{
    // The same -1 that applyQuantizeValue reads as following, so the value can be passed back in.
    // A pad without media counts as following too.
    if (followPackQuantize.load() || ! hasMedia())
        return -1.0;
    // Limited to 10 so that a pad with a quantize of its own never reports the last entry, which
    // is zero and means none.
    if (ownQuantizeOn.load())
        return pad_sound_detail::quantizeBeatsTable[static_cast<size_t> (std::clamp (quantizeIndex.load(), 0, 10))];
    return 0.0;
}

void Pad::refreshQuantizeState()
{
    jassert (isOnMessageThread());
    // Only sends the present state to the outputs. The flag, the index and the rows stay as they
    // are, and the texts match those of applyQuantizeValue.
    const double value = kind == drumPad ? 0.0 : getQuantizeValue();
    sendOutputValue (quantizeValueControl, control::ControlValue::real (value));
    if (value < 0.0)
        postString (quantizeValueStringControl, "GLOBAL");
    else if (value == 0.0)
        postString (quantizeValueStringControl, "-");
    else
        postString (quantizeValueStringControl, quantizeLabel (quantizeIndexOf (value)));
}

//==============================================================================
// From the rows

void Pad::applyDefaultSoundSettings()
{
    // The neutral values: 0 dB, centre, no transposition and normal speed, with tempo follow and
    // stretching on.
    setGain (0.5);
    setPanning (0.5);
    setTranspose (0);
    setRepeatFrequency (0);
    setReverse (false);
    setTempoFollow (true);
    setSpeedFactor (1.0);
    setTimeStretch (true);
    setMuteAudio (false);
}

// Brings the pad in line with its rows after they were loaded or replaced. A pad with media but no
// placement keeps the sound settings it has; the envelope, tempo and quantize are refreshed in
// each case.
void Pad::applySoundSettingsFromRows()
{
    jassert (isOnMessageThread());
    if (padRow != nullptr)
    {
        // The row's linear factor is twice the control's value: 1.0 gives 0.5, and 2.0 or more
        // gives the full 1.0.
        setGain (std::clamp (padRow->getGain() * 0.5, 0.0, 1.0));
        setPanning (padRow->getPan());
        setTranspose (static_cast<std::int32_t> (std::lround (padRow->getPitch())));
        setRepeatFrequency (samples::SamplePad::repeatIndexOf (padRow->getRepeat()));
        setReverse (padRow->getReverse() != 0);
        setTempoFollow (padRow->getTempoFollow() != 0);
        setSpeedFactor (padRow->getSpeedFactor());
        setMuteAudio (padRow->getMuteAudio() != 0);
    }
    else if (! hasMedia())
    {
        applyDefaultSoundSettings();
    }
    sendOutputValue (colorIdControl, control::ControlValue::integer (getColorId()));

    // The limits come before the rebuild, so that the stored values are placed under the minimum
    // length of the present tempo.
    updateEnvelopeLimits();
    rebuildEnvelopeFromRows (false);
    shownLoopRegion[0].store (loopStart);
    shownLoopRegion[1].store (loopStart + loopLength);
    appliedEnvelope = envelope;
    // Sends the values out. As they come from these same rows, saveEnvelopeValue finds them equal
    // and writes nothing unless the envelope repaired one.
    applyEnvelope (false);

    // The beats the pad plays by: an audio substitute keeps its own.
    if (const auto* playingRow = getPlayingRow())
        setMediaBeatsCount (playingRow->getBeats());
    postBpmStates();

    if (padRow != nullptr)
        applyQuantizeValue (padRow->getQuantize(), true);
    else
        refreshQuantizeState();
}
} // namespace quelbrane_engine
