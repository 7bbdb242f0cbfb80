// What a conversion writes, as the programs that receive it read it: ffprobe's streams
// and ffmpeg's own decode, compared with the source.

#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"
#include "online/transcode/TranscodeManager.h"
#include "online/transcode/tests/MediaToolsSupport.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace transcode
{
namespace
{
using testing::Channels;

/** Every written channel lines up with its source channel at lag 0 and matches it within
    the codec's tolerance; the lengths differ by at most one codec frame. */
void expectMatches (const Channels& expected, const Channels& decoded, double minimumCorrelation, int64_t lengthTolerance)
{
    // Both fatal checks come first because the lines below index decoded[0] and expected[channel].
    // A failed ASSERT returns from this helper only, not from the test that called it, so keep the
    // call as a test's last statement.
    ASSERT_FALSE (decoded.empty()) << "ffmpeg could not decode it";
    ASSERT_LE (decoded.size(), expected.size());
    // Both sizes become signed before the subtraction, so a decode shorter than the source gives a
    // small negative difference instead of a huge unsigned one.
    EXPECT_LE (std::abs ((int64_t) decoded[0].size() - (int64_t) expected[0].size()), lengthTolerance)
        << "decoded " << decoded[0].size() << ", expected " << expected[0].size();
    for (size_t channel = 0; channel < decoded.size(); ++channel)
    {
        // The length tolerance does not excuse a shift: a decode that starts even one sample late
        // fails here, although its length may still pass.
        EXPECT_EQ (testing::bestLag (expected[channel], decoded[channel], 24), 0) << "channel " << channel;
        EXPECT_GE (testing::correlation (expected[channel], decoded[channel], 0), minimumCorrelation) << "channel " << channel;
    }
}

Channels firstChannels (Channels samples, int count)
{
    // The smaller of the two counts is used because resize would otherwise add empty channels:
    // asking for 2 of a mono source still returns 1.
    samples.resize ((size_t) std::min<int> (count, (int) samples.size()));
    return samples;
}

class ConversionPeers : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so missing tools show up as this
    // one message. The case fails and is not skipped.
    void SetUp() override { ASSERT_TRUE (testing::toolsInstalled()) << "ffmpeg and ffprobe come with scripts/setup"; }

    // GoogleTest builds a new fixture for each case, so every case has its own folder object and
    // the fixed names such as source.wav can be reused.
    quelbrane_testing::TempFolder temp;
};

//==============================================================================
struct PeerCase
{
    // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    // These describe the source. The target keeps the rate but has at most two channels.
    int rate, bits, channels;
    const char* extension;
    const char* codec;
    double minimumCorrelation;
    int64_t lengthTolerance; // one frame of a lossy codec
};

// GoogleTest finds this by argument lookup and prints the name when a case fails, instead of the
// struct's raw bytes.
void PrintTo (const PeerCase& c, std::ostream* os) { *os << c.name; }

// Vorbis rows allow some loss and 2048 samples of length difference; the FLAC and PCM rows must
// keep the exact length and correlate almost perfectly. Six-channel rows cover writing fewer
// channels than the source has.
const std::vector<PeerCase> peerCases {
    { "Mono22kToOgg", 22050, 16, 1, ".ogg", "vorbis", 0.97, 2048 },
    { "Stereo44k24BitToOggKeeps44k", 44100, 24, 2, ".ogg", "vorbis", 0.97, 2048 },
    { "SixChannels48kToOgg", 48000, 16, 6, ".ogg", "vorbis", 0.97, 2048 },
    { "Stereo96kToOgg", 96000, 16, 2, ".ogg", "vorbis", 0.97, 2048 },
    { "SixChannels22kToFlac", 22050, 16, 6, ".flac", "flac", 0.9999, 0 },
    { "Mono44kToFlac", 44100, 24, 1, ".flac", "flac", 0.9999, 0 },
    { "SixChannels96kToFlac", 96000, 24, 6, ".flac", "flac", 0.9999, 0 },
    { "Stereo48kToAiff", 48000, 16, 2, ".aiff", "pcm_s16be", 0.9999, 0 },
    { "Mono88kToWav", 88200, 24, 1, ".wav", "pcm_s24le", 0.9999, 0 },
};

// ConversionPeers already derives from ::testing::Test, so the parameter is mixed in through
// WithParamInterface; TestWithParam would bring a second Test base.
class ConversionsReadByPeers : public ConversionPeers, public ::testing::WithParamInterface<PeerCase>
{
};

TEST_P (ConversionsReadByPeers, ReportTheCodecRateChannelsAndDurationAndDecodeToTheSource)
{
    const auto& c = GetParam();
    // One and a half seconds, multiplied before dividing to stay in whole samples: 22050 * 3 / 2 =
    // 33075. The 1.5 checked below depends on the rates in the table being even.
    const int64_t length = c.rate * 3 / 2;
    const auto samples = testing::sweep (c.rate, c.channels, length);
    const auto source = temp.file ("source.wav");
    ASSERT_TRUE (testing::writeWav (source, c.rate, c.bits, samples));
    const auto target = temp.file (juce::String ("target") + c.extension);

    auto job = Manager::getInstance().createJob (source, target, 0, {});
    ASSERT_NE (job, nullptr);
    ASSERT_TRUE (job->run (nullptr, nullptr));

    // Mono stays mono and six channels become two.
    const auto written = std::min (c.channels, 2);
    const auto probed = testing::probe (target);
    EXPECT_EQ (probed.codec, c.codec);
    EXPECT_EQ (probed.sampleRate, c.rate);
    EXPECT_EQ (probed.channels, written);
    // The sample tolerance is turned into seconds, plus one millisecond: 2048 / 22050 + 0.001 is
    // about 0.094 s for the slowest Vorbis row, while lossless rows get the millisecond alone.
    EXPECT_NEAR (probed.duration, 1.5, (double) c.lengthTolerance / c.rate + 1.0e-3);
    // The reference is the source's leading channels as they are, not a mix of all six.
    expectMatches (firstChannels (samples, written), testing::decode (target), c.minimumCorrelation, c.lengthTolerance);
}

INSTANTIATE_TEST_SUITE_P (Cases, ConversionsReadByPeers, ::testing::ValuesIn (peerCases), [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** A WAV writer that takes only the rates of a common stereo codec, so that a 96 kHz
    source has to be resampled. */
class WavWithoutHighRates : public juce::WavAudioFormat
{
public:
    // Neither 96000 nor 11025 is listed, and 48000 stands last, which is the rate the table below
    // expects for both.
    juce::Array<int> getPossibleSampleRates() override { return { 22050, 32000, 44100, 48000 }; }
};

struct RateCase
{
    const char* name;
    int rate, channels;
    const char* extension; // empty: the WAV writer without high rates
    int writtenRate;
};

void PrintTo (const RateCase& c, std::ostream* os) { *os << c.name; }

// The expected rate is the last one the writer lists, not the nearest: 11025 goes to 48000
// although 22050 is closer, and 24000 goes up to 192000 for AIFF.
const std::vector<RateCase> rateCases {
    { "Stereo96kToAFormatWithout96kGets48k", 96000, 2, "", 48000 },
    { "SixChannels96kToAFormatWithout96kGets48k", 96000, 6, "", 48000 },
    { "Mono11kToAFormatWithout11kGets48k", 11025, 1, "", 48000 },
    { "Stereo24kToAiffGetsItsLastRate", 24000, 2, ".aiff", 192000 },
};

class UnlistedRates : public ConversionPeers, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P (UnlistedRates, AreResampledToTheWrittenRateKeepingPitchAndDuration)
{
    const auto& c = GetParam();
    // As many samples as the rate, so one second, whatever the case.
    const int64_t length = c.rate;
    const auto source = temp.file ("source.wav");
    ASSERT_TRUE (testing::writeWav (source, c.rate, 16, testing::sweep (c.rate, c.channels, length)));
    const auto target = temp.file (juce::String ("target") + (juce::String (c.extension).isEmpty() ? ".wav" : c.extension));

    juce::WavAudioFormat wav;
    // The job is handed plain pointers to these two formats, so they are declared before it and
    // destroyed after it.
    WavWithoutHighRates withoutHighRates;
    std::unique_ptr<ConversionJob> job;
    // The manager picks writers by extension and does not know the restricted one, so that job is
    // built by hand, with no final file and no video format.
    if (juce::String (c.extension).isEmpty())
        job = std::make_unique<ConversionJob> (source, target, juce::File(), &wav, &withoutHighRates, nullptr);
    else
        job = Manager::getInstance().createJob (source, target, 0, {});
    ASSERT_NE (job, nullptr);
    ASSERT_TRUE (job->run (nullptr, nullptr));

    const auto written = std::min (c.channels, 2);
    const auto probed = testing::probe (target);
    EXPECT_EQ (probed.sampleRate, c.writtenRate) << "the file says the rate it was written at";
    EXPECT_EQ (probed.channels, written);
    EXPECT_NEAR (probed.duration, 1.0, 1.0e-3);

    // ffmpeg's own resampling of the source is what the peer would have made of it.
    const auto reference = firstChannels (testing::decode (source, c.writtenRate), written);
    // Two different resamplers never agree to the last bit, hence 0.999 and two samples of slack.
    // The lag must still be 0, so a delay added by resampling fails.
    expectMatches (reference, testing::decode (target), 0.999, 2);
}

INSTANTIATE_TEST_SUITE_P (Cases, UnlistedRates, ::testing::ValuesIn (rateCases), [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct SourceCase
{
    const char* name;
    const char* extension;
    // Arguments for ffmpeg's output, placed between the input and the target name.
    juce::StringArray encoding;
    bool readByFfmpegFormat;
    int64_t lengthTolerance;
};

void PrintTo (const SourceCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SourceCase> sourceCases {
    { "Mp4AacThroughTheFfmpegReader", ".mp4", { "-c:a", "aac", "-b:a", "192k" }, true, 1024 },
    { "OggVorbisThroughJucesReader", ".ogg", { "-c:a", "libvorbis", "-q:a", "6" }, false, 2048 },
};

class EncodedSources : public ConversionPeers, public ::testing::WithParamInterface<SourceCase>
{
};

TEST_P (EncodedSources, AreReadByTheirFormatAndConvertedAsFfmpegDecodesThem)
{
    const auto& c = GetParam();
    const auto wav = temp.file ("made.wav");
    ASSERT_TRUE (testing::writeWav (wav, 44100, 16, testing::sweep (44100, 2, 88200)));
    const auto source = temp.file (juce::String ("source") + c.extension);
    // ffmpeg applies options to the next file named, so the encoding must follow the input and
    // precede the output path.
    juce::StringArray arguments { "-i", wav.getFullPathName() };
    arguments.addArray (c.encoding);
    arguments.add (source.getFullPathName());
    ASSERT_TRUE (testing::ffmpeg (arguments));

    auto& manager = Manager::getInstance();
    auto* input = manager.findInputFormat (source);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (dynamic_cast<ffmpegutils::FfmpegAudioFormat*> (input) != nullptr, c.readByFfmpegFormat) << input->getFormatName();
    // Not being the FFmpeg reader is not enough for these rows: it has to be JUCE's own Vorbis
    // format.
    if (! c.readByFfmpegFormat)
    {
        EXPECT_NE (dynamic_cast<juce::OggVorbisAudioFormat*> (input), nullptr);
    }

    const auto target = temp.file ("target.wav");
    auto job = manager.createJob (source, target, 0, {});
    ASSERT_NE (job, nullptr);
    // Compared by address: the job must use the very object the manager's lookup returned.
    EXPECT_EQ (job->getInputFormat(), input);
    ASSERT_TRUE (job->run (nullptr, nullptr));

    EXPECT_EQ (testing::probe (target).sampleRate, 44100);
    // The reference is ffmpeg's decode of the encoded file, not the sweep, so what the lossy
    // encoder changed does not count against the conversion. That is why 0.999 is possible here.
    expectMatches (testing::decode (source), testing::decode (target), 0.999, c.lengthTolerance);
}

INSTANTIATE_TEST_SUITE_P (Cases, EncodedSources, ::testing::ValuesIn (sourceCases), [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace transcode
