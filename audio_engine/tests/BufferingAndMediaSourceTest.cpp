/*
 * Tests the read-ahead stage, its ring buffer and the whole playback chain of a MediaSource. The
 * sources and readers are ramps whose sample value encodes its own position, so rampPosition shows
 * which media sample reached the output; the second channel carries the negated value. The
 * buffering tests set a position, prepare the stage, wait where needed for the background filler
 * to widen the window, and then render blocks. The MediaSource tests render through the full chain
 * and check positions, play history, looping, stuttering and lengths.
 */
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/SilentAudioReader.h"
#include "audio_engine/sources/BidirectionalBufferingAudioSource.h"
#include "audio_engine/sources/MediaSource.h"
#include "audio_engine/tests/TestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vorx;
using fixtures::RampReader;
using fixtures::RampSource;
using fixtures::rampPosition;
using fixtures::rampValue;
using fixtures::render;
using quelbrane_testing::waitUntil;

TEST (BidirectionalBufferingAudioSource, AJumpBuffersUpToHalfAStepBehindThePosition)
{
    // Each row is the jump and the window the first step must cover, 8192 samples long. From
    // 500000 it runs 4096 back to 495904 and 4096 ahead to 504096. From 1000 there is no room for
    // 4096 behind, so it starts at 0 and keeps its full length.
    const std::tuple<juce::int64, juce::int64, juce::int64> cases[] { { 1000, 0, 8192 }, { 500000, 495904, 504096 } };
    for (auto [jump, start, end] : cases)
    {
        auto* ramp = new RampSource (1000000);
        BidirectionalBufferingAudioSource buffering (ramp, true, 2, 65536);
        // The position is set before prepareToPlay so that the first fill happens around the jump
        // and not around 0.
        buffering.setNextReadPosition (jump);
        buffering.prepareToPlay (512, 44100.0);
        // The first fill step after the jump reads exactly this window; later steps only grow it.
        ASSERT_TRUE (waitUntil ([&] { return buffering.getBufferedRange().getLength() > 0; }));
        const auto range = buffering.getBufferedRange();
        // Inequalities, because the filler keeps running and may have widened the window since the
        // wait ended.
        EXPECT_LE (range.getStart(), start);
        EXPECT_GE (range.getEnd(), end);
        auto out = render (buffering, 512);
        EXPECT_EQ (rampPosition (out.getSample (0, 0)), jump);
        EXPECT_EQ (rampPosition (out.getSample (1, 511)), -(jump + 511));
    }
}

TEST (BidirectionalBufferingAudioSource, WindowGrowsBehindAtTheEndAndFollowsReversedPlay)
{
    BidirectionalBufferingAudioSource buffering (new RampSource (200000), true, 2, 65536);
    // Only 1000 samples remain ahead of this position. The 32768 samples waited for below must
    // therefore reach at least 31768 behind it, while the end stays at the source's length of
    // 200000.
    buffering.setNextReadPosition (199000);
    buffering.prepareToPlay (512, 44100.0);
    ASSERT_TRUE (waitUntil ([&] { return buffering.getBufferedRange().getLength() >= 32768; }));
    EXPECT_EQ (buffering.getBufferedRange().getEnd(), 200000);

    // Reversed play: the reverser asks for the block below the position each time.
    juce::int64 position = 150000;
    buffering.setNextReadPosition (position);
    // Twenty blocks of 512 go back 10240 samples, to 139760. Waiting until 130000 is buffered
    // means that none of those blocks depends on how fast the filler runs.
    ASSERT_TRUE (waitUntil ([&] { return buffering.getBufferedRange().contains (position - 20000); }));
    for (int b = 0; b < 20; ++b)
    {
        // The step back comes before the render, since a block covers the 512 samples from its
        // position upwards.
        position -= 512;
        buffering.setNextReadPosition (position);
        auto out = render (buffering, 512);
        EXPECT_EQ (rampPosition (out.getSample (0, 0)), position);
    }
}

TEST (BidirectionalBufferingAudioSource, MissesPlaySilenceAndAFullMissDoesNotAdvance)
{
    BidirectionalBufferingAudioSource buffering (new RampSource (1000000), true, 2, 65536);
    buffering.prepareToPlay (512, 44100.0);
    // Releasing after preparing leaves the stage without a filler, so nothing can load samples
    // between the jump and the render.
    buffering.releaseResources();
    // Unregistered and empty: a complete miss.
    buffering.setNextReadPosition (700000);
    auto out = render (buffering, 512);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    // The position stays at 700000, so once data arrives playback goes on from the sample that was
    // missed and skips nothing.
    EXPECT_EQ (buffering.getNextReadPosition(), 700000);
}

// Marks the test thread as a realtime thread and compares the count of blocking locks before and
// after a run of jumps and renders.
TEST (BidirectionalBufferingAudioSource, PlayingAndJumpingOnTheAudioThreadTakeNoBlockingLock)
{
    BidirectionalBufferingAudioSource buffering (new RampSource (1000000), true, 2, 65536);
    buffering.setNextReadPosition (1000);
    buffering.prepareToPlay (512, 44100.0);
    juce::AudioBuffer<float> out (2, 512);
    juce::AudioSourceChannelInfo info (out);
    std::int64_t blockingLocks = 0;
    {
        const core::ScopedRealtimeThread renderThread;
        // Only the difference is checked, so locks counted earlier do not disturb the result.
        const auto before = core::getBlockingLocksOnRealtimeThreads();
        buffering.getNextAudioBlock (info);
        // There is no wait after prepareToPlay, so this holds only if prepareToPlay returns with
        // the first block already loaded.
        EXPECT_EQ (rampPosition (out.getSample (0, 0)), 1000);
        // Loop wraps and reversed play position the stage from the audio thread.
        for (juce::int64 position = 2000; position < 400000; position += 2000)
        {
            // 199 jumps, from 2000 to 398000. Each one lands beyond the end of the last 512-sample
            // block, so the stage is repositioned every time. The samples are not checked here,
            // only the locks.
            buffering.setNextReadPosition (position);
            buffering.getNextAudioBlock (info);
        }
        blockingLocks = core::getBlockingLocksOnRealtimeThreads() - before;
    }
    EXPECT_EQ (blockingLocks, 0);
}

// A second thread plays 2000 blocks in 20 runs, alternately forward and reversed, while the filler
// moves the window. Each output sample must match its own position, so a copy that mixes old and
// new window contents shows up as a wrong sample.
TEST (BidirectionalBufferingAudioSource, BlocksCopiedWhileTheFillerMovesTheWindowHoldOnlyTheirOwnSamples)
{
    constexpr juce::int64 length = 2000000;
    constexpr int blocks = 2000;
    BidirectionalBufferingAudioSource buffering (new RampSource (length), true, 2, 65536);
    buffering.prepareToPlay (512, 44100.0);
    // Plain variables are enough: only the audio thread touches them while it runs, and the test
    // reads them after join().
    int wrongSamples = 0, playedSamples = 0;
    bool filled = true;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> out (2, 512);
        juce::AudioSourceChannelInfo info (out);
        juce::Random random (7);
        juce::int64 position = 0;
        bool reversed = true;
        for (int b = 0; b < blocks; ++b)
        {
            // Jumps restart the window; forward play then drops samples behind, reversed play ahead.
            if (b % 100 == 0)
            {
                // The mask clears the sign, so the remainder cannot be negative and runs start
                // between 100000 and 1799999. A run covers 100 * 512 = 51200 samples, so playback
                // stays between 48800 and 1851199, clear of both ends of the source.
                position = 100000 + (random.nextInt64() & 0xffffffffff) % (length - 300000);
                // The flag starts as true and flips at block 0, so the first run goes forward.
                reversed = ! reversed;
            }
            if (reversed)
                position -= 512;
            buffering.setNextReadPosition (position);
            // Paced like a real device: the block plays once the filler has it.
            filled = waitUntil ([&] { const auto r = buffering.getBufferedRange(); return r.contains (position) && r.contains (position + 511); }) && filled;
            {
                // The realtime mark covers only the render. The polling wait above is not
                // something an audio thread would do.
                const core::ScopedRealtimeThread renderThread;
                buffering.getNextAudioBlock (info);
            }
            for (int i = 0; i < 512; ++i)
            {
                const float v = out.getSample (0, i);
                playedSamples += v != 0.0f ? 1 : 0;
                // The conditional applies to the whole comparison, so a sample counts as wrong
                // once if either channel is off.
                wrongSamples += rampPosition (v) != position + i || out.getSample (1, i) != -v ? 1 : 0;
            }
            if (! reversed)
                position += 512;
        }
    });
    audio.join();
    // Checked first because a wait that ran out explains the wrong samples that follow: the block
    // would have played as a miss.
    EXPECT_TRUE (filled);
    EXPECT_EQ (wrongSamples, 0);
    // Counts the non-zero samples, 2000 * 512 = 1024000, so silent blocks cannot pass as correct
    // ones. No run reaches sample 0.
    EXPECT_EQ (playedSamples, blocks * 512);
}

// Deletes the shared filler thread while a stage still uses it. That stage must keep playing what
// it holds and be destroyed without the thread, and the next stage to be prepared must bring up a
// new one.
TEST (SharedBidirectionalBufferingAudioSourceThread, ADeletedThreadStopsAndTheNextPrepareStartsANewOne)
{
    {
        BidirectionalBufferingAudioSource first (new RampSource (100000), true, 2, 65536);
        first.prepareToPlay (512, 44100.0);
        ASSERT_NE (SharedBidirectionalBufferingAudioSourceThread::getInstanceWithoutCreating(), nullptr);
        SharedBidirectionalBufferingAudioSourceThread::deleteInstance();
        EXPECT_EQ (SharedBidirectionalBufferingAudioSourceThread::getInstanceWithoutCreating(), nullptr);
        // Without a thread the stage still plays what it holds, and wakes nobody.
        EXPECT_EQ (rampPosition (render (first, 512).getSample (0, 0)), 0);
    }
    BidirectionalBufferingAudioSource second (new RampSource (100000), true, 2, 65536);
    second.setNextReadPosition (50000);
    second.prepareToPlay (512, 44100.0);
    // Position 50000 can only be buffered if preparing the second stage led to a working filler.
    ASSERT_TRUE (waitUntil ([&] { return second.getBufferedRange().contains (50000); }));
    EXPECT_EQ (rampPosition (render (second, 512).getSample (0, 0)), 50000);
}

// Six samples fill part of the ring and leave two free. Making room for five more drops the three
// oldest, and appending 6 to 10 leaves positions 3 to 10. Eleven samples have then gone through a
// ring of eight, so the read has to cross the wrap.
TEST (BidirectionalRingBuffer, KeepsOneSlotFreeAndReadsAcrossTheWrap)
{
    BidirectionalRingBuffer ring (2, 8);
    RampSource ramp (100);
    EXPECT_EQ (ring.freeSpace(), 8);
    ring.append (ramp, 0, 6);
    ring.commit();
    EXPECT_EQ (ring.makeRoomAtEnd (5), 3);
    ring.append (ramp, 6, 5);
    ring.commit();
    EXPECT_EQ (ring.readable(), 8);
    juce::AudioBuffer<float> out (2, 8);
    ring.read (0, 8, out, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (rampPosition (out.getSample (0, i)), 3 + i);
}

class MediaSourceFixture : public ::testing::Test
{
protected:
    // Tests pass a rate of 1000 Hz where one sample should equal one millisecond, so that regions
    // and positions can be compared directly.
    static ExtendedAudioFormatReader* memoryReader (juce::int64 length, double rate = 44100.0)
    {
        return new ExtendedAudioFormatReader (new RampReader (length, rate), true, true, false);
    }
};

TEST_F (MediaSourceFixture, AMemoryResidentReaderGetsFiveStagesAStreamedOneSix)
{
    MediaSource cached (memoryReader (1000));
    EXPECT_EQ (cached.getNumStages(), 5);
    MediaSource streamed (new ExtendedStreamedAudioFormatReader (new RampReader (1000)));
    EXPECT_EQ (streamed.getNumStages(), 6);
    // 3087 samples at 44100 Hz are 70 ms. The value is already there before prepareToPlay.
    EXPECT_EQ (cached.getStutterLengthMs(), 3087 * 1000.0 / 44100.0);
}

TEST_F (MediaSourceFixture, PlaysTheMediaAndMergesContinuousHistory)
{
    MediaSource source (memoryReader (100000));
    source.prepareToPlay (512, 44100.0);
    source.setRegion ({ 0.0, source.getTotalLengthMs() });
    source.setNextReadPosition (1000);
    auto out = render (source, 512);
    // A second block right after the first. The history must hold one range of 1024 samples from
    // 1000 and not two of 512, and the next position is 1000 + 1024 = 2024.
    render (source, 512);
    EXPECT_NEAR (out.getSample (0, 100), rampValue (1100), 1e-6f);
    ASSERT_EQ (source.getPlayHistory().size(), 1u);
    EXPECT_EQ (source.getPlayHistory()[0], (SampleRange { 1000, 1024 }));
    EXPECT_EQ (source.getNextReadPosition(), 2024);
    EXPECT_NEAR (source.getPositionMs(), 2024 * 1000.0 / 44100.0, 0.1);
}

struct HistoryCase
{
    // These names contain spaces, so they are used only in failure messages and not as test names.
    const char* name;
    bool reversed;
    juce::int64 from;
    int block;
    // Ranges are a start and a length. The length is negative when the media is played backwards.
    std::vector<SampleRange> expected;
    juce::int64 next;
};

class PlayHistory : public MediaSourceFixture, public ::testing::WithParamInterface<HistoryCase>
{
};

// Renders one block from a given position in a loop of 1000 samples and compares the list of
// ranges played. The media and output rates are equal, so no resampling shifts the numbers.
TEST_P (PlayHistory, SplitsBlocksThatCrossTheLoopsFarEnd)
{
    const auto& c = GetParam();
    // 1000 ms at 1000 Hz: the loop (0, 1000) in output samples.
    MediaSource source (memoryReader (5000, 1000.0));
    source.prepareToPlay (c.block, 1000.0);
    source.setRegion ({ 0.0, 1000.0 });
    source.startLooping();
    source.setReversed (c.reversed);
    source.setNextReadPosition (c.from);
    juce::AudioBuffer<float> out (2, c.block);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    EXPECT_EQ (source.getPlayHistory(), c.expected) << c.name;
    EXPECT_EQ (source.getNextReadPosition(), c.next) << c.name;
    // Whatever the splits, the lengths must add up to the block, with no output sample lost or
    // counted twice. The absolute value allows for reversed play.
    juce::int64 total = 0;
    for (auto& r : source.getPlayHistory())
        total += r.length;
    EXPECT_EQ (std::abs (total), c.block) << c.name;
}

// From 900 a block of 512 plays 100 samples up to the loop's end at 1000, then 412 from 0.
// Position 1000 itself already counts as 0. Reversed from 0, play continues at 1000 and runs down
// to 488. A block of 2300 from 900 splits into 100 + 1000 + 1000 + 200, so one block may wrap
// several times.
INSTANTIATE_TEST_SUITE_P (MediaSource, PlayHistory,
                          ::testing::Values (HistoryCase { "crossing", false, 900, 512, { { 900, 100 }, { 0, 412 } }, 412 },
                                             HistoryCase { "at far end", false, 1000, 512, { { 0, 512 } }, 512 },
                                             HistoryCase { "reversed at far end", true, 0, 512, { { 1000, -512 } }, 488 },
                                             HistoryCase { "inside", false, 100, 512, { { 100, 512 } }, 612 },
                                             HistoryCase { "two loops and more", false, 900, 2300, { { 900, 100 }, { 0, 1000 }, { 0, 1000 }, { 0, 200 } }, 200 }));

TEST_F (MediaSourceFixture, StutteringRecordsNoAdvance)
{
    MediaSource source (memoryReader (100000));
    source.prepareToPlay (512, 44100.0);
    source.setNextReadPosition (5000);
    source.setStuttering (true);
    render (source, 512);
    render (source, 512);
    // A stutter adds a range of length 0, so the history shows where it happened while the
    // position stays at 5000.
    EXPECT_EQ (source.getPlayHistory().back(), (SampleRange { 5000, 0 }));
    EXPECT_EQ (source.getNextReadPosition(), 5000);
}

TEST_F (MediaSourceFixture, RegionSetsTheLoopAndReportsChange)
{
    MediaSource source (memoryReader (44100));
    EXPECT_TRUE (source.setRegion ({ 100.0, 500.0 }));
    // Setting the same region again returns false, so a caller can tell whether anything changed.
    // A negative second value, as in the next line, still counts as a change.
    EXPECT_FALSE (source.setRegion ({ 100.0, 500.0 }));
    EXPECT_TRUE (source.setRegion ({ 500.0, -100.0 }));
    // Without a reader a region is refused and the length is 0, with no need for the caller to
    // check first.
    MediaSource none (nullptr);
    EXPECT_FALSE (none.setRegion ({ 0.0, 10.0 }));
    EXPECT_EQ (none.getTotalLengthMs(), 0.0);
}

struct LengthCase
{
    // Becomes part of the test's name through the lambda in the instantiation, so it must be
    // unique and hold only letters, digits and underscores.
    const char* name;
    double mediaRate, outputRate;
    juce::int64 mediaLength;
    bool streamed;
};

class MediaLength : public MediaSourceFixture, public ::testing::WithParamInterface<LengthCase>
{
};

// The media's length in output samples, as every stage under the resampler would pass it up.
TEST_P (MediaLength, IsTheReadersLengthAtTheOutputRate)
{
    const auto& c = GetParam();
    MediaSource source (c.streamed ? new ExtendedStreamedAudioFormatReader (new RampReader (c.mediaLength, c.mediaRate))
                                   : memoryReader (c.mediaLength, c.mediaRate));
    source.prepareToPlay (512, c.outputRate);
    // The length is rounded, not cut off. 100003 samples from 44100 to 48000 Hz give 108846.8 and
    // so 108847; 77777 from 96000 to 44100 Hz give 35728.8 and so 35729.
    EXPECT_EQ (source.getTotalLength(), std::llround (static_cast<double> (c.mediaLength) / (c.mediaRate / c.outputRate))) << c.name;
}

INSTANTIATE_TEST_SUITE_P (MediaSource, MediaLength,
                          ::testing::Values (LengthCase { "sameRate", 44100.0, 44100.0, 100003, false },
                                             LengthCase { "up", 44100.0, 48000.0, 100003, false },
                                             LengthCase { "down", 96000.0, 44100.0, 77777, false },
                                             LengthCase { "streamed", 48000.0, 44100.0, 500001, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MediaSourceFixture, WithoutAReaderTheLengthIsZero)
{
    MediaSource none (nullptr);
    none.prepareToPlay (512, 44100.0);
    EXPECT_EQ (none.getTotalLength(), 0);
}

// A start from a stopped looper skips the first pass's fade-in, and a second start clears
// that again; further starts (the pad asks every block) change nothing, and a stop makes
// the next starts count from the first again.
TEST_F (MediaSourceFixture, RepeatedLoopStartsPlayAsTheSecondOne)
{
    // Builds a new source for each sequence, applies the starts (true) and stops (false), and
    // returns the block that begins at the loop. Nothing carries over from one sequence to the
    // next.
    const auto play = [this] (const std::vector<bool>& calls) {
        MediaSource source (memoryReader (5000, 1000.0));
        source.prepareToPlay (512, 1000.0);
        source.setRegion ({ 1000.0, 1000.0 });
        // Played up to the loop first, so that the first block's own reads are done.
        source.setNextReadPosition (488);
        // 512 samples from 488 end at 1000, exactly where the loop begins, so the block returned
        // below is the loop's first.
        render (source, 512);
        for (const bool start : calls)
        {
            if (start)
                source.startLooping();
            else
                source.stopLooping();
        }
        return render (source, 512);
    };
    const auto once = play ({ true });
    const auto twice = play ({ true, true });
    // The case that tells them apart: the skipped fade-in leaves the ramp as it is.
    ASSERT_NE (once.getSample (0, 10), twice.getSample (0, 10));
    // Each sequence ends with at least two starts after its last stop, so each must sound the same
    // as two starts, sample for sample.
    for (const auto& calls : std::vector<std::vector<bool>> { { true, true, true }, { true, true, true, true, true, true, true, true },
                                                               { true, true, false, true, true }, { true, false, true, true, true } })
    {
        const auto out = play (calls);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (ch, i), twice.getSample (ch, i)) << calls.size() << " calls, channel " << ch << ", sample " << i;
    }
    // Only one start follows the stop, so the result must match a single start again.
    const auto afterStop = play ({ true, true, false, true });
    EXPECT_EQ (afterStop.getSample (0, 10), once.getSample (0, 10));
}

TEST_F (MediaSourceFixture, HistoryResetsToItsEndAndUserValuesAreBounded)
{
    MediaSource source (memoryReader (1000));
    EXPECT_EQ (source.resetPlayHistory(), 0);
    // With nothing played, a reset leaves one empty range at position 0 and not an empty list.
    EXPECT_EQ (source.getPlayHistory(), (std::vector<SampleRange> { { 0, 0 } }));
    EXPECT_FALSE (source.setUserValue (1000.0f));
    EXPECT_TRUE (source.setUserValue (120.0f));
    EXPECT_EQ (source.getUserValue(), 120.0f);
    // No region has been set on this source, and asking it to loop leaves it not looping.
    source.setLooping (true);
    EXPECT_FALSE (source.isLooping());
}

TEST_F (MediaSourceFixture, StreamedMediaPlaysThroughTheReadAhead)
{
    MediaSource source (new ExtendedStreamedAudioFormatReader (new RampReader (500000)));
    // Set before prepareToPlay, so the read-ahead begins here. The render follows without a wait,
    // which means the first block must be loaded by the time prepareToPlay returns.
    source.setNextReadPosition (300000);
    source.prepareToPlay (512, 44100.0);
    auto out = render (source, 512);
    EXPECT_NEAR (out.getSample (0, 10), rampValue (300010), 1e-6f);
    // Starts as true, so the false checked below must have been written by the call.
    bool complete = true;
    const auto range = source.getBufferedRange (complete);
    EXPECT_FALSE (complete);
    // The buffered range is a fraction of the media's length, so sample 300000 of 500000 is looked
    // up as 0.6.
    EXPECT_TRUE (range.contains (300000.0 / 500000.0));
}
