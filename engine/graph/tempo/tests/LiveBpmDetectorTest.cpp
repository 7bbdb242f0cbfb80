/*
 * Drives the live tempo detector from the test's thread, which plays both the audio thread and the
 * message thread. Audio fills one of two capture buffers; a full one is handed to a worker, which
 * analyses the last two together and posts the tempo to the session as a message. The tests
 * therefore wait in two ways: waitUntil for the worker's state, and pumpUntil or
 * flushPostedMessages for results to arrive. A buffer that fills while the worker has not yet
 * taken the other is dropped, so tests that need every buffer play through liveBpmPlay. Preparing
 * starts the worker and releasing ends it.
 */
#include "engine/graph/tempo/LiveBpmDetector.h"
#include "engine/graph/tempo/tests/TempoTestSignals.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelbrane_engine
{
namespace
{
// The session's side: records what reaches it and answers whether it wants tempos.
struct LiveBpmRecordingSession : LiveBpmDetectorListener
{
    // Results come as posted messages, so this list grows only while a test pumps or flushes them.
    void bpmDetected (double tempo) override { tempos.push_back (tempo); }
    bool wantsLiveTempoDetection() const override { return wanted; }

    std::vector<double> tempos;
    bool wanted = true;
};

// Hands interleaved stereo audio to the detector in blocks as the audio thread does; after
// every hand-over it waits until the worker took the buffer, so a test faster than real
// time loses nothing.
void liveBpmPlay (LiveBpmDetector& detector, const std::vector<float>& interleaved, int blockSize)
{
    const auto frames = static_cast<int> (interleaved.size() / 2);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int at = 0; at < frames; at += blockSize)
    {
        const auto n = std::min (blockSize, frames - at);
        // The last block may be shorter than the others; the final argument keeps the memory
        // already allocated when the size shrinks.
        block.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, interleaved[static_cast<size_t> (2 * (at + i) + c)]);
        // Read before the block goes in, because a change in this count is the only sign here that
        // the block completed a buffer.
        const auto before = detector.getHandOverCount();
        detector.processBlock (block, midi);
        if (detector.getHandOverCount() != before)
        {
            // A failed ASSERT leaves only this helper, not the calling test, which then goes on
            // with less audio than it meant to play.
            ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return ! detector.isReadyBufferPending(); }));
        }
    }
}

TEST (LiveBpmDetectorWindow, IsTheNextWholeUnitAboveTenSecondsAtEveryRate)
{
    struct Row
    {
        double rate;
        std::int32_t window;
    };
    // Ten seconds at 44.1 kHz are 441,000 frames, or 53.8 units of 8,192; rounded up to 54 they
    // give 442,368. The unit is not the same at every rate: 1,933,312 at 192 kHz is 59 x 32,768,
    // where 483,328 at 48 kHz is 59 x 8,192.
    for (const auto& row : { Row { 44100.0, 442368 }, Row { 48000.0, 483328 }, Row { 88200.0, 884736 }, Row { 96000.0, 966656 },
                             Row { 176400.0, 1769472 }, Row { 192000.0, 1933312 }, Row { 22050.0, 221184 }, Row { 0.0, 0 },
                             Row { -48000.0, 0 } })
    {
        EXPECT_EQ (LiveBpmDetector::windowLengthFor (row.rate), row.window) << row.rate;
        // A zero or negative rate gives an empty window, with nothing to build an analyzer for.
        if (row.window == 0)
            continue;
        // Every rate's analysis block, a whole capture buffer, is a whole number of 2,048 mono
        // samples, and two of them cover ten seconds.
        EXPECT_EQ (LiveBpmDetector::analysisBlockValues (row.window), row.window);
        // Lengths here count interleaved values, not frames. A capture buffer is half a window of
        // stereo frames, so it holds as many values as the window has frames, and two buffers hold
        // twice that.
        TempoAnalyzer analyzer (2LL * row.window, static_cast<std::int32_t> (row.rate), LiveBpmDetector::analysisBlockValues (row.window), true);
        EXPECT_EQ (analyzer.isValid(), row.rate > 22049.0) << row.rate;
    }
}

// Each pair is the same tempo folded into a lower and an upper range, and the answer is one of the
// two unchanged. The upper one wins from 100 up to at least 168.5 and has lost by 174.
TEST (LiveBpmDetectorWindow, ChoosesTheUpperFoldOnlyInsideItsRange)
{
    EXPECT_DOUBLE_EQ (LiveBpmDetector::chooseTempo ({ 60.0, 120.0 }), 120.0);
    EXPECT_DOUBLE_EQ (LiveBpmDetector::chooseTempo ({ 87.0, 174.0 }), 87.0);
    EXPECT_DOUBLE_EQ (LiveBpmDetector::chooseTempo ({ 84.0, 168.0 }), 168.0);
    EXPECT_DOUBLE_EQ (LiveBpmDetector::chooseTempo ({ 80.0, 160.0 }), 160.0);
    EXPECT_DOUBLE_EQ (LiveBpmDetector::chooseTempo ({ 50.0, 100.0 }), 100.0);
    EXPECT_DOUBLE_EQ (LiveBpmDetector::chooseTempo ({ 84.0, 168.5 }), 168.5);
}

TEST (LiveBpmDetectorCapture, AStraddlingBlockHandsOverOnceAndContinuesInTheOtherBuffer)
{
    // The detector keeps using the session it is given, so the session is declared first and
    // destroyed last.
    LiveBpmRecordingSession session;
    LiveBpmDetector detector (session);
    EXPECT_EQ (detector.getName(), "LiveBpmDetector");
    EXPECT_EQ (detector.getTotalNumOutputChannels(), 2);
    detector.prepareToPlay (44100.0, 512);
    ASSERT_EQ (detector.getWindowLength(), 442368);
    const auto half = detector.getWindowLength() / 2;
    EXPECT_EQ (half, 221184);

    juce::AudioBuffer<float> block (2, 1000);
    block.clear();
    juce::MidiBuffer midi;
    const auto fullBlocks = half / 1000;
    for (int i = 0; i < fullBlocks; ++i)
        detector.processBlock (block, midi);
    EXPECT_EQ (detector.getHandOverCount(), 0);
    EXPECT_EQ (detector.getFillPosition(), fullBlocks * 1000);

    // 221 blocks left the position at 221,000 of 221,184. This one puts 184 frames in the first
    // buffer, hands it over and writes the other 816 to the second.
    detector.processBlock (block, midi);
    EXPECT_EQ (detector.getHandOverCount(), 1);
    EXPECT_EQ (detector.getFillPosition(), (fullBlocks + 1) * 1000 - half);
    EXPECT_EQ (block.getSample (0, 0), 0.0f);
    detector.releaseResources();
    EXPECT_FALSE (detector.isWorkerRunning());
}

TEST (LiveBpmDetectorCapture, AFullBufferWhileTheWorkerStillHoldsTheOtherIsRefilledNotSwapped)
{
    // At 16 kHz the analysis refuses and the worker ends at once, so the first buffer
    // handed over is never taken back: every later full buffer must be refilled in place.
    LiveBpmRecordingSession session;
    LiveBpmDetector detector (session);
    detector.prepareToPlay (16000.0, 512);
    // The worker must be gone before any audio goes in, or it might still take the first buffer
    // and the counts below would vary.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return ! detector.isWorkerRunning(); }));
    const auto half = detector.getWindowLength() / 2;
    ASSERT_EQ (half, 81920);
    juce::AudioBuffer<float> block (2, half);
    block.clear();
    juce::MidiBuffer midi;
    // Each block is exactly one buffer long: the first is handed over, the second and third are
    // dropped, and the position is back at 0 each time.
    for (int i = 0; i < 3; ++i)
        detector.processBlock (block, midi);
    EXPECT_EQ (detector.getHandOverCount(), 1);
    EXPECT_EQ (detector.getDroppedBufferCount(), 2);
    EXPECT_TRUE (detector.isReadyBufferPending());
    EXPECT_EQ (detector.getFillPosition(), 0);
}

TEST (LiveBpmDetectorCapture, TheAudioThreadNeitherAllocatesNorLocks)
{
    LiveBpmRecordingSession session;
    LiveBpmDetector detector (session);
    detector.prepareToPlay (48000.0, 512);
    const auto half = detector.getWindowLength() / 2;
    juce::AudioBuffer<float> block (2, 4096);
    for (int i = 0; i < 4096; ++i)
        for (int c = 0; c < 2; ++c)
            block.setSample (c, i, 0.25f * std::sin (0.01f * static_cast<float> (i + c)));
    juce::MidiBuffer midi;

    // The count may already hold locks from earlier tests, so only its change matters.
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    {
        core::ScopedRealtimeThread audioThread;
        quelbrane_testing::AllocationCounter counter;
        // Past three hand-overs, straddling blocks included.
        for (int filled = 0; filled < 3 * half + 4096; filled += 4096)
            detector.processBlock (block, midi);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    // Only the first hand-over is certain. The loop does not wait for the worker, so later full
    // buffers may be dropped instead.
    EXPECT_GE (detector.getHandOverCount(), 1);
}

struct LiveBpmRateCase
{
    double rate;
    double bpm;
};

class LiveBpmDetectorAtRate : public ::testing::TestWithParam<LiveBpmRateCase>
{
};

TEST_P (LiveBpmDetectorAtRate, PostsTheTempoOfADrumTrackToTheSession)
{
    const auto [rate, bpm] = GetParam();
    LiveBpmRecordingSession session;
    LiveBpmDetector detector (session);
    detector.prepareToPlay (rate, 512);
    const auto half = detector.getWindowLength() / 2;
    ASSERT_GT (half, 0);

    // Two buffers give the first analysis.
    const auto audio = tempo_test_signals::makeRhythm ({ bpm, true, 0.0, 0.02 }, 2LL * half, rate);
    liveBpmPlay (detector, audio, 512);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! session.tempos.empty(); }, 20000)) << rate;
    EXPECT_FALSE (detector.analysisWasRefused());
    // The analysis hears both buffers whole, ten seconds in one piece: the fine scan has
    // lags past half its frames to refine the coarse result with.
    EXPECT_NEAR (session.tempos.front(), bpm, 0.05) << rate;
    EXPECT_EQ (detector.getDroppedBufferCount(), 0);
    detector.releaseResources();
}

// All these tempos lie where the upper fold is chosen, so the detector reports them as they are; a
// track at 87 or 174 would come back as 87.
INSTANTIATE_TEST_SUITE_P (EveryOpenedRate, LiveBpmDetectorAtRate,
                          ::testing::Values (LiveBpmRateCase { 44100.0, 120.0 }, LiveBpmRateCase { 48000.0, 128.0 },
                                             LiveBpmRateCase { 88200.0, 100.0 }, LiveBpmRateCase { 96000.0, 140.0 },
                                             LiveBpmRateCase { 176400.0, 110.0 }, LiveBpmRateCase { 192000.0, 124.0 }));

TEST (LiveBpmDetectorDelivery, SilencePostsOneHundredTwentyAndUnwantedTemposAreDropped)
{
    LiveBpmRecordingSession session;
    LiveBpmDetector detector (session);
    detector.prepareToPlay (44100.0, 512);
    const auto half = detector.getWindowLength() / 2;
    // 4 x half values are 2 x half stereo frames: two full buffers, just enough for one analysis.
    std::vector<float> silence (static_cast<size_t> (4 * half), 0.0f);
    liveBpmPlay (detector, silence, 2048);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! session.tempos.empty(); }, 20000));
    EXPECT_DOUBLE_EQ (session.tempos.front(), 120.0);

    session.wanted = false;
    const auto heard = session.tempos.size();
    const auto analysed = detector.getAnalysisCount();
    liveBpmPlay (detector, silence, 2048);
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return detector.getAnalysisCount() > analysed; }));
    // Without this flush an unwanted tempo could still sit in the message queue, and the check
    // below would pass without proving anything.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (session.tempos.size(), heard);
}

TEST (LiveBpmDetectorDelivery, ResultsPostedBeforeReleaseDoNotReachTheSessionAfterIt)
{
    LiveBpmRecordingSession session;
    LiveBpmDetector detector (session);
    detector.prepareToPlay (44100.0, 512);
    const auto half = detector.getWindowLength() / 2;
    std::vector<float> silence (static_cast<size_t> (4 * half), 0.0f);
    liveBpmPlay (detector, silence, 4096);
    // The wait is for the analysis count, not for a delivered tempo: the result has to be still
    // undelivered when the detector is released, which is the case under test.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return detector.getAnalysisCount() >= 1; }));
    detector.releaseResources();
    EXPECT_FALSE (detector.isWorkerRunning());
    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (session.tempos.empty());

    // Released buffers take nothing; a new prepare starts over.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    // The block must be ignored, since a position above 0 would mean that audio was still being
    // captured after the release.
    detector.processBlock (block, midi);
    EXPECT_EQ (detector.getFillPosition(), 0);
    detector.prepareToPlay (48000.0, 256);
    EXPECT_EQ (detector.getWindowLength(), 483328);
    EXPECT_TRUE (detector.isWorkerRunning());
}

TEST (LiveBpmDetectorDelivery, ARateTheAnalysisRefusesEndsTheWorkerWithoutAResult)
{
    LiveBpmRecordingSession session;
    LiveBpmDetector detector (session);
    detector.prepareToPlay (16000.0, 512);
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return ! detector.isWorkerRunning(); }));
    // The flag tells a refusal from an ordinary stop, since the worker is not running after
    // either.
    EXPECT_TRUE (detector.analysisWasRefused());
}
} // namespace
} // namespace quelbrane_engine
