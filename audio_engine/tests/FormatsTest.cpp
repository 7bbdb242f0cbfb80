/*
 * Makes tone files in several formats, opens them through openMediaReader and checks the shape,
 * pitch, level, seeking and silent padding of what is decoded. The MediaFormat fixture builds a
 * fresh file for each test from one FormatCase row, and OwnMediaFormat reuses that setup for
 * requests made straight to the reader. Further tests count the seeks of SeekableUMCReader and
 * drive the stream adapters on small memory blocks. Rows that need ffmpeg's encoders are skipped
 * where it is not installed.
 */
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/formats/MediaStreamGlue.h"
#include "audio_engine/formats/SeekableUMCAudioFormat.h"
#include "audio_engine/readers/AudioFormatReaderDecorator.h"
#include "audio_engine/readers/SparseAudioFormatReader.h"
#include "audio_engine/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorx;

namespace
{
constexpr double toneHz = 441.0;
// Half of full scale leaves headroom, so a lossy codec's overshoot shows as a level error and is
// not clipped away.
constexpr float toneLevel = 0.5f;
constexpr int toneSeconds = 2;

// One row of the format table: how the file is made and what its reader must report.
struct FormatCase
{
    const char* extension;
    double rate;
    int channels;
    const char* formatName;
    const char* ffmpegArguments; // null: written by JUCE
    // Bounds the error of the peak level and also the difference between a sought read and a
    // straight one.
    double levelTolerance;
    // Zero also demands that two seeks to the same place give identical samples, which the ogg row
    // has to meet too.
    int lengthSlack; // compressed formats pad to whole frames
};

// gtest prints a parameter with this operator, so a failure names its row, such as flac/48000/2.
std::ostream& operator<< (std::ostream& os, const FormatCase& c) { return os << c.extension << "/" << c.rate << "/" << c.channels; }

class MediaFormat : public ::testing::TestWithParam<FormatCase>
{
protected:
    void SetUp() override
    {
        const auto& c = GetParam();
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests can
        // rely on the file being there.
        if (c.ffmpegArguments != nullptr && ! fixtures::ffmpegAvailable())
            GTEST_SKIP() << "ffmpeg is installed by scripts/setup";
        registerMediaFormats (formats);
        const auto tone = fixtures::makeTone (toneHz, toneLevel, c.rate, static_cast<int> (c.rate) * toneSeconds, c.channels);
        file = temp.file (juce::String ("tone.") + c.extension);
        if (c.ffmpegArguments == nullptr)
            ASSERT_TRUE (fixtures::writeWithJuce (file, c.extension, tone, c.rate));
        else
        {
            // ffmpeg encodes from a file, so the tone is first written as WAV beside the target.
            const auto wav = temp.file ("source.wav");
            ASSERT_TRUE (fixtures::writeWithJuce (wav, "wav", tone, c.rate));
            ASSERT_TRUE (fixtures::encodeWithFfmpeg (wav, file, c.ffmpegArguments));
        }
    }

    fixtures::TempFolder temp;
    juce::AudioFormatManager formats;
    juce::File file;
};
} // namespace

TEST_P (MediaFormat, DecodesTheEncodedToneWithItsShape)
{
    const auto& c = GetParam();
    auto opened = openMediaReader (file.getFullPathName(), formats);
    ASSERT_EQ (opened.result, MediaLoadResult::noError);
    auto& reader = *opened.reader;
    EXPECT_EQ (reader.getFormatName(), c.formatName);
    EXPECT_EQ (reader.sampleRate, c.rate);
    EXPECT_EQ (static_cast<int> (reader.numChannels), c.channels);
    const auto expectedLength = static_cast<juce::int64> (c.rate) * toneSeconds;
    EXPECT_GE (reader.lengthInSamples, expectedLength - c.lengthSlack);
    EXPECT_LE (reader.lengthInSamples, expectedLength + c.lengthSlack);

    // One second of audio from half a second in: at 44100 Hz, samples 22050 to 66149 of 88200.
    // This stays away from both ends, where encoders pad.
    const int window = static_cast<int> (c.rate);
    auto audio = fixtures::readAll (reader, static_cast<juce::int64> (c.rate / 2), window);
    for (int ch = 0; ch < c.channels; ++ch)
    {
        EXPECT_NEAR (fixtures::estimateFrequency (audio.getReadPointer (ch), window, c.rate), toneHz, 1.0) << ch;
        EXPECT_NEAR (fixtures::peakLevel (audio.getReadPointer (ch), window), toneLevel, c.levelTolerance) << ch;
    }
}

TEST_P (MediaFormat, SeekingGivesTheSameSamplesAsReadingThrough)
{
    const auto& c = GetParam();
    auto opened = openMediaReader (file.getFullPathName(), formats);
    ASSERT_EQ (opened.result, MediaLoadResult::noError);
    auto& reader = *opened.reader;
    const int n = 3000;
    const juce::int64 start = static_cast<juce::int64> (c.rate * 1.3);
    // One read from the start through the sought range serves as the reference.
    auto through = fixtures::readAll (reader, 0, static_cast<int> (start) + n);
    // Moves the reader back near the start, so the next read has to seek. The read after that must
    // seek back by n samples.
    fixtures::readAll (reader, 100, 10);
    auto sought = fixtures::readAll (reader, start, n);
    auto again = fixtures::readAll (reader, start, n);
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        worst = std::max (worst, std::abs (sought.getSample (0, i) - through.getSample (0, static_cast<int> (start) + i)));
        // Lossy decoders may settle a seek a hair differently; lossless ones must not.
        ASSERT_NEAR (sought.getSample (0, i), again.getSample (0, i), c.lengthSlack > 0 ? 1.0e-3f : 0.0f) << i;
    }
    EXPECT_LT (worst, c.levelTolerance) << c;
}

TEST_P (MediaFormat, ReadsBeforeTheStartAndPastTheEndArePaddedWithSilence)
{
    auto opened = openMediaReader (file.getFullPathName(), formats);
    ASSERT_EQ (opened.result, MediaLoadResult::noError);
    // Read as the engine reads a streamed media: through the sparse block cache.
    SparseAudioFormatReader reader (opened.reader.release(), true);
    // The first 100 samples lie before the media. Index 2148 is therefore media sample 2048, and
    // the 1948 samples from there run to the end of the 4096 read.
    auto head = fixtures::readAll (reader, -100, 4096);
    EXPECT_EQ (head.getMagnitude (0, 0, 100), 0.0f);
    // MP3 keeps its encoder delay (gapless handling is off), so look past it.
    EXPECT_GT (head.getMagnitude (0, 2148, 1948), 0.1f);
    // Half of this read is the media's last 256 samples and half lies past the end; only the
    // second half must be silent.
    auto tail = fixtures::readAll (reader, reader.lengthInSamples - 256, 512);
    EXPECT_EQ (tail.getMagnitude (0, 256, 256), 0.0f);
    EXPECT_EQ (fixtures::readAll (reader, reader.lengthInSamples + 10, 512).getMagnitude (0, 0, 512), 0.0f);
}

// Rows without ffmpeg arguments must match in length exactly. The m4a and mp4 rows may differ by
// 2048 samples, two AAC frames of 1024, and the mp3 rows by 3000.
INSTANTIATE_TEST_SUITE_P (
    Formats, MediaFormat,
    ::testing::Values (FormatCase { "wav", 44100.0, 2, "WAV file", nullptr, 0.001, 0 },
                       FormatCase { "wav", 48000.0, 1, "WAV file", nullptr, 0.001, 0 },
                       FormatCase { "aiff", 44100.0, 2, "AIFF file", nullptr, 0.001, 0 },
                       FormatCase { "flac", 48000.0, 2, "FLAC file", nullptr, 0.001, 0 },
                       FormatCase { "ogg", 44100.0, 2, "Ogg-Vorbis file", nullptr, 0.03, 0 },
                       FormatCase { "mp3", 44100.0, 2, "vorx MP3 file (mpg123)", "-c:a libmp3lame -b:a 192k", 0.05, 3000 },
                       FormatCase { "mp3", 22050.0, 1, "vorx MP3 file (mpg123)", "-c:a libmp3lame -b:a 64k", 0.05, 3000 },
                       FormatCase { "m4a", 44100.0, 2, "Seekable UMC file", "-c:a aac -b:a 192k", 0.05, 2048 },
                       FormatCase { "mp4", 48000.0, 1, "Seekable UMC file", "-c:a aac -b:a 128k", 0.05, 2048 }));

TEST (SeekableUMCReader, ContiguousReadsDoNotSeekAndRepeatedRangesDo)
{
    if (! fixtures::ffmpegAvailable())
        GTEST_SKIP();
    fixtures::TempFolder temp;
    const auto wav = temp.file ("a.wav"), m4a = temp.file ("a.m4a");
    ASSERT_TRUE (fixtures::writeWithJuce (wav, "wav", fixtures::makeTone (toneHz, toneLevel, 44100.0, 44100), 44100.0));
    ASSERT_TRUE (fixtures::encodeWithFfmpeg (wav, m4a, "-c:a aac"));
    media::SeekableUMCAudioFormat format;
    // The seek counter belongs to the concrete reader, hence the cast; it gives null, and the test
    // stops, if no reader or one of another type came.
    std::unique_ptr<media::SeekableUMCReader> reader (dynamic_cast<media::SeekableUMCReader*> (format.createReaderFor (m4a.createInputStream().release(), true)));
    ASSERT_NE (reader, nullptr);
    // The three reads cover 0 to 999, 1000 to 1999 and 2000 to 6999. Each begins where the one
    // before ended, so the decoder just runs on.
    fixtures::readAll (*reader, 0, 1000);
    fixtures::readAll (*reader, 1000, 1000);
    fixtures::readAll (*reader, 2000, 5000);
    EXPECT_EQ (reader->getNumSeeks(), 0);
    // The decoder now stands at 7000, so going back to 2000 costs exactly one seek.
    fixtures::readAll (*reader, 2000, 5000);
    EXPECT_EQ (reader->getNumSeeks(), 1);
}

TEST (SeekableUMCReader, AFileWithoutAudioYieldsNoReader)
{
    if (! fixtures::ffmpegAvailable())
        GTEST_SKIP();
    fixtures::TempFolder temp;
    const auto video = temp.file ("picture.mp4");
    juce::ChildProcess p;
    ASSERT_TRUE (p.start (juce::StringArray { "/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=32x32:d=1",
                                              "-c:v", "mpeg4", video.getFullPathName() }));
    // The file must be finished before it is opened; the wait is bounded at one minute.
    p.waitForProcessToFinish (60000);
    ASSERT_TRUE (video.existsAsFile());
    media::SeekableUMCAudioFormat format;
    EXPECT_EQ (format.createReaderFor (video.createInputStream().release(), true), nullptr);
}

TEST (MediaStreamGlue, ReaderAnswersEndOfStreamOnlyPastTheEnd)
{
    auto* stream = new juce::MemoryInputStream ("0123456789", 10, true);
    media::InputStreamDataReader reader;
    // A refused initialise must not spoil the object: the same reader is set up successfully just
    // below.
    EXPECT_EQ (reader.initialise (nullptr), media::noStream);
    const media::InputStreamReaderParams params { stream, true };
    ASSERT_EQ (reader.initialise (&params), media::ok);
    char buffer[16] {};
    // The size goes in as the number of bytes wanted and comes back as the number delivered.
    std::int64_t size = 4;
    // Looks at four bytes from offset 6 without moving the read position, which is still 0
    // afterwards.
    EXPECT_EQ (reader.peek (buffer, size, 6), media::ok);
    EXPECT_EQ (std::string (buffer, 4), "6789");
    EXPECT_EQ (reader.position(), 0);
    size = 16;
    // A short read still counts as ok: 16 bytes are wanted and the 10 that exist are delivered.
    // Only the next read, with nothing left, reports the end.
    EXPECT_EQ (reader.read (buffer, size), media::ok);
    EXPECT_EQ (size, 10);
    size = 4;
    EXPECT_EQ (reader.read (buffer, size), media::endOfStream);
    // The position is a fraction of the length, so 0.5 of 10 bytes is 5; it also works after the
    // end was reached.
    EXPECT_EQ (reader.setPosition (0.5), media::ok);
    EXPECT_EQ (reader.position(), 5);
}

TEST (MediaStreamGlue, WriterPositionOriginTwoMovesBackwards)
{
    juce::MemoryBlock block;
    media::OutputStreamDataWriter writer;
    const media::OutputStreamWriterParams params { new juce::MemoryOutputStream (block, false), true };
    ASSERT_EQ (writer.initialise (&params), media::ok);
    EXPECT_EQ (writer.write ("abcdefgh", 8), media::ok);
    // Eight bytes have been written, so three back from there is position 5.
    EXPECT_EQ (writer.setPosition (3, nullptr, 2), media::ok);
    // The position comes back as a 64-bit number split into two 32-bit halves.
    std::uint32_t low = 0, high = 0;
    writer.position (low, high);
    EXPECT_EQ (low, 5u);
    EXPECT_EQ (high, 0u);
    // An origin the writer does not know must be refused.
    EXPECT_EQ (writer.setPosition (1, nullptr, 7), media::failure);
}

/** The compressed formats built here pad requests outside the media themselves; JUCE's
    readers leave that to juce::AudioFormatReader::read. */
class OwnMediaFormat : public MediaFormat
{
};

TEST_P (OwnMediaFormat, ARequestStartingBeforeTheMediaIsSilentThereAndDecodedAfter)
{
    auto opened = openMediaReader (file.getFullPathName(), formats);
    ASSERT_EQ (opened.result, MediaLoadResult::noError);
    auto& reader = *opened.reader;
    // Straight to the format's own reader: 512 samples from -100, written at offset 64.
    std::vector<float> left (700, 9.0f), right (700, 9.0f);
    // JUCE passes sample rows as int pointers even when a reader delivers floats, so the float
    // buffers are cast.
    int* rows[] { reinterpret_cast<int*> (left.data()), reinterpret_cast<int*> (right.data()) };
    // Fills indices 64 to 575. The first 100 of them, up to 163, lie before the media; index 164
    // is media sample 0, and 412 decoded samples follow from there.
    reader.readSamples (rows, reader.numChannels > 1 ? 2 : 1, 64, -100, 512);
    // The buffers start out filled with 9, a value outside the range of the audio, so this index
    // and 576 show that nothing was written beside the requested range.
    EXPECT_EQ (left[63], 9.0f);
    for (int i = 64; i < 164; ++i)
        ASSERT_EQ (left[static_cast<std::size_t> (i)], 0.0f) << i;
    const auto direct = fixtures::readAll (reader, 0, 412);
    for (int i = 0; i < 412; i += 7)
        ASSERT_NEAR (left[static_cast<std::size_t> (164 + i)], direct.getSample (0, i), 0.01f) << i;
    EXPECT_EQ (left[576], 9.0f);
}

INSTANTIATE_TEST_SUITE_P (Formats, OwnMediaFormat,
                          ::testing::Values (FormatCase { "mp3", 44100.0, 2, "vorx MP3 file (mpg123)", "-c:a libmp3lame -b:a 192k", 0.05, 3000 },
                                             FormatCase { "mp3", 22050.0, 1, "vorx MP3 file (mpg123)", "-c:a libmp3lame -b:a 64k", 0.05, 3000 },
                                             FormatCase { "m4a", 44100.0, 2, "Seekable UMC file", "-c:a aac -b:a 192k", 0.05, 2048 },
                                             FormatCase { "mp4", 48000.0, 1, "Seekable UMC file", "-c:a aac -b:a 128k", 0.05, 2048 }));
