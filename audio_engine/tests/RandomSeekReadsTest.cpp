/*
 * Encodes a generated stereo signal with ffmpeg and checks that reads at random positions give the
 * same samples as one pass from start to end. For each parameter set the fixture writes a WAV and
 * encodes it, then the test opens the result with two readers of the same kind. One delivers the
 * reference; the other serves all the random reads in turn, so decoder state left over from one
 * jump can spoil a later read. Both sides are decodes of the same encoded file, so coding loss
 * against the source does not matter.
 */
#include "audio_engine/formats/MP3AudioFormatMPG123.h"
#include "audio_engine/formats/SeekableUMCAudioFormat.h"
#include "audio_engine/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace vorx;

namespace randomseek
{
constexpr int readsPerFile = 300;
constexpr int longestRead = 5000;
constexpr double sourceSeconds = 3.0;

enum class Reader
{
    seekableUMC,
    mpg123
};

struct SeekCase
{
    const char* name;
    const char* extension;
    const char* ffmpegArguments;
    double rate;
    Reader reader;
};

// Lets gtest and the final expectation print a case by its name instead of its raw bytes.
std::ostream& operator<< (std::ostream& os, const SeekCase& c) { return os << c.name; }

/** Noise on channel 0 and a sine on channel 1: a lossy decoder that lost its overlap after a
    seek shows on the noise, which a pure tone hides. */
juce::AudioBuffer<float> makeNoiseAndTone (double rate)
{
    const int length = static_cast<int> (rate * sourceSeconds);
    juce::AudioBuffer<float> audio (2, length);
    std::mt19937 noise (4711);
    std::uniform_real_distribution<float> white (-1.0f, 1.0f);
    float smoothed = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        // A gentle low-pass leaves the noise with more low end, as music has.
        smoothed = 0.7f * smoothed + 0.3f * white (noise);
        // The filter weights add up to 1, so smoothed stays within ±1 and this channel within
        // ±0.6, which leaves headroom for overshoot in a lossy codec.
        audio.setSample (0, i, 0.6f * smoothed);
        audio.setSample (1, i, 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate)));
    }
    return audio;
}

std::unique_ptr<juce::AudioFormatReader> openWith (Reader kind, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (kind == Reader::seekableUMC)
        format = std::make_unique<media::SeekableUMCAudioFormat>();
    else
        format = std::make_unique<MP3AudioFormatMPG123>();
    // The format object is destroyed on return, so the reader has to work without it.
    return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (file.createInputStream().release(), true));
}

class RandomSeekReads : public ::testing::TestWithParam<SeekCase>
{
protected:
    // A skip or a failed assertion here keeps gtest from running the test body, which can
    // therefore rely on the encoded file.
    void SetUp() override
    {
        if (! fixtures::ffmpegAvailable())
            GTEST_SKIP() << "ffmpeg is installed by scripts/setup";
        const auto& c = GetParam();
        const auto wav = temp.file ("source.wav");
        ASSERT_TRUE (fixtures::writeWithJuce (wav, "wav", makeNoiseAndTone (c.rate), c.rate));
        file = temp.file (juce::String ("encoded.") + c.extension);
        ASSERT_TRUE (fixtures::encodeWithFfmpeg (wav, file, c.ffmpegArguments));
    }

    fixtures::TempFolder temp;
    juce::File file;
};

TEST_P (RandomSeekReads, EveryRandomReadGivesTheSamplesOfAReadThrough)
{
    const auto& c = GetParam();
    auto straight = openWith (c.reader, file);
    // A reader of its own for the jumps, so that they cannot disturb the decoder state behind the
    // reference.
    auto jumping = openWith (c.reader, file);
    ASSERT_NE (straight, nullptr);
    ASSERT_NE (jumping, nullptr);
    const auto length = straight->lengthInSamples;
    // A codec may trim the ends, so up to 0.2 s may be missing: at 44100 Hz about 123480 of the
    // 132300 samples must be exceeded.
    ASSERT_GT (length, static_cast<juce::int64> (c.rate * (sourceSeconds - 0.2)));
    const int channels = static_cast<int> (straight->numChannels);
    ASSERT_EQ (channels, 2);
    const auto through = fixtures::readAll (*straight, 0, static_cast<int> (length));

    std::mt19937 positions (20261217);
    std::uniform_int_distribution<juce::int64> startAt (0, length - 1);
    std::uniform_int_distribution<int> sizeOf (1, longestRead);
    int differing = 0;
    juce::String firstDifference;
    for (int r = 0; r < readsPerFile; ++r)
    {
        const auto start = startAt (positions);
        // start is at most length - 1, so n is at least 1 and the read ends inside the media: 3
        // samples before the end, a drawn size of 5000 becomes 3.
        const int n = static_cast<int> (std::min<juce::int64> (sizeOf (positions), length - start));
        const auto got = fixtures::readAll (*jumping, start, n);
        bool same = true;
        for (int ch = 0; ch < channels && same; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float want = through.getSample (ch, static_cast<int> (start) + i);
                // The tolerance is far below one 16-bit step (about 3.05e-5), so it forgives float
                // rounding only.
                if (std::abs (got.getSample (ch, i) - want) > 1.0e-6f)
                {
                    if (firstDifference.isEmpty())
                        firstDifference << "read " << r << " at " << start << " (" << n << " samples): channel " << ch << ", sample " << i
                                        << " is " << got.getSample (ch, i) << " instead of " << want;
                    same = false;
                    break;
                }
            }
        // Counts reads, not samples, as both loops stop at the first mismatch of a read.
        differing += same ? 0 : 1;
    }
    EXPECT_EQ (differing, 0) << c << ": " << firstDifference;
}

// The lambda at the end turns SeekCase::name into the test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    EncodedByFfmpeg, RandomSeekReads,
    // AAC is made without perceptual noise substitution: its decoder fills such bands from a
    // running random generator, which no seek can put back where a read-through has it.
    ::testing::Values (SeekCase { "aac_m4a", "m4a", "-c:a aac -aac_pns 0 -b:a 160k", 44100.0, Reader::seekableUMC },
                       SeekCase { "aac_mp4_48k", "mp4", "-c:a aac -aac_pns 0 -b:a 128k", 48000.0, Reader::seekableUMC },
                       SeekCase { "aac_adts", "aac", "-c:a aac -aac_pns 0 -b:a 128k", 44100.0, Reader::seekableUMC },
                       SeekCase { "mp3_umc", "mp3", "-c:a libmp3lame -b:a 192k", 44100.0, Reader::seekableUMC },
                       SeekCase { "flac_umc", "flac", "-c:a flac", 44100.0, Reader::seekableUMC },
                       SeekCase { "alac_m4a", "m4a", "-c:a alac", 44100.0, Reader::seekableUMC },
                       SeekCase { "mp3_mpg123", "mp3", "-c:a libmp3lame -b:a 192k", 44100.0, Reader::mpg123 },
                       SeekCase { "mp3_mpg123_vbr", "mp3", "-c:a libmp3lame -q:a 4", 44100.0, Reader::mpg123 }),
    [] (const ::testing::TestParamInfo<SeekCase>& info) { return std::string (info.param.name); });
} // namespace randomseek
