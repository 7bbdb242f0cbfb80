/*
 * Exercises the 16-bit in-memory copy that SampleMemoryReadWriterFromReader makes of a source
 * reader: how it fills in chunks, what a read gives before the filling is done, and how the copy
 * is written to a stream with a completion callback. NoiseReader supplies values that can be
 * computed from their position, so firstMismatch can check a read without a stored reference.
 * Copies built with false as the last argument are filled by the test through loadNextChunk; the
 * others fill by themselves in the background. Completions arrive on the message thread, so a test
 * has to pump messages to see them.
 */
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/readers/ExtendedSampleMemoryReadWriter.h"
#include "audio_engine/readers/MediaFormatTrasher.h"
#include "audio_engine/readers/SampleMemoryReadWriter.h"
#include "audio_engine/readers/SharedSampleMemoryWritingThread.h"
#include "audio_engine/tests/TestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace vorx;

namespace sample_memory_tests
{
constexpr float lsb = 1.0f / 32768.0f;

/** A sample value in 16-bit steps that differs from its neighbours, so a copy shifted by
    any number of samples is caught. Channel 1 is the negation. */
float noiseValue (juce::int64 position, int channel)
{
    // The upper half of the low 32 bits gives 0 to 65535, so each value is a whole multiple of 1 /
    // 32768 and exact as a float. Position 0 gives hash 0: channel 0 is -1 and channel 1 is +1,
    // one step above the highest 16-bit value, which the tolerance of one step in firstMismatch
    // takes in.
    const auto hash = static_cast<std::uint32_t> (position * 2654435761u) >> 16;
    const float v = (static_cast<float> (hash) - 32768.0f) / 32768.0f;
    return channel == 0 ? v : -v;
}

/** A reader of noiseValue, silent outside [0, length); counts the threads reading it at
    once, which must never be more than one. */
class NoiseReader : public juce::AudioFormatReader
{
public:
    NoiseReader (juce::int64 length, double rate = 44100.0, int channels = 2) : juce::AudioFormatReader (nullptr, "Noise")
    {
        sampleRate = rate;
        lengthInSamples = length;
        numChannels = static_cast<unsigned int> (channels);
        bitsPerSample = 32;
        // With this flag set, JUCE treats the int pointers handed to readSamples as pointers to
        // float, hence the reinterpret_cast there.
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int n) override
    {
        // The counter goes up before any sample is written and down after the last one, so two
        // threads inside at the same time leave overlapped set for good.
        if (++readersInside > 1)
            overlapped = true;
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                for (int i = 0; i < n; ++i)
                {
                    const auto p = start + i;
                    reinterpret_cast<float*> (dest[c])[destOffset + i] = p < 0 || p >= lengthInSamples ? 0.0f : noiseValue (p, c);
                }
        --readersInside;
        return true;
    }

    std::atomic<int> readersInside { 0 };
    std::atomic<bool> overlapped { false };
};

/** Checks n read samples from start against the source, within a number of 16-bit
    steps; the first mismatch, or -1. */
juce::int64 firstMismatch (const juce::AudioBuffer<float>& read, juce::int64 start, int n, juce::int64 length, float steps = 1.0f)
{
    // Channel 0 is checked whole before channel 1. The 0.01 on top of the steps leaves room for
    // float rounding, so a difference of exactly the allowed steps passes.
    for (int c = 0; c < read.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
        {
            const auto p = start + i;
            const float expected = p < 0 || p >= length ? 0.0f : noiseValue (p, c);
            if (std::abs (read.getSample (c, i) - expected) > (steps + 0.01f) * lsb)
            {
                ADD_FAILURE() << "channel " << c << " at " << p << ": " << read.getSample (c, i) * 32768.0f << " instead of " << expected * 32768.0f;
                return p;
            }
        }
    return -1;
}

/** A written 16-bit file may lie one more step below the copy: JUCE's writers round a
    positive float above one half to the step beneath it. */
constexpr float fileSteps = 2.0f;

// Records what the callback of writeToFile delivers. The object goes in as the void pointer and
// has to outlive the write.
struct Completion
{
    std::atomic<int> calls { 0 };
    juce::String errorText;
    SampleMemoryReadWriter* memory = nullptr;
    bool onMessageThread = false;

    static void record (void* self, SampleMemoryReadWriter* memory, const juce::String& errorText)
    {
        auto& c = *static_cast<Completion*> (self);
        c.errorText = errorText;
        c.memory = memory;
        c.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Raised last: waiters look only at this atomic, so once it is above 0 the plain fields
        // written before it can be read. Counting instead of setting a flag shows a completion
        // that comes twice.
        ++c.calls;
    }
};

bool waitForCompletion (const Completion& completion)
{
    // Pumping rather than sleeping is needed, since the completion is delivered on the message
    // thread and this is that thread.
    return quelbrane_testing::pumpUntil ([&] { return completion.calls.load() > 0; }, 30000);
}

bool waitUntilFilled (SampleMemoryReadWriterFromReader& memory)
{
    // Both are awaited, because having the last sample and having let go of the source are
    // separate states; a test that checks the source's use count afterwards needs the second.
    return quelbrane_testing::pumpUntil ([&] { return memory.getLoadedSamples() == memory.lengthInSamples && ! memory.holdsSource(); }, 30000);
}

std::unique_ptr<juce::AudioFormatReader> openWritten (const juce::File& file)
{
    // The manager is needed only to find the format; the reader goes on without it. Null comes
    // back when none of JUCE's basic formats can open the file.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

/** An output stream that accepts a number of bytes and fails every write after them. */
class FailingStream : public juce::OutputStream
{
public:
    explicit FailingStream (juce::int64 capacity) : capacity (capacity) {}
    void flush() override {}
    bool setPosition (juce::int64 p) override
    {
        position = p;
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write (const void*, size_t bytes) override
    {
        // The limit is held against the end position of the write, so bytes rewritten after a seek
        // back, as a WAV writer does with its header, don't count twice. A refused write leaves
        // the position where it was.
        if (position + static_cast<juce::int64> (bytes) > capacity)
            return false;
        position += static_cast<juce::int64> (bytes);
        return true;
    }

private:
    juce::int64 capacity;
    juce::int64 position = 0;
};
} // namespace sample_memory_tests

using namespace sample_memory_tests;

TEST (SampleMemory, IsReadableWhileItFillsAndAReaderThreadFindsTheSource)
{
    constexpr juce::int64 length = 44100 * 12;
    SampleMemoryReadWriterFromReader memory (new NoiseReader (length), 0, length, 44100.0, 0);
    ASSERT_EQ (memory.lengthInSamples, length);

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, straddling { 0 }, failures { 0 };
    std::atomic<juce::int64> mismatchAt { -1 };
    std::thread reader ([&] {
        // A fixed seed repeats the same random numbers in each run; where the filled edge stands
        // at each read still depends on timing.
        std::mt19937 random (7);
        juce::AudioBuffer<float> out (2, 20000);
        while (! stop.load() && mismatchAt.load() < 0)
        {
            // Taken before the read. With 65,536 samples filled, the start falls between 55,536
            // and 75,535, and a length of up to 20,000 often carries the range over the edge.
            const auto filled = memory.getLoadedSamples();
            // Around the filled edge mostly, where memory and rendering meet.
            const auto start = juce::jlimit<juce::int64> (-100, length - 1, filled - 10000 + static_cast<juce::int64> (random() % 20000));
            const int n = 1 + static_cast<int> (random() % 20000);
            out.clear();
            if (! memory.read (&out, 0, n, start, true, true))
                ++failures;
            if (start < filled && start + n > filled)
                ++straddling;
            if (const auto bad = firstMismatch (out, start, n, length); bad >= 0)
                mismatchAt = bad;
            ++reads;
        }
    });
    // The result is kept and asserted only after the join: ASSERT_TRUE leaves the function at
    // once, and destroying a std::thread that is still joinable ends the program.
    const bool filled = waitUntilFilled (memory);
    stop = true;
    reader.join();

    ASSERT_TRUE (filled);
    EXPECT_EQ (mismatchAt.load(), -1);
    EXPECT_EQ (failures.load(), 0);
    EXPECT_GT (reads.load(), 0);
    EXPECT_GT (straddling.load(), 0);

    auto all = fixtures::readAll (memory, 0, static_cast<int> (length));
    EXPECT_EQ (firstMismatch (all, 0, static_cast<int> (length), length), -1);
    bool complete = false;
    EXPECT_EQ (memory.getLoadingProgress (complete), juce::Range<double> (0.0, 1.0));
    EXPECT_TRUE (complete);
}

TEST (SampleMemory, ARangeAcrossTheFilledEdgeComesFromMemoryThenFromTheSource)
{
    SampleMemoryReadWriterFromReader memory (new NoiseReader (200000), 0, 200000, 44100.0, 0, false);
    // The only chunk loaded: samples 0 to 65,535 are in memory and the rest has to come from the
    // source.
    ASSERT_TRUE (memory.loadNextChunk());
    ASSERT_EQ (memory.getLoadedSamples(), SampleMemoryReadWriterFromReader::plainFillChunk);
    bool complete = true;
    EXPECT_NEAR (memory.getLoadingProgress (complete).getEnd(), 65536.0 / 200000.0, 1e-12);
    EXPECT_FALSE (complete);

    auto out = fixtures::readAll (memory, 60000, 10000);
    EXPECT_EQ (firstMismatch (out, 60000, 10000, 200000), -1);
    // Memory holds 16-bit steps (a positive k / 32768 is stored one step lower), rendering
    // gives the source's exact floats: each sample shows where it came from.
    int wrongOrigin = 0;
    for (int i = 0; i < 10000; ++i)
    {
        // Only positive values show the origin, so the others are skipped. Samples 60,000 to
        // 65,535 should be one step low and 65,536 to 69,999 exact; both are multiples of 1 /
        // 32768, so the floats can be compared without a tolerance.
        const float exact = noiseValue (60000 + i, 0);
        if (exact > 0.0f)
            wrongOrigin += out.getSample (0, i) != (60000 + i < 65536 ? exact - lsb : exact);
    }
    EXPECT_EQ (wrongOrigin, 0);
}

struct EdgeReadCase
{
    juce::int64 start;
    int count;
    bool expected;
};

class SampleMemoryEdges : public ::testing::TestWithParam<EdgeReadCase>
{
};

TEST_P (SampleMemoryEdges, ReadsOutsideTheCopyAreSilence)
{
    const auto c = GetParam();
    constexpr juce::int64 length = 70000;
    SampleMemoryReadWriterFromReader memory (new NoiseReader (length), 0, length, 44100.0, 0, false);
    // Loads two chunks, 65,536 and 4,464 samples, until loadNextChunk answers false.
    while (memory.loadNextChunk())
    {
    }
    int* dest[2];
    juce::AudioBuffer<float> out (2, c.count);
    out.clear();
    for (int ch = 0; ch < 2; ++ch)
        dest[ch] = reinterpret_cast<int*> (out.getWritePointer (ch));
    EXPECT_EQ (memory.readSamples (dest, 2, 0, c.start, c.count), c.expected);
    EXPECT_EQ (firstMismatch (out, c.start, c.count, length), -1);
}

// A range that begins before the copy is answered with true, even -30 to -11, which misses it
// altogether; one that begins at or after the end gives false. From 69,990 on, ten samples are
// audio and ten silence.
INSTANTIATE_TEST_SUITE_P (Ranges, SampleMemoryEdges,
                          ::testing::Values (EdgeReadCase { -10, 20, true }, EdgeReadCase { -30, 20, true }, EdgeReadCase { 69990, 20, true },
                                             EdgeReadCase { 70000, 10, false }, EdgeReadCase { 900000, 10, false }, EdgeReadCase { 0, 70000, true }));

TEST (SampleMemory, ACopyOfAPartCountsTheBytesItHoldsAndGivesThemBack)
{
    // The count is global, so the test looks at the difference: 20,000 samples x 2 channels x 2
    // bytes = 80,000, counted from construction on, before a single chunk is loaded.
    const auto before = cachedAudioBytes.load();
    {
        // Sample 0 of the copy is sample 30,000 of the source; firstMismatch knows no such shift,
        // so the values are compared one by one below.
        SampleMemoryReadWriterFromReader memory (new NoiseReader (100000), 30000, 20000, 44100.0, 0, false);
        EXPECT_EQ (memory.lengthInSamples, 20000);
        EXPECT_EQ (cachedAudioBytes.load() - before, 20000 * 2 * 2);
        EXPECT_EQ (memory.getAvailableRange(), juce::Range<juce::int64> (0, 20000));
        EXPECT_EQ (memory.getExpectedLength(), 20000);
        ASSERT_TRUE (memory.loadNextChunk());
        auto out = fixtures::readAll (memory, 0, 20000);
        for (int i = 0; i < 20000; i += 101)
            EXPECT_NEAR (out.getSample (1, i), noiseValue (30000 + i, 1), 1.01f * lsb);
    }
    EXPECT_EQ (cachedAudioBytes.load(), before);
}

struct CopyShapeCase
{
    double sourceRate;
    // Both count samples at sourceRate, while expectedLength counts them at targetRate.
    juce::int64 start, length;
    double targetRate;
    int sourceChannels;
    juce::int64 expectedLength;
    unsigned int expectedChannels;
};

class SampleMemoryShapes : public ::testing::TestWithParam<CopyShapeCase>
{
};

TEST_P (SampleMemoryShapes, TheCopyCountsTargetRateSamplesOfAtMostTwoChannels)
{
    const auto c = GetParam();
    SampleMemoryReadWriterFromReader memory (new NoiseReader (200000, c.sourceRate, c.sourceChannels), c.start, c.length, c.targetRate, 0, false);
    EXPECT_EQ (memory.lengthInSamples, c.expectedLength);
    EXPECT_EQ (memory.getExpectedLength(), c.expectedLength);
    EXPECT_EQ (memory.numChannels, c.expectedChannels);
    EXPECT_EQ (memory.sampleRate, c.targetRate);
    EXPECT_EQ (memory.getMemoryBytes(), c.expectedLength * c.expectedChannels * 2);
    while (memory.loadNextChunk())
    {
    }
    bool complete = false;
    memory.getLoadingProgress (complete);
    EXPECT_TRUE (complete);
}

// 48,000 samples at 48 kHz last one second and become 44,100; one second of mono at 22,050 Hz
// becomes 44,100 and stays mono; six channels are cut to two. An empty copy must still end its
// fill loop and report itself complete.
INSTANTIATE_TEST_SUITE_P (Shapes, SampleMemoryShapes,
                          ::testing::Values (CopyShapeCase { 44100.0, 0, 100000, 44100.0, 2, 100000, 2 }, CopyShapeCase { 48000.0, 0, 48000, 44100.0, 2, 44100, 2 },
                                             CopyShapeCase { 22050.0, 1000, 22050, 44100.0, 1, 44100, 1 }, CopyShapeCase { 44100.0, 0, 1000, 44100.0, 6, 1000, 2 },
                                             CopyShapeCase { 44100.0, 0, 0, 44100.0, 2, 0, 2 }));

TEST (SampleMemory, TwelveSemitonesTransposeByAnOctaveInSteps1024)
{
    constexpr int length = 44100;
    const auto tone = fixtures::makeTone (441.0, 0.5f, 44100.0, length);
    // Holds a reference to the buffer, so tone has to outlive the copy that reads through it;
    // being declared first, it does.
    struct ToneReader : juce::AudioFormatReader
    {
        explicit ToneReader (const juce::AudioBuffer<float>& b) : juce::AudioFormatReader (nullptr, "Tone"), audio (b)
        {
            sampleRate = 44100.0;
            lengthInSamples = b.getNumSamples();
            numChannels = 2;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }
        bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int n) override
        {
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    for (int i = 0; i < n; ++i)
                    {
                        const auto p = start + i;
                        reinterpret_cast<float*> (dest[c])[destOffset + i] = p >= 0 && p < lengthInSamples ? audio.getSample (c, static_cast<int> (p)) : 0.0f;
                    }
            return true;
        }
        const juce::AudioBuffer<float>& audio;
    };

    SampleMemoryReadWriterFromReader memory (new ToneReader (tone), 0, length, 44100.0, 12, false);
    EXPECT_NEAR (memory.getTranspositionPitch(), 2.0f, 1e-5f);
    ASSERT_TRUE (memory.loadNextChunk());
    // A transposed copy moves on in steps of 1,024 samples, unlike the 65,536 of a plain one.
    EXPECT_EQ (memory.getFillChunk(), 1024);
    EXPECT_EQ (memory.getLoadedSamples(), 1024);
    while (memory.loadNextChunk())
    {
    }
    ASSERT_EQ (memory.getLoadedSamples(), length);
    // An octave up turns 441 Hz into 882 Hz while the length stays the same. The measured window
    // drops 8,192 samples at each end of the 44,100, leaving 27,716.
    auto out = fixtures::readAll (memory, 0, length);
    // The engine's start-up latency is left out of the measurement.
    EXPECT_NEAR (fixtures::estimateFrequency (out.getReadPointer (0, 8192), length - 16384, 44100.0), 882.0, 882.0 * 0.02);
    EXPECT_NEAR (fixtures::peakLevel (out.getReadPointer (0, 8192), length - 16384), 0.5f, 0.1f);
}

TEST (SampleMemory, TenSecondsAreWrittenAsWavInSevenStepsThenCompleted)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("take.wav");
    SampleMemoryReadWriterFromReader memory (new NoiseReader (441000), 0, 441000, 44100.0, 0);
    Completion completion;
    // The stream changes hands only when writeToFile returns true. The unique_ptr lets go after
    // that, and the refused call below can be given a stream on the stack.
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    ASSERT_TRUE (memory.writeToFile (stream.get(), "wav", 44100.0, 2, 16, &Completion::record, &completion));
    stream.release();
    // One write at a time: a second one is refused until the first has been completed.
    juce::MemoryOutputStream second;
    // The first write can't have completed yet: its completion needs the message pump, which
    // hasn't run since the write began.
    EXPECT_FALSE (memory.writeToFile (&second, "wav", 44100.0, 2, 16, &Completion::record, &completion));
    EXPECT_TRUE (memory.isWriting());

    ASSERT_TRUE (waitForCompletion (completion));
    EXPECT_EQ (completion.calls.load(), 1);
    EXPECT_TRUE (completion.errorText.isEmpty());
    EXPECT_EQ (completion.memory, &memory);
    EXPECT_TRUE (completion.onMessageThread);
    EXPECT_EQ (memory.getWriteSteps(), 7);  // six of 65536 and one of 47784

    auto written = openWritten (file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->lengthInSamples, 441000);
    EXPECT_EQ (written->numChannels, 2u);
    EXPECT_EQ (written->bitsPerSample, 16u);
    auto back = fixtures::readAll (*written, 0, 441000);
    EXPECT_EQ (firstMismatch (back, 0, 441000, 441000, fileSteps), -1);
}

struct SampleMemoryFormatCase
{
    const char* name;
    // JUCE looks for a reader by the file's extension, so this has to suit the format that name
    // selects.
    const char* fileName;
    const char* formatRead;
    bool lossless;
};

class SampleMemoryFormats : public ::testing::TestWithParam<SampleMemoryFormatCase>
{
};

TEST_P (SampleMemoryFormats, TheNamePicksTheFormatIgnoringCase)
{
    const auto c = GetParam();
    fixtures::TempFolder temp;
    const auto file = temp.file (c.fileName);
    constexpr int length = 100000;
    SampleMemoryReadWriterFromReader memory (new NoiseReader (length), 0, length, 44100.0, 0);
    Completion completion;
    auto* stream = new juce::FileOutputStream (file);
    ASSERT_TRUE (memory.writeToFile (stream, c.name, 44100.0, 2, 16, &Completion::record, &completion));
    ASSERT_TRUE (waitForCompletion (completion));
    EXPECT_TRUE (completion.errorText.isEmpty());

    auto written = openWritten (file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getFormatName(), juce::String (c.formatRead));
    EXPECT_EQ (written->numChannels, 2u);
    EXPECT_EQ (written->sampleRate, 44100.0);
    // A lossless file must match sample for sample within fileSteps; for Ogg Vorbis only the
    // length is checked, to within 2,048 samples.
    if (c.lossless)
    {
        EXPECT_EQ (written->lengthInSamples, length);
        auto back = fixtures::readAll (*written, 0, length);
        EXPECT_EQ (firstMismatch (back, 0, length, length, fileSteps), -1);
    }
    else
    {
        EXPECT_NEAR (static_cast<double> (written->lengthInSamples), length, 2048.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Names, SampleMemoryFormats,
                          ::testing::Values (SampleMemoryFormatCase { "wav", "a.wav", "WAV file", true }, SampleMemoryFormatCase { "Take.WAV", "b.wav", "WAV file", true },
                                             SampleMemoryFormatCase { "aif", "c.aif", "AIFF file", true }, SampleMemoryFormatCase { "x.aiff", "d.aiff", "AIFF file", true },
                                             SampleMemoryFormatCase { "FLAC", "e.flac", "FLAC file", true }, SampleMemoryFormatCase { "ogg", "f.ogg", "Ogg-Vorbis file", false }));

TEST (SampleMemory, ANameWithoutAKnownFormatWritesNothingAndCallsNothing)
{
    SampleMemoryReadWriterFromReader memory (new NoiseReader (1000), 0, 1000, 44100.0, 0);
    Completion completion;
    // None of these picks a format that can be written. Each refusal leaves the stream, which
    // lives on the stack, to the caller and without a byte in it.
    for (auto* name : { "mp3", "", "take.txt", "wa v" })
    {
        juce::MemoryOutputStream stream;
        EXPECT_FALSE (memory.writeToFile (&stream, name, 44100.0, 2, 16, &Completion::record, &completion)) << name;
        EXPECT_EQ (stream.getDataSize(), 0u);
    }
    // A known format that gives no writer for the request.
    juce::MemoryOutputStream stream;
    // JUCE's WAV format has no 12-bit depth, so it gives no writer.
    EXPECT_FALSE (memory.writeToFile (&stream, "wav", 44100.0, 2, 12, &Completion::record, &completion));
    // Runs what is already queued, so a completion posted by mistake would be counted before the
    // check for 0.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (completion.calls.load(), 0);
    EXPECT_FALSE (memory.isWriting());
}

class SampleMemoryWriteErrors : public ::testing::TestWithParam<juce::int64>
{
};

TEST_P (SampleMemoryWriteErrors, AFailedWriteReachesTheCallbackOnTheMessageThread)
{
    SampleMemoryReadWriterFromReader memory (new NoiseReader (300000), 0, 300000, 44100.0, 0);
    Completion completion;
    // Even a stream with no room is accepted: the failure comes through the callback, not the
    // return value. The full file needs 300,000 x 4 = 1,200,000 bytes, above each capacity in the
    // list, so the write has to fail at some point.
    ASSERT_TRUE (memory.writeToFile (new FailingStream (GetParam()), "wav", 44100.0, 2, 16, &Completion::record, &completion));
    ASSERT_TRUE (waitForCompletion (completion));
    EXPECT_EQ (completion.errorText, "Error while writing.");
    EXPECT_TRUE (completion.onMessageThread);
    EXPECT_FALSE (memory.isWriting());
}

// Nothing fits; the header fits and the disk fills in the first chunk; two chunks fit.
INSTANTIATE_TEST_SUITE_P (Capacities, SampleMemoryWriteErrors, ::testing::Values (0, 4096, 2 * 65536 * 4 + 100));

TEST (SampleMemory, AFullDiskIsReportedWhenTheFileCloses)
{
    // A Linux device that opens like a file and refuses each write for lack of space.
    const juce::File full ("/dev/full");
    if (! full.exists())
        GTEST_SKIP() << "no /dev/full on this system";
    SampleMemoryReadWriterFromReader memory (new NoiseReader (1000), 0, 1000, 44100.0, 0);
    Completion completion;
    auto stream = std::make_unique<juce::FileOutputStream> (full);
    if (! stream->openedOk())
        GTEST_SKIP() << "/dev/full cannot be opened for writing";
    // 1000 samples stay in the stream's buffer until the file is closed.
    ASSERT_TRUE (memory.writeToFile (stream.release(), "wav", 44100.0, 2, 16, &Completion::record, &completion));
    ASSERT_TRUE (waitForCompletion (completion));
    EXPECT_EQ (completion.errorText, "Error while writing.");
}

TEST (SampleMemory, DeletingACopyWhileItIsWrittenStopsTheWriteWithoutACompletion)
{
    fixtures::TempFolder temp;
    Completion completion;
    {
        // A minute is 2,646,000 samples, or 41 chunks, so the write is still far from done when
        // its first step has been seen.
        SampleMemoryReadWriterFromReader memory (new NoiseReader (44100 * 60), 0, 44100 * 60, 44100.0, 0);
        ASSERT_TRUE (memory.writeToFile (new juce::FileOutputStream (temp.file ("gone.wav")), "wav", 44100.0, 2, 16, &Completion::record,
                                         &completion));
        ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return memory.getWriteSteps() > 0; }));
    }
    // The copy is gone; a completion it left in the queue would run here and be counted.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (completion.calls.load(), 0);
    // What was written so far stays a readable file.
    auto written = openWritten (temp.file ("gone.wav"));
    ASSERT_NE (written, nullptr);
    EXPECT_GE (written->lengthInSamples, 65536);
}

TEST (SampleMemory, TheWritingThreadStopsWhenIdleAndANewWriteStartsIt)
{
    // The thread is shared, so the short idle time is put back at the end for the tests that
    // follow.
    auto& thread = SharedSampleMemoryWritingThread::getInstance();
    thread.setIdleMilliseconds (50);
    SampleMemoryReadWriterFromReader memory (new NoiseReader (1000), 0, 1000, 44100.0, 0);
    // The second round finds the thread stopped by the end of the first, so it shows that a write
    // starts it again. Each round has its own Completion, which begins at 0 calls.
    for (int round = 0; round < 2; ++round)
    {
        Completion completion;
        ASSERT_TRUE (memory.writeToFile (new juce::MemoryOutputStream(), "wav", 44100.0, 2, 16, &Completion::record, &completion));
        EXPECT_TRUE (thread.isRunning());
        ASSERT_TRUE (waitForCompletion (completion));
        EXPECT_TRUE (completion.errorText.isEmpty());
        EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return ! thread.isRunning(); }));
    }
    thread.setIdleMilliseconds (SharedSampleMemoryWritingThread::defaultIdleMilliseconds);
}

TEST (SampleMemory, FilledSamplesAreReadOnARenderThreadWithoutAllocatingOrWaiting)
{
    SampleMemoryReadWriterFromReader memory (new NoiseReader (200000), 0, 200000, 44100.0, 0, false);
    ASSERT_TRUE (memory.loadNextChunk());
    juce::AudioBuffer<float> out (2, 4096);
    int* dest[2] { reinterpret_cast<int*> (out.getWritePointer (0)), reinterpret_cast<int*> (out.getWritePointer (1)) };

    core::ScopedRealtimeThread render;
    const auto blockingBefore = core::getBlockingLocksOnRealtimeThreads();
    // Both start with the opposite of what is expected, so a call that never ran can't pass.
    bool inMemory = false, beyond = true;
    long allocations = 0;
    {
        // The counter lives only around the two reads, which keeps what the EXPECT macros allocate
        // out of the count.
        fixtures::AllocationCounter counter;
        inMemory = memory.readSamples (dest, 2, 0, 1000, 4096);
        // Writes into the same buffer as the first read: the magnitude of 0 below shows that
        // silence was written over the noise and not just left there.
        beyond = memory.readSamples (dest, 2, 0, 100000, 4096);
        allocations = counter.count();
    }
    EXPECT_TRUE (inMemory);
    // Not filled yet: silence, since a render thread never reads the source.
    EXPECT_FALSE (beyond);
    EXPECT_EQ (out.getMagnitude (0, 4096), 0.0f);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), blockingBefore);
}

TEST (SampleMemory, ASharedReaderIsGivenBackToTheTrasherWhenTheCopyIsComplete)
{
    auto* shared = new ExtendedAudioFormatReader (new NoiseReader (50000), true, true, false);
    {
        // Passed by reference, the reader is shared rather than taken over: the copy adds a second
        // use to the test's own and drops it once it is filled.
        SampleMemoryReadWriterFromReader memory (*shared, 0, 50000, 44100.0, 0);
        EXPECT_EQ (shared->useCount.load(), 2);
        ASSERT_TRUE (waitUntilFilled (memory));
        EXPECT_EQ (shared->useCount.load(), 1);
        auto out = fixtures::readAll (memory, 0, 50000);
        EXPECT_EQ (firstMismatch (out, 0, 50000, 50000), -1);
    }
    MediaFormatTrasher::getInstance().release (shared);
}

TEST (SampleMemory, TheExtendedReaderPlaysTheCopyAndMovesToTheWrittenFilesName)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("recorded.wav");
    auto* memory = new SampleMemoryReadWriterFromReader (new NoiseReader (80000), 0, 80000, 44100.0, 0, false);
    auto* extended = new ExtendedSampleMemoryReadWriter (memory, true);
    auto& trasher = MediaFormatTrasher::getInstance();
    ExtendedAudioFormatReader* registered = extended;
    ASSERT_TRUE (trasher.registerOrShare ("SampleMemory_1", registered));

    // One chunk of 65,536 out of 80,000 is 0.8192. The loaded range below spans the whole copy all
    // the same, and reads past the filled part come from the source.
    ASSERT_TRUE (memory->loadNextChunk());
    bool complete = true;
    EXPECT_NEAR (extended->getLoadedFraction (complete).getEnd(), 65536.0 / 80000.0, 1e-12);
    EXPECT_FALSE (complete);
    EXPECT_EQ (extended->getLoadedRange(), juce::Range<juce::int64> (0, 80000));
    EXPECT_EQ (extended->getExpectedLength(), 80000);
    auto played = fixtures::readAll (*extended, 60000, 10000);
    EXPECT_EQ (firstMismatch (played, 60000, 10000, 80000), -1);

    Completion completion;
    // Only the first chunk has been loaded by the test, so the write has to see to the other
    // 14,464 samples itself before the file can reach 80,000.
    ASSERT_TRUE (extended->writeToFile (new juce::FileOutputStream (file), "wav", 44100.0, 2, 16, &Completion::record, &completion));
    ASSERT_TRUE (waitForCompletion (completion));
    EXPECT_TRUE (completion.errorText.isEmpty());
    EXPECT_EQ (completion.memory, memory);
    // By the time the completion has arrived, the registration has moved from the made-up name to
    // the full path of the file.
    EXPECT_FALSE (trasher.isRegistered ("SampleMemory_1"));
    EXPECT_EQ (trasher.getNameOf (extended), file.getFullPathName());
    auto written = openWritten (file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->lengthInSamples, 80000);

    // The test deletes neither extended nor memory; releasing the reader also takes its name out
    // of the register.
    trasher.release (extended);
    EXPECT_FALSE (trasher.isRegistered (file.getFullPathName()));
}

TEST (SampleMemory, TheCompletionMayDeleteTheCopy)
{
    fixtures::TempFolder temp;
    struct Owner
    {
        SampleMemoryReadWriterFromReader* memory = nullptr;
        std::atomic<bool> done { false };
        juce::String errorText;
        static void finished (void* self, SampleMemoryReadWriter* memory, const juce::String& errorText)
        {
            auto& owner = *static_cast<Owner*> (self);
            owner.errorText = errorText;
            EXPECT_EQ (memory, owner.memory);
            // Allowed inside the callback, so the code that calls it must not touch the copy
            // afterwards.
            delete owner.memory;
            owner.done = true;
        }
    } owner;
    owner.memory = new SampleMemoryReadWriterFromReader (new NoiseReader (100000), 0, 100000, 44100.0, 0);
    ASSERT_TRUE (owner.memory->writeToFile (new juce::FileOutputStream (temp.file ("kept.wav")), "wav", 44100.0, 2, 16, &Owner::finished, &owner));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return owner.done.load(); }, 30000));
    EXPECT_TRUE (owner.errorText.isEmpty());
    auto written = openWritten (temp.file ("kept.wav"));
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->lengthInSamples, 100000);
}

struct OutsideFileCase
{
    const char* name;
    const char* extension;
    const char* ffmpegArguments;
    double rate;
};

// Lets googletest print the name of a failing case instead of its bytes.
std::ostream& operator<< (std::ostream& os, const OutsideFileCase& c) { return os << c.name; }

class SampleMemoryOfOutsideFiles : public ::testing::TestWithParam<OutsideFileCase>
{
};

/** A source file made by another program (ffmpeg), opened by the program's own readers: the
    copy, read while it fills and written back to WAV, holds what the file's decoder gives. */
TEST_P (SampleMemoryOfOutsideFiles, TheCopyHoldsWhatTheFilesDecoderGives)
{
    if (! fixtures::ffmpegAvailable())
        GTEST_SKIP() << "ffmpeg is installed by scripts/setup";
    const auto c = GetParam();
    fixtures::TempFolder temp;
    const auto made = temp.file (juce::String ("made.") + c.extension);
    {
        auto source = fixtures::makeTone (441.0, 0.4f, c.rate, juce::roundToInt (c.rate * 3.0) + 11);
        // At 44.1 kHz the tone repeats every 100 samples, so a copy shifted by 100 would still
        // match it. Channel 1 is replaced by noise, which shows such a shift.
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (1, i, 0.3f * noiseValue (i, 1));
        const auto wav = temp.file ("source.wav");
        ASSERT_TRUE (fixtures::writeWithJuce (wav, "wav", source, c.rate));
        ASSERT_TRUE (fixtures::encodeWithFfmpeg (wav, made, c.ffmpegArguments));
    }
    juce::AudioFormatManager formats;
    registerMediaFormats (formats);
    // Two readers on the same file: the first is decoded whole as the reference, the second
    // becomes the copy's source and is read while the copy fills.
    auto reference = openMediaReader (made.getFullPathName(), formats);
    auto copied = openMediaReader (made.getFullPathName(), formats);
    ASSERT_EQ (reference.result, MediaLoadResult::noError);
    ASSERT_EQ (copied.result, MediaLoadResult::noError);
    ASSERT_EQ (reference.reader->sampleRate, c.rate);
    // The decoder's own length is used from here on, as a lossy format need not keep the exact
    // count; it only has to exceed 2.5 of the 3 seconds.
    const auto length = reference.reader->lengthInSamples;
    ASSERT_GT (length, c.rate * 2.5);
    const auto decoded = fixtures::readAll (*reference.reader, 0, static_cast<int> (length));

    // Filled samples are 16-bit steps of the decoder's floats, stored up to one step and a
    // fraction of the level lower (up to two steps; a WAV written from them adds one more);
    // rendered ones are the decoder's floats.
    auto matches = [&] (const juce::AudioBuffer<float>& read, juce::int64 start, int n, float steps) {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto p = start + i;
                const float expected = p < 0 || p >= length ? 0.0f : decoded.getSample (ch, static_cast<int> (p));
                if (std::abs (read.getSample (ch, i) - expected) > (steps + 0.01f) * lsb)
                {
                    ADD_FAILURE() << "channel " << ch << " at " << p << ": " << read.getSample (ch, i) << " instead of " << expected;
                    return false;
                }
            }
        return true;
    };

    SampleMemoryReadWriterFromReader memory (copied.reader.release(), 0, length, c.rate, 0);
    ASSERT_EQ (memory.lengthInSamples, length);
    std::atomic<bool> stop { false }, mismatch { false };
    std::atomic<int> reads { 0 };
    std::thread reader ([&] {
        std::mt19937 random (11);
        juce::AudioBuffer<float> out (2, 8000);
        while (! stop.load() && ! mismatch.load())
        {
            const auto start = static_cast<juce::int64> (random() % static_cast<std::uint32_t> (length));
            const int n = 1 + static_cast<int> (random() % 8000);
            out.clear();
            memory.read (&out, 0, n, start, true, true);
            if (! matches (out, start, n, 2.0f))
                mismatch = true;
            ++reads;
        }
    });
    // Joined before the assertion, for the same reason as in the first test of the copy.
    const bool filled = waitUntilFilled (memory);
    stop = true;
    reader.join();
    ASSERT_TRUE (filled);
    EXPECT_FALSE (mismatch.load());
    EXPECT_GT (reads.load(), 0);

    const auto file = temp.file ("copy.wav");
    Completion completion;
    ASSERT_TRUE (memory.writeToFile (new juce::FileOutputStream (file), "wav", c.rate, 2, 16, &Completion::record, &completion));
    ASSERT_TRUE (waitForCompletion (completion));
    EXPECT_TRUE (completion.errorText.isEmpty());
    auto written = openWritten (file);
    ASSERT_NE (written, nullptr);
    ASSERT_EQ (written->lengthInSamples, length);
    EXPECT_TRUE (matches (fixtures::readAll (*written, 0, static_cast<int> (length)), 0, static_cast<int> (length), 3.0f));
}

// The last two formats are lossy, which doesn't matter here: the copy is held against what the
// decoder gives and not against the audio that was encoded. The name becomes the suffix of the
// test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Makers, SampleMemoryOfOutsideFiles,
                          ::testing::Values (OutsideFileCase { "FfmpegWav16", "wav", "-c:a pcm_s16le", 44100.0 },
                                             OutsideFileCase { "FfmpegAiff24", "aif", "-c:a pcm_s24be", 48000.0 },
                                             OutsideFileCase { "FfmpegFlac", "flac", "-c:a flac", 44100.0 },
                                             OutsideFileCase { "FfmpegVorbis", "ogg", "-c:a libvorbis -q:a 5", 44100.0 },
                                             OutsideFileCase { "FfmpegMp3", "mp3", "-c:a libmp3lame -b:a 192k", 44100.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
