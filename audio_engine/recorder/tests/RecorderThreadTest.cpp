/*
 * Drives a recorder thread with synthetic audio through its device callback, then opens the files
 * it wrote and compares them with what went in. The signal is a pure function of channel and
 * sample index, so an expected value can be recomputed at a given position instead of being
 * stored. RtSession carries the usual order: configure, open outputs, unpause, start writing,
 * feed, finish writing, then stopAll, whose result and error list tell whether the recording
 * succeeded. Other tests take these steps by hand to leave one out or look between them. Faults
 * are injected through wrapped streams, formats, a process file size limit and a fake free-space
 * probe.
 */
#include "audio_engine/formats/CompressedWriterFormats.h"
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/recorder/RecorderCallback.h"
#include "audio_engine/recorder/RecorderThread.h"
#include "audio_engine/recording/AsynchronousOutputStream.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include <sys/resource.h>

namespace
{
// At this rate the 441 Hz sine has a period of exactly 100 samples, so whole periods fit round
// sample counts.
constexpr double rtRate = 44100.0;

// Left: a 441 Hz sine at -6 dB; right: a slow ramp, so swapped or shifted channels show.
float rtSignal (int channel, juce::int64 i)
{
    // The phase is computed from the absolute index, not accumulated, so blocks of different sizes
    // join without a step. Index 25 gives the peak of 0.5 and index 100 is back at zero.
    if (channel == 0)
        return 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double) i / rtRate));
    // Runs from -0.8 at index 0 to 0.7996 at 3999, then jumps back. One sample moves it by 0.0004,
    // about 13 steps of a 16-bit value, so a shift of a single sample changes the expected
    // integer.
    return static_cast<float> ((i % 4000) - 2000) / 2500.0f;
}

// Full scale is 32767 here, while rtReadBack multiplies by 32768 because the reader divides by
// that. The ramp's first value of -0.8 becomes -26213.6 and rounds to -26214.
int rtSixteenBit (float x) { return (int) juce::jlimit (-32767.0, 32767.0, std::nearbyint ((double) x * 32767.0)); }

/** A recorder thread writing into a temporary folder, fed like the audio thread feeds it. */
struct RtSession
{
    // Declared before the thread and so destroyed after it: the recorder is gone before its folder
    // object is.
    quelbrane_testing::TempFolder temp;
    vorx::RecorderThread thread;
    // Absolute index of the next sample. It carries over between calls to feed, so a second call
    // continues the signal where the first ended.
    juce::int64 fed = 0;

    explicit RtSession (int channels = 2)
    {
        thread.setOutputFolder (temp.file ("recordings"));
        thread.setFileNamePrefix ("take");
        // One bit per channel, from bit 0 up: 2 channels give 3, 4 give 15 and 12 give 4095.
        thread.setInputChannels ((juce::int64) ((1 << channels) - 1));
        // In this mode a feed that meets a full ring waits for the writer. Tests about lost
        // samples must turn it off again before they feed.
        thread.setNonRealtime (true);
        thread.prepare (rtRate, 512);
    }

    // The deferred-start setting is read in here, so it has to be made before this call. The
    // result is only that of opening the outputs; the two later steps run either way, which is why
    // callers assert on it.
    bool start (std::unique_ptr<juce::AudioFormat> format, int outputs = vorx::RecorderThread::outputA)
    {
        const bool ok = thread.startOutputs (std::move (format), core::Flags (outputs));
        // A deferred start leaves the thread paused until sound arrives; otherwise recording
        // begins with the first block fed.
        thread.setPaused (thread.isDeferredStart());
        thread.startWriting();
        return ok;
    }

    /** Feeds `count` samples of every channel in blocks of `blockSize`. */
    void feed (juce::int64 count, int blockSize = 512, int channels = 2,
               std::function<float (int, juce::int64)> signal = rtSignal)
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        for (juce::int64 done = 0; done < count;)
        {
            // The last block carries only the rest: 1000 samples in blocks of 300 go out as 300,
            // 300, 300 and 100.
            const int n = (int) juce::jmin<juce::int64> (blockSize, count - done);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, signal (ch, fed + i));
            // The length passed is n, so samples left in the buffer from an earlier, longer block
            // are not part of a short last one. No output channels are offered.
            thread.audioDeviceIOCallbackWithContext (buffer.getArrayOfReadPointers(), channels, nullptr, 0, n, {});
            fed += n;
            done += n;
        }
    }

    /** Stops like the recorder does and returns the stem of output `index`. */
    juce::File stop (bool expectSuccess = true, int index = 0)
    {
        // Read while the output is still started, so the returned file does not depend on what
        // closing does to the list of paths.
        const auto path = thread.getOutputPaths()[index];
        // Finishing is expected to succeed even for a recording that went wrong; the failure is
        // reported by stopAll, which is what expectSuccess describes.
        EXPECT_TRUE (thread.finishWriting());
        EXPECT_EQ (thread.stopAll(), expectSuccess) << thread.getErrors().joinIntoString ("\n");
        return juce::File (path);
    }
};

// Gives null when the file is missing or no basic format can read it. The reader belongs to the
// caller and does not need the local format manager afterwards.
std::unique_ptr<juce::AudioFormatReader> rtOpen (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

/** Reads a 16-bit stem back as integers. */
std::vector<std::vector<int>> rtReadBack (const juce::File& file)
{
    // An unreadable file gives an empty result rather than a failure, so tests check for two
    // channels before they index into it.
    auto reader = rtOpen (file);
    if (reader == nullptr)
        return {};
    // The whole file is held in memory at once, with its length narrowed to int, which suits
    // recordings of a few seconds.
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    std::vector<std::vector<int>> result ((size_t) buffer.getNumChannels());
    // The reader delivers a stored 16-bit integer as that integer over 32768, so scaling back and
    // rounding restores it: -26214 in the file is -26214 here.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            result[(size_t) ch].push_back ((int) std::lround (buffer.getSample (ch, i) * 32768.0));
    return result;
}

// The name becomes the suffix of the test's name, so it must be unique within its list and made of
// letters and digits.
struct RtFormatCase
{
    const char* name;
    // A factory rather than a format, because starting an output takes ownership and a test
    // parameter has to stay copyable.
    std::function<std::unique_ptr<juce::AudioFormat>()> make;
};

class RecorderThreadLosslessFormats : public ::testing::TestWithParam<RtFormatCase>
{
};

// More than the ring holds, in small blocks at full speed and a tail shorter than a block:
// every sample must reach the file, in order, exactly.
TEST_P (RecorderThreadLosslessFormats, RecordsEverySampleOfAnOfflineRender)
{
    RtSession session;
    ASSERT_TRUE (session.start (GetParam().make()));
    // Over three times the ring's capacity, so the feed can only finish if the writer drains the
    // ring while it is being filled and its storage is reused.
    const juce::int64 total = vorx::RecorderThread::fifoCapacity * 3 + 1234;
    session.feed (total, 64);
    const auto file = session.stop();

    const auto samples = rtReadBack (file);
    // The channel count and length are asserted first because the loops below index without
    // checks. ASSERT_EQ then ends the test at the first wrong sample, so one shift does not print
    // thousands of failures.
    ASSERT_EQ (samples.size(), 2u);
    ASSERT_EQ ((juce::int64) samples[0].size(), total);
    for (int ch = 0; ch < 2; ++ch)
        for (juce::int64 i = 0; i < total; ++i)
            ASSERT_EQ (samples[(size_t) ch][(size_t) i], rtSixteenBit (rtSignal (ch, i))) << "channel " << ch << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (
    Formats, RecorderThreadLosslessFormats,
    ::testing::Values (RtFormatCase { "Wav", [] { return std::make_unique<juce::WavAudioFormat>(); } },
                       RtFormatCase { "Aiff", [] { return std::make_unique<juce::AiffAudioFormat>(); } },
                       RtFormatCase { "Flac", [] { return std::make_unique<juce::FlacAudioFormat>(); } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (RecorderThread, RecordsOggVorbisWithinCodecTolerance)
{
    RtSession session;
    ASSERT_TRUE (session.start (std::make_unique<juce::OggVorbisAudioFormat>()));
    const juce::int64 total = 100000;
    // Both channels get the sine, without the ramp and its jump every 4000 samples. Only the first
    // channel is compared below.
    session.feed (total, 256, 2, [] (int, juce::int64 i) { return rtSignal (0, i); });
    const auto file = session.stop();
    EXPECT_TRUE (file.hasFileExtension ("ogg"));

    auto reader = rtOpen (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, total);
    juce::AudioBuffer<float> buffer (2, (int) total);
    reader->read (&buffer, 0, (int) total, 0, true, true);
    // Sums of squares over 1000 whole periods: the level comes to 100000 * 0.125 = 12500, so the
    // error sum must stay below 12.5 to pass at -30 dB. The comparison is sample by sample, so it
    // also checks alignment: a shift of one sample alone gives an error near -24 dB and fails.
    double error = 0.0, level = 0.0;
    for (int i = 0; i < (int) total; ++i)
    {
        const double expected = rtSignal (0, i);
        error += juce::square (buffer.getSample (0, i) - expected);
        level += juce::square (expected);
    }
    EXPECT_LT (10.0 * std::log10 (error / level), -30.0); // signal-to-error ratio above 30 dB
}

// AAC frames are 1024 samples and the encoder adds its priming delay; what is heard must be
// the whole render at the level that went in.
TEST (RecorderThread, RecordsAacInMp4ByDurationAndLevel)
{
    RtSession session;
    ASSERT_TRUE (session.start (std::make_unique<vorx::AACWriterUMCAudioFormat>()));
    const juce::int64 total = 88200;
    session.feed (total, 512, 2, [] (int, juce::int64 i) { return rtSignal (0, i); });
    const auto file = session.stop();
    EXPECT_TRUE (file.hasFileExtension ("m4a"));

    juce::AudioFormatManager formats;
    vorx::registerMediaFormats (formats);
    auto opened = vorx::openMediaReader (file.getFullPathName(), formats);
    ASSERT_NE (opened.reader, nullptr);
    // One frame of rounding plus 2048 samples, together 3072 or about 70 ms at this rate.
    EXPECT_NEAR ((double) opened.reader->lengthInSamples, (double) total, 1024.0 + 2048.0);
    juce::AudioBuffer<float> buffer (2, (int) total);
    opened.reader->read (&buffer, 0, (int) total, 0, true, true);
    // The level is measured from 4096 to 84104, leaving 4096 samples out at both ends, where delay
    // and padding would lower it. RMS ignores phase, so the encoder's delay does not matter; the
    // expected value is about 0.354.
    EXPECT_NEAR (buffer.getRMSLevel (0, 4096, (int) total - 8192), 0.5f / std::sqrt (2.0f), 0.03f);
}

TEST (RecorderThread, StoppingWritesTheTailShorterThanABlock)
{
    RtSession session;
    ASSERT_TRUE (session.start (std::make_unique<juce::WavAudioFormat>()));
    session.feed (1000, 100);
    const auto samples = rtReadBack (session.stop());
    ASSERT_EQ (samples.size(), 2u);
    ASSERT_EQ (samples[1].size(), 1000u);
    // The very last sample of the ramp: (999 - 2000) / 2500 = -0.4004, stored as -13120. A tail
    // that was dropped or shifted would not end on it.
    EXPECT_EQ (samples[1][999], rtSixteenBit (rtSignal (1, 999)));
}

// Without a consumer a device keeps pushing past the ring; it must not wait, and the loss
// must surface when the recording closes while what was queued is still kept.
TEST (RecorderThread, AFullRingInRealTimeReportsTheLostSamples)
{
    RtSession session;
    // Replaces the mode set by the session; otherwise the feed would wait on a ring that nothing
    // empties.
    session.thread.setNonRealtime (false);
    // Opened directly instead of through start, which would also call startWriting and let a
    // writer drain the ring.
    ASSERT_TRUE (session.thread.startOutputs (std::make_unique<juce::WavAudioFormat>(), core::Flags (1)));
    session.thread.setPaused (false);
    session.feed (vorx::RecorderThread::fifoCapacity + 5000, 500);
    // The ring has to be filled to its last sample, so that the loss is exactly the 5000 fed
    // beyond its capacity.
    EXPECT_EQ (session.thread.getQueuedSamples(), vorx::RecorderThread::fifoCapacity);
    // Writing was never started, so the queued samples reach the file only through the finishing
    // step inside stop.
    const auto file = session.stop (false);
    EXPECT_TRUE (session.thread.getErrors().joinIntoString (" ").contains ("5000 samples"));
    const auto samples = rtReadBack (file);
    ASSERT_EQ (samples.size(), 2u);
    EXPECT_EQ ((int) samples[0].size(), vorx::RecorderThread::fifoCapacity);
}

/** WAV whose file stream fails once `limit` bytes were written, like a failing disk. */
class RtFailingWav : public juce::WavAudioFormat
{
public:
    class Stream : public juce::OutputStream
    {
    public:
        Stream (juce::OutputStream* inner, size_t limit) : inner (inner), limit (limit) {}
        void flush() override { inner->flush(); }
        bool setPosition (juce::int64 p) override { return inner->setPosition (p); }
        juce::int64 getPosition() override { return inner->getPosition(); }
        bool write (const void* data, size_t size) override
        {
            // A write that would cross the limit is refused whole and not counted, so a later,
            // smaller one can still pass: with 90000 of 100000 bytes used, 16384 are refused but
            // 44 go through. Bytes rewritten after a seek count again.
            if (written + size > limit)
                return false;
            written += size;
            return inner->write (data, size);
        }

    private:
        std::unique_ptr<juce::OutputStream> inner;
        size_t limit, written = 0;
    };

    using juce::WavAudioFormat::createWriterFor;
    // Overriding one overload would hide the others of the base class; the using declaration keeps
    // them callable.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* out, double rate, unsigned int channels, int bits,
                                              const juce::StringPairArray& metadata, int quality) override
    {
        // The wrapper takes over the file stream and the writer takes over the wrapper. At 4 bytes
        // per 16-bit stereo frame the limit falls near 25000 frames, so a test using this format
        // must feed more than that.
        return juce::WavAudioFormat::createWriterFor (new Stream (out, 100000), rate, channels, bits, metadata, quality);
    }
};

TEST (RecorderThread, AWriteErrorIsReportedWhenTheRecordingCloses)
{
    RtSession session;
    ASSERT_TRUE (session.start (std::make_unique<RtFailingWav>()));
    session.feed (vorx::RecorderThread::blockSize * 4, 512);
    // The write is refused while recording, but the failure is expected only here, at the close,
    // together with the file's name.
    const auto file = session.stop (false);
    const auto errors = session.thread.getErrors().joinIntoString (" ");
    EXPECT_TRUE (errors.contains ("failed")) << errors;
    EXPECT_TRUE (errors.contains (file.getFileName())) << errors;
}

/** Caps the size of every file this process writes, like a small volume filling up. */
struct RtFileSizeLimit
{
    explicit RtFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error the recorder can report. It has to be in place
        // before the limit is.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = saved;
        // Only the soft limit is lowered. The hard limit stays, so an ordinary process may raise
        // the soft one back in restore.
        limited.rlim_cur = bytes;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }
    ~RtFileSizeLimit() { restore(); }
    // Lifts the limit before the old signal handler returns, so no write can meet the limit with
    // the default handler in place. A repeated call skips the limit and only sets the same handler
    // again.
    void restore()
    {
        if (active)
            setrlimit (RLIMIT_FSIZE, &saved);
        active = false;
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
    bool active = false;
};

TEST (RecorderThread, AFullVolumeEndsTheStemWithItsMessageAndKeepsWhatWasWritten)
{
    RtSession session;
    ASSERT_TRUE (session.start (std::make_unique<juce::WavAudioFormat>()));
    const auto path = session.thread.getOutputPaths()[0];
    {
        // The limit applies to the whole process, so it lives in its own scope. Finishing and
        // stopping happen inside it, and the file is closed while the volume is still full; the
        // destructor also lifts it when the test is skipped.
        RtFileSizeLimit limit (200000);
        if (! limit.active)
            GTEST_SKIP() << "the file size limit cannot be set here";
        session.feed (vorx::RecorderThread::blockSize * 4, 512);
        EXPECT_TRUE (session.thread.finishWriting());
        EXPECT_FALSE (session.thread.stopAll());
    }
    const auto errors = session.thread.getErrors().joinIntoString (" ");
    EXPECT_TRUE (errors.contains ("failed")) << errors;

    juce::AudioFormatManager formats;
    vorx::registerMediaFormats (formats);
    auto opened = vorx::openMediaReader (path, formats);
    ASSERT_NE (opened.reader, nullptr);
    const auto length = (int) opened.reader->lengthInSamples;
    // At least one whole block must have survived. The upper bound is 200000 bytes over 4 bytes
    // per stereo frame, 50000 frames.
    EXPECT_GT (length, vorx::RecorderThread::blockSize);
    EXPECT_LE (length, 200000 / 4);
    juce::AudioBuffer<float> buffer (2, length);
    opened.reader->read (&buffer, 0, length, 0, true, true);
    // A step of 997 shares no factor with the 100-sample period, so the checks land on different
    // points of the sine instead of repeating one.
    for (int i = 0; i < length; i += 997)
        ASSERT_EQ ((int) std::lround (buffer.getSample (0, i) * 32768.0), rtSixteenBit (rtSignal (0, i))) << i;
}

TEST (RecorderThread, ADiskRunningOutOfSpacePausesAndKeepsTheStemsReadable)
{
    RtSession session;
    std::atomic<int> probes { 0 };
    session.thread.setFreeSpaceProbe ([&probes] (const juce::File&) -> juce::int64 {
        // The first two calls report 1 GiB and the third and later ones 500000 bytes. Three blocks
        // in the file below match one call per written block, so probing at another moment would
        // change the expected length.
        return ++probes <= 2 ? juce::int64 (1) << 30 : 500000;
    });
    ASSERT_TRUE (session.start (std::make_unique<juce::WavAudioFormat>()));
    session.feed (vorx::RecorderThread::blockSize * 5, 512);
    const auto file = session.stop (false);

    EXPECT_TRUE (session.thread.getErrors().joinIntoString (" ").contains ("is full"));
    const auto samples = rtReadBack (file);
    ASSERT_EQ (samples.size(), 2u);
    // The block that crossed the limit is written; everything after it is held back.
    ASSERT_EQ ((int) samples[0].size(), vorx::RecorderThread::blockSize * 3);
    EXPECT_EQ (samples[0][100], rtSixteenBit (rtSignal (0, 100)));
}

// The aux input triggers the start; the silence before it never reaches the mix stem.
TEST (RecorderThread, ADeferredStartBeginsWithTheFirstBlockOfSound)
{
    // Twelve channels, because the signal below uses indices 10 and 11 as the aux input.
    RtSession session (12);
    session.thread.setDeferredStart (true);
    ASSERT_TRUE (session.start (std::make_unique<juce::WavAudioFormat>(), vorx::RecorderThread::outputMix));
    // A whole number of blocks, so the start falls on a block edge and the recording begins
    // exactly at this sample.
    const juce::int64 soundFrom = vorx::RecorderThread::blockSize * 2;
    // The other channels sound from the first sample, which shows that they do not trigger the
    // start. The aux level of 0.001 is about 33 steps of a 16-bit value: quiet, but not silence.
    const auto signal = [soundFrom] (int ch, juce::int64 i) {
        if (ch >= 10)
            return i >= soundFrom ? 0.001f : 0.0f;
        return rtSignal (ch % 2, i);
    };
    session.feed (vorx::RecorderThread::blockSize * 5, 512, 12, signal);
    const auto samples = rtReadBack (session.stop (true, 2));
    ASSERT_EQ (samples.size(), 2u);
    // Five blocks fed less the two with a silent aux input. The two checks after it show that the
    // file begins with the signal at soundFrom, not at zero.
    ASSERT_EQ ((juce::int64) samples[0].size(), vorx::RecorderThread::blockSize * 3);
    EXPECT_EQ (samples[0][0], rtSixteenBit (rtSignal (0, soundFrom)));
    EXPECT_EQ (samples[1][7], rtSixteenBit (rtSignal (1, soundFrom + 7)));
}

TEST (RecorderThread, AStopWithoutAudioDeletesTheEmptyFileAndReportsFailure)
{
    RtSession session;
    ASSERT_TRUE (session.start (std::make_unique<juce::WavAudioFormat>()));
    // Nothing was fed, so finishing still succeeds while stopAll reports failure. The path was
    // taken beforehand, which lets the test look for the deleted file.
    const auto file = session.stop (false);
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (session.thread.getErrors().joinIntoString (" ").contains ("Nothing was recorded"));
}

TEST (RecorderThread, StartingOutputs)
{
    RtSession session (4);
    auto& thread = session.thread;
    const auto folder = session.temp.file ("recordings");

    // No output is asked for, so the call fails and must leave no file behind.
    EXPECT_FALSE (thread.startOutputs (nullptr, core::Flags (0)));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);

    ASSERT_TRUE (thread.startOutputs (std::make_unique<juce::WavAudioFormat>(), core::Flags (1 | 2)));
    // Asking again for outputs that are already open succeeds and opens nothing new: the folder
    // still holds two files.
    ASSERT_TRUE (thread.startOutputs (nullptr, core::Flags (1 | 2)));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
    EXPECT_TRUE (thread.getOutputPaths()[1].endsWith ("take Channel B.wav"));

    thread.setPaused (false);
    thread.startWriting();
    session.feed (vorx::RecorderThread::blockSize + 10, 512, 4);
    ASSERT_TRUE (thread.finishWriting());
    // Copied before the next call, which drops output B and empties its path.
    const juce::File channelB (thread.getOutputPaths()[1]);
    // Leaving B out of the set ends only that output. Its file must already be complete and
    // readable here, with the tail of 10 samples, while the recorder has not been stopped yet.
    EXPECT_TRUE (thread.startOutputs (nullptr, core::Flags (1)));
    EXPECT_TRUE (thread.getOutputPaths()[1].isEmpty());
    EXPECT_EQ (rtReadBack (channelB)[0].size(), (size_t) vorx::RecorderThread::blockSize + 10);
    EXPECT_TRUE (thread.stopAll());

    // An empty folder setting makes the start fail.
    thread.setOutputFolder (juce::File());
    EXPECT_FALSE (thread.startOutputs (nullptr, core::Flags (1)));
}

TEST (RecorderThread, QualityOptionNames)
{
    vorx::RecorderThread thread;
    // Without a format the number itself is the name. With one, numbering begins at 1 and is
    // clamped to the list: 1 and 0 both give the first option, 1000 the last.
    EXPECT_EQ (thread.getQualityOptionName (3), "3");
    thread.setFormat (std::make_unique<juce::OggVorbisAudioFormat>());
    const auto options = juce::OggVorbisAudioFormat().getQualityOptions();
    EXPECT_EQ (thread.getQualityOptionName (1), options[0]);
    EXPECT_EQ (thread.getQualityOptionName (0), options[0]);
    EXPECT_EQ (thread.getQualityOptionName (1000), options[options.size() - 1]);
}

TEST (RecorderCallback, ForwardsEveryBlockAndCountsRecordedTime)
{
    vorx::RecorderThread thread;
    thread.setInputChannels (3);
    // Nothing drains the ring in this test, so the calls must not wait for room, however many
    // blocks are pushed.
    thread.setNonRealtime (false);
    vorx::RecorderCallback callback (&thread);
    callback.prepare (44100.0, 441);
    thread.setPaused (false);

    juce::AudioBuffer<float> buffer (2, 441);
    buffer.clear();
    // Far more than ten blocks within one millisecond: none may be dropped.
    for (int i = 0; i < 100; ++i)
        callback.audioDeviceIOCallbackWithContext (buffer.getArrayOfReadPointers(), 2, nullptr, 0, 441, {});
    // 100 blocks of 441 samples are 44100, one second of audio. Time is counted from samples, not
    // from the clock, as the loop runs far faster than real time.
    EXPECT_EQ (thread.getQueuedSamples(), 44100);
    EXPECT_EQ (callback.getRecordedSeconds(), 1);

    callback.prepare (44100.0, 441);
    for (int i = 0; i < 1000; ++i)
        callback.audioDeviceIOCallbackWithContext (buffer.getArrayOfReadPointers(), 2, nullptr, 0, 441, {});
    // 1000 blocks are 441000 samples, ten seconds. It is not eleven because prepare sets the count
    // back to zero.
    EXPECT_EQ (callback.getRecordedSeconds(), 10);
    EXPECT_DOUBLE_EQ (callback.getRecordedMilliseconds(), 10000.0);

    // On hold the block still reaches the ring but is not counted as recorded time.
    callback.prepare (44100.0, 441);
    thread.setPaused (true);
    callback.audioDeviceIOCallbackWithContext (buffer.getArrayOfReadPointers(), 2, nullptr, 0, 441, {});
    // Only the last block is queued, so prepare also emptied the ring of what the earlier loops
    // left in it.
    EXPECT_EQ (thread.getQueuedSamples(), 441);
    EXPECT_EQ (callback.getRecordedSeconds(), 0);
}
} // namespace

namespace
{
// Returns an empty set if the process cannot be started. Looking up a missing key gives an empty
// string, so the caller's comparisons fail instead of crashing.
juce::StringPairArray rtProbe (const juce::File& file)
{
    juce::StringPairArray values;
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                             "stream=codec_name,channels,sample_rate:format=duration", "-of", "default=nw=1",
                                             file.getFullPathName() }))
        return values;
    // The nw=1 option drops the section wrappers, leaving plain lines such as channels=2. Lines
    // without an equals sign are skipped, and the split is at the first one.
    for (const auto& line : juce::StringArray::fromLines (process.readAllProcessOutput()))
        if (line.contains ("="))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    return values;
}

struct RtProbeCase
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioFormat>()> make;
    const char* codec;
    // In seconds, unlike the sample counts used elsewhere. 0.001 is about 44 samples, so one lost
    // 512-sample block, 11.6 ms, already fails; the AAC case allows 3072 samples, about 0.07.
    double durationTolerance;
};

class RecorderThreadOutsideReader : public ::testing::TestWithParam<RtProbeCase>
{
};

TEST_P (RecorderThreadOutsideReader, SeesTheCodecLayoutRateAndDuration)
{
    if (! juce::File ("/usr/bin/ffprobe").existsAsFile())
        GTEST_SKIP() << "ffprobe is not installed";
    RtSession session;
    ASSERT_TRUE (session.start (GetParam().make()));
    // 66150 samples at 44100 per second are the 1.5 seconds expected below.
    session.feed (66150, 512);
    const auto values = rtProbe (session.stop());
    EXPECT_EQ (values["codec_name"], GetParam().codec);
    EXPECT_EQ (values["channels"], "2");
    EXPECT_EQ (values["sample_rate"], "44100");
    EXPECT_NEAR (values["duration"].getDoubleValue(), 1.5, GetParam().durationTolerance);
}

// The codec names also pin the byte order: WAV holds little-endian samples, AIFF big-endian ones.
INSTANTIATE_TEST_SUITE_P (
    Formats, RecorderThreadOutsideReader,
    ::testing::Values (
        RtProbeCase { "Wav", [] { return std::make_unique<juce::WavAudioFormat>(); }, "pcm_s16le", 0.001 },
        RtProbeCase { "Aiff", [] { return std::make_unique<juce::AiffAudioFormat>(); }, "pcm_s16be", 0.001 },
        RtProbeCase { "Flac", [] { return std::make_unique<juce::FlacAudioFormat>(); }, "flac", 0.001 },
        RtProbeCase { "Ogg", [] { return std::make_unique<juce::OggVorbisAudioFormat>(); }, "vorbis", 0.001 },
        RtProbeCase { "Aac", [] { return std::make_unique<vorx::AACWriterUMCAudioFormat>(); }, "aac", (1024.0 + 2048.0) / 44100.0 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace

namespace
{
// A second record on output A, writing to a file of the test's own, hears exactly what the
// stem hears; a null stream or an index outside the six outputs is refused.
TEST (RecorderThread, AddedOutputsShareTheirOutputsAudio)
{
    RtSession session;
    ASSERT_TRUE (session.start (std::make_unique<juce::WavAudioFormat>()));
    // Taken before the copy is added, because the output then reports the path given for the copy
    // instead.
    const juce::File stem (session.thread.getOutputPaths()[0]);
    auto* format = session.thread.getFormat();
    EXPECT_FALSE (session.thread.addOutput (nullptr, format, 0, "A", "none"));
    // Valid indices run from 0 to 5, so 6 is the first one refused.
    EXPECT_FALSE (session.thread.addOutput (std::make_unique<juce::MemoryOutputStream>(), format, 6, "A", "none"));

    const auto copy = session.temp.file ("copy.wav");
    ASSERT_TRUE (session.thread.addOutput (copy.createOutputStream(), format, 0, "A", copy.getFullPathName()));
    EXPECT_EQ (session.thread.getOutputPaths()[0], copy.getFullPathName());
    // Blocks of 300 and a tail of 777 samples, so both files depend on the last partial block
    // being written to them.
    session.feed (vorx::RecorderThread::blockSize + 777, 300);
    session.stop();

    const auto fromStem = rtReadBack (stem);
    ASSERT_EQ (fromStem.size(), 2u);
    EXPECT_EQ (fromStem[0].size(), (size_t) vorx::RecorderThread::blockSize + 777);
    EXPECT_EQ (rtReadBack (copy), fromStem);
}

// The dump never replaces a file that is there: it takes the next free name, and the output
// keeps reporting its stem.
TEST (RecorderThread, AnAudioDumpTakesTheNextFreeNameAndKeepsTheExistingFile)
{
    RtSession session;
    const auto folder = session.temp.file ("recordings");
    // Created by hand because the file occupying the first name has to exist before recording
    // starts.
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("audiodump1.wav").replaceWithText ("keep me"));
    ASSERT_TRUE (session.start (std::make_unique<juce::WavAudioFormat>()));
    const auto stemPath = session.thread.getOutputPaths()[0];

    auto* format = session.thread.getFormat();
    // This overload opens its own file. It refuses a missing format and a negative index, and
    // unlike the overload taking a stream it leaves the reported path alone.
    EXPECT_FALSE (session.thread.addOutput (nullptr, 0, "A"));
    EXPECT_FALSE (session.thread.addOutput (format, -1, "A"));
    ASSERT_TRUE (session.thread.addOutput (format, 0, "A"));
    EXPECT_EQ (session.thread.getOutputPaths()[0], stemPath);
    session.feed (5000, 512);
    session.stop();

    EXPECT_EQ (folder.getChildFile ("audiodump1.wav").loadFileAsString(), "keep me");
    const auto dump = rtReadBack (folder.getChildFile ("audiodump1 (2).wav"));
    ASSERT_EQ (dump.size(), 2u);
    EXPECT_EQ (dump, rtReadBack (juce::File (stemPath)));
}

// A dump on an output nobody started still records that output's pair.
TEST (RecorderThread, AnAudioDumpRecordsAnOutputOfItsOwn)
{
    RtSession session (4);
    // No stem is started here, so the format has to be set separately, and the unpausing and start
    // of writing are done by hand below.
    session.thread.setFormat (std::make_unique<juce::AiffAudioFormat>());
    ASSERT_TRUE (session.thread.addOutput (session.thread.getFormat(), 1, "B"));
    const juce::File dump (session.thread.getOutputPaths()[1]);
    // The number in the name is the output index plus one, and the extension follows the format.
    // With no stem on this output, the reported path is the dump's.
    EXPECT_EQ (dump.getFileName(), "audiodump2.aiff");
    session.thread.setPaused (false);
    session.thread.startWriting();
    // Output B is the second pair: the sine and the ramp go there, silence to the first.
    session.feed (3000, 512, 4, [] (int ch, juce::int64 i) { return ch >= 2 ? rtSignal (ch - 2, i) : 0.0f; });
    session.stop (true, 1);

    const auto samples = rtReadBack (dump);
    ASSERT_EQ (samples.size(), 2u);
    ASSERT_EQ (samples[0].size(), 3000u);
    EXPECT_EQ (samples[0][1234], rtSixteenBit (rtSignal (0, 1234)));
    EXPECT_EQ (samples[1][2999], rtSixteenBit (rtSignal (1, 2999)));
}

/** A stream that fails like a disk: writes after `writeLimit` bytes, or every seek. */
class RtInjectedStream : public juce::OutputStream
{
public:
    RtInjectedStream (size_t writeLimit, bool seeksFail) : writeLimit (writeLimit), seeksFail (seeksFail) {}
    void flush() override {}
    bool setPosition (juce::int64 p) override { return ! seeksFail && memory.setPosition (p); }
    juce::int64 getPosition() override { return memory.getPosition(); }
    bool write (const void* data, size_t size) override
    {
        // Compares with the size of the data, not the position, so rewriting bytes after a seek
        // back is charged like growth and can be refused close to the limit.
        if (memory.getDataSize() + size > writeLimit)
            return false;
        return memory.write (data, size);
    }

private:
    juce::MemoryOutputStream memory;
    size_t writeLimit;
    bool seeksFail;
};

/** A format that cannot make a writer (the stream stays the caller's). */
class RtRefusingFormat : public juce::WavAudioFormat
{
public:
    using juce::WavAudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                              int) override
    {
        // No writer is made and the stream is left untouched, which stands for a format that
        // rejects the settings.
        return nullptr;
    }
};

struct RtErrorCase
{
    const char* name;
    // In bytes. Cases that should fail for another reason use 1 GiB, far above what the test
    // feeds.
    size_t writeLimit;
    bool seeksFail;
    bool formatRefuses;
    const char* message;
};

class RecorderThreadErrorsAtClose : public ::testing::TestWithParam<RtErrorCase>
{
};

// Whatever goes wrong below the writer (a write, the seek that rewrites the header) or in
// the format itself, the recording reports it when it closes, naming the file.
TEST_P (RecorderThreadErrorsAtClose, ReportsTheFailureNamingTheFile)
{
    const auto& c = GetParam();
    RtSession session;
    // Both formats stay alive past stopAll, so the bare pointer handed over below is valid
    // whenever the writer is made.
    RtRefusingFormat refusing;
    juce::WavAudioFormat wav;
    juce::AudioFormat* format = c.formatRefuses ? static_cast<juce::AudioFormat*> (&refusing) : &wav;
    // Adding succeeds even with the refusing format; like the other failures, that one is expected
    // to show at the close.
    ASSERT_TRUE (session.thread.addOutput (std::make_unique<RtInjectedStream> (c.writeLimit, c.seeksFail), format, 0, "A",
                                           "injected.wav"));
    session.thread.setPaused (false);
    session.thread.startWriting();
    // Two blocks must come to more than 50000 bytes, 12500 stereo frames, or the WriteFails case
    // would not reach its limit.
    session.feed (vorx::RecorderThread::blockSize * 2, 512);
    EXPECT_TRUE (session.thread.finishWriting());
    EXPECT_FALSE (session.thread.stopAll());
    const auto errors = session.thread.getErrors().joinIntoString (" ");
    EXPECT_TRUE (errors.contains (c.message)) << errors;
    EXPECT_TRUE (errors.contains ("injected.wav")) << errors;
}

INSTANTIATE_TEST_SUITE_P (
    Failures, RecorderThreadErrorsAtClose,
    ::testing::Values (RtErrorCase { "WriteFails", 50000, false, false, "failed" },
                       RtErrorCase { "SeekFails", 1u << 30, true, false, "failed" },
                       RtErrorCase { "FormatRefusesTheWriter", 1u << 30, false, true, "could not write" }),
    [] (const auto& info) { return std::string (info.param.name); });

/** WAV whose writer cannot get past its first block until the test opens the gate, like a
    disk that stalls: the ring behind it fills up. */
class RtGatedWav : public juce::WavAudioFormat
{
public:
    class Stream : public juce::OutputStream
    {
    public:
        Stream (juce::OutputStream* inner, juce::WaitableEvent& gate) : inner (inner), gate (gate) {}
        void flush() override { inner->flush(); }
        bool setPosition (juce::int64 p) override { return inner->setPosition (p); }
        juce::int64 getPosition() override { return inner->getPosition(); }
        bool write (const void* data, size_t size) override
        {
            // The header and the first block start below position 1000 and pass; a write after
            // them waits. The 20-second limit keeps a failed test from hanging for good.
            if (inner->getPosition() > 1000)
                gate.wait (20000);
            return inner->write (data, size);
        }

    private:
        std::unique_ptr<juce::OutputStream> inner;
        // Refers to the gate inside the format, so the format has to outlive the streams it
        // wrapped.
        juce::WaitableEvent& gate;
    };

    using juce::WavAudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* out, double rate, unsigned int channels, int bits,
                                              const juce::StringPairArray& metadata, int quality) override
    {
        return juce::WavAudioFormat::createWriterFor (new Stream (out, gate), rate, channels, bits, metadata, quality);
    }

    // Manual reset: once signalled it stays open, so later writes pass too. An event that reset
    // itself would hold the next write again.
    juce::WaitableEvent gate { true };
};

// An offline render meeting a full ring waits for the writer instead of dropping the block;
// once the writer moves again every sample arrives, in order.
TEST (RecorderThread, AFullRingMakesAnOfflineRenderWaitForTheWriter)
{
    RtSession session;
    auto gated = std::make_unique<RtGatedWav>();
    // Taken before the format is moved into the recorder. Moving the pointer leaves the object
    // where it is, so the reference holds while the recorder keeps the format.
    auto& gate = gated->gate;
    ASSERT_TRUE (session.start (std::move (gated)));
    const juce::int64 total = vorx::RecorderThread::fifoCapacity * 2;
    std::atomic<bool> rendered { false };
    // The feed is going to block, so it needs a thread of its own while the test watches the ring.
    std::thread renderer ([&] {
        session.feed (total, 512);
        rendered = true;
    });

    // The writer holds one block; the ring fills behind it and the render stops there.
    const auto full = vorx::RecorderThread::fifoCapacity;
    // Polls for up to five seconds, since the time the ring takes to fill depends on the machine.
    for (int i = 0; i < 500 && session.thread.getQueuedSamples() < full; ++i)
        juce::Thread::sleep (10);
    // EXPECT and not ASSERT until the join: an early return would destroy a joinable std::thread,
    // which terminates the process.
    EXPECT_EQ (session.thread.getQueuedSamples(), full);
    // Gives a render that does not wait the time to finish and be caught by the next check.
    juce::Thread::sleep (100);
    EXPECT_FALSE (rendered.load());

    // Must come before the join, or the renderer would stay blocked behind the held writer.
    gate.signal();
    renderer.join();
    const auto samples = rtReadBack (session.stop());
    ASSERT_EQ (samples.size(), 2u);
    ASSERT_EQ ((juce::int64) samples[0].size(), total);
    for (juce::int64 i = 0; i < total; i += 101)
        ASSERT_EQ (samples[1][(size_t) i], rtSixteenBit (rtSignal (1, i))) << i;
}

TEST (RecorderThread, ItsEndReleasesTheSharedWriterThreadUnlessAnotherOwnerStillHasAStreamOpen)
{
    // The last field is the expected state of the shared thread once the session is destroyed.
    struct Row
    {
        bool otherStreamOpen;
        bool writerThreadRemains;
    };
    for (const auto row : { Row { false, false }, Row { true, true } })
    {
        // Declared before the stream that writes into it, so it is destroyed later.
        juce::MemoryOutputStream elsewhere;
        std::unique_ptr<vorx::AsynchronousOutputStream> other;
        if (row.otherStreamOpen)
            other = std::make_unique<vorx::AsynchronousOutputStream> (&elsewhere, false);
        {
            // The inner scope ends the session before the check below. The shared thread still
            // exists after stop; it is the destructor that gives it up.
            RtSession session;
            ASSERT_TRUE (session.start (std::make_unique<juce::WavAudioFormat>()));
            session.feed (44100);
            EXPECT_TRUE (session.stop().existsAsFile());
            EXPECT_TRUE (vorx::SharedAsynchronousOutputStreamThread::hasInstance());
        }
        EXPECT_EQ (vorx::SharedAsynchronousOutputStreamThread::hasInstance(), row.writerThreadRemains) << row.otherStreamOpen;
        if (other != nullptr)
        {
            // The other owner's stream is still served by the thread that stayed.
            const char bytes[] = "still written";
            other->write (bytes, sizeof (bytes));
            // Waits up to ten seconds for the background thread to write the bytes; the count of
            // 14 includes the terminating zero.
            for (int i = 0; i < 1000 && other->getPendingBytes() > 0; ++i)
                juce::Thread::sleep (10);
            EXPECT_EQ (other->getPendingBytes(), 0u);
            // Closed first, since the shared thread may be deleted only once no stream uses it.
            // Deleting it here keeps it from remaining for later tests.
            other.reset();
            EXPECT_EQ (elsewhere.getDataSize(), sizeof (bytes));
            EXPECT_TRUE (vorx::SharedAsynchronousOutputStreamThread::deleteInstanceIfUnused());
        }
    }
}
} // namespace
