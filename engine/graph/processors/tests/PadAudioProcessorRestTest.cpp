/*
 * Runs two identical pads side by side, one allowed to rest and one that must render each block in
 * full, and requires the same samples, cleared flag, readings and sequencer replays from both.
 * Each RestCase is a row of data: a setup for each Side, Steps tied to block numbers, and how much
 * rest is expected. renderBoth applies the steps and renders one block on both sides, then the
 * test body compares them before going on. The two sides share no pad state, so a difference can
 * only come from resting, provided that everything a case does goes through the Side it is handed.
 */
#include "engine/graph/processors/tests/PadTestMedia.h"
#include "engine/graph/sequencer/MidiFileSequence.h"
#include "engine/graph/sequencer/Sequencer.h"
#include "engine/graph/sequencer/SequencerServices.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace pad_rest_test
{
using pad_test::PadRig;
using quelbrane_engine::PadAudioProcessor;

constexpr double rate = 44100.0;
// One block lasts 256 / 44100 s, about 5.8 ms, so the 600 idle blocks of the longest rest are
// about 3.5 s.
constexpr int blockSize = 256;
// 30000 / 256 is 117.2, so one pass at normal speed ends in the 118th block; the block numbers in
// the table are chosen around that.
constexpr std::int64_t mediaLength = 30000;

/** What a pad's sequencer replays, in order (audio thread). */
struct ReplayLog : quelbrane_engine::SequencerServices, quelbrane_engine::Sequencer::SequenceOwner
{
    // The answers from here on are constants, so both sequencers work under the same settings and
    // their logs can be compared directly.
    double getDrumQuantize() override { return 0.125; }
    bool isRecordLengthFromPad() override { return true; }
    int getDrumPadPlayMode (int) override { return 0; }
    void replayDrumPad (bool pressed, int pad) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The sign tells a press from a release, and the 1 is added because pad 0 has no negative:
        // pad 0 is logged as 1 when pressed and -1 when released.
        replays.push_back (pressed ? pad + 1 : -(pad + 1));
    }
    void overdubRecordingStarted() override {}
    void sequencePlaybackEnded() override {}
    void sequenceTakeWritten (const juce::File&) override {}
    void sequenceTakeEnded (const juce::String&) override {}

    std::mutex lock;
    std::vector<int> replays;
};

/** One pad rig with what its pad hears and its launch target (and a sequencer, when a case
    gives it one). */
struct Side
{
    explicit Side (bool restAllowed, bool timeStretch) : rig (rate, blockSize, timeStretch), launch (rig.pad)
    {
        // The only setting in which the two sides of a test differ.
        rig.pad.setRestAllowed (restAllowed);
        rig.pad.addPadListener (&probe);
        rig.pad.createQuantizedAction (launch);
    }
    ~Side()
    {
        // The pad holds raw pointers to the sequencer and the probe, so both are taken off it
        // here, before the members are destroyed.
        rig.pad.setSequencer (nullptr);
        rig.pad.removePadListener (&probe);
    }

    // The member order matters: launch is built from rig.pad, so rig comes first, and sequencer is
    // built on log, so it comes last and is destroyed before the log it writes to.
    PadRig rig;
    pad_test::PadLaunchDouble launch;
    pad_test::PadListenerProbe probe;
    ReplayLog log;
    std::unique_ptr<quelbrane_engine::Sequencer> sequencer;
};

/** Something done to both pads before the block `block`: from the test (a control thread)
    or, with onAudioThread, inside the session's block just before the pad's own. */
struct Step
{
    // Counted from 0, and it must be below the case's `blocks`, or the step never runs.
    int block;
    bool onAudioThread;
    // Called once for each side, so it must reach everything through its argument and keep no
    // state between the two calls.
    std::function<void (Side&)> act;
};

struct RestCase
{
    // Also becomes the test's name, so it must be unique in the table and hold only characters
    // that GoogleTest allows there.
    std::string name;
    bool timeStretch;
    // Runs once for each side, after the session's clock has been started at 120 bpm.
    std::function<void (Side&)> setUp;
    std::vector<Step> steps;
    int blocks;
    // The resting pad must have rested at least this many blocks...
    int minimumRested;
    // ... and none in [noRestFrom, noRestTo) (empty when equal).
    int noRestFrom = 0;
    int noRestTo = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RestCase; without it a failure would print the raw bytes of the row.
void PrintTo (const RestCase& row, std::ostream* out) { *out << row.name; }

// Comparing bits is stricter than comparing floats: 0.0f and -0.0f differ, while a NaN equals
// another with the same bits.
std::uint32_t bitsOf (float v) { return std::bit_cast<std::uint32_t> (v); }

/** Everything a listener hears and a control reads of the pad after a block. */
std::vector<std::uint64_t> readings (Side& side)
{
    auto& pad = side.rig.pad;
    std::vector<std::uint64_t> values;
    // The parameters come first, so in a printed mismatch an index below numPadParameters is the
    // parameter's own number, and index numPadParameters is the play state.
    for (int p = 0; p < PadAudioProcessor::numPadParameters; ++p)
        values.push_back (bitsOf (pad.getParameterValue (p)));
    values.push_back (static_cast<std::uint64_t> (pad.getPlayState()));
    values.push_back (std::bit_cast<std::uint64_t> (pad.getPositionMs()));
    values.push_back (std::bit_cast<std::uint64_t> (pad.getElapsedMs()));
    values.push_back (std::bit_cast<std::uint64_t> (pad.getQuantizeRemainingMs()));
    values.push_back (pad.isQuantizedActionArmed() ? 1u : 0u);
    values.push_back (pad.isSyncedLoop() ? 1u : 0u);
    values.push_back (pad.isMediaReady() ? 1u : 0u);
    values.push_back (static_cast<std::uint64_t> (side.launch.launches.load()));
    values.push_back (static_cast<std::uint64_t> (side.probe.count.load()));
    values.push_back (static_cast<std::uint64_t> (side.probe.playbackStates.load()));
    values.push_back (static_cast<std::uint64_t> (side.probe.loopEnds.load()));
    values.push_back (bitsOf (side.probe.lastPlaybackState.load()));
    // 99 stands for a side without a sequencer.
    values.push_back (side.sequencer != nullptr ? static_cast<std::uint64_t> (side.sequencer->getState()) : 99u);
    return values;
}

// Renders block number `block` on each side in turn. Control steps act at once, while those for
// the audio thread are collected and run inside the block, so at the same block number the control
// steps come first whatever their place in the list; within each kind the list order holds.
void renderBoth (Side& resting, Side& full, const RestCase& row, int block)
{
    for (auto* side : { &resting, &full })
    {
        std::vector<const Step*> inBlock;
        for (const auto& step : row.steps)
            if (step.block == block)
            {
                if (step.onAudioThread)
                    inBlock.push_back (&step);
                else
                    step.act (*side);
            }
        // The pad is handed what the column's scratch buffer held: another pad's sound.
        auto& handed = side->rig.block;
        // The fill makes a rest that leaves the buffer untouched show up as 0.75 instead of
        // passing for silence. Taking the write pointer also drops JUCE's cleared flag, so the
        // flag compared later was set during this block and not left from the one before.
        handed.setSize (2, blockSize, false, false, true);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (handed.getWritePointer (c), 0.75f, blockSize);
        side->rig.renderWith ([&] {
            for (const auto* step : inBlock)
                step->act (*side);
        });
        // Message-thread work is let through at blocks 0, 16, 32 and so on, the same for both
        // sides, so whatever it changes falls on the same block in both.
        if (block % 16 == 0)
            side->rig.dispatch();
    }
}

class PadRest : public testing::TestWithParam<RestCase>
{
};

// A pad allowed to rest and one that runs every block in full play, read and tell the
// same, bit for bit, through long rests and whatever ends or breaks them; the resting one
// does rest.
TEST_P (PadRest, RendersAndReadsExactlyAsTheFullBlock)
{
    const auto& row = GetParam();
    Side resting (true, row.timeStretch);
    Side full (false, row.timeStretch);
    for (auto* side : { &resting, &full })
    {
        // Tempo and clock are set before setUp, so a case may load and configure its pad against a
        // running clock. At 120 bpm a beat is 22050 samples, about 86 blocks.
        side->rig.session.clock.setTempo (120.0, false);
        side->rig.session.clock.start (-1.0);
        row.setUp (*side);
    }

    std::int64_t restedAtWindowStart = 0;
    for (int block = 0; block < row.blocks; ++block)
    {
        // Both window checks stand before the render, so the range is half open. With 101 and 300,
        // as in the recording case, the count is noted before block 101 and compared before block
        // 300, which covers blocks 101 to 299; block 100, where recording is switched on, is left
        // out.
        if (block == row.noRestFrom)
            restedAtWindowStart = resting.rig.pad.getRestedBlockCount();
        if (block == row.noRestTo && row.noRestTo > row.noRestFrom)
        {
            ASSERT_EQ (resting.rig.pad.getRestedBlockCount(), restedAtWindowStart) << "rested while it must not";
        }

        renderBoth (resting, full, row, block);
        // Compares the bytes, with no tolerance. ASSERT ends the case at the first block that
        // differs, since later blocks would mostly repeat the same divergence.
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (resting.rig.block.getReadPointer (c), full.rig.block.getReadPointer (c), sizeof (float) * blockSize), 0)
                << "block " << block << ", channel " << c;
        // JUCE skips work on a buffer flagged as cleared, so a rest must leave the flag as the
        // full block does, not only the same zeros.
        ASSERT_EQ (resting.rig.block.hasBeenCleared(), full.rig.block.hasBeenCleared()) << "block " << block;
        ASSERT_EQ (readings (resting), readings (full)) << "block " << block;
    }

    // Shows that the reference pad really ran each block; if it rested too, the comparison would
    // prove nothing.
    EXPECT_EQ (full.rig.pad.getRestedBlockCount(), 0);
    EXPECT_GE (resting.rig.pad.getRestedBlockCount(), row.minimumRested);
    EXPECT_EQ (resting.log.replays, full.log.replays) << "what the sequencers replayed";
    // Two empty logs would also compare equal, so a case with a sequencer must have replayed
    // something.
    if (full.sequencer != nullptr)
    {
        EXPECT_FALSE (full.log.replays.empty()) << "the sequencer played";
    }
    // Each case plays something at some point: a silent pair would prove nothing.
    const auto& heard = full.rig.played[0];
    EXPECT_TRUE (std::any_of (heard.begin(), heard.end(), [] (float v) { return v != 0.0f; }));
}

void load (Side& side) { side.rig.load (mediaLength); }

/** The pad loaded, with a sequencer holding a loop of two presses and releases of drum pad 1,
    idle until a case starts it. */
void loadWithSequencer (Side& side)
{
    // Static, so the folder and its file outlive the call: the first side writes the file and the
    // second loads the same one.
    static const quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("presses.mid");
    if (! file.existsAsFile())
    {
        quelbrane_engine::Sequence sequence;
        sequence.length = 2000.0;
        // The second half repeats the first 1000 later (100 and 300 become 1100 and 1300), half
        // the length of 2000, so the presses stay evenly spaced when the loop goes round.
        sequence.events = { { 0, 100.0, true, false, 0 }, { 1, 300.0, true, false, 0 }, { 0, 1100.0, true, false, 0 }, { 1, 1300.0, true, false, 0 } };
        ASSERT_TRUE (quelbrane_engine::writeMidiFileSequence (file, &sequence));
    }
    load (side);
    // The log is passed twice because it fills both roles, the services and the owner.
    side.sequencer = std::make_unique<quelbrane_engine::Sequencer> (side.log, side.log);
    ASSERT_TRUE (side.sequencer->load (file));
    // The pad only borrows the sequencer; the Side owns it and detaches it in its destructor.
    side.rig.pad.setSequencer (side.sequencer.get());
}
// An unsynced start; the cases that need a synced one call start (true) themselves.
void startFromControl (Side& side) { side.rig.pad.start (false); }
void stopFromControl (Side& side) { side.rig.pad.stop (true); }

// The numbers after the steps are the blocks to render, the least rested blocks and, where given,
// the range without rest. The least count sits below the idle blocks a case offers, to leave room
// for starts, fades and the blocks a change needs: a pad idle until block 600 must rest 590 times,
// and a loop stopped at block 60 and restarted at 300 must rest 200 times.
INSTANTIATE_TEST_SUITE_P (
    Table,
    PadRest,
    testing::Values (
        RestCase { "StoppedForManyBlocksThenStarted", false, load, { { 600, false, startFromControl } }, 640, 590 },
        RestCase { "StartedInsideTheSessionBlock", false, load, { { 300, true, [] (Side& s) { s.rig.pad.start (true); } } }, 340, 290 },
        RestCase { "QuantisedStartAfterALongRest",
                   false,
                   load,
                   { { 300, false, [] (Side& s) { s.rig.pad.scheduleQuantizedStart (5, 0.0); } } },
                   420,
                   290 },
        RestCase { "QuantisedStartArmedOnTheAudioThread",
                   false,
                   load,
                   { { 300, true, [] (Side& s) { s.rig.pad.scheduleQuantizedStart (3, 0.0); } } },
                   420,
                   290 },
        RestCase { "OneShotEndsThenRests",
                   false,
                   [] (Side& s) {
                       load (s);
                       // Both this and the play mode are set so that the pass started at block 5
                       // ends by itself, near block 122. That leaves some 277 idle blocks before
                       // the second start at 400, against the 200 asked for.
                       s.rig.pad.setLooping (false);
                       s.rig.pad.setPlayMode (PadAudioProcessor::oneShotMode);
                   },
                   { { 5, false, startFromControl }, { 400, false, startFromControl } },
                   460,
                   200 },
        RestCase { "LoopStoppedWithItsFadeThenRestartedAfterARest",
                   false,
                   load,
                   { { 3, false, startFromControl }, { 60, false, stopFromControl }, { 300, false, startFromControl } },
                   340,
                   200 },
        RestCase { "SeekWhileStoppedThenPlay",
                   false,
                   load,
                   { { 200, false, [] (Side& s) { s.rig.pad.seek (0.5); } }, { 300, false, startFromControl } },
                   340,
                   250 },
        RestCase { "SeekOnTheAudioThreadWhileStopped",
                   false,
                   load,
                   { { 200, true, [] (Side& s) { s.rig.pad.seek (0.25); } }, { 300, false, startFromControl } },
                   340,
                   250 },
        RestCase { "PlayModeChangeWhileStoppedThenGatedPlay",
                   false,
                   [] (Side& s) {
                       load (s);
                       // In gate mode the fade after a stop lasts this share of the media: 0.3 x
                       // 30000 is 9000 samples, about 35 blocks. The stop at block 330 is
                       // therefore silent near block 366, well before the case ends at 420.
                       s.rig.pad.setParameterValue (PadAudioProcessor::releaseParameter, 0.3f, false);
                   },
                   { { 200, false, [] (Side& s) { s.rig.pad.setPlayMode (PadAudioProcessor::gateMode); } },
                     { 300, false, startFromControl },
                     { 330, false, stopFromControl } },
                   420,
                   250 },
        RestCase { "ParametersChangedWhileStoppedThenPlay",
                   false,
                   load,
                   { { 200, false, [] (Side& s) { s.rig.pad.setParameterValue (PadAudioProcessor::startOffsetParameter, 0.3f, false); } },
                     { 220, false, [] (Side& s) { s.rig.pad.setParameterValue (PadAudioProcessor::reverseParameter, 1.0f, false); } },
                     { 240, false, [] (Side& s) { s.rig.pad.setParameterValue (PadAudioProcessor::gainParameter, 0.8f, false); } },
                     { 300, false, startFromControl } },
                   340,
                   250 },
        RestCase { "TempoChangedWhileStoppedThenPlay",
                   true,
                   [] (Side& s) {
                       // Four beats at 120 bpm: a synced loop that follows the clock.
                       s.rig.load (88200, 120.0, 4, true);
                       // The case sets the pad's clock tempo itself, next to the session clock's.
                       // At block 200 two steps move both to 100, in list order and before the
                       // same block.
                       s.rig.pad.setClockTempo (120.0);
                   },
                   { { 200, false, [] (Side& s) { s.rig.pad.setClockTempo (100.0); } },
                     { 200, false, [] (Side& s) { s.rig.session.clock.setTempo (100.0, false); } },
                     { 250, false, [] (Side& s) { s.rig.pad.setPendingMediaTempo (110.0, 4); } },
                     { 300, false, [] (Side& s) { s.rig.pad.start (true); } } },
                   400,
                   250 },
        RestCase { "SpeedChangedWhileStoppedThenPlay",
                   true,
                   [] (Side& s) {
                       // The same media and tempo as in the tempo case, so that here the speed is
                       // what changes during the rest.
                       s.rig.load (88200, 120.0, 4, true);
                       s.rig.pad.setClockTempo (120.0);
                   },
                   // Three quarters of the speed: six beats, no quantise length.
                   { { 200, false, [] (Side& s) { s.rig.pad.setSpeedFactor (0.375f); } }, { 300, false, [] (Side& s) { s.rig.pad.start (true); } } },
                   400,
                   250 },
        RestCase { "MediaSwappedWhileStoppedThenPlay",
                   false,
                   load,
                   { { 200, false, [] (Side& s) { s.rig.loadLevel (20000, 0.25f); } }, { 300, false, startFromControl } },
                   340,
                   250 },
        RestCase { "AnIdleSequencerRestsWithItsPadAndAStartedOneWakesIt",
                   false,
                   loadWithSequencer,
                   { { 300, false, [] (Side& s) { s.sequencer->startPlayback(); } }, { 310, false, startFromControl } },
                   700,
                   290,
                   301,
                   700 },
        RestCase { "RecordingPadNeverRests",
                   false,
                   load,
                   { { 100, false, [] (Side& s) { s.rig.pad.setRecordingOn(); } },
                     { 150, false, stopFromControl },
                     { 300, false, [] (Side& s) { s.rig.pad.setRecordingOff(); } } },
                   400,
                   150,
                   101,
                   300 }),
    [] (const testing::TestParamInfo<RestCase>& info) { return info.param.name; });

} // namespace pad_rest_test
