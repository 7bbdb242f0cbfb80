/*
 * Checks the audio sink by replacing the module's audio entry with a function that records the
 * blocks it is given. Test signals are written in blocks and, except in the last test, drained on
 * the test's own thread, so the results are ready without waiting. The recorded samples are then
 * compared with expected ones: exactly where no resampling takes place, and by length, frequency
 * and peak where it does. The last test runs the sink's real thread and so needs the lock around
 * the record.
 */
#include "remote/plov/PlovAudioThread.h"

#include "effects/zelp/Primitives.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace plov_testing
{
namespace audio_sink
{
/** What reached the audio entry, one vector per call. */
struct Heard
{
    std::mutex lock;
    std::vector<std::vector<std::int16_t>> blocks;
};

// The audio entry is a plain function pointer with no room for a context, so the record has to be
// reachable from a free function. It is shared by the tests, which is why the fixture clears it.
Heard& heard()
{
    static Heard instance;
    return instance;
}

void hearAudio (const std::int16_t* samples, std::int32_t count)
{
    // In the thread test this runs on the sink's thread while the test is reading.
    const std::lock_guard<std::mutex> hold (heard().lock);
    heard().blocks.emplace_back (samples, samples + count);
}

// Expected values go through zelp's own conversion, so the exact comparisons do not depend on how
// it rounds.
std::vector<std::int16_t> toInt16 (const std::vector<float>& values)
{
    std::vector<std::int16_t> converted (values.size());
    zelp::floatToInt16 (converted.data(), values.data(), (int) values.size());
    return converted;
}

/** A sink of an unbound module, its audio entry replaced by one that keeps the blocks. */
class PlovAudioThreadTest : public ::testing::Test
{
protected:
    using Sink = plov::RemoteDeviceModule::Impl::PlovAudioThread;

    void SetUp() override
    {
        heard().blocks.clear();
        // The module is not bound to a library, so this slot has to be supplied before the sink
        // sends anything.
        module.getImpl().getEntryPoints().sendAudio = hearAudio;
        sink = std::make_unique<Sink> (module.getImpl());
    }

    void TearDown() override
    {
        // The sink works on the module's Impl and has to go before the module does.
        sink.reset();
        heard().blocks.clear();
    }

    /** Writes the two channels in 128-sample blocks, as the audio thread would, and drains. */
    void play (const std::function<float (int channel, int index)>& sample, int numSamples)
    {
        juce::AudioBuffer<float> block (2, Sink::inputBlockSize);
        // Whole blocks are written, so a numSamples that is no multiple of the block size is
        // rounded up.
        for (int start = 0; start < numSamples; start += Sink::inputBlockSize)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < Sink::inputBlockSize; ++i)
                    block.setSample (c, i, sample (c, start + i));
            sink->write (block);
            // Draining after each write hands the block on from this thread, which is why the
            // record can be read afterwards without its lock.
            sink->drain();
        }
    }

    std::vector<std::int16_t> allHeard()
    {
        std::vector<std::int16_t> all;
        for (const auto& block : heard().blocks)
            all.insert (all.end(), block.begin(), block.end());
        return all;
    }

    plov::RemoteDeviceModule module { "no-such-library.so" };
    std::unique_ptr<Sink> sink;
};

TEST_F (PlovAudioThreadTest, At44100TheBlocksKeepTheirLengthAndAreTheChannelSumUnfiltered)
{
    sink->prepare (44100.0, 512);
    EXPECT_EQ (sink->getWorkLength(), 128);
    EXPECT_EQ (sink->getRatio(), 1.0);
    auto left = [] (int i) { return 0.4f * std::sin ((float) i * 0.37f); };
    // Jumps about between -0.25 and 0.2475, so even slight filtering would show in the exact
    // comparison. With the left channel's 0.4 the sum stays below 1 and does not clip.
    auto right = [] (int i) { return (float) ((i * 7919) % 200 - 100) / 400.0f; };
    play ([&] (int c, int i) { return c == 0 ? left (i) : right (i); }, 3 * 128);

    ASSERT_EQ (heard().blocks.size(), 3u);
    std::vector<float> sums;
    for (int i = 0; i < 3 * 128; ++i)
        sums.push_back (left (i) + right (i));
    for (const auto& block : heard().blocks)
        EXPECT_EQ (block.size(), 128u);
    EXPECT_EQ (allHeard(), toInt16 (sums));
}

TEST_F (PlovAudioThreadTest, AGainChangeFadesOneBlockLinearlyThenSilence)
{
    sink->prepare (44100.0, 128);
    EXPECT_EQ (sink->getGain(), 1.0f);
    const auto constant = [] (int, int) { return 0.25f; };
    play (constant, 128);
    sink->setGain (0.0f);
    // The getter gives the new target at once, although the sound reaches it only after the next
    // block.
    EXPECT_EQ (sink->getGain(), 0.0f);
    play (constant, 3 * 128);

    ASSERT_EQ (heard().blocks.size(), 4u);
    EXPECT_EQ (heard().blocks[0], toInt16 (std::vector<float> (128, 0.5f)));
    std::vector<float> fade;
    for (int i = 0; i < 128; ++i)
        fade.push_back (0.5f * (1.0f + (float) i * (0.0f - 1.0f) / 128.0f));
    EXPECT_EQ (heard().blocks[1], toInt16 (fade));
    EXPECT_EQ (heard().blocks[2], std::vector<std::int16_t> (128, 0));
    EXPECT_EQ (heard().blocks[3], std::vector<std::int16_t> (128, 0));
}

TEST_F (PlovAudioThreadTest, AnOtherConstantGainScalesEveryBlock)
{
    sink->prepare (44100.0, 128);
    sink->setGain (0.5f);
    play ([] (int, int) { return 0.25f; }, 2 * 128);
    ASSERT_EQ (heard().blocks.size(), 2u);
    // Block 0 is still fading from gain 1, so block 1 is compared: (0.25 + 0.25) * 0.5 = 0.25.
    EXPECT_EQ (heard().blocks[1], toInt16 (std::vector<float> (128, 0.25f)));
}

/** Zero crossings going up, placed between samples by interpolation. */
double measureFrequency (const std::vector<std::int16_t>& samples, double sampleRate, int skip)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = (size_t) skip + 1; i < samples.size(); ++i)
    {
        if (samples[i - 1] < 0 && samples[i] >= 0)
        {
            // With -100 at index 10 and 300 at index 11 the crossing lies at 10 + 100 / 400 =
            // 10.25. The divisor is positive because the two samples differ in sign or the second
            // is zero.
            const double at = (double) (i - 1) + (double) -samples[i - 1] / (double) (samples[i] - samples[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // n crossings span n - 1 periods: three of them from 10.25 to 98.45 at 44100 give 2 * 44100 /
    // 88.2 = 1000 Hz. Fewer than two span no period and give 0.
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

struct RateCase
{
    double sampleRate;
    // One 128-sample block at 44.1 kHz, rounded: 128 * 44100 / 48000 = 117.6 gives 118.
    int workLength;
};

class PlovAudioRateTest : public PlovAudioThreadTest, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P (PlovAudioRateTest, ASineKeepsItsFrequencyAt44100)
{
    const auto [sampleRate, workLength] = GetParam();
    sink->prepare (sampleRate, 256);
    EXPECT_EQ (sink->getWorkLength(), workLength);
    EXPECT_DOUBLE_EQ (sink->getRatio(), sampleRate / 44100.0);

    const double frequency = 1000.0;
    const int inputLength = 400 * 128;
    play ([&] (int, int i) { return 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate); },
          inputLength);

    // The first block is shorter by what the interpolation holds back.
    for (size_t b = 1; b < heard().blocks.size(); ++b)
    {
        // The exact length is often a fraction, such as 117.6, so single blocks may differ by a
        // sample while the total below must still come out right.
        EXPECT_LE ((int) heard().blocks[b].size(), workLength + 1);
        EXPECT_GE ((int) heard().blocks[b].size(), workLength - 1);
    }
    const auto all = allHeard();
    // At 48000 Hz the 51200 input samples should give 47040.
    EXPECT_NEAR ((double) all.size(), inputLength * 44100.0 / sampleRate, 2.0) << "nothing lost, nothing piles up";
    EXPECT_NEAR (measureFrequency (all, 44100.0, 200), frequency, 0.5);
    // The first 200 samples are left out, so the start of the filter does not count.
    const auto peak = *std::max_element (all.begin() + 200, all.end());
    // Both channels carry the same sine, so their sum peaks at twice 0.25 of full scale, about
    // 16383.
    EXPECT_NEAR (peak, 2 * 0.25 * 32767, 2 * 0.25 * 32767 * 0.03) << "the low-pass passes 1 kHz";
}

// Two rates above 44.1 kHz and one below, so both directions of resampling are covered. The rate
// becomes the test's name suffix, which has to be unique.
INSTANTIATE_TEST_SUITE_P (Rates, PlovAudioRateTest, ::testing::Values (RateCase { 48000.0, 118 }, RateCase { 96000.0, 59 }, RateCase { 22050.0, 256 }),
                          [] (const ::testing::TestParamInfo<RateCase>& info) { return std::to_string ((int) info.param.sampleRate); });

TEST_F (PlovAudioThreadTest, AToneAboveTheNewNyquistIsFiltered)
{
    sink->prepare (96000.0, 128);
    play ([] (int, int i) { return 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 30000.0 * i / 96000.0); }, 200 * 128);
    const auto all = allHeard();
    const auto peak = *std::max_element (all.begin() + 200, all.end());
    // Unfiltered, the tone would fold down to 14.1 kHz and peak near 16383; the limit is half of
    // that.
    EXPECT_LT (peak, 0.5 * 0.25 * 32767 * 2) << "30 kHz cannot be shown at 44.1 kHz";
}

TEST_F (PlovAudioThreadTest, TheSinkThreadHandsOnWhatTheAudioThreadWrites)
{
    sink->prepare (44100.0, 128);
    sink->startSink();
    juce::AudioBuffer<float> block (2, 128);
    block.clear();
    block.setSample (0, 5, 0.5f);
    for (int i = 0; i < 4; ++i)
        sink->write (block);
    // The sink's thread adds blocks meanwhile, so the condition takes the lock at each look.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([] {
        const std::lock_guard<std::mutex> hold (heard().lock);
        return heard().blocks.size() >= 3;
    }));
    // The record is read without the lock below, so the sink has to be stopped first.
    sink->stopLoop();
    // At 44.1 kHz samples keep their places, so the single 0.5 written at index 5, added to a
    // silent right channel, comes out at index 5.
    EXPECT_EQ (heard().blocks[0][5], toInt16 ({ 0.5f })[0]);
}
} // namespace audio_sink
} // namespace plov_testing
