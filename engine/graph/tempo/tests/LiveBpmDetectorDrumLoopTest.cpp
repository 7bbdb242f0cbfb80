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

class DrumLoopTempo : public ::testing::TestWithParam<drum_loops::Groove>
{
public:
    static void SetUpTestSuite() { kit = std::make_unique<drum_loops::RecordedKit> (drum_loops::recordedKitFolder()); }
    static void TearDownTestSuite() { kit.reset(); }

protected:
    void SetUp() override
    {
        ASSERT_TRUE (kit->isComplete()) << "the recorded drum kit is missing (" << kit->getMissingFile().toStdString()
                                        << "): scripts/setup installs Debian's hydrogen-data";
    }

    /** Renders the groove for drumLoopBuffers capture buffers into audio and plays it to
        a detector at 44.1 kHz in blocks of 512, as the audio thread hands blocks over;
        after each full buffer the worker is given the time to take it, so nothing is
        dropped however fast this runs. Answers every result the session received. */
    std::vector<double> play (const drum_loops::Groove& groove)
    {
        DrumLoopSession session;
        LiveBpmDetector detector (session);
        detector.prepareToPlay (44100.0, 512);
        const auto half = detector.getWindowLength() / 2;
        audio = drum_loops::render (*kit, groove, drumLoopBuffers * static_cast<std::int64_t> (half));

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        const auto frames = static_cast<int> (audio.size() / 2);
        for (int at = 0; at < frames; at += 512)
        {
            const auto n = std::min (512, frames - at);
            block.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, audio[static_cast<size_t> (2 * (at + i) + c)]);
            const auto before = detector.getHandOverCount();
            detector.processBlock (block, midi);
            if (detector.getHandOverCount() != before)
            {
                EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return ! detector.isReadyBufferPending(); }));
            }
        }
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return session.tempos.size() >= static_cast<size_t> (drumLoopBuffers - 1); }, 60000));
        EXPECT_EQ (detector.getDroppedBufferCount(), 0);
        detector.releaseResources();
        return session.tempos;
    }

    static inline std::unique_ptr<drum_loops::RecordedKit> kit;
    std::vector<float> audio;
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

    // Result i follows buffer i + 1: the offline analysis of buffers i and i + 1 in one
    // piece, fed in other blocks (the analysis does not depend on how its input is cut).
    const auto window = LiveBpmDetector::windowLengthFor (44100.0);
    const std::int64_t half = window / 2;
    const std::int64_t block = 8192;
    for (size_t i = 0; i < tempos.size(); ++i)
    {
        TempoAnalyzer analyzer (2LL * window, 44100, 2 * block, true);
        ASSERT_TRUE (analyzer.isValid());
        const auto from = static_cast<std::int64_t> (i) * half;
        for (std::int64_t at = from; at < from + window; at += block)
            analyzer.feed (audio.data() + 2 * at);
        EXPECT_DOUBLE_EQ (tempos[i], LiveBpmDetector::chooseTempo (analyzer.analyse())) << groove.name << ", result " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (RecordedKit, DrumLoopTempo, ::testing::ValuesIn (drum_loops::grooves()),
                          [] (const ::testing::TestParamInfo<drum_loops::Groove>& info) { return info.param.name; });
} // namespace
} // namespace quelbrane_engine
