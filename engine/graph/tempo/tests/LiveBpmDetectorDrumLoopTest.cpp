// The live detector against grooves a drummer would play, mixed from a recorded kit: swing,
// ghost notes, fills and crashes, at tempos that no analysis window holds a whole number of
// beats of. Every result must be the offline analysis of the ten seconds it heard, in one
// piece, and as close as that analysis is.

#include "engine/graph/tempo/LiveBpmDetector.h"
#include "engine/graph/tempo/tests/DrumLoops.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quelbrane_engine
{
namespace
{
struct DrumLoopSession : LiveBpmDetectorListener
{
    void bpmDetected (double tempo) override { tempos.push_back (tempo); }
    bool wantsLiveTempoDetection() const override { return true; }
    std::vector<double> tempos;
};

// Thirty seconds: five results.
constexpr int drumLoopBuffers = 6;

// The tempo the detector reports for a groove: the fold it chooses.
double drumLoopReported (double bpm)
{
    return LiveBpmDetector::chooseTempo ({ foldTempo (bpm, 50.0, 100.0), foldTempo (bpm, 100.0, 200.0) });
}

// The recorded kit, loaded once, and the ways the tests hand its grooves to a detector.
class DrumLoopTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { kit = std::make_unique<drum_loops::RecordedKit> (drum_loops::recordedKitFolder()); }
    static void TearDownTestSuite() { kit.reset(); }

protected:
    static constexpr std::int64_t half = 221184; // a capture buffer at 44.1 kHz

    void SetUp() override
    {
        ASSERT_TRUE (kit->isComplete()) << "the recorded drum kit is missing (" << kit->getMissingFile().toStdString()
                                        << "): scripts/setup installs Debian's hydrogen-data";
    }

    /** Hands frames [from, from + count) of the rendered audio to the detector in blocks of
        blockSize, as the audio thread does. With waitForWorker, after each full buffer the
        worker is given the time to take it, so nothing is dropped however fast this runs. */
    void hand (LiveBpmDetector& detector, std::int64_t from, std::int64_t count, int blockSize, bool waitForWorker)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (auto at = from; at < from + count; at += blockSize)
        {
            const auto n = static_cast<int> (std::min<std::int64_t> (blockSize, from + count - at));
            block.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, audio[static_cast<size_t> (2 * (at + i) + c)]);
            const auto before = detector.getHandOverCount();
            detector.processBlock (block, midi);
            if (waitForWorker && detector.getHandOverCount() != before)
            {
                EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return ! detector.isReadyBufferPending(); }));
            }
        }
    }

    /** The offline analysis of the two buffers from the given one, in one piece, fed in
        other blocks than the detector's (the analysis does not depend on how its input is
        cut), as the detector reports it. */
    double offlineTempo (std::int64_t firstBuffer) const
    {
        const std::int64_t block = 8192;
        TempoAnalyzer analyzer (4 * half, 44100, 2 * block, true);
        EXPECT_TRUE (analyzer.isValid());
        const auto from = firstBuffer * half;
        for (std::int64_t at = from; at < from + 2 * half; at += block)
            analyzer.feed (audio.data() + 2 * at);
        return LiveBpmDetector::chooseTempo (analyzer.analyse());
    }

    static inline std::unique_ptr<drum_loops::RecordedKit> kit;
    std::vector<float> audio;
};

class DrumLoopTempo : public DrumLoopTest, public ::testing::WithParamInterface<drum_loops::Groove>
{
protected:
    /** Plays the groove for drumLoopBuffers capture buffers to a detector at 44.1 kHz in
        blocks of 512, dropping nothing; answers every result the session received. */
    std::vector<double> play (const drum_loops::Groove& groove)
    {
        DrumLoopSession session;
        LiveBpmDetector detector (session);
        detector.prepareToPlay (44100.0, 512);
        EXPECT_EQ (detector.getWindowLength() / 2, half);
        audio = drum_loops::render (*kit, groove, drumLoopBuffers * half);
        hand (detector, 0, drumLoopBuffers * half, 512, true);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return session.tempos.size() >= static_cast<size_t> (drumLoopBuffers - 1); }, 60000));
        EXPECT_EQ (detector.getDroppedBufferCount(), 0);
        detector.releaseResources();
        return session.tempos;
    }
};

TEST_P (DrumLoopTempo, EveryLiveResultIsWithinHalfABpm)
{
    const auto& groove = GetParam();
    const auto tempos = play (groove);
    ASSERT_EQ (tempos.size(), static_cast<size_t> (drumLoopBuffers - 1));
    for (size_t i = 0; i < tempos.size(); ++i)
        EXPECT_NEAR (tempos[i], drumLoopReported (groove.bpm), 0.5) << groove.name << ", result " << i;
}

TEST_P (DrumLoopTempo, EachLiveResultIsTheAnalysisOfTheTenSecondsJustHeard)
{
    const auto& groove = GetParam();
    const auto tempos = play (groove);
    ASSERT_EQ (tempos.size(), static_cast<size_t> (drumLoopBuffers - 1));

    // Result i follows buffer i + 1: the analysis of buffers i and i + 1 in one piece.
    for (size_t i = 0; i < tempos.size(); ++i)
        EXPECT_DOUBLE_EQ (tempos[i], offlineTempo (static_cast<std::int64_t> (i))) << groove.name << ", result " << i;
}

TEST_F (DrumLoopTest, ABufferDroppedWhileTheWorkerWasBusyIsNeverBridged)
{
    const auto groove = drum_loops::grooves().front();
    audio = drum_loops::render (*kit, groove, drumLoopBuffers * half);

    // Buffers 0 and 1 reach the worker; 2 and 3 come in one block, so 3 is full while the
    // worker still holds 2 and is dropped (a worker polling at that very moment lets it
    // through: then the detector is made again). 4 and 5 follow, taken one by one.
    std::vector<double> tempos;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        DrumLoopSession session;
        LiveBpmDetector detector (session);
        detector.prepareToPlay (44100.0, 512);
        hand (detector, 0, 2 * half, 512, true);
        hand (detector, 2 * half, 2 * half, static_cast<int> (2 * half), false);
        const auto dropped = detector.getDroppedBufferCount();
        ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return ! detector.isReadyBufferPending(); }));
        hand (detector, 4 * half, 2 * half, 512, true);
        if (dropped != 1)
            continue;
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return session.tempos.size() >= 3; }, 60000));
        detector.releaseResources();
        tempos = session.tempos;
        break;
    }

    // After the gap the analyses start over: nothing joins buffer 2 to buffer 4, and the
    // first result after it hears buffers 4 and 5.
    ASSERT_EQ (tempos.size(), 3u) << "a buffer was dropped in one of five attempts";
    EXPECT_DOUBLE_EQ (tempos[0], offlineTempo (0));
    EXPECT_DOUBLE_EQ (tempos[1], offlineTempo (1));
    EXPECT_DOUBLE_EQ (tempos[2], offlineTempo (4));
}

INSTANTIATE_TEST_SUITE_P (RecordedKit, DrumLoopTempo, ::testing::ValuesIn (drum_loops::grooves()),
                          [] (const ::testing::TestParamInfo<drum_loops::Groove>& info) { return info.param.name; });
} // namespace
} // namespace quelbrane_engine
