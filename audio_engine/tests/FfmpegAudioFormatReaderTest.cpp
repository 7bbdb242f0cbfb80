/*
 * Checks the FFmpeg-backed JUCE reader against media that ffmpeg generates at run time into a
 * temporary folder. The helpers run ffmpeg and ffprobe as child processes to make files, decode a
 * reference or report durations, and readerTestOpen opens the result through FfmpegAudioFormat.
 * The fixture first makes sure both tools exist; the parameterised suites then derive from it and
 * cover decoding, silent video and damaged files. Single tests cover seeking, reads past the end
 * and readers on several threads. Expected samples come either from ffmpeg's own decode or from
 * another reader that went straight through from the start.
 */
#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"
#include "audio_engine/tests/TestSupport.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

namespace
{
using ffmpegutils::FfmpegAudioFormat;
using ffmpegutils::FfmpegAudioFormatReader;

const juce::File readerTestFfmpeg ("/usr/bin/ffmpeg");
const juce::File readerTestFfprobe ("/usr/bin/ffprobe");

/** Runs a tool to its end; its standard output, or nothing when it failed. */
std::optional<juce::String> readerTestTool (juce::StringArray args)
{
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut))
        return std::nullopt;
    // Read before waiting: a child that fills the pipe would block until someone empties it, and
    // waiting first would then run into the 120 s limit.
    const auto output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (120000) || process.getExitCode() != 0)
        return std::nullopt;
    return output;
}

/** ffmpeg with its log quiet; arguments split at spaces. */
bool readerTestMake (const juce::String& arguments, const juce::File& out)
{
    // With -nostdin ffmpeg does not wait on or consume the test runner's input, and -y stops it
    // asking before it overwrites a file.
    juce::StringArray args { readerTestFfmpeg.getFullPathName(), "-nostdin", "-loglevel", "error", "-y" };
    // The arguments reach ffmpeg without a shell, so the bars and brackets in a readerTestTones
    // expression need no escaping.
    args.addTokens (arguments, " ", "\"");
    args.add (out.getFullPathName());
    return readerTestTool (args).has_value() && out.getSize() > 0;
}

/** ffmpeg writing to a pipe, as a live stream does: a container muxer that cannot go back
    leaves the duration out of the header. */
bool readerTestStream (const juce::String& arguments, const juce::File& out)
{
    // This one does go through a shell, for the redirection, so arguments must hold no characters
    // the shell would interpret, such as the bars and brackets of readerTestTones.
    const auto command = readerTestFfmpeg.getFullPathName() + " -nostdin -loglevel error " + arguments + " pipe:1 > '" + out.getFullPathName() + "'";
    // The media goes to the file, so the captured output says nothing here; the exit code and a
    // non-empty file decide.
    return readerTestTool ({ "/bin/sh", "-c", command }).has_value() && out.getSize() > 0;
}

// Asks ffprobe for the given entries as JSON. A failed run gives a void var, so a caller sees
// missing properties rather than an error.
juce::var readerTestProbe (const juce::File& file, const juce::String& entries)
{
    const auto output = readerTestTool ({ readerTestFfprobe.getFullPathName(), "-v", "error", "-show_entries", entries, "-of", "json", file.getFullPathName() });
    return output.has_value() ? juce::JSON::parse (*output) : juce::var();
}

/** A sound of the given channels where each channel has tones of its own. */
juce::String readerTestTones (int channels, int rate, double seconds)
{
    // Channel 0 gets 300 and 1700 Hz, channel 1 gets 430 and 1910 Hz, and so on, so swapped or
    // wrongly mixed channels show up in a comparison. The two amplitudes add up to at most 0.35,
    // well clear of clipping.
    juce::StringArray expressions;
    for (int c = 0; c < channels; ++c)
        expressions.add ("0.25*sin(2*PI*" + juce::String (300 + 130 * c) + "*t)+0.1*sin(2*PI*" + juce::String (1700 + 210 * c) + "*t)");
    // Counts other than 1 and 2 get the 5.1 layout, so the only other count that fits is 6.
    const char* layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : "5.1";
    return "-f lavfi -i aevalsrc=" + expressions.joinIntoString ("|") + ":s=" + juce::String (rate) + ":d=" + juce::String (seconds)
           + ":c=" + layout;
}

/** What ffmpeg's own decoder makes of the file in the given channels, interleaved, as
    16-bit samples (as the reader decodes, so a mix-down is scaled alike) turned to floats. */
std::vector<float> readerTestDecode (const juce::File& file, int channels, const juce::String& inputOptions, const juce::File& raw)
{
    juce::StringArray args { readerTestFfmpeg.getFullPathName(), "-nostdin", "-loglevel", "error", "-y" };
    // Placed before -i, so these options act on the input's decoder and not on the output.
    args.addTokens (inputOptions, " ", "\"");
    args.addArray ({ "-i", file.getFullPathName(), "-f", "s16le", "-ac", juce::String (channels), raw.getFullPathName() });
    // An empty result makes the caller's check on the reference length fail.
    if (! readerTestTool (args).has_value())
        return {};
    juce::MemoryBlock bytes;
    raw.loadFileAsData (bytes);
    // The raw file has no header, so its bytes are the samples: 4000 bytes give 2000 values, or
    // 1000 per channel in stereo.
    std::vector<std::int16_t> decoded (bytes.getSize() / sizeof (std::int16_t));
    std::memcpy (decoded.data(), bytes.getData(), decoded.size() * sizeof (std::int16_t));
    std::vector<float> samples;
    for (const auto v : decoded)
        samples.push_back (static_cast<float> (v) / 32768.0f);
    return samples;
}

// Opens the file as the reader type under test, or gives null when the format refuses it. The
// stream is handed over to the format, and the true argument has it deleted if opening fails. The
// format object is gone once this returns, so the reader has to work without it.
std::unique_ptr<FfmpegAudioFormatReader> readerTestOpen (const juce::File& file)
{
    FfmpegAudioFormat format;
    auto* reader = format.createReaderFor (file.createInputStream().release(), true);
    return std::unique_ptr<FfmpegAudioFormatReader> (dynamic_cast<FfmpegAudioFormatReader*> (reader));
}

// Shared base of the media tests. GoogleTest builds a fresh fixture for each test, so tests can
// reuse file names such as tones.m4a without meeting each other's files.
class FfmpegReaderMedia : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing tool is reported
        // as such and not as a reader fault.
        ASSERT_TRUE (readerTestFfmpeg.existsAsFile()) << "ffmpeg is installed by scripts/setup";
        ASSERT_TRUE (readerTestFfprobe.existsAsFile()) << "ffprobe is installed by scripts/setup";
    }

    quelbrane_testing::TempFolder temp;
};

//==============================================================================
TEST (FfmpegAudioFormatReader, TheFormatReadsTheListedFilesAndWritesNone)
{
    FfmpegAudioFormat format;
    EXPECT_EQ (format.getFormatName(), "FFMPEG Audio format");
    const juce::StringArray extensions { ".mp3", ".avi", ".mpg", ".mpeg", ".mp4", ".m4v", ".mkv", ".vob", ".flv", ".divx", ".mov",
                                         ".webm", ".wmv", ".cdg", ".gif", ".aac", ".wma", ".m4a", ".m2v", ".ac3", ".mp1", ".mp2" };
    // The comparison covers order and letter case as well as content.
    EXPECT_EQ (format.getFileExtensions(), extensions);
    EXPECT_EQ (format.getPossibleSampleRates(), (juce::Array<int> { 22050, 32000, 44100, 48000 }));
    EXPECT_EQ (format.getPossibleBitDepths(), (juce::Array<int> { 16, 24, 32 }));
    EXPECT_TRUE (format.canDoStereo());
    EXPECT_TRUE (format.canDoMono());
    EXPECT_TRUE (format.isCompressed());
    juce::MemoryOutputStream out;
    // The null result also matters for ownership: a writer would take over the stream and delete
    // it, and this one lives on the stack.
    EXPECT_EQ (format.createWriterFor (&out, 44100.0, 2, 16, {}, 0), nullptr);
}

//==============================================================================
struct DecodeCase
{
    // Becomes part of the test's name, so it has to be unique within the suite and made of
    // letters, digits and underscores.
    const char* name;
    // The extension also picks the container, since ffmpeg chooses its muxer by the output name.
    const char* file;
    int rate;
    // Channels in the encoded file; readerChannels is what the reader must offer, so 6 here with 2
    // there asks for a mix-down.
    int sourceChannels;
    const char* encoderArguments;
    unsigned int readerChannels;
    /** Options for ffmpeg's reference decode: the reader asks decoders that can mix down
        to do it, as this asks the AC-3 one. */
    const char* referenceOptions;
    // How many samples the reader's stated length may differ from the length of ffmpeg's decode.
    int frameSamples;
};

// Lets GoogleTest print the case by name instead of dumping the struct's bytes.
std::ostream& operator<< (std::ostream& os, const DecodeCase& c) { return os << c.name; }

class FfmpegReaderDecode : public FfmpegReaderMedia, public ::testing::WithParamInterface<DecodeCase>
{
};

// Decodes one file three ways: in blocks of 1000 by one reader, in a single read by a second, and
// by ffmpeg itself. The first two must agree exactly, while the third may differ by one 16-bit
// step.
TEST_P (FfmpegReaderDecode, GivesFfmpegsOwnDecodeInBlocksAsInOneRead)
{
    const auto& c = GetParam();
    const auto media = temp.file (c.file);
    ASSERT_TRUE (readerTestMake (readerTestTones (c.sourceChannels, c.rate, 2.0) + " " + c.encoderArguments, media));

    auto reader = readerTestOpen (media);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "FFMPEG Audio format");
    EXPECT_FALSE (reader->isSilent());
    EXPECT_EQ (reader->sampleRate, static_cast<double> (c.rate));
    EXPECT_EQ (reader->numChannels, c.readerChannels);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_TRUE (reader->usesFloatingPointData);

    const int channels = static_cast<int> (c.readerChannels);
    const auto reference = readerTestDecode (media, channels, c.referenceOptions, temp.file ("reference.raw"));
    const auto referenceLength = static_cast<juce::int64> (reference.size()) / channels;
    // Two seconds were generated, so more than one second must come back. This stops the test when
    // the reference decode failed and left nothing to compare.
    ASSERT_GT (referenceLength, c.rate);
    EXPECT_NEAR (static_cast<double> (reader->lengthInSamples), static_cast<double> (referenceLength), c.frameSamples);

    const int length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> blocks (channels, length);
    blocks.clear();
    // 1000 is not a multiple of the codecs' frame sizes, so block edges fall inside decoded frames
    // and the reader must carry the remainder over. The last block is cut short: a length of 88200
    // ends with 200 samples from 88000.
    for (int at = 0; at < length; at += 1000)
        ASSERT_TRUE (reader->read (&blocks, at, juce::jmin (1000, length - at), at, true, true)) << at;
    // Each block starts where the last one ended, so the reader must simply decode on.
    EXPECT_EQ (reader->getNumSeeks(), 0);
    const auto whole = vorx::fixtures::readAll (*readerTestOpen (media), 0, length);

    // The two lengths may differ by up to a frame, so only the part both have is compared.
    const int compared = static_cast<int> (juce::jmin<juce::int64> (length, referenceLength));
    for (int ch = 0; ch < channels; ++ch)
    {
        double cross = 0.0, ours = 0.0, theirs = 0.0;
        float worst = 0.0f;
        for (int i = 0; i < compared; ++i)
        {
            ASSERT_EQ (blocks.getSample (ch, i), whole.getSample (ch, i)) << "channel " << ch << ", sample " << i;
            // The reference is interleaved: in stereo, sample 10 of channel 1 is at index 21.
            const float want = reference[static_cast<size_t> (i * channels + ch)];
            const float got = whole.getSample (ch, i);
            cross += static_cast<double> (got) * want;
            ours += static_cast<double> (got) * got;
            theirs += static_cast<double> (want) * want;
            worst = std::max (worst, std::abs (got - want));
        }
        // Normalised correlation ignores overall gain, which the bound on the worst difference
        // catches instead. Were either side all zeros, the division would give NaN and the check
        // would fail.
        EXPECT_GT (cross / std::sqrt (ours * theirs), 0.9999) << "channel " << ch;
        // The same decoder, so no more than a 16-bit step's rounding apart.
        EXPECT_LE (worst, 1.0f / 32768.0f) << "channel " << ch;
    }
}

// The 96 kHz cases use a rate the format does not list among its possible ones, yet the reader
// must keep it. Both six-channel files must come out as stereo: the AC-3 reference has its decoder
// mix down, while the FLAC one leaves that to -ac 2.
INSTANTIATE_TEST_SUITE_P (
    Media, FfmpegReaderDecode,
    ::testing::Values (DecodeCase { "AacM4aStereo44k", "tones.m4a", 44100, 2, "-c:a aac -b:a 192k", 2, "", 1024 },
                       DecodeCase { "Mp3Mono22k", "tones.mp3", 22050, 1, "-c:a libmp3lame -b:a 64k", 1, "", 1152 },
                       DecodeCase { "Ac3FivePointOne48k", "tones.ac3", 48000, 6, "-c:a ac3 -b:a 448k", 2, "-downmix stereo", 1536 },
                       DecodeCase { "AacMp4Stereo96k", "tones.mp4", 96000, 2, "-c:a aac -b:a 256k", 2, "", 1024 },
                       DecodeCase { "FlacSixChannelsInMkv96k", "tones.mkv", 96000, 6, "-c:a flac", 2, "", 4608 },
                       DecodeCase { "WmaStereo32k", "tones.wma", 32000, 2, "-c:a wmav2 -b:a 128k", 2, "", 2048 },
                       DecodeCase { "Mp2Mono48k", "tones.mp2", 48000, 1, "-c:a mp2 -b:a 128k", 1, "", 1152 }),
    [] (const ::testing::TestParamInfo<DecodeCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (FfmpegReaderMedia, ReadingFromTheMiddleSeeksOnceAndReadingOnDoesNotSeekAgain)
{
    const auto media = temp.file ("tones.m4a");
    // Noise substitution is turned off because the decoder fills such bands with pseudo-random
    // noise, so samples after a jump would not match a straight read.
    ASSERT_TRUE (readerTestMake (readerTestTones (2, 44100, 3.0) + " -c:a aac -aac_pns 0 -b:a 192k", media));
    auto reader = readerTestOpen (media);
    ASSERT_NE (reader, nullptr);
    // Read with a reader of its own, so the one under test still has its position and seek count
    // untouched.
    const auto through = vorx::fixtures::readAll (*readerTestOpen (media), 0, static_cast<int> (reader->lengthInSamples));

    vorx::fixtures::readAll (*reader, 0, 4000);
    EXPECT_EQ (reader->getNumSeeks(), 0);
    const auto middle = vorx::fixtures::readAll (*reader, 70000, 3000);
    EXPECT_EQ (reader->getNumSeeks(), 1);
    // Starts at 73000, exactly where the 3000 samples from 70000 ended, so no second seek may be
    // counted.
    const auto on = vorx::fixtures::readAll (*reader, 73000, 5000);
    EXPECT_EQ (reader->getNumSeeks(), 1);
    for (int ch = 0; ch < 2; ++ch)
    {
        // The tolerance is far below a 16-bit step of about 0.00003, so a single step's difference
        // would fail.
        for (int i = 0; i < 3000; ++i)
            ASSERT_NEAR (middle.getSample (ch, i), through.getSample (ch, 70000 + i), 1.0e-6f) << i;
        for (int i = 0; i < 5000; ++i)
            ASSERT_NEAR (on.getSample (ch, i), through.getSample (ch, 73000 + i), 1.0e-6f) << i;
    }
}

TEST_F (FfmpegReaderMedia, ARequestPastTheEndGetsZerosBeyondTheLength)
{
    const auto media = temp.file ("tones.mp3");
    ASSERT_TRUE (readerTestMake (readerTestTones (2, 44100, 1.0) + " -c:a libmp3lame -b:a 192k", media));
    auto reader = readerTestOpen (media);
    ASSERT_NE (reader, nullptr);
    const auto length = reader->lengthInSamples;
    const auto whole = vorx::fixtures::readAll (*readerTestOpen (media), 0, static_cast<int> (length));

    // Straight to the reader, into rows that hold something else before.
    std::vector<float> left (400, 9.0f), right (400, 9.0f);
    // JUCE passes rows as int pointers even for a reader that delivers floats, hence the casts.
    int* rows[] { reinterpret_cast<int*> (left.data()), reinterpret_cast<int*> (right.data()) };
    // Fills indices 50 to 349 of each row: the file's last 100 samples land at 50 to 149 and zeros
    // must follow from 150. The 9.0 at 49 and 350, a value beyond full scale, shows that nothing
    // was written outside the request.
    EXPECT_TRUE (reader->readSamples (rows, 2, 50, length - 100, 300));
    EXPECT_EQ (left[49], 9.0f);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_NEAR (left[static_cast<size_t> (50 + i)], whole.getSample (0, static_cast<int> (length) - 100 + i), 1.0e-6f) << i;
        ASSERT_NEAR (right[static_cast<size_t> (50 + i)], whole.getSample (1, static_cast<int> (length) - 100 + i), 1.0e-6f) << i;
    }
    for (int i = 150; i < 350; ++i)
    {
        ASSERT_EQ (left[static_cast<size_t> (i)], 0.0f) << i;
        ASSERT_EQ (right[static_cast<size_t> (i)], 0.0f) << i;
    }
    EXPECT_EQ (left[350], 9.0f);
    // This request lies wholly beyond the end, with no real samples to begin with.
    EXPECT_EQ (vorx::fixtures::readAll (*reader, length + 10, 512).getMagnitude (0, 512), 0.0f);
}

TEST_F (FfmpegReaderMedia, ReadersOnSeveralThreadsAtOnceEachGiveTheReadThrough)
{
    const auto media = temp.file ("tones.m4a");
    ASSERT_TRUE (readerTestMake (readerTestTones (2, 44100, 2.0) + " -c:a aac -aac_pns 0 -b:a 160k", media));
    auto reference = readerTestOpen (media);
    ASSERT_NE (reference, nullptr);
    const int length = static_cast<int> (reference->lengthInSamples);
    const auto through = vorx::fixtures::readAll (*reference, 0, length);

    // Each opens, seeks and closes while the others do: the wrapper's locks keep FFmpeg's
    // shared state whole.
    constexpr int threads = 4;
    // Each thread writes only its own element and the main thread reads them after joining, so no
    // lock is needed.
    std::array<int, threads> differing {};
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
        readers.emplace_back ([&, t] {
            for (int round = 0; round < 3; ++round)
            {
                auto reader = readerTestOpen (media);
                if (reader == nullptr)
                {
                    // A failed open counts as a difference, so it cannot pass unnoticed.
                    ++differing[static_cast<size_t> (t)];
                    continue;
                }
                // Spreads the starting points and keeps each below half the length, so a read of
                // half the length stays inside the file. With a length of 88200, thread 3 in round
                // 2 gets 53783 % 44100 = 9683.
                const int start = (t * 7919 + round * 15013) % (length / 2);
                const auto got = vorx::fixtures::readAll (*reader, start, length / 2);
                for (int i = 0; i < length / 2; ++i)
                    if (std::abs (got.getSample (0, i) - through.getSample (0, start + i)) > 1.0e-6f)
                    {
                        ++differing[static_cast<size_t> (t)];
                        // One count per round is enough, so a thread's total says how many of its
                        // three rounds went wrong.
                        break;
                    }
            }
        });
    // The threads use this function's locals by reference, so they must all have ended before the
    // results are read or the locals go away.
    for (auto& reader : readers)
        reader.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ (differing[static_cast<size_t> (t)], 0) << "thread " << t;
}

//==============================================================================
enum class SilentLength
{
    containerLessOneFrame, // the container's duration less one video frame
    lastVideoPacketEnd     // streamed, so no container duration: the end of the last video packet
};

struct SilentCase
{
    const char* name;
    const char* file;
    const char* ffmpegArguments;
    SilentLength length;
    /** The AVI's audio is renamed to a WAVE format tag FFmpeg has no decoder for. */
    bool undecodableAudio;
};

std::ostream& operator<< (std::ostream& os, const SilentCase& c) { return os << c.name; }

class FfmpegReaderSilence : public FfmpegReaderMedia, public ::testing::WithParamInterface<SilentCase>
{
protected:
    /** Gives the first audio stream's WAVE format tag a value no decoder is known for. */
    static bool renameAudioCodec (const juce::File& avi)
    {
        juce::MemoryBlock bytes;
        if (! avi.loadFileAsData (bytes))
            return false;
        auto* data = static_cast<char*> (bytes.getData());
        // A view with an explicit size, so the search does not stop at the zero bytes a binary
        // file is full of.
        const std::string_view all (data, bytes.getSize());
        const auto audioHeader = all.find ("auds");
        // Searching on from the audio stream's header skips the video stream's own format chunk,
        // which comes earlier in the file.
        const auto format = audioHeader == std::string_view::npos ? audioHeader : all.find ("strf", audioHeader);
        if (format == std::string_view::npos || format + 10 > all.size())
            return false;
        // The chunk's four-letter name and four-byte size take 8 bytes, so the format tag is the
        // two bytes after them. The file's size stays the same, so its other offsets still hold.
        data[format + 8] = 0x77;
        data[format + 9] = 0x77;
        return avi.replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** The length the reader must give, from what ffprobe tells of the file. */
    static juce::int64 expectedLength (const juce::File& file, SilentLength rule)
    {
        if (rule == SilentLength::containerLessOneFrame)
        {
            const auto info = readerTestProbe (file, "format=duration:stream=codec_type,avg_frame_rate");
            const double duration = info["format"]["duration"].toString().getDoubleValue();
            // ffprobe gives the rate as a fraction such as 25/1. Stream 0 is the video, also in
            // the case that has sound, as its video input comes first.
            const auto rate = juce::StringArray::fromTokens (info["streams"][0]["avg_frame_rate"].toString(), "/", "");
            const double fps = rate[0].getDoubleValue() / rate[1].getDoubleValue();
            // For a duration of 2 s at 25 frames per second this is 88200 - 1764 = 86436. Each
            // term is rounded on its own, which can differ by a sample from rounding the
            // difference.
            return std::llround (duration * 44100.0) - std::llround (44100.0 / fps);
        }
        const auto info = readerTestProbe (file, "format=duration:packet=pts_time,duration_time");
        // Makes sure the streamed file really lacks a duration; otherwise the case would not test
        // the fallback to packets.
        EXPECT_FALSE (info["format"].hasProperty ("duration"));
        const auto& last = info["packets"][info["packets"].size() - 1];
        // A last packet at 1.96 s lasting 0.04 s ends at 2 s, which makes 88200 samples.
        const double end = last["pts_time"].toString().getDoubleValue() + last["duration_time"].toString().getDoubleValue();
        return std::llround (end * 44100.0);
    }
};

TEST_P (FfmpegReaderSilence, AVideoWithoutUsableSoundReadsAsSilenceOfItsLength)
{
    const auto& c = GetParam();
    const auto media = temp.file (c.file);
    // The length rule also decides how the file is made, since only writing to a pipe leaves the
    // duration out.
    const bool made = c.length == SilentLength::lastVideoPacketEnd ? readerTestStream (c.ffmpegArguments, media) : readerTestMake (c.ffmpegArguments, media);
    ASSERT_TRUE (made);
    ASSERT_TRUE (! c.undecodableAudio || renameAudioCodec (media));
    // Taken after the renaming, so it describes the file the reader gets, and before stderr is
    // captured, so nothing ffprobe prints can mix with the reader's message.
    const auto expected = expectedLength (media, c.length);

    ::testing::internal::CaptureStderr();
    auto reader = readerTestOpen (media);
    const auto errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ (errors, c.undecodableAudio ? "Unsupported codec!\n" : "");

    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->isSilent());
    // Silence has a fixed form of 44100 Hz stereo, also for the file whose undecodable track is a
    // mono sine.
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->lengthInSamples, expected);

    std::vector<float> left (1200, 9.0f), right (1200, 9.0f);
    int* rows[] { reinterpret_cast<int*> (left.data()), reinterpret_cast<int*> (right.data()) };
    // The request lies inside the clip, so these zeros are the silence itself and not padding past
    // the end. Indices 99 and 1100 must keep their old value.
    EXPECT_TRUE (reader->readSamples (rows, 2, 100, 20000, 1000));
    for (int i = 100; i < 1100; ++i)
        ASSERT_TRUE (left[static_cast<size_t> (i)] == 0.0f && right[static_cast<size_t> (i)] == 0.0f) << i;
    EXPECT_EQ (left[99], 9.0f);
    EXPECT_EQ (left[1100], 9.0f);
}

// The streamed case names its muxer with -f matroska, because a pipe has no extension for ffmpeg
// to go by.
INSTANTIATE_TEST_SUITE_P (
    Media, FfmpegReaderSilence,
    ::testing::Values (SilentCase { "AviWithoutSound", "clip.avi", "-f lavfi -i color=c=red:s=32x32:r=25:d=2 -c:v mpeg4", SilentLength::containerLessOneFrame, false },
                       SilentCase { "WebmWithoutSound", "clip.webm", "-f lavfi -i color=c=blue:s=32x32:r=10:d=1 -c:v libvpx",
                                    SilentLength::containerLessOneFrame, false },
                       SilentCase { "AnimatedGif", "clip.gif", "-f lavfi -i color=c=green:s=32x32:r=10:d=2", SilentLength::containerLessOneFrame, false },
                       SilentCase { "StreamedMkvWithoutDuration", "clip.mkv", "-f lavfi -i color=c=red:s=32x32:r=25:d=2 -c:v mpeg4 -f matroska",
                                    SilentLength::lastVideoPacketEnd, false },
                       SilentCase { "AviWithAnUndecodableAudioCodec", "odd.avi",
                                    "-f lavfi -i color=c=red:s=32x32:r=25:d=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:v mpeg4 -c:a pcm_s16le",
                                    SilentLength::containerLessOneFrame, true }),
    [] (const ::testing::TestParamInfo<SilentCase>& info) { return std::string (info.param.name); });
//==============================================================================
/** Media damaged byte by byte (a short, seeded mutation run): every damaged copy either
    opens or is refused, and an opened one reads to its end, from the start and after a
    jump, with every delivered sample finite and within full scale. */
struct MutationCase
{
    const char* name;
    const char* fileName;
    const char* arguments;
};

class FfmpegReaderMutations : public FfmpegReaderMedia, public ::testing::WithParamInterface<MutationCase>
{
};

TEST_P (FfmpegReaderMutations, DamagedMediaAreRefusedOrReadWithinFullScale)
{
    const auto& c = GetParam();
    const auto original = temp.file (c.fileName);
    ASSERT_TRUE (readerTestMake (c.arguments, original));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (original.loadFileAsData (bytes));
    // Without this, a reader that refused everything would pass every round below.
    ASSERT_NE (readerTestOpen (original), nullptr) << "the undamaged file reads";

    // A fixed seed repeats the same sequence of damage on each run, so a failing round can be
    // reproduced from the same input bytes.
    juce::Random random (0x5eed);
    int opened = 0;
    for (int round = 0; round < 40; ++round)
    {
        // Starts from a clean copy each round, so damage does not pile up.
        auto damaged = bytes;
        auto* data = static_cast<uint8_t*> (damaged.getData());
        // Between 1 and 24 writes; fewer bytes may really change, as a write can hit the same
        // place again or store the value already there.
        const int flips = 1 + random.nextInt (24);
        for (int f = 0; f < flips; ++f)
            data[random.nextInt (static_cast<int> (damaged.getSize()))] = static_cast<uint8_t> (random.nextInt (256));
        // Every fourth round, 3, 7 and on to 39, also cuts the file at a random point, possibly
        // down to nothing. Resizing may move the block, so the data pointer must not be used after
        // this.
        if (round % 4 == 3)
            damaged.setSize (static_cast<size_t> (random.nextInt (static_cast<int> (damaged.getSize()))));
        const auto file = temp.file (juce::String (round) + "-" + c.fileName);
        ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

        auto reader = readerTestOpen (file);
        if (reader == nullptr)
            continue;
        ++opened;
        SCOPED_TRACE (round);
        ASSERT_LE (reader->numChannels, 2u);
        ASSERT_GT (reader->sampleRate, 0.0);
        // A lying header may claim hours: the checks read its first seconds and a jump.
        const auto length = static_cast<int> (juce::jmin<juce::int64> (reader->lengthInSamples, 5 * 96000));
        // From the start, then a jump to the middle, then back to the start, so the same reader
        // has to go backwards after reaching the end.
        for (const auto start : { juce::int64 { 0 }, juce::int64 { length / 2 }, juce::int64 { 0 } })
        {
            const auto read = vorx::fixtures::readAll (*reader, start, length - static_cast<int> (start));
            for (int ch = 0; ch < read.getNumChannels(); ++ch)
                for (int i = 0; i < read.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (read.getSample (ch, i)) && std::abs (read.getSample (ch, i)) <= 1.0f)
                        << "channel " << ch << " sample " << i;
        }
    }
    // Only goes into the test report; no particular number of damaged files has to open.
    RecordProperty ("opened", opened);
}

// The AVI without sound puts damaged files through the silent path, and the WebM has its audio
// packets interleaved with video.
INSTANTIATE_TEST_SUITE_P (
    Cases, FfmpegReaderMutations,
    ::testing::Values (MutationCase { "AacM4a", "tones.m4a", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a aac" },
                       MutationCase { "Mp3", "tones.mp3", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a libmp3lame" },
                       MutationCase { "Ac3FivePointOne", "tones.ac3", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 6 -c:a ac3" },
                       MutationCase { "WebmWithVorbis", "clip.webm",
                                      "-f lavfi -i color=c=red:s=32x32:r=25:d=4 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 -c:v libvpx -c:a libvorbis -b:a 192k" },
                       MutationCase { "AviWithoutSound", "clip.avi", "-f lavfi -i color=c=red:s=32x32:r=25:d=1 -c:v mpeg4" }),
    [] (const ::testing::TestParamInfo<MutationCase>& info) { return std::string (info.param.name); });
} // namespace
