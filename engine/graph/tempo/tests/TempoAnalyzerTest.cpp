/*
 * Checks tempo detection on generated audio, and the folding and constructor rules on tables of
 * hand-picked inputs. The audio tests build interleaved stereo, construct an analyzer, feed it
 * block after block from the front and read the low and high candidates from analyse(). Sizes
 * given to the analyzer count values, two per stereo frame, while the loops count frames, which is
 * why offsets and lengths are doubled. Tests that need a working analyzer ask isValid() first.
 */
#include "engine/graph/tempo/TempoAnalyzer.h"
#include "engine/graph/tempo/tests/TempoTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelbrane_engine
{
namespace
{
using tempo_test_signals::RhythmTrack;

// Feeds a whole track in blocks of 16,384 frames and analyses it.
TempoAnalyzer::Candidates tempoAnalyzerRun (const RhythmTrack& track, std::int32_t rate, std::int64_t frames)
{
    const std::int64_t blockFrames = 16384;
    // feed() takes only a pointer, so a partial last block would read past the audio; the length
    // is cut to whole blocks. Twelve seconds at 44,100 is 529,200 frames, which becomes 32 blocks
    // or 524,288 frames.
    frames = (frames / blockFrames) * blockFrames;
    const auto audio = tempo_test_signals::makeRhythm (track, frames, rate);
    TempoAnalyzer analyzer (2 * frames, rate, 2 * blockFrames, true);
    EXPECT_TRUE (analyzer.isValid());
    for (std::int64_t at = 0; at < frames; at += blockFrames)
        analyzer.feed (audio.data() + 2 * at);
    return analyzer.analyse();
}

struct TempoAnalyzerCase
{
    double bpm;
    bool drums;
    double swing;
    double noise;
};

class TempoAnalyzerFindsTempo : public ::testing::TestWithParam<TempoAnalyzerCase>
{
};

TEST_P (TempoAnalyzerFindsTempo, OfSynthesisedClicksAndDrums)
{
    const auto& c = GetParam();
    const auto result = tempoAnalyzerRun ({ c.bpm, c.drums, c.swing, c.noise }, 44100, 44100 * 12);
    // Within the coarse scan's step of 0.1 bpm (the fine scan refines inside it).
    EXPECT_NEAR (result.high, foldTempo (c.bpm, 100.0, 200.0), 0.1) << c.bpm;
    // The low range lies an octave below the high one, so the same relative error is half as
    // large: 174 bpm is expected as 174 high and 87 low, 90 bpm as 180 and 90.
    EXPECT_NEAR (result.low, foldTempo (c.bpm, 50.0, 100.0), 0.05) << c.bpm;
}

INSTANTIATE_TEST_SUITE_P (Tracks, TempoAnalyzerFindsTempo,
                          ::testing::Values (TempoAnalyzerCase { 120.0, false, 0.0, 0.0 },
                                             TempoAnalyzerCase { 90.0, false, 0.0, 0.0 },
                                             TempoAnalyzerCase { 128.0, true, 0.0, 0.0 },
                                             TempoAnalyzerCase { 104.0, true, 0.33, 0.0 },
                                             TempoAnalyzerCase { 140.0, true, 0.0, 0.05 },
                                             TempoAnalyzerCase { 174.0, true, 0.2, 0.05 },
                                             TempoAnalyzerCase { 75.0, false, 0.0, 0.1 },
                                             TempoAnalyzerCase { 110.5, true, 0.0, 0.02 }));

// Silence has no beat to measure, yet a valid analyzer must still answer with these two tempos;
// zeros are what the invalid one gives in the last test.
TEST (TempoAnalyzerEdges, SilenceGivesSixtyAndOneHundredTwenty)
{
    const std::int64_t frames = 16384 * 30;
    std::vector<float> silence (static_cast<size_t> (2 * frames), 0.0f);
    TempoAnalyzer analyzer (2 * frames, 44100, 2 * 16384, true);
    ASSERT_TRUE (analyzer.isValid());
    for (std::int64_t at = 0; at < frames; at += 16384)
        analyzer.feed (silence.data() + 2 * at);
    const auto result = analyzer.analyse();
    EXPECT_DOUBLE_EQ (result.low, 60.0);
    EXPECT_DOUBLE_EQ (result.high, 120.0);
}

TEST (TempoAnalyzerEdges, FoldsIntoItsRanges)
{
    struct Row
    {
        double x, lo, hi, expected;
    };
    // The rows expect octave steps into a range that includes its lower bound but not its upper:
    // 100 in 50 to 100 becomes 50, and 12.5 climbs through 25 and 50 to 100. Zero, negative, NaN
    // and infinite inputs give 0.
    for (const auto& row : { Row { 210.0, 100.0, 200.0, 105.0 }, Row { 45.0, 50.0, 100.0, 90.0 }, Row { 0.0, 50.0, 100.0, 0.0 },
                             Row { -3.0, 50.0, 100.0, 0.0 }, Row { 100.0, 50.0, 100.0, 50.0 }, Row { 12.5, 100.0, 200.0, 100.0 },
                             Row { std::nan (""), 50.0, 100.0, 0.0 }, Row { INFINITY, 50.0, 100.0, 0.0 } })
        EXPECT_DOUBLE_EQ (foldTempo (row.x, row.lo, row.hi), row.expected) << row.x;
}

TEST (TempoAnalyzerEdges, WorkingRateAndValidityFollowTheInput)
{
    struct Row
    {
        std::int32_t rate;
        std::int64_t blockValues;
        bool stereo;
        bool valid;
        std::int32_t workingRate;
        // Input values that go into one working sample: channels times the rate reduction, so
        // stereo at 96,000 has 2 x 2 = 4.
        std::int32_t factor;
    };
    // Refused rows still report their working rate and factor. At 192,000 a block of 8 x 2048
    // values leaves 2048 working samples and passes, while 4 x 2048 leaves 1024 and does not.
    const Row rows[] = {
        { 44100, 2 * 4096, true, true, 44100, 2 },    { 48000, 2 * 2048, true, true, 48000, 2 },
        { 88200, 2 * 2048, true, true, 88200, 2 },    { 96000, 4 * 2048, true, true, 48000, 4 },
        { 192000, 8 * 2048, true, true, 48000, 8 },   { 192000, 4 * 2048, true, false, 48000, 8 },
        { 16000, 2 * 2048, true, false, 16000, 2 },   { 22050, 2 * 2048, true, true, 22050, 2 },   { 22049, 2 * 2048, true, false, 22049, 2 },
        { 44100, 2 * 3000, true, false, 44100, 2 },   { 44100, 0, true, false, 44100, 2 },
        { 44100, 2048, false, true, 44100, 1 },
    };
    for (const auto& row : rows)
    {
        // Exactly ten seconds must be enough: stereo at 96,000 gives 10 x 48,000 x 4 = 1,920,000
        // values, which getTotal() reports as 480,000 working samples.
        const std::int64_t tenSecondsOfValues = 10LL * row.workingRate * row.factor;
        TempoAnalyzer analyzer (tenSecondsOfValues, row.rate, row.blockValues, row.stereo);
        EXPECT_EQ (analyzer.isValid(), row.valid) << row.rate << " " << row.blockValues;
        EXPECT_EQ (analyzer.getWorkingRate(), row.workingRate) << row.rate;
        EXPECT_EQ (analyzer.getInputFactor(), row.factor) << row.rate;
        if (row.valid)
        {
            EXPECT_EQ (analyzer.getBlock(), row.blockValues / row.factor) << row.rate;
            EXPECT_EQ (analyzer.getTotal(), 10 * row.workingRate) << row.rate;
        }
    }
    // One stereo frame short of ten seconds is refused.
    EXPECT_FALSE (TempoAnalyzer (10LL * 44100 * 2 - 2, 44100, 2 * 2048, true).isValid());
}

TEST (TempoAnalyzerEdges, NinetySixAndOneNinetyTwoKilohertzAreAnalysedAtFortyEight)
{
    for (const auto rate : { 96000, 192000 })
    {
        const auto factor = rate / 48000;
        // The block grows with the rate so that each one still yields 16,384 samples at 48,000;
        // the 36 blocks then last about 12.3 seconds at both rates.
        const std::int64_t blockFrames = 16384 * factor;
        const std::int64_t frames = blockFrames * 36;
        const auto audio = tempo_test_signals::makeRhythm ({ 126.0, true, 0.0, 0.01 }, frames, rate);
        TempoAnalyzer analyzer (2 * frames, rate, 2 * blockFrames, true);
        ASSERT_TRUE (analyzer.isValid()) << rate;
        for (std::int64_t at = 0; at < frames; at += blockFrames)
            analyzer.feed (audio.data() + 2 * at);
        EXPECT_NEAR (analyzer.analyse().high, 126.0, 0.1) << rate;
    }
}

TEST (TempoAnalyzerEdges, FeedingStopsOncePastTheTotalAndAnInvalidAnalyzerDoesNothing)
{
    const std::int64_t frames = 16384 * 27;
    const auto audio = tempo_test_signals::makeRhythm ({ 120.0, false, 0.0, 0.0 }, frames, 44100);
    // Expect only 10 s but feed 27 blocks: every block past the total is ignored and the
    // frames stay inside the reserved room.
    TempoAnalyzer analyzer (2 * 44100 * 10 + 2 * 16384, 44100, 2 * 16384, true);
    ASSERT_TRUE (analyzer.isValid());
    for (std::int64_t at = 0; at < frames; at += 16384)
        analyzer.feed (audio.data() + 2 * at);
    EXPECT_NEAR (analyzer.analyse().high, 120.0, 0.1);

    // Twenty seconds is long enough and the block size passes at other rates, so the refusal here
    // comes from the rate of 16,000.
    TempoAnalyzer invalid (2 * 16000 * 20, 16000, 2 * 2048, true);
    invalid.feed (audio.data());
    const auto nothing = invalid.analyse();
    EXPECT_EQ (nothing.low, 0.0);
    EXPECT_EQ (nothing.high, 0.0);
}
} // namespace
} // namespace quelbrane_engine
