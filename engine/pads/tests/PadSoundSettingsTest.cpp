// A pad's sound settings through its controls: the envelope nudge and its snap, the end
// that halves a tempo'd region, the BPM tools at their limits, gain, transpose, repeat and
// quantize with their texts and rows, the speed factor tempo follow chooses, and values
// set from other threads reaching the rows on the message thread.

#include "engine/pads/tests/PadLoadWait.h"
#include "engine/pads/tests/PadTestSupport.h"

#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/SampleRowsFixture.h"

#include "control/controllables/MethodControls.h"
#include "foundation/core/TimerSource.h"

#include <thread>

namespace pad_sound_settings_test
{
using pad_session_test::PadSessionDouble;
using pad_session_test::PadStateLog;
using quelbrane_engine::Pad;
using quelbrane_engine::SessionFeatures;

/** The session double with the "ADSR edit snap" setting a test chooses. */
class SnapSessionDouble : public PadSessionDouble
{
public:
    using PadSessionDouble::PadSessionDouble;
    // Read from the member at each call, so a test can choose the snap after the session is built,
    // as makePad does.
    int getAdsrEditSnap() override { return snap; }
    int snap = 1;
};

/** A pad on a real processor with a track row and a pad row of its own. */
struct SoundPad
{
    // The processor is given to the session as well as to the pad, so both work on the same one.
    SoundPad (int column, int kind, SessionFeatures features) : rig (44100.0, 512), session (rig.session, features), pad (session, column, kind, 0)
    {
        session.tableProcessor = &rig.pad;
        pad.setAudioProcessor (&rig.pad);
    }

    // The order of these members matters: the session is built on the rig's session and the pad on
    // this session, and they are destroyed in reverse, so the pad goes before what it refers to.
    pad_test::PadRig rig;
    SnapSessionDouble session;
    Pad pad;
};

// Builds pads that have gone through the whole path from database rows and a WAV file to a
// processor with media in it, so the tests can compare pad, row and processor after one call.
class PadSoundSettings : public rows_testing::SampleRowsFixture
{
protected:
    /** A pad whose track is a level WAV of seconds with bpm and beats in its row. */
    std::unique_ptr<SoundPad> makePad (int kind, double bpm, int beats, double seconds, int snap = 1, SessionFeatures features = {})
    {
        // The drum pad's session column is 10, but its row in the database is stored under column
        // 0.
        const int column = kind == Pad::drumPad ? 10 : 0;
        auto p = std::make_unique<SoundPad> (column, kind, features);
        p->session.snap = snap;
        // The file's length must match the duration written in the row, as the tempo tools work
        // from length: 2 seconds are 88200 samples.
        const auto samples = static_cast<std::int64_t> (seconds * 44100.0);
        // A file of its own: a track's file names one track only.
        const auto folder = temp.folder.getChildFile (juce::String (++padCount));
        folder.createDirectory();
        const auto file = pad_session_test::writePadLevelWav (folder, 44100.0, samples, 0.5f);
        trackId = addTrack (file.getFullPathName(), { { "bpm", bpm }, { "beats", beats }, { "duration", seconds }, { "mediaTypeId", 1 } });
        padId = addPad (trackId, addGrid(), kind == Pad::drumPad ? 0 : column, 0);
        // Both rows are in place before the media loads, and the sound settings are applied from
        // them at the end.
        p->pad.attachPadRow (db().getPadItem (padId));
        bool substitute = false;
        p->pad.setTrackRow (db().getTrackItem (trackId), substitute, false, false);
        p->pad.loadMedia (file.getFullPathName());
        // These checks are EXPECT and not ASSERT because the function returns a pad, and a fatal
        // assertion can be used only in a function returning void.
        EXPECT_TRUE (pad_load_wait::waitForPadLoad (p->pad));
        // A finished load is not enough: blocks are rendered and deferred work delivered until the
        // processor reports a length, so the settings below find media in place.
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
            p->rig.render();
            p->pad.deliverDeferred();
            return p->rig.pad.getLengthMs() > 0.0;
        }));
        p->pad.applySoundSettingsFromRows();
        return p;
    }

    quelbrane_testing::TempFolder temp;
    // These two ids belong to the pad made last; a second makePad in the same test overwrites
    // them.
    std::int64_t trackId = -1;
    std::int64_t padId = -1;
    int padCount = 0;
};

TEST_F (PadSoundSettings, EnvelopeControlsMoveOneStepAndTheSnapSetsTheStep)
{
    // Without a tempo there are no beats to snap to, so the step is the plain 0.01.
    auto p = makePad (Pad::loopPad, 0.0, 0, 1.0);
    auto& pad = p->pad;
    pad.setEnvelope ([] {
        quelbrane_engine::ClampedSampleEnvelope e;
        e.setAttack (0.20);
        return e;
    }());
    pad.setAttackControl (0.9);
    EXPECT_NEAR (0.21, pad.getAttackControl(), 1.0e-6);
    // The processor's parameter must move along with the control, or the sound would differ from
    // what is shown.
    EXPECT_NEAR (0.21, p->rig.pad.getParameterValue (quelbrane_engine::PadAudioProcessor::attackParameter), 1.0e-6);
    // Two requests for 0 move two steps, 0.21 to 0.20 to 0.19; neither jumps to 0.
    pad.setAttackControl (0.0);
    pad.setAttackControl (0.0);
    EXPECT_NEAR (0.19, pad.getAttackControl(), 1.0e-6);
    // The pad row keeps what differs from the track.
    EXPECT_NEAR (0.19, pad.getPadRow()->getAttack(), 1.0e-6);
    // Sustain takes its value as it comes.
    pad.setSustainControl (0.33);
    EXPECT_NEAR (0.33, pad.getSustainControl(), 1.0e-6);

    // 1/8 beat on an 8-beat loop at 120 BPM.
    auto snapped = makePad (Pad::loopPad, 120.0, 8, 4.0, 2);
    // Release starts at 0 here, so one step upwards is the step itself: an eighth of a beat over 8
    // beats is 1/64.
    snapped->pad.setReleaseControl (1.0);
    EXPECT_DOUBLE_EQ (0.015625, snapped->pad.getReleaseControl());
}

// With a tempo the end moves by halving or doubling the region, and the requested value gives just
// the direction. The 4 beats become 2 at 0.5 and 1 at 0.25.
TEST_F (PadSoundSettings, EndHalvesATempoRegionButNeverBelowOneBeat)
{
    auto p = makePad (Pad::loopPad, 120.0, 4, 2.0);
    auto& pad = p->pad;
    ASSERT_DOUBLE_EQ (1.0, pad.getEndPosition());
    pad.setEndPosition (0.1);
    EXPECT_DOUBLE_EQ (0.5, pad.getEndPosition());
    pad.setEndPosition (0.1);
    EXPECT_DOUBLE_EQ (0.25, pad.getEndPosition());
    pad.setEndPosition (0.1);
    // Another halving would leave half a beat, so the end stays where it was.
    EXPECT_DOUBLE_EQ (0.25, pad.getEndPosition());
    // A value above the current end doubles the region once, to 0.5, and does not go to 0.9.
    pad.setEndPosition (0.9);
    EXPECT_DOUBLE_EQ (0.5, pad.getEndPosition());
    EXPECT_DOUBLE_EQ (0.5, pad.getPadRow()->getEnd());
}

TEST_F (PadSoundSettings, BpmToolsStopAtTheirLimits)
{
    // The two enabled flags are expected before the tool runs; the last two fields are the tempo
    // and beats after it.
    struct Case
    {
        double bpm;
        int beats;
        bool halve;
        bool doubleEnabled, halveEnabled;
        double bpmAfter;
        int beatsAfter;
    };
    // Results of exactly 60 and 240 BPM are accepted. The beats change with the tempo, since the
    // media keeps its length: 2 seconds are 4 beats at 120 or 8 beats at 240.
    const Case cases[] {
        { 100.0, 4, true, true, true, 100.0, 4 },   // halving would reach 50: enabled, but the BPM stays
        { 150.0, 4, false, true, true, 150.0, 4 },  // doubling would reach 300: likewise
        { 120.0, 4, true, true, true, 60.0, 2 },
        { 120.0, 4, false, true, true, 240.0, 8 },
        { 120.0, 1, true, true, false, 120.0, 1 },  // one beat cannot halve
        { 120.0, 16, false, true, true, 240.0, 32 }, // 32 beats is allowed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + (c.halve ? " halve" : " double"));
        // The media's length is derived from the row, so that tempo and beats agree with the
        // audio: 4 beats at 100 BPM last 2.4 seconds.
        auto p = makePad (Pad::loopPad, c.bpm, c.beats, c.beats * 60.0 / c.bpm);
        // Enabled does not promise a change: at 100 BPM halving is enabled, yet the tempo stays
        // because the result would be out of range.
        EXPECT_EQ (c.doubleEnabled, p->pad.isDoubleBpmEnabled());
        EXPECT_EQ (c.halveEnabled, p->pad.isHalveBpmEnabled());
        if (c.halve)
            p->pad.halveBpm();
        else
            p->pad.doubleBpm();
        EXPECT_DOUBLE_EQ (c.bpmAfter, p->pad.getMediaBpm());
        EXPECT_EQ (c.beatsAfter, p->pad.getMediaBeatsCount());
        // The new tempo has to reach the row being played as well as the pad's own copy.
        EXPECT_DOUBLE_EQ (c.bpmAfter, p->pad.getPlayingRow()->getBpm());
    }
}

TEST_F (PadSoundSettings, DropAndCalculateTheTempoOfTheRegion)
{
    auto p = makePad (Pad::loopPad, 120.0, 4, 2.0);
    // Dropping the tempo clears the beats with it, and without a tempo there is nothing to double.
    p->pad.dropBpm();
    EXPECT_DOUBLE_EQ (0.0, p->pad.getMediaBpm());
    EXPECT_EQ (0, p->pad.getMediaBeatsCount());
    EXPECT_FALSE (p->pad.isDoubleBpmEnabled());
    // The tempo is found again from the length alone: 2 seconds fit 4 beats at 120 BPM.
    p->pad.calcBpm();
    EXPECT_DOUBLE_EQ (120.0, p->pad.getMediaBpm());
    EXPECT_EQ (4, p->pad.getMediaBeatsCount());
    // With a tempo present the toggle drops it.
    p->pad.toggleBpm();
    EXPECT_DOUBLE_EQ (0.0, p->pad.getMediaBpm());
}

TEST_F (PadSoundSettings, GainTransposeRepeatAndPanReachProcessorTextAndRow)
{
    PadStateLog log;
    auto p = makePad (Pad::loopPad, 0.0, 0, 1.0);
    auto& pad = p->pad;
    auto& row = *pad.getPadRow();

    // The row stores gain as a linear factor, twice the control's value, so 0.5 on the control is
    // 1.0 in the row and both ends of the scale need checking apart.
    pad.setGain (0.0);
    EXPECT_EQ (juce::String::fromUTF8 ("-\xe2\x88\x9e"), pad.getGainStringValue());
    EXPECT_DOUBLE_EQ (0.0, row.getGain());
    pad.setGain (0.5);
    EXPECT_EQ (juce::String ("0.0dB"), pad.getGainStringValue());
    EXPECT_DOUBLE_EQ (1.0, row.getGain());
    EXPECT_DOUBLE_EQ (0.5, pad.getGain());

    // Transpose is limited to an octave; 20 is cut to 12 before it reaches the row.
    pad.setTranspose (20);
    EXPECT_DOUBLE_EQ (12.0, row.getPitch());
    EXPECT_EQ (12, pad.getTranspose());
    // The row holds the pitch as a floating-point number, so negative and odd values are checked
    // to come back as the same whole semitones.
    for (const int semitones : { -12, -7, -1, 0, 1, 5, 11 })
    {
        pad.setTranspose (semitones);
        EXPECT_EQ (semitones, pad.getTranspose());
    }

    // Goes through the ten repeat settings. The row stores a repeat value and not the index, so
    // the index is recovered from the row to show that the two conversions match.
    for (int index = 0; index < 10; ++index)
    {
        pad.setRepeatFrequency (index);
        EXPECT_EQ (index, pad.getRepeatFrequency());
        EXPECT_EQ (Pad::repeatLabel (index), pad.getRepeatFrequencyString());
        EXPECT_EQ (index, samples::SamplePad::repeatIndexOf (row.getRepeat()));
    }
    // An index past the end is limited to the last one, 9.
    pad.setRepeatFrequency (10);
    EXPECT_EQ (9, pad.getRepeatFrequency());

    pad.setPanning (0.75);
    EXPECT_EQ (juce::String ("75.0% R"), pad.getPanningString());
    EXPECT_DOUBLE_EQ (0.75, row.getPan());

    // Posts from building the pad and from the settings above are dropped, so the count below
    // covers the mute calls alone.
    log.clear();
    pad.setMuteAudio (true);
    pad.setMuteAudio (true);
    // Setting a value the pad already has is not reported again: two calls, one post.
    EXPECT_EQ (1u, log.valuesOf (Pad::muteAudioControl, 6, 1).size());
    EXPECT_EQ (1, row.getMuteAudio());
}

TEST_F (PadSoundSettings, QuantizeValueFollowsThePackOrShowsItsOwnBeats)
{
    auto loop = makePad (Pad::loopPad, 0.0, 0, 1.0);
    // A value of -1 means that the pad follows the pack, and the row keeps the -1 instead of the
    // pack's value.
    loop->pad.setQuantizeValue (-1.0);
    EXPECT_EQ (juce::String ("GLOBAL"), loop->pad.getQuantizeValueString());
    EXPECT_DOUBLE_EQ (-1.0, loop->pad.getQuantizeValue());
    EXPECT_DOUBLE_EQ (-1.0, loop->pad.getPadRow()->getQuantize());
    loop->pad.setQuantizeValue (4.0);
    EXPECT_EQ (juce::String ("4"), loop->pad.getQuantizeValueString());
    EXPECT_DOUBLE_EQ (4.0, loop->pad.getQuantizeValue());
    // The index counts along the quantize labels from 1/16 at 0, which puts 4 beats at index 6.
    EXPECT_EQ (6, loop->pad.getQuantizeIndex());
    // Zero is a setting of its own, no quantize, and must not be taken for the -1 that follows the
    // pack.
    loop->pad.setQuantizeValue (0.0);
    EXPECT_EQ (juce::String ("-"), loop->pad.getQuantizeValueString());
    EXPECT_DOUBLE_EQ (0.0, loop->pad.getQuantizeValue());

    SessionFeatures drumming;
    drumming.drumming = true;
    auto drum = makePad (Pad::drumPad, 0.0, 0, 1.0, 1, drumming);
    // A drum pad has no quantize of its own: whichever value is asked for, the row stays at 0 and
    // the text is a dash.
    for (const double beats : { -1.0, 4.0, 0.25 })
    {
        drum->pad.setQuantizeValue (beats);
        EXPECT_EQ (juce::String ("-"), drum->pad.getQuantizeValueString());
        EXPECT_DOUBLE_EQ (0.0, drum->pad.getPadRow()->getQuantize());
    }
}

TEST_F (PadSoundSettings, TempoFollowChoosesTheSpeedFactorClosestToTheClock)
{
    SessionFeatures speed;
    speed.speedFactor = true;
    auto p = makePad (Pad::loopPad, 120.0, 4, 2.0, 1, speed);
    // The clock runs at twice the media's tempo, so the factor closest to it is 240 / 120 = 2.
    p->rig.session.clock.setTempo (240.0, false);
    ASSERT_TRUE (p->pad.getTempoFollow());
    // Turning tempo follow off is what makes the pad choose a factor, so it would keep its speed
    // beside the clock.
    p->pad.setTempoFollow (false);
    EXPECT_DOUBLE_EQ (2.0, p->pad.getSpeedFactor());
    EXPECT_EQ (juce::String ("2.00"), p->pad.getSpeedFactorValue());
    // The control is not linear in the factor: a factor of 2 sits at 0.75 and a factor of 0.5 at
    // 0.25.
    EXPECT_DOUBLE_EQ (0.75, p->pad.getSpeedFactorControl());
    // Following again puts the factor back to 1, in the row too, since the tempo now comes from
    // the clock.
    p->pad.setTempoFollow (true);
    EXPECT_DOUBLE_EQ (1.0, p->pad.getSpeedFactor());
    EXPECT_DOUBLE_EQ (1.0, p->pad.getPadRow()->getSpeedFactor());
    // Following the tempo, the control snaps to quarters: 0.3 is 0.25, a factor of 0.5.
    p->pad.setSpeedFactorControl (0.3);
    EXPECT_DOUBLE_EQ (0.5, p->pad.getSpeedFactor());
}

TEST_F (PadSoundSettings, LoopRegionOutsideItsLimitsIsIgnored)
{
    auto p = makePad (Pad::loopPad, 120.0, 4, 2.0);
    // The region is stored as a start and a length, so an end of 0.75 becomes a length of 0.5.
    p->pad.setStartEnd (0.25, 0.75);
    EXPECT_DOUBLE_EQ (0.25, p->pad.getPlayingRow()->getPartialStart());
    EXPECT_DOUBLE_EQ (0.5, p->pad.getPlayingRow()->getPartialLength());
    // One region is too short, one starts before 0 and one ends after 1. A refused region must
    // leave start and length both untouched, even where one of its ends would be valid.
    for (const auto& [start, end] : { std::pair { 0.5, 0.505 }, std::pair { -0.1, 0.5 }, std::pair { 0.2, 1.2 } })
    {
        p->pad.setStartEnd (start, end);
        EXPECT_DOUBLE_EQ (0.25, p->pad.getPlayingRow()->getPartialStart());
        EXPECT_DOUBLE_EQ (0.5, p->pad.getPlayingRow()->getPartialLength());
    }
}

TEST_F (PadSoundSettings, SettingsFromOtherThreadsReachTheRowOnTheMessageThread)
{
    auto p = makePad (Pad::loopPad, 0.0, 0, 1.0);
    auto& row = *p->pad.getPadRow();
    // Each setter is called away from the message thread, so the row changes wait in the session's
    // relay until the test delivers them.
    std::thread remote ([&] {
        p->pad.setGain (0.25);
        p->pad.setTranspose (3);
        p->pad.setQuantizeValue (2.0);
        p->pad.setReleaseControl (1.0);
    });
    // Once the thread has ended, the relay holds all four changes and the row can be read without
    // a race.
    remote.join();
    // The row still has its values from before the thread ran, as nothing has been delivered yet.
    EXPECT_DOUBLE_EQ (1.0, row.getGain());
    EXPECT_DOUBLE_EQ (0.0, row.getPitch());
    p->session.relay.deliverAll();
    // The control's 0.25 is a factor of 0.5 in the row; the release below has moved one step of
    // 0.01.
    EXPECT_DOUBLE_EQ (0.5, row.getGain());
    EXPECT_DOUBLE_EQ (3.0, row.getPitch());
    EXPECT_DOUBLE_EQ (2.0, row.getQuantize());
    EXPECT_FLOAT_EQ (0.01f, static_cast<float> (p->pad.getReleaseControl()));

    // A quantised reverse fires on the audio thread: the processor turns at once, the row
    // follows on the message thread.
    {
        // This thread counts as the audio thread until the closing brace, so the row must not be
        // written inside the block.
        const core::ScopedRealtimeThread audio;
        p->pad.setReverse (true);
    }
    EXPECT_TRUE (p->pad.getReverse());
    EXPECT_EQ (0, row.getReverse());
    p->session.relay.deliverAll();
    EXPECT_EQ (1, row.getReverse());
}
/** A column's "ColorId" (family 2, number 11) that records what it is set to. */
class ColumnColourDouble : public control::Controlled
{
public:
    // The instance is the channel plus 1, so the column built with channel 0 answers as instance
    // 1.
    explicit ColumnColourDouble (int channel)
    {
        setControlIdentity (control::ControlFamily (2), control::ControlInstance (static_cast<std::uint8_t> (channel + 1)), "Column");
        registerControl (new control::IntegerMethodValueControl<ColumnColourDouble> (*this, &ColumnColourDouble::getColour, &ColumnColourDouble::setColour),
                         control::ControlNumber (11), "ColorId", "Color Id", control::InOut, false);
    }
    std::int32_t getColour() const { return colour.load(); }
    void setColour (std::int32_t value) { colour.store (value); }
    // Atomic because the control may be set on one thread and read on another; -1 shows that no
    // colour has arrived.
    std::atomic<std::int32_t> colour { -1 };
};

// Values may be replaced while the message thread is applying earlier ones, but the last value of
// each setting must be what stays in the row. The four settings change in different cycles, so a
// value kept from an earlier round is likely to show.
TEST_F (PadSoundSettings, SettersRacingTheMessageThreadEndWithTheLastValueOfEach)
{
    auto p = makePad (Pad::loopPad, 0.0, 0, 1.0);
    auto& row = *p->pad.getPadRow();
    std::atomic<bool> done { false };
    // The number of rounds fixes the final values: 2000 is a multiple of 100, 25 and 10, so gain
    // and pan end at 0 and transpose at -12, and as it is even, mute ends on.
    constexpr int rounds = 2000;
    std::thread remote ([&] {
        for (int i = 1; i <= rounds; ++i)
        {
            p->pad.setGain ((i % 100) / 100.0);
            p->pad.setTranspose (i % 25 - 12);
            p->pad.setPanning ((i % 10) / 10.0);
            p->pad.setMuteAudio (i % 2 == 0);
        }
        // Set after the last round, so the loop below keeps delivering for as long as values may
        // arrive.
        done.store (true);
    });
    // The message thread applies what arrives while the other thread goes on setting.
    while (! done.load())
    {
        // Deliveries and reads are mixed on purpose: the getters run while the other thread is
        // changing the same settings.
        p->session.relay.deliverAll();
        (void) p->pad.getGainStringValue();
        (void) p->pad.getTranspose();
    }
    remote.join();
    // The loop can end with changes still queued, so one more delivery after the join is needed
    // before the row is checked.
    p->session.relay.deliverAll();
    EXPECT_DOUBLE_EQ (0.0, row.getGain());                 // gain 0 at the last round
    EXPECT_DOUBLE_EQ (static_cast<double> (rounds % 25 - 12), row.getPitch());
    EXPECT_DOUBLE_EQ (0.0, row.getPan());
    EXPECT_EQ (1, row.getMuteAudio());
    EXPECT_EQ (juce::String::fromUTF8 ("-\xe2\x88\x9e"), p->pad.getGainStringValue());
}

TEST_F (PadSoundSettings, ColorIdSetsTheColourOfThePadsMixerChannel)
{
    PadStateLog log;
    ColumnColourDouble column (0);
    // The column is linked to the root so that the colour sent by the pad can find its channel.
    log.root.setNextControllable (&column);
    auto p = makePad (Pad::loopPad, 0.0, 0, 1.0);
    // Drops what the pad posted while it was being made.
    log.clear();
    p->pad.setColorId (5);
    EXPECT_EQ (5, column.colour.load());
    // The pad shows the channel's colour as the channel reports it.
    EXPECT_EQ (std::vector<control::ControlValue> { control::ControlValue::integer (p->pad.getColorId()) },
               log.valuesOf (Pad::colorIdControl, 6, 1));
    // The colour state depends on the channel's colour, so it is posted along with the colour, and
    // once.
    EXPECT_EQ (1u, log.valuesOf (Pad::padColorStateControl, 6, 1).size());
    // The column is destroyed before the log, so the root has to let go of it here.
    log.root.setNextControllable (nullptr);
}

TEST_F (PadSoundSettings, MediaProgressSeeksAfterADelayAndShowsItsTargetMeanwhile)
{
    // Time moves only through advance, and the source must be in place before the pad is made, so
    // that the pad's timers run on it.
    core::ManualTimerSource timers;
    const core::ScopedTimerSource scoped (timers);
    auto p = makePad (Pad::loopPad, 0.0, 0, 1.0);
    p->pad.setMediaProgress (0.5);
    // Both getters show the target while the seek waits, so a display does not jump back to the
    // old position.
    EXPECT_DOUBLE_EQ (0.5, p->pad.getMediaProgress());
    EXPECT_DOUBLE_EQ (0.5, p->pad.getBeatProgress());
    // One millisecond short of the delay the processor must not have the request; the next advance
    // completes the 100 ms.
    timers.advance (99.0);
    p->rig.render();
    EXPECT_NE (0.5f, p->rig.pad.getParameterValue (quelbrane_engine::PadAudioProcessor::seekRequestParameter));
    timers.advance (1.0);
    p->rig.render();
    EXPECT_FLOAT_EQ (0.5f, p->rig.pad.getParameterValue (quelbrane_engine::PadAudioProcessor::seekRequestParameter));
    // Once the seek has been handed over, the beat progress no longer shows the target.
    EXPECT_DOUBLE_EQ (0.0, p->pad.getBeatProgress());
}

TEST_F (PadSoundSettings, EditLoopModeEditsTheLoopRegionAndMeasuresItsTempo)
{
    // The region is measured on a timer, so the clock for timers is moved by hand and installed
    // before the pad exists.
    core::ManualTimerSource timers;
    const core::ScopedTimerSource scoped (timers);
    auto p = makePad (Pad::loopPad, 120.0, 4, 2.0);
    auto& pad = p->pad;
    pad.setEditLoopBpmMode (true);
    ASSERT_TRUE (pad.isEditLoopBpmMode());
    EXPECT_FLOAT_EQ (1.0f, p->rig.pad.getParameterValue (quelbrane_engine::PadAudioProcessor::editLoopModeParameter));

    // Start and end now set the region directly, not by steps.
    pad.setEndPosition (0.5);
    EXPECT_DOUBLE_EQ (0.5, pad.getEndPosition());
    EXPECT_DOUBLE_EQ (0.5, pad.getPlayingRow()->getPartialLength());
    // The envelope's end stays at 1: in this mode the edit goes to the partial region of the
    // playing row, and getEndPosition reads it from there.
    EXPECT_DOUBLE_EQ (1.0, pad.getEnvelope().getEnd());

    // Timer 3 (50 ms after the last change; the new reader restarts it) hands the region to
    // the processor and measures it: 1 s is 2 beats at 120.
    timers.advance (100.0);
    EXPECT_FLOAT_EQ (0.5f, p->rig.pad.getParameterValue (quelbrane_engine::PadAudioProcessor::endOffsetParameter));
    EXPECT_DOUBLE_EQ (120.0, pad.getMediaBpm());
    EXPECT_EQ (2, pad.getMediaBeatsCount());
    EXPECT_EQ (2, pad.getPlayingRow()->getBeats());

    // A moved start keeps the end where it is.
    pad.setStartPosition (0.25);
    // The length shrinks to make up for the later start: 0.5 - 0.25 = 0.25.
    EXPECT_DOUBLE_EQ (0.25, pad.getStartPosition());
    EXPECT_DOUBLE_EQ (0.5, pad.getEndPosition());
    EXPECT_DOUBLE_EQ (0.25, pad.getPlayingRow()->getPartialStart());
    EXPECT_DOUBLE_EQ (0.25, pad.getPlayingRow()->getPartialLength());

    // In this mode the reset opens the loop region to the full media.
    pad.resetAdsr();
    EXPECT_DOUBLE_EQ (0.0, pad.getStartPosition());
    EXPECT_DOUBLE_EQ (1.0, pad.getEndPosition());
    pad.setEditLoopBpmMode (false);
    // Outside the mode the end comes from the envelope again, which is at 1 as well.
    EXPECT_DOUBLE_EQ (1.0, pad.getEndPosition());
    EXPECT_EQ (0.0f, p->rig.pad.getParameterValue (quelbrane_engine::PadAudioProcessor::editLoopModeParameter));
}

TEST_F (PadSoundSettings, FlattenMovesTheEnvelopeIntoTheTrackAndResetTakesItBack)
{
    auto p = makePad (Pad::loopPad, 0.0, 0, 1.0);
    auto& pad = p->pad;
    // The changed sustain goes into the pad row and leaves the track's row alone; flattening is
    // what moves it there.
    pad.setSustainControl (0.4);
    ASSERT_FLOAT_EQ (0.4f, static_cast<float> (pad.getPadRow()->getSustain()));
    pad.flattenAdsrIntoTrack();
    // In the pad row -1 means no value of its own, so the track's value counts.
    EXPECT_DOUBLE_EQ (-1.0, pad.getPadRow()->getSustain());
    EXPECT_FLOAT_EQ (0.4f, static_cast<float> (pad.getPlayingRow()->getSustain()));
    EXPECT_DOUBLE_EQ (-1.0, pad.getPadRow()->getEnd());

    // Gives the pad values of its own over the flattened ones, for the reset to remove: sustain is
    // set directly, attack moves one step up.
    pad.setSustainControl (0.8);
    pad.setAttackControl (1.0);
    ASSERT_FLOAT_EQ (0.8f, static_cast<float> (pad.getPadRow()->getSustain()));
    pad.resetAdsrFromTrack();
    // With its own values gone the pad shows the track's: the sustain of 0.4 flattened before, and
    // an attack of 0.
    EXPECT_FLOAT_EQ (0.4f, static_cast<float> (pad.getSustainControl()));
    EXPECT_DOUBLE_EQ (0.0, pad.getAttackControl());
    EXPECT_DOUBLE_EQ (-1.0, pad.getPadRow()->getSustain());
    EXPECT_DOUBLE_EQ (-1.0, pad.getPadRow()->getAttack());
}
TEST_F (PadSoundSettings, ANewQuantizeValueReArmsAWaitingLaunchForItsBoundary)
{
    auto p = makePad (Pad::loopPad, 0.0, 0, 4.0);
    auto& pad = p->pad;
    pad.setPlayModeId (Pad::loopMode);
    // Four beats make the first wait long enough to be told apart from the one-beat wait that
    // replaces it.
    pad.setQuantizeValue (4.0);
    p->rig.session.clock.start (-1.0);
    // Off the clock's first boundary, into its first beat.
    for (int block = 0; block < 10; ++block)
        p->rig.render();
    // Press and release leave the launch waiting; in loop mode letting go does not cancel it.
    pad.handlePress (true);
    pad.handlePress (false);
    ASSERT_TRUE (pad.isActionArmed());

    pad.setQuantizeValue (1.0);
    // The launch must still be waiting: the new value moves its boundary and neither fires nor
    // drops it.
    EXPECT_TRUE (pad.isActionArmed());
    EXPECT_EQ (4, pad.getQuantizeIndex());
    const double beatMs = 60000.0 / p->rig.session.clock.getTempo();
    // One block of 512 samples at 44100 Hz lasts about 11.6 ms, the precision with which the start
    // can be seen.
    const double blockMs = 512.0 * 1000.0 / 44100.0;
    int blocks = 0;
    // The limit on blocks ends the loop if the pad does not start, and the time check below then
    // fails.
    while (! p->rig.pad.isPlaying() && blocks < 1000)
    {
        p->rig.render();
        ++blocks;
    }
    // It starts at the next beat, not at the fourth.
    EXPECT_LE (blocks * blockMs, beatMs + blockMs);
    // More than one block shows that the pad waited for a boundary and did not start as soon as
    // the value changed.
    EXPECT_GT (blocks, 1);
    EXPECT_FALSE (pad.isActionArmed());
}

TEST_F (PadSoundSettings, RefreshTakesTheSoundValuesOfThePadRow)
{
    auto p = makePad (Pad::loopPad, 120.0, 4, 2.0);
    auto& row = *p->pad.getPadRow();
    // The values go straight into the row, past the pad's setters, so that the refresh has to
    // bring them to the pad and the processor.
    row.setGain (0.5, false);
    row.setPan (0.25, false);
    row.setPitch (-5.0, false);
    // 0.3 is not one of the repeat steps; the pad takes it as index 3, the label 1/4.
    row.setRepeat (0.3f, false);
    row.setReverse (1, false);
    row.setMuteAudio (1, false);
    row.setSustain (0.6, false);
    row.setQuantize (2.0, false);
    p->pad.refreshMediaStates();

    const auto parameter = [&] (int index) { return static_cast<double> (p->rig.pad.getParameterValue (index)); };
    using P = quelbrane_engine::PadAudioProcessor;
    // The row's factor of 0.5 is 0.25 on the control, the reverse of the conversion in setGain.
    EXPECT_DOUBLE_EQ (0.25, p->pad.getGain());
    EXPECT_EQ (juce::String ("-6.0dB"), p->pad.getGainStringValue());
    EXPECT_DOUBLE_EQ (0.25, parameter (P::panParameter));
    EXPECT_EQ (-5, p->pad.getTranspose());
    EXPECT_EQ (3, p->pad.getRepeatFrequency());
    EXPECT_TRUE (p->pad.getReverse());
    EXPECT_TRUE (p->pad.getMuteAudio());
    EXPECT_NEAR (0.6, p->pad.getSustainControl(), 1.0e-6);
    EXPECT_NEAR (0.6, parameter (P::sustainParameter), 1.0e-6);
    EXPECT_DOUBLE_EQ (2.0, p->pad.getQuantizeValue());
    EXPECT_EQ (juce::String ("2"), p->pad.getQuantizeValueString());
    EXPECT_DOUBLE_EQ (120.0, p->pad.getMediaBpm());
    EXPECT_EQ (4, p->pad.getMediaBeatsCount());
    // Nothing was written back: the row's values were what the pad took.
    EXPECT_DOUBLE_EQ (0.5, row.getGain());
    // The row's start is still -1, so the refresh has not turned the track's value into one of the
    // pad's own.
    EXPECT_DOUBLE_EQ (-1.0, row.getStart());
}
TEST_F (PadSoundSettings, AHalvedRegionReachesTheProcessorAndCountsItsBeatsAfterTheEnvelopeDelay)
{
    core::ManualTimerSource timers;
    const core::ScopedTimerSource scoped (timers);
    auto p = makePad (Pad::loopPad, 120.0, 4, 2.0);
    // Lets the timers left from loading run out, so that the 50 ms below are counted from the new
    // end alone.
    timers.advance (100.0);
    using P = quelbrane_engine::PadAudioProcessor;
    ASSERT_FLOAT_EQ (1.0f, p->rig.pad.getParameterValue (P::endOffsetParameter));

    p->pad.setEndPosition (0.0);
    // The pad shows the new end at once; the processor gets it when the delay has passed, so
    // several quick changes need not each reach the sound.
    EXPECT_DOUBLE_EQ (0.5, p->pad.getEndPosition());
    timers.advance (49.0);
    EXPECT_FLOAT_EQ (1.0f, p->rig.pad.getParameterValue (P::endOffsetParameter));
    timers.advance (1.0);
    EXPECT_FLOAT_EQ (0.5f, p->rig.pad.getParameterValue (P::endOffsetParameter));
    // Half of a 4-beat loop at 120 BPM: 1 s, 2 beats at the same tempo.
    EXPECT_DOUBLE_EQ (120.0, p->pad.getMediaBpm());
    EXPECT_EQ (2, p->pad.getMediaBeatsCount());
    EXPECT_EQ (2, p->pad.getPlayingRow()->getBeats());
}

TEST_F (PadSoundSettings, AMeasuredRegionKeepsTheTempoNearestTheMediasOwn)
{
    core::ManualTimerSource timers;
    const core::ScopedTimerSource scoped (timers);
    // 2 s at 60 BPM. Half of it (1 s) measures 120 BPM with 2 beats; 60 BPM is nearer the
    // pad's own tempo, so the region is 1 beat at 60.
    auto p = makePad (Pad::loopPad, 60.0, 2, 2.0);
    // As above, the timers from loading must be done before the delay is measured.
    timers.advance (100.0);
    p->pad.setEndPosition (0.0);
    ASSERT_DOUBLE_EQ (0.5, p->pad.getEndPosition());
    timers.advance (50.0);
    // Both readings fit the same second of audio, so the length alone could not decide between
    // them.
    EXPECT_DOUBLE_EQ (60.0, p->pad.getMediaBpm());
    EXPECT_EQ (1, p->pad.getMediaBeatsCount());
}
} // namespace pad_sound_settings_test
