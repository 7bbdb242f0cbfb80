/*
 * Checks that an MP3 decodes to the length and alignment of the audio that was encoded, with
 * encoder delay and padding trimmed. The fixture makes noise, encodes it with LAME, ffmpeg or the
 * program's own writer and opens the result, and the tests find its offset by cross-correlation
 * with the source. The remaining tests use a file without an Info tag, or overwrite the tag with
 * impossible values under a valid checksum. There they expect all decoded frames, with the delay
 * still in front. Cases whose encoder is not installed are skipped.
 */
#include "audio_engine/formats/CompressedWriterFormats.h"
#include "audio_engine/formats/MP3AudioFormatMPG123.h"
#include "audio_engine/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

using namespace vorx;

namespace
{
// What a file without an encoder-delay tag keeps in front of its first encoded sample:
// LAME's own delay plus the layer III decoder's.
constexpr int lameEncoderDelay = 576;
// Together with the encoder's 576 this puts 1105 samples in front of the music when nothing is
// trimmed.
constexpr int decoderDelay = 529;
// How far bestLag searches in each direction. It has to stay above 1105, or the delay of an
// untrimmed file could not be found.
constexpr int maxLag = 1536;

const juce::File lameTool ("/usr/bin/lame");

enum class Encoder
{
    lame,
    ffmpeg,
    umcWriter  // the program's own MP3 writer
};

struct GaplessCase
{
    const char* name;
    Encoder encoder;
    // Command line options for the tool; the program's own writer ignores them.
    const char* arguments;
    int channels;
    double rate;
};

// Lets GoogleTest print a case by its name.
std::ostream& operator<< (std::ostream& os, const GaplessCase& c) { return os << c.name; }

/** Low-passed noise, different on each channel, at full level from sample 0: its
    cross-correlation with a copy has one sharp peak, and the onset shows any delay. */
juce::AudioBuffer<float> makeSource (int channels, int length, double rate)
{
    juce::AudioBuffer<float> audio (channels, length);
    // A fixed seed, so each run encodes the same noise. The generator runs on from one channel to
    // the next, which makes the channels differ.
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // The coefficient of a one-pole low-pass at 2500 Hz, about 0.70 at a rate of 44100.
    const auto pole = static_cast<float> (std::exp (-2.0 * juce::MathConstants<double>::pi * 2500.0 / rate));
    for (int ch = 0; ch < channels; ++ch)
    {
        float first = 0.0f, second = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            // Two low-passes in series. Their state starts at zero for each channel.
            first = pole * first + (1.0f - pole) * noise (random);
            second = pole * second + (1.0f - pole) * first;
            audio.setSample (ch, i, 1.5f * second + 0.25f * first);
        }
    }
    return audio;
}

/** A length of about 1.5 s that is no multiple of an MP3 frame (1152 or 576 samples). */
int sourceLengthFor (double rate) { return static_cast<int> (rate * 1.5) + 77; }

bool runTool (const juce::StringArray& args)
{
    // Flags of 0 capture none of the tool's output, so it cannot stall on a pipe that nobody
    // reads.
    juce::ChildProcess process;
    if (! process.start (args, 0))
        return false;
    // The exit code counts only once the process has ended. A tool still running after 60 seconds
    // is treated as failed.
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

bool encodeWithLame (const juce::File& wav, const juce::File& mp3, const juce::String& arguments)
{
    juce::StringArray args { lameTool.getFullPathName(), "--quiet" };
    // Splits at spaces, so "-b 192" becomes two arguments. The options go before the input and
    // output files.
    args.addTokens (arguments, " ", "\"");
    args.add (wav.getFullPathName());
    args.add (mp3.getFullPathName());
    return runTool (args) && mp3.getSize() > 0;
}

bool encodeWithUmcWriter (const juce::AudioBuffer<float>& source, double rate, const juce::File& mp3)
{
    std::unique_ptr<juce::AudioFormat> format (createMP3WriterFormat());
    auto stream = std::make_unique<juce::FileOutputStream> (mp3);
    if (! stream->openedOk())
        return false;
    // The writer takes over the stream only if it is created. On failure the stream still belongs
    // to the unique_ptr here.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, static_cast<unsigned int> (source.getNumChannels()), 16, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer now owns the stream. Keeping it here as well would delete it twice.
    stream.release();
    // finish() is called explicitly because its result tells whether completing the file worked,
    // which a destructor could not report. It runs only if the samples were written.
    return writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples()) && dynamic_cast<UMCWriter&> (*writer).finish().wasOk();
}

std::unique_ptr<juce::AudioFormatReader> openMp3 (const juce::File& file)
{
    MP3AudioFormatMPG123 format;
    // With true the format deletes the stream if it cannot open it, so nothing leaks when this
    // returns null. The reader outlives the format object.
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
}

/** The lag at which the decoded audio best matches the source's samples [from, from + n)
    of the channel: decoded sample from + i + lag stands for source sample from + i. */
int bestLag (juce::AudioFormatReader& reader, const juce::AudioBuffer<float>& source, int channel, juce::int64 from, int n)
{
    // Reads maxLag extra samples on both sides, so decoded index maxLag stands for source sample
    // `from`. For from = 0 the read starts at -1536, before the file begins.
    const auto decoded = fixtures::readAll (reader, from - maxLag, n + 2 * maxLag);
    const float* d = decoded.getReadPointer (channel);
    const float* s = source.getReadPointer (channel) + from;
    int best = 0;
    double bestSum = -std::numeric_limits<double>::infinity();
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        // The index stays inside the buffer: it is 0 at lag -1536 and n + 2 * maxLag - 1 at the
        // last sample of lag 1536.
        for (int i = 0; i < n; ++i)
            sum += static_cast<double> (s[i]) * d[maxLag + lag + i];
        // Ties keep the earliest lag. A silent decode gives 0 everywhere and so returns -1536,
        // which cannot pass for an alignment of 0.
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

// Needs n above 0, as the sum is divided by it.
float rms (const float* samples, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return static_cast<float> (std::sqrt (sum / n));
}

class Mp3Gapless : public ::testing::TestWithParam<GaplessCase>
{
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so the tests can rely on
    // `reader` being open and having the source's rate and channel count.
    void SetUp() override
    {
        const auto& c = GetParam();
        if (c.encoder == Encoder::lame && ! lameTool.existsAsFile())
            GTEST_SKIP() << "the lame encoder is installed by scripts/setup";
        if (c.encoder == Encoder::ffmpeg && ! fixtures::ffmpegAvailable())
            GTEST_SKIP() << "ffmpeg is installed by scripts/setup";
        source = makeSource (c.channels, sourceLengthFor (c.rate), c.rate);
        const auto wav = temp.file ("source.wav");
        mp3 = temp.file ("encoded.mp3");
        ASSERT_TRUE (fixtures::writeWithJuce (wav, "wav", source, c.rate));
        // The program's writer encodes straight from the buffer, while the two tools read the WAV
        // file.
        if (c.encoder == Encoder::umcWriter)
            ASSERT_TRUE (encodeWithUmcWriter (source, c.rate, mp3));
        else
            ASSERT_TRUE (c.encoder == Encoder::lame ? encodeWithLame (wav, mp3, c.arguments) : fixtures::encodeWithFfmpeg (wav, mp3, c.arguments));
        reader = openMp3 (mp3);
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->sampleRate, c.rate);
        ASSERT_EQ (static_cast<int> (reader->numChannels), c.channels);
    }

    // Declared first and therefore destroyed last, so the reader closes the file before the folder
    // object goes.
    fixtures::TempFolder temp;
    juce::AudioBuffer<float> source;
    juce::File mp3;
    std::unique_ptr<juce::AudioFormatReader> reader;
};
} // namespace

// At 44100 the source has 66150 + 77 = 66227 samples, which is 57 frames of 1152 and 563 more. A
// reader that returned whole frames could not match that.
TEST_P (Mp3Gapless, LengthIsTheSourceLength)
{
    EXPECT_EQ (reader->lengthInSamples, source.getNumSamples());
}

TEST_P (Mp3Gapless, FirstSamplesLineUpWithTheSource)
{
    for (int ch = 0; ch < source.getNumChannels(); ++ch)
    {
        // Untrimmed delay would show up here as a lag of 1105.
        EXPECT_EQ (bestLag (*reader, source, ch, 0, 1024), 0) << "channel " << ch;
        // The onset is there from sample 0, not after a stretch of near silence.
        const auto head = fixtures::readAll (*reader, 0, 64);
        EXPECT_GT (rms (head.getReadPointer (ch), 64), 0.5f * rms (source.getReadPointer (ch), 64)) << "channel " << ch;
    }
}

TEST_P (Mp3Gapless, LastSamplesLineUpWithTheSourceEnd)
{
    const int end = source.getNumSamples();
    for (int ch = 0; ch < source.getNumChannels(); ++ch)
    {
        // The search also covers lags that reach past the end of the file, so a late ending is
        // found as well as an early one.
        EXPECT_EQ (bestLag (*reader, source, ch, end - 1024, 1024), 0) << "channel " << ch;
        // No padding gap before the loop point: the last samples carry the source's level.
        const auto tail = fixtures::readAll (*reader, end - 128, 128);
        EXPECT_GT (rms (tail.getReadPointer (ch), 128), 0.5f * rms (source.getReadPointer (ch, end - 128), 128)) << "channel " << ch;
    }
}

TEST_P (Mp3Gapless, ReadsStartingAnywhereGiveTheSamplesOfAReadThrough)
{
    const int length = static_cast<int> (reader->lengthInSamples);
    ASSERT_GT (length, 0);
    const auto through = fixtures::readAll (*reader, 0, length);
    const int n = 512;
    // Starts just before and after frame boundaries: 1151 and 1153 lie around 1152, and 2305 is
    // one past the second boundary. The last start leaves 700 samples, enough for a full read.
    for (const int start : { 1, 575, 1151, 1153, 2305, length / 2 + 333, length - 700 })
    {
        fixtures::readAll (*reader, length - 64, 64); // so the next read has to seek
        // A layer III frame overlaps with the one before it, so a seek has to decode some earlier
        // audio first. Leaving that out would show in the first samples after the seek.
        const auto sought = fixtures::readAll (*reader, start, n);
        for (int ch = 0; ch < source.getNumChannels(); ++ch)
            for (int i = 0; i < juce::jmin (n, length - start); ++i)
                ASSERT_NEAR (sought.getSample (ch, i), through.getSample (ch, start + i), 1.0e-3f) << "start " << start << " channel " << ch << " sample " << i;
    }
    fixtures::readAll (*reader, 0, 64);
    // Compares with the source this time, since an offset shared by both reads above would go
    // unnoticed there.
    EXPECT_EQ (bestLag (*reader, source, 0, length / 2 + 333, 1024), 0);
}

// Covers constant and variable bit rates, mono and stereo. The cases at 22050 have frames of 576
// samples instead of 1152.
INSTANTIATE_TEST_SUITE_P (
    Encoders, Mp3Gapless,
    ::testing::Values (GaplessCase { "LameCbrStereo", Encoder::lame, "-b 192", 2, 44100.0 },
                       GaplessCase { "LameCbrMono", Encoder::lame, "-b 128", 1, 44100.0 },
                       GaplessCase { "LameVbrStereo", Encoder::lame, "-V 2", 2, 44100.0 },
                       GaplessCase { "LameVbrMono", Encoder::lame, "-V 4", 1, 44100.0 },
                       GaplessCase { "LameCbrMonoHalfRate", Encoder::lame, "-b 64", 1, 22050.0 },
                       GaplessCase { "FfmpegCbrStereo", Encoder::ffmpeg, "-c:a libmp3lame -b:a 192k", 2, 44100.0 },
                       GaplessCase { "FfmpegCbrMono", Encoder::ffmpeg, "-c:a libmp3lame -b:a 128k", 1, 44100.0 },
                       GaplessCase { "FfmpegVbrStereo", Encoder::ffmpeg, "-c:a libmp3lame -q:a 2", 2, 44100.0 },
                       GaplessCase { "FfmpegVbrMono", Encoder::ffmpeg, "-c:a libmp3lame -q:a 4", 1, 44100.0 },
                       GaplessCase { "FfmpegCbrStereo48k", Encoder::ffmpeg, "-c:a libmp3lame -b:a 192k", 2, 48000.0 },
                       GaplessCase { "UmcWriterStereo", Encoder::umcWriter, "", 2, 44100.0 },
                       GaplessCase { "UmcWriterMonoHalfRate", Encoder::umcWriter, "", 1, 22050.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
/** The first frame's Info (or Xing) tag of a LAME-made file: where its frame count and
    its encoder delay and padding sit. */
struct InfoTag
{
    // Offset of the frame's sync bytes, where the checksummed range begins.
    std::size_t frameStart = 0;
    // Empty if the tag's flags say that it has no frame count.
    std::optional<std::size_t> framesField;
    // Start of the LAME part: the tests below write delay and padding at bytes 21 to 23 and the
    // checksum at 34 and 35.
    std::size_t lameField = 0;
};

std::uint32_t bigEndian32 (const juce::MemoryBlock& data, std::size_t at)
{
    const auto* b = static_cast<const std::uint8_t*> (data.getData()) + at;
    return (std::uint32_t (b[0]) << 24) | (std::uint32_t (b[1]) << 16) | (std::uint32_t (b[2]) << 8) | b[3];
}

std::optional<InfoTag> findInfoTag (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
    // Holds raw bytes rather than text. The length is given, so zero bytes do not end it.
    const std::string head (reinterpret_cast<const char*> (bytes), juce::jmin<std::size_t> (data.getSize(), 4096));
    InfoTag tag;
    // Skips whatever precedes the audio, such as an ID3 tag, up to a frame sync: eleven set bits,
    // 0xff and the top three bits of the next byte.
    while (tag.frameStart + 1 < head.size() && ! (bytes[tag.frameStart] == 0xff && (bytes[tag.frameStart + 1] & 0xe0) == 0xe0))
        ++tag.frameStart;
    // LAME writes "Info" for constant and "Xing" for variable bit rates; the layout after it is
    // the same.
    auto at = head.find ("Info", tag.frameStart);
    if (at == std::string::npos)
        at = head.find ("Xing", tag.frameStart);
    if (at == std::string::npos)
        return std::nullopt;
    const auto flags = bigEndian32 (data, at + 4);
    auto field = at + 8;
    if ((flags & 1) != 0)
    {
        tag.framesField = field;
        field += 4;
    }
    // Each flag adds an optional field: 4 bytes of byte count, 100 of seek table, 4 of quality.
    // With all four flags set the LAME part starts 120 bytes after the tag's name.
    field += ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);
    tag.lameField = field;
    // The LAME part is 36 bytes long, and callers write up to its last byte.
    if (field + 36 > data.getSize())
        return std::nullopt;
    return tag;
}

/** The LAME tag's own checksum (CRC-16, reflected 0x8005) over the frame up to it. */
std::uint16_t tagChecksum (const std::uint8_t* bytes, std::size_t size)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        // Works from the lowest bit up, which is why the constant is 0x8005 with its bits
        // reversed, 0xa001.
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t> ((crc >> 1) ^ 0xa001) : static_cast<std::uint16_t> (crc >> 1);
    }
    return crc;
}

struct LyingTagCase
{
    const char* name;
    int delay;    // < 0: kept
    // Written only together with a delay. The tag has 12 bits for each, so 4095 is the largest
    // value.
    int padding;
    juce::int64 frames; // < 0: kept
};

std::ostream& operator<< (std::ostream& os, const LyingTagCase& c) { return os << c.name; }
} // namespace

TEST (Mp3WithoutInfoTag, ReadsWithTheEncoderDelayKeptAsBefore)
{
    if (! lameTool.existsAsFile())
        GTEST_SKIP() << "the lame encoder is installed by scripts/setup";
    fixtures::TempFolder temp;
    const auto source = makeSource (2, sourceLengthFor (44100.0), 44100.0);
    const auto wav = temp.file ("source.wav"), mp3 = temp.file ("untagged.mp3");
    ASSERT_TRUE (fixtures::writeWithJuce (wav, "wav", source, 44100.0));
    // The option -t makes LAME leave out the Info tag.
    ASSERT_TRUE (encodeWithLame (wav, mp3, "-t -b 192"));
    auto reader = openMp3 (mp3);
    ASSERT_NE (reader, nullptr);
    // Nothing says where the music starts and ends: every decoded frame is kept.
    EXPECT_EQ (reader->lengthInSamples % 1152, 0);
    // Source and delays come to 66227 + 1105 = 67332 samples. The encoder fills up the last frame
    // and may add another, hence the margin of two frames.
    EXPECT_GE (reader->lengthInSamples, source.getNumSamples() + lameEncoderDelay + decoderDelay);
    EXPECT_LT (reader->lengthInSamples, source.getNumSamples() + lameEncoderDelay + decoderDelay + 2 * 1152);
    EXPECT_EQ (bestLag (*reader, source, 0, 0, 1024), lameEncoderDelay + decoderDelay);
}

class Mp3WithLyingInfoTag : public ::testing::TestWithParam<LyingTagCase>
{
};

TEST_P (Mp3WithLyingInfoTag, StillReadsEveryDecodedFrame)
{
    if (! lameTool.existsAsFile())
        GTEST_SKIP() << "the lame encoder is installed by scripts/setup";
    const auto& c = GetParam();
    fixtures::TempFolder temp;
    // A short file: four frames of music, fewer samples than the largest delay and padding a tag can state.
    const auto source = makeSource (2, 3000, 44100.0);
    const auto wav = temp.file ("source.wav"), mp3 = temp.file ("lying.mp3");
    ASSERT_TRUE (fixtures::writeWithJuce (wav, "wav", source, 44100.0));
    ASSERT_TRUE (encodeWithLame (wav, mp3, "-b 128"));

    juce::MemoryBlock data;
    ASSERT_TRUE (mp3.loadFileAsData (data));
    const auto tag = findInfoTag (data);
    ASSERT_TRUE (tag.has_value() && tag->framesField.has_value());
    // Read before the tag is overwritten, as this is the true count that the decoded length is
    // checked against.
    const auto musicFrames = static_cast<juce::int64> (bigEndian32 (data, *tag->framesField));
    auto* bytes = static_cast<std::uint8_t*> (data.getData());
    if (c.delay >= 0)
    {
        // Packs two 12-bit numbers into three bytes, delay first: 4095 and 0 become ff f0 00.
        bytes[tag->lameField + 21] = static_cast<std::uint8_t> (c.delay >> 4);
        bytes[tag->lameField + 22] = static_cast<std::uint8_t> (((c.delay & 15) << 4) | (c.padding >> 8));
        bytes[tag->lameField + 23] = static_cast<std::uint8_t> (c.padding & 255);
    }
    // Most significant byte first: 1000000 is stored as 00 0f 42 40.
    if (c.frames >= 0)
        for (int i = 0; i < 4; ++i)
            bytes[*tag->framesField + static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (c.frames >> (24 - 8 * i));
    // A well-formed tag that lies, as a faulty encoder would write it.
    const auto crc = tagChecksum (bytes + tag->frameStart, tag->lameField + 34 - tag->frameStart);
    // The checksum covers the frame up to these two bytes and so has to be computed after the
    // changes above. With a stale one the reader could reject the tag for that alone, and its
    // values would go untested.
    bytes[tag->lameField + 34] = static_cast<std::uint8_t> (crc >> 8);
    bytes[tag->lameField + 35] = static_cast<std::uint8_t> (crc & 255);
    ASSERT_TRUE (mp3.replaceWithData (data.getData(), data.getSize()));

    auto reader = openMp3 (mp3);
    ASSERT_NE (reader, nullptr);
    // The tag cannot be believed, so the file reads as one without it.
    EXPECT_EQ (reader->lengthInSamples, musicFrames * 1152);
    // With the tag disregarded nothing is trimmed, so the music again starts 1105 samples in.
    EXPECT_EQ (bestLag (*reader, source, 0, 0, 1024), lameEncoderDelay + decoderDelay);
    // The end of the file must still give sound, not silence from a reader that trusted the stated
    // delay or padding.
    const auto tail = fixtures::readAll (*reader, reader->lengthInSamples - 4096, 4096);
    EXPECT_GT (tail.getMagnitude (0, 0, 4096), 0.01f);
}

// 4095 samples of delay alone exceed the 3000 of music, with or without padding, and a million
// frames would mean over a billion samples.
INSTANTIATE_TEST_SUITE_P (Lies, Mp3WithLyingInfoTag,
                          ::testing::Values (LyingTagCase { "DelayAndPaddingLongerThanTheFile", 4095, 4095, -1 },
                                             LyingTagCase { "DelayLongerThanTheFile", 4095, 0, -1 },
                                             LyingTagCase { "FarMoreFramesThanTheFileHas", -1, 0, 1000000 }),
                          [] (const auto& info) { return std::string (info.param.name); });
