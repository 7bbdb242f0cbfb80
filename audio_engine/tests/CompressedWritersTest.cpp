/*
 * Writes test tones through the AAC and MP3 writer formats and checks the result in three ways:
 * read back with the project's own media reader, inspected with ffprobe where it is installed, and
 * made to fail on streams and volumes that refuse data. Audio goes from tone through writeInPieces
 * into a UMCWriter, then directly or by way of an AsynchronousOutputStream to a file or a memory
 * stream. The order at the end matters: finish completes the encoded file, the stream is closed or
 * destroyed after that, and only then is the file opened. One test also lowers the file size limit
 * of the whole process for a while.
 */
#include "audio_engine/formats/CompressedWriterFormats.h"
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/recording/AsynchronousOutputStream.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <memory>

namespace vorx
{
namespace writertests
{
// One row of the round-trip tests. The quality is an index into the format's own list, so 2 means
// 128 kbps for AAC, while MP3 offers only index 0. The codec is the name ffprobe is expected to
// report.
struct Case
{
    const char* name;
    bool mp3;
    double rate;
    int channels;
    int quality;
    const char* codec;
    float peak;
};

// The hot rows go past full scale: the encoders take 16-bit PCM, so the level read back is
// the clipped tone's.
const Case cases[] = {
    { "aac_stereo_44k", false, 44100.0, 2, 2, "aac", 0.5f },
    { "aac_mono_48k", false, 48000.0, 1, 0, "aac", 0.5f },
    { "aac_stereo_96k", false, 96000.0, 2, 7, "aac", 0.5f },
    { "aac_stereo_44k_hot", false, 44100.0, 2, 4, "aac", 2.0f },
    { "mp3_stereo_44k", true, 44100.0, 2, 0, "mp3", 0.5f },
    { "mp3_mono_22k", true, 22050.0, 1, 0, "mp3", 0.5f },
    { "mp3_stereo_48k_hot", true, 48000.0, 2, 0, "mp3", 2.0f },
};

std::unique_ptr<juce::AudioFormat> formatFor (bool mp3)
{
    return std::unique_ptr<juce::AudioFormat> (mp3 ? createMP3WriterFormat() : createAACWriterFormat());
}

/** A 1 kHz sine (peak 0.5 unless told), left and right in opposite phase. */
juce::AudioBuffer<float> tone (double rate, int channels, int numSamples, float peak = 0.5f)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = peak * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
        // Opposite phases make a wrong downmix visible: the two channels would cancel to silence
        // instead of keeping their level.
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, c == 0 ? v : -v);
    }
    return b;
}

/** Writes the buffer in uneven pieces, as a recorder's blocks arrive. */
bool writeInPieces (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& audio)
{
    // Declared outside the loop because the loop's step adds the size of the piece just written.
    int piece = 0;
    for (int pos = 0; pos < audio.getNumSamples(); pos += piece)
    {
        // The position modulo 3 picks the size, which gives 1000, 1777 and 2554 samples in turn:
        // position 1000 leaves 1, 2777 leaves 2 and 5331 leaves 0 again. The last piece is cut to
        // what remains, so the writer has to cope with blocks unrelated to its frame size.
        piece = std::min (audio.getNumSamples() - pos, 1000 + (pos % 3) * 777);
        if (! writer.writeFromAudioSampleBuffer (audio, pos, piece))
            return false;
    }
    return true;
}

// Root mean square level of one stretch of a channel. The stretch must lie inside the buffer and
// the length must be positive, as the sum is divided by it.
double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double> (b.getSample (channel, i)) * b.getSample (channel, i);
    return std::sqrt (sum / length);
}

/** A memory stream that refuses writes beyond `limit` bytes, like a full disk. */
class FullDiskStream : public juce::MemoryOutputStream
{
public:
    explicit FullDiskStream (size_t limitBytes) : limit (limitBytes) {}
    bool write (const void* data, size_t n) override
    {
        // A write that does not fit is refused whole and stores nothing: with 5990 bytes held and
        // a limit of 6000, a write of 20 leaves 5990. What was accepted earlier stays in place.
        if (getDataSize() + n > limit)
            return false;
        return juce::MemoryOutputStream::write (data, n);
    }
    const size_t limit;
};

/** A memory stream that writes but refuses to move its position, like a pipe. */
class UnseekableStream : public juce::MemoryOutputStream
{
public:
    // Moving to the current position still succeeds, since it changes nothing, and every real move
    // fails.
    bool setPosition (juce::int64 target) override { return target == getPosition(); }
};

/** Caps the size of every file this process writes, like a small volume filling up; the
    write past the cap fails (EFBIG) instead of raising SIGXFSZ. */
struct WriterFileSizeCap
{
    explicit WriterFileSizeCap (rlim_t bytes)
    {
        // The old limit and signal handler are kept for the destructor. The signal has to be
        // ignored before the limit drops, because its default action ends the process.
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = saved;
        // Only the soft limit is lowered. With the hard limit untouched, the process may raise the
        // soft one again without special rights.
        limited.rlim_cur = bytes;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }
    ~WriterFileSizeCap()
    {
        // The limit goes back before the handler does, so no write can meet the cap while the
        // signal is deadly again. If the cap was never set, there is no limit to restore.
        if (active)
            setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
    bool active = false;
};

// Asks ffprobe for the first audio stream and returns its "key=value" lines as pairs. If the
// program cannot be started the result is empty, so lookups give empty text and the comparisons in
// the test fail.
juce::StringPairArray probe (const juce::File& file)
{
    juce::StringPairArray values;
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                             "stream=codec_name,channels,sample_rate:format=duration", "-of", "default=nw=1",
                                             file.getFullPathName() }))
        return values;
    const auto output = process.readAllProcessOutput();
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.contains ("="))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    return values;
}
} // namespace writertests

TEST (CompressedWriterFormats, OfferTheirNamesExtensionsRatesDepthsAndQualities)
{
    auto aac = writertests::formatFor (false);
    auto mp3 = writertests::formatFor (true);
    EXPECT_EQ (aac->getFormatName(), "UMC AAC Writer");
    EXPECT_EQ (mp3->getFormatName(), "UMC MP3 Writer");
    EXPECT_EQ (aac->getFileExtensions(), juce::StringArray ({ ".m4a", ".aac" }));
    EXPECT_EQ (mp3->getFileExtensions(), juce::StringArray ({ ".mp3" }));
    EXPECT_EQ (aac->getPossibleSampleRates(), juce::Array<int> ({ 22050, 32000, 44100, 48000, 88200, 96000 }));
    EXPECT_EQ (mp3->getPossibleSampleRates(), juce::Array<int> ({ 22050, 32000, 44100, 48000 }));
    EXPECT_EQ (aac->getPossibleBitDepths(), juce::Array<int> ({ 24 }));
    EXPECT_EQ (mp3->getPossibleBitDepths(), juce::Array<int> ({ 16 }));
    EXPECT_EQ (aac->getQualityOptions(), juce::StringArray ({ "64 kbps", "96 kbps", "128 kbps", "160 kbps", "192 kbps", "224 kbps",
                                                              "256 kbps", "320 kbps" }));
    EXPECT_EQ (mp3->getQualityOptions(), juce::StringArray ({ "128 kbps" }));
    for (auto* format : { aac.get(), mp3.get() })
    {
        EXPECT_TRUE (format->isCompressed());
        EXPECT_TRUE (format->canDoMono());
        EXPECT_TRUE (format->canDoStereo());
        // These formats only write, so no reader comes back. The second argument makes the format
        // delete the stream when opening fails, which is why it can be created in place.
        EXPECT_EQ (format->createReaderFor (new juce::MemoryInputStream (nullptr, 0, false), true), nullptr);
    }
    // Each check is tried on both formats, because one that accepted everything would pass with
    // its own format alone.
    EXPECT_TRUE (isAACWriterFormat (aac.get()));
    EXPECT_FALSE (isAACWriterFormat (mp3.get()));
    EXPECT_TRUE (isMP3WriterFormat (mp3.get()));
    EXPECT_FALSE (isMP3WriterFormat (aac.get()));
}

TEST (CompressedWriterFormats, QualityIndexGivesTheBitRate)
{
    struct Row
    {
        bool mp3;
        int index;
        int bitRate;
    };
    for (const auto row : { Row { false, 2, 128000 }, Row { false, 0, 64000 }, Row { false, 7, 320000 }, Row { true, 0, 128000 } })
    {
        auto format = writertests::formatFor (row.mp3);
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (new juce::MemoryOutputStream(), 44100.0, 2, 16, {}, row.index));
        // The bit rate, the error and the sample count belong to UMCWriter and not to the JUCE
        // base class, hence the cast. It gives null for a missing writer too, so the assertion
        // covers both cases.
        auto* umc = dynamic_cast<UMCWriter*> (writer.get());
        ASSERT_NE (umc, nullptr);
        EXPECT_EQ (umc->getBitRate(), row.bitRate) << "index " << row.index;
        // An empty write succeeds without touching the null pointer and leaves the count at zero.
        EXPECT_TRUE (umc->write (nullptr, 0));
        EXPECT_EQ (umc->getSamplesWritten(), 0);
    }
}

TEST (CompressedWriterFormats, UnsupportedSetupsGiveNoWriterAndLeaveTheStreamToTheCaller)
{
    struct Row
    {
        bool mp3;
        double rate;
        unsigned int channels;
    };
    // Each row breaks one rule: 11025 Hz is not among the AAC rates, 96000 Hz is not among the MP3
    // rates, and three or zero channels are neither mono nor stereo.
    for (const auto row : { Row { false, 11025.0, 2 }, Row { true, 96000.0, 2 }, Row { false, 44100.0, 3 }, Row { true, 44100.0, 0 } })
    {
        auto format = writertests::formatFor (row.mp3);
        // The stream lives on the stack, so a format that deleted it on failure would crash here.
        // The single byte written first shows that nothing was added or removed either.
        juce::MemoryOutputStream stream;
        stream.writeByte (1);
        EXPECT_EQ (format->createWriterFor (&stream, row.rate, row.channels, 16, {}, 0), nullptr);
        EXPECT_EQ (stream.getDataSize(), 1u);
    }
}

class CompressedWriterRoundTrip : public ::testing::TestWithParam<writertests::Case>
{
};

TEST_P (CompressedWriterRoundTrip, ReadsBackWithTheWrittenDurationAndLevel)
{
    const auto& c = GetParam();
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file (juce::String (c.name) + (c.mp3 ? ".mp3" : ".m4a"));
    // One and a half seconds plus 123 samples, so the length does not fall on a frame boundary:
    // 66273 samples at 44100 Hz.
    const int numSamples = juce::roundToInt (c.rate * 1.5) + 123;
    const auto audio = writertests::tone (c.rate, c.channels, numSamples, c.peak);

    auto format = writertests::formatFor (c.mp3);
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (fileStream->openedOk());
    // The recorder's way: the writer never waits for the disk.
    auto* async = new AsynchronousOutputStream (fileStream.release(), true);
    // On success the writer owns the stream. The plain pointer kept in async stays valid only
    // until the writer is reset.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (async, c.rate, static_cast<unsigned int> (c.channels), 16, {}, c.quality));
    auto* umc = dynamic_cast<UMCWriter*> (writer.get());
    ASSERT_NE (umc, nullptr);
    ASSERT_TRUE (writertests::writeInPieces (*writer, audio));
    EXPECT_EQ (umc->getSamplesWritten(), numSamples);
    // A codec stores whole frames and adds a delay at the start, so the length read back may
    // differ by up to this much. The values are taken now, while the writer still exists.
    const int tolerance = umc->getFrameSize() + umc->getEncoderDelay();
    EXPECT_GT (umc->getFrameSize(), 0);
    // finish has to come before close, since it still sends the last frames and the closing parts
    // of the file through the stream. The writer is reset last because that deletes the stream.
    ASSERT_TRUE (umc->finish().wasOk()) << umc->getError().getErrorMessage();
    EXPECT_TRUE (async->close().wasOk());
    writer.reset();

    juce::AudioFormatManager formats;
    registerMediaFormats (formats);
    auto opened = openMediaReader (file.getFullPathName(), formats);
    ASSERT_EQ (opened.result, MediaLoadResult::noError);
    ASSERT_NE (opened.reader, nullptr);
    EXPECT_EQ (static_cast<int> (opened.reader->numChannels), c.channels);
    EXPECT_EQ (opened.reader->sampleRate, c.rate);
    EXPECT_NEAR (static_cast<double> (opened.reader->lengthInSamples), numSamples, tolerance);

    juce::AudioBuffer<float> decoded (c.channels, numSamples);
    ASSERT_TRUE (opened.reader->read (&decoded, 0, numSamples, 0, true, c.channels > 1));
    // The level is measured over half a second starting a third of the way in, well away from both
    // ends, where encoder delay and padding could disturb it.
    const int window = juce::roundToInt (c.rate * 0.5);
    // The reference is clipped like the encoder's input. A sine with peak 2 has an RMS level of
    // 1.41, but about 0.88 once clipped at 1; that gap of some 4 dB would break the 1 dB
    // tolerance.
    auto clipped = audio;
    for (int ch = 0; ch < c.channels; ++ch)
        juce::FloatVectorOperations::clip (clipped.getWritePointer (ch), clipped.getReadPointer (ch), -1.0f, 1.0f, numSamples);
    for (int ch = 0; ch < c.channels; ++ch)
    {
        const double expected = writertests::rms (clipped, ch, numSamples / 3, window);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (writertests::rms (decoded, ch, numSamples / 3, window) / expected), 0.0, 1.0)
            << "channel " << ch;
    }
}

TEST_P (CompressedWriterRoundTrip, AnOutsideReaderSeesTheCodecLayoutAndDuration)
{
    if (! juce::File ("/usr/bin/ffprobe").existsAsFile())
        GTEST_SKIP() << "ffprobe is not installed";
    const auto& c = GetParam();
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file (juce::String (c.name) + (c.mp3 ? ".mp3" : ".m4a"));
    const int numSamples = juce::roundToInt (c.rate * 2.0);
    // Kept outside the block because the writer it is read from is gone by the time ffprobe runs.
    // Leaving the block also closes the file.
    int tolerance = 0;
    {
        auto format = writertests::formatFor (c.mp3);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), c.rate, static_cast<unsigned int> (c.channels), 16, {}, c.quality));
        ASSERT_NE (writer, nullptr);
        // The writer took the stream over, so the unique pointer lets go of it here. Had no writer
        // been made, the assertion above would return and the pointer would delete the stream.
        stream.release();
        ASSERT_TRUE (writertests::writeInPieces (*writer, writertests::tone (c.rate, c.channels, numSamples, c.peak)));
        auto* umc = dynamic_cast<UMCWriter*> (writer.get());
        tolerance = umc->getFrameSize() + umc->getEncoderDelay();
        ASSERT_TRUE (umc->finish().wasOk());
    }
    const auto info = writertests::probe (file);
    EXPECT_EQ (info["codec_name"], c.codec);
    EXPECT_EQ (info["channels"].getIntValue(), c.channels);
    EXPECT_EQ (info["sample_rate"].getIntValue(), juce::roundToInt (c.rate));
    // The tolerance is in samples, and dividing it by the rate turns it into seconds, the unit
    // ffprobe reports.
    EXPECT_NEAR (info["duration"].getDoubleValue(), 2.0, tolerance / c.rate) << info.getDescription();
}

// The case names become part of the test names, so they must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Formats, CompressedWriterRoundTrip, ::testing::ValuesIn (writertests::cases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (CompressedWriterErrors, AStreamThatFailsIsReportedWhenTheFileIsFinished)
{
    // A full disk fails the encoded frames; a stream that cannot seek fails the muxer's
    // closing rewrite (the MP4 index, the MP3 Info tag) after every frame went through.
    struct Row
    {
        const char* name;
        bool mp3;
        bool fullDisk;
    };
    for (const auto row : { Row { "aac, full disk", false, true }, Row { "mp3, full disk", true, true }, Row { "aac, no seeking", false, false },
                            Row { "mp3, no seeking", true, false } })
    {
        auto format = writertests::formatFor (row.mp3);
        // Three seconds come to about 24000 bytes at 64 kbps and 48000 at 128 kbps, so a limit of
        // 6000 is reached while audio is still being written.
        juce::OutputStream* stream = row.fullDisk ? static_cast<juce::OutputStream*> (new writertests::FullDiskStream (6000))
                                                  : new writertests::UnseekableStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream, 44100.0, 2, 16, {}, 0));
        auto* umc = dynamic_cast<UMCWriter*> (writer.get());
        ASSERT_NE (umc, nullptr);
        const bool written = writertests::writeInPieces (*writer, writertests::tone (44100.0, 2, 44100 * 3));
        // With the full disk a write already fails, while without seeking the trouble shows only
        // in finish.
        EXPECT_EQ (written, ! row.fullDisk) << row.name;
        const auto result = umc->finish();
        EXPECT_TRUE (result.failed()) << row.name;
        EXPECT_FALSE (result.getErrorMessage().isEmpty()) << row.name;
        // The writer remembers its failure: getError gives the same message after finish, and
        // later audio is refused.
        EXPECT_EQ (umc->getError().getErrorMessage(), result.getErrorMessage()) << row.name;
        const auto more = writertests::tone (44100.0, 2, 1000);
        EXPECT_FALSE (writer->writeFromAudioSampleBuffer (more, 0, 1000)) << row.name;
    }
}

TEST (CompressedWriterErrors, AFullDiskBehindTheAsynchronousStreamIsReportedWhenItCloses)
{
    auto format = writertests::formatFor (false);
    // Declared before the writer, so it is destroyed after it. The asynchronous stream does not
    // own the disk (the false below) but goes with the writer, and must not outlive what it writes
    // to.
    writertests::FullDiskStream disk (6000);
    auto* async = new AsynchronousOutputStream (&disk, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (async, 44100.0, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writertests::writeInPieces (*writer, writertests::tone (44100.0, 2, 44100 * 3));
    // The result of finish is not checked here, because data may still be waiting in the
    // asynchronous stream. The outcome is known once close returns.
    dynamic_cast<UMCWriter&> (*writer).finish();
    EXPECT_TRUE (async->close().failed());
}

TEST (CompressedWriterErrors, ADeviceWithNoSpaceLeftFailsTheFileInsteadOfFinishingIt)
{
    // This Linux device opens normally but fails every write with "no space left".
    const juce::File full ("/dev/full");
    if (! full.exists())
        GTEST_SKIP() << "no /dev/full on this system";
    for (const bool mp3 : { false, true })
    {
        auto format = writertests::formatFor (mp3);
        auto device = std::make_unique<juce::FileOutputStream> (full);
        ASSERT_TRUE (device->openedOk());
        auto* async = new AsynchronousOutputStream (device.release(), true);
        // The decorator does not own the asynchronous stream, so resetting the writer deletes only
        // the decorator. The stream can then be closed, asked for its result and deleted by hand.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (new OutputStreamDecorator (async, false), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writertests::writeInPieces (*writer, writertests::tone (44100.0, 2, 44100 * 2));
        dynamic_cast<UMCWriter&> (*writer).finish();
        writer.reset();
        EXPECT_TRUE (async->close().failed()) << (mp3 ? "mp3" : "aac");
        delete async;
    }
}

TEST (CompressedWriterErrors, AVolumeThatFillsUpFailsTheRecordingAtCloseAndAnMp3KeepsWhatWasWritten)
{
    constexpr rlim_t cap = 60000;
    for (const bool mp3 : { false, true })
    {
        quelbrane_testing::TempFolder temp;
        const auto file = temp.file (mp3 ? "capped.mp3" : "capped.m4a");
        auto format = writertests::formatFor (mp3);
        juce::Result closed = juce::Result::ok(), finished = juce::Result::ok();
        {
            // The cap lasts until the end of this block and so covers the final close as well. It
            // is lifted before the file is read back.
            writertests::WriterFileSizeCap limit (cap);
            if (! limit.active)
                GTEST_SKIP() << "the file size limit cannot be set here";
            auto fileStream = std::make_unique<juce::FileOutputStream> (file);
            ASSERT_TRUE (fileStream->openedOk());
            auto* async = new AsynchronousOutputStream (fileStream.release(), true);
            // Quality 0 means 64 kbps for AAC and 128 kbps for MP3, so ten seconds come to roughly
            // 80000 and 160000 bytes, both past the cap of 60000.
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (new OutputStreamDecorator (async, false), 44100.0, 2, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            // 10 s at 128 kbps or more is well past the cap.
            writertests::writeInPieces (*writer, writertests::tone (44100.0, 2, 44100 * 10));
            finished = dynamic_cast<UMCWriter&> (*writer).finish();
            writer.reset();
            closed = async->close();
            delete async;
        }
        EXPECT_TRUE (closed.failed()) << (mp3 ? "mp3" : "aac");
        EXPECT_FALSE (closed.getErrorMessage().isEmpty());
        EXPECT_LE (file.getSize(), static_cast<juce::int64> (cap));
        // Only the MP3 is read back: its frames can be decoded one after another, while an MP4
        // depends on the index written when the file is finished.
        if (mp3)
        {
            // The frames before the cap decode: the first seconds of the tone are there.
            juce::AudioFormatManager formats;
            registerMediaFormats (formats);
            auto opened = openMediaReader (file.getFullPathName(), formats);
            ASSERT_NE (opened.reader, nullptr);
            // 60000 bytes at 128 kbps last about 3.75 seconds, so the length has to fall between
            // one second and the full ten.
            EXPECT_GT (opened.reader->lengthInSamples, 44100);
            EXPECT_LT (opened.reader->lengthInSamples, 44100 * 10);
            juce::AudioBuffer<float> decoded (2, 44100);
            ASSERT_TRUE (opened.reader->read (&decoded, 0, 44100, 0, true, true));
            // A sine with peak 0.5 has an RMS level of about 0.354. It is measured over a quarter
            // of a second, starting half a second in.
            EXPECT_NEAR (writertests::rms (decoded, 0, 22050, 11025), 0.5 / std::sqrt (2.0), 0.05);
        }
    }
}

namespace writertests
{
struct ExactLengthCase
{
    const char* name;
    double rate;
    int channels;
    int numSamples;
};

// Odd lengths, none a whole number of milliseconds or of codec frames.
const ExactLengthCase exactLengthCases[] = {
    { "one_sample_44k", 44100.0, 2, 1 },
    { "under_a_frame_44k", 44100.0, 2, 1001 },
    { "odd_44k", 44100.0, 2, 12345 },
    { "a_second_and_one_44k", 44100.0, 2, 44101 },
    { "odd_mono_48k", 48000.0, 1, 48013 },
    { "odd_96k", 96000.0, 2, 100003 },
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// struct. Failures then show the case name instead of raw bytes.
void PrintTo (const ExactLengthCase& c, std::ostream* os) { *os << c.name; }

/** The audio stream's duration in its own time base, as ffprobe reads the file; -1 when it
    cannot be read. */
juce::int64 probedDurationInSamples (const juce::File& file)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                             "stream=duration_ts,time_base", "-of", "default=nw=1", file.getFullPathName() }))
        return -1;
    juce::StringPairArray values;
    for (const auto& line : juce::StringArray::fromLines (process.readAllProcessOutput()))
        if (line.contains ("="))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    if (values["time_base"].isEmpty() || values["duration_ts"].isEmpty())
        return -1;
    // The value counts ticks of the stream's time base, which equal samples when that base is one
    // over the sample rate.
    return values["duration_ts"].getLargeIntValue();
}
} // namespace writertests

// Runs for AAC only, with one instance for each row of exactLengthCases.
class AacExactLength : public ::testing::TestWithParam<writertests::ExactLengthCase>
{
};

// The MP4 declares the length in samples (the edit list in the track's own rate), not to the
// millisecond, so a reader trims exactly the encoder's priming and padding.
TEST_P (AacExactLength, TheFileDeclaresExactlyTheSamplesWritten)
{
    const auto& c = GetParam();
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file (juce::String (c.name) + ".m4a");
    {
        auto format = writertests::formatFor (false);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), c.rate, static_cast<unsigned int> (c.channels), 16, {}, 2));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writertests::writeInPieces (*writer, writertests::tone (c.rate, c.channels, c.numSamples)));
        ASSERT_TRUE (dynamic_cast<UMCWriter&> (*writer).finish().wasOk());
    }

    juce::AudioFormatManager formats;
    registerMediaFormats (formats);
    auto opened = openMediaReader (file.getFullPathName(), formats);
    ASSERT_NE (opened.reader, nullptr);
    // No tolerance is allowed. 12345 samples at 44100 Hz last 279.93 ms, and a length rounded to
    // 280 ms would give 12348 samples.
    EXPECT_EQ (opened.reader->lengthInSamples, c.numSamples) << "our reader";

    // Skipping ends the test, so this comes after the check with the project's own reader, which
    // then runs on machines without ffprobe too.
    if (! juce::File ("/usr/bin/ffprobe").existsAsFile())
        GTEST_SKIP() << "ffprobe is not installed";
    EXPECT_EQ (writertests::probedDurationInSamples (file), c.numSamples) << "ffprobe";
}

INSTANTIATE_TEST_SUITE_P (Lengths, AacExactLength, ::testing::ValuesIn (writertests::exactLengthCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace vorx
