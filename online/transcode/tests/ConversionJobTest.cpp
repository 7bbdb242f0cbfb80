/*
 * Runs conversion jobs on generated WAV files in a temporary folder and checks what the writer is
 * asked for, what the progress callback hears and what is left on disk. Formats derived from the
 * WAV format record those settings or fail at a chosen point, and go straight into a
 * ConversionJob; the tests of ordinary conversions get their job from the Manager. Most behaviour
 * is laid out in tables of cases, each run by one parameterised test. Folder listings at the end
 * show whether a temporary file stayed behind.
 */
#include "online/transcode/TranscodeManager.h"
#include "online/transcode/tests/MediaToolsSupport.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace transcode
{
namespace
{
using testing::Channels;

/** A WAV writer with the rate, depth and quality lists a case chooses, recording what it
    was asked to write. */
class ListingWavFormat : public juce::WavAudioFormat
{
public:
    ListingWavFormat (juce::Array<int> rates, juce::Array<int> depths) : sampleRates (std::move (rates)), bitDepths (std::move (depths)) {}

    juce::Array<int> getPossibleSampleRates() override { return sampleRates; }
    juce::Array<int> getPossibleBitDepths() override { return bitDepths; }
    // An odd number of options, so that the middle one is unambiguous: index 2.
    juce::StringArray getQualityOptions() override { return { "lowest", "low", "middle", "high", "highest" }; }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double rate, unsigned int channels, int bits,
                                              const juce::StringPairArray& metadata, int quality) override
    {
        // Recorded before the depth is checked, so that a refused request is seen too.
        askedRate = rate;
        askedChannels = (int) channels;
        askedBits = bits;
        askedQuality = quality;
        askedMetadata = metadata;
        // An empty depth list therefore refuses everything, which the failure test uses. On null
        // the stream stays with the caller, as JUCE's contract for writers has it.
        if (! bitDepths.contains (bits))
            return nullptr;
        return juce::WavAudioFormat::createWriterFor (stream, rate, channels, bits, metadata, quality);
    }

    juce::Array<int> sampleRates, bitDepths;
    // Values no real request has, so a writer that was never asked for shows up in the
    // comparisons.
    double askedRate = -1.0;
    int askedChannels = -1, askedBits = -1, askedQuality = -1;
    juce::StringPairArray askedMetadata;
};

/** A writer that takes the first block and refuses the next, as a full disk would. */
class FailingWriter : public juce::AudioFormatWriter
{
public:
    FailingWriter (juce::OutputStream* stream, double rate, unsigned int channels)
        : juce::AudioFormatWriter (stream, "Failing writer", rate, channels, 16)
    {
    }

    // The count goes up before the comparison: the first call sees 1 and succeeds, the second sees
    // 2 and fails, as do all later ones.
    bool write (const int**, int) override { return ++writes < 2; }

private:
    int writes = 0;
};

class FailingWriterFormat : public juce::WavAudioFormat
{
public:
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double rate, unsigned int channels, int,
                                              const juce::StringPairArray&, int) override
    {
        // The writer owns the stream from here on; the JUCE base class deletes it in its
        // destructor.
        return new FailingWriter (stream, rate, channels);
    }
};

/** A WAV reader that fails every read from its second block on, as a truncated or
    vanished source does. */
class FailingReader : public juce::AudioFormatReader
{
public:
    // The base class gets no stream because the wrapped reader already holds it; handing it to
    // both would delete it twice.
    explicit FailingReader (std::unique_ptr<juce::AudioFormatReader> wrapped)
        : juce::AudioFormatReader (nullptr, "Failing reader"), inner (std::move (wrapped))
    {
        // Callers read these public fields from the outer reader, so they have to mirror the
        // wrapped one.
        sampleRate = inner->sampleRate;
        bitsPerSample = inner->bitsPerSample;
        lengthInSamples = inner->lengthInSamples;
        numChannels = inner->numChannels;
        usesFloatingPointData = inner->usesFloatingPointData;
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int count) override
    {
        // Judged by the start position, not by a count of calls: a read at 0 goes through, and one
        // that starts at blockSize fails without touching the destination.
        return start < ConversionJob::blockSize && inner->readSamples (dest, numDest, offset, start, count);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> inner;
};

class FailingReaderFormat : public juce::WavAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStream) override
    {
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat::createReaderFor (stream, deleteStream));
        // A source the WAV format cannot open stays null instead of being wrapped, since the
        // wrapper reads the inner reader's fields at once.
        return reader == nullptr ? nullptr : new FailingReader (std::move (reader));
    }
};

// Opens a result with JUCE's own basic formats instead of the Manager under test. The answer is
// null when none of them can read the file.
std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

/** The folder's file names, hidden ones included, sorted. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    // The order of a directory listing is not fixed; sorting lets tests compare the whole list.
    names.sort (false);
    return names;
}

class ConversionJobs : public ::testing::Test
{
protected:
    // The length is in samples per channel. A failed write is reported with EXPECT because
    // googletest's ASSERT macros cannot be used in a function that returns a value.
    juce::File source (int rate, int bits, int channels, int64_t length, const juce::String& name = "source.wav")
    {
        const auto file = temp.file (name);
        EXPECT_TRUE (testing::writeWav (file, rate, bits, testing::sweep (rate, channels, length)));
        return file;
    }

    quelbrane_testing::TempFolder temp;
    juce::WavAudioFormat wav;
};

//==============================================================================
struct SettingsCase
{
    const char* name;
    int rate, bits, channels;
    // What the target format offers. The order matters: the last element is the one expected when
    // the source's value is not listed.
    juce::Array<int> rates, depths;
    int writtenRate, writtenBits, writtenChannels;
};

// googletest calls this to name the case in its messages instead of dumping the struct's bytes.
void PrintTo (const SettingsCase& c, std::ostream* os) { *os << c.name; }

// The 11025 Hz row tells "last listed" from "nearest": 22050 would be closer, yet 48000 is
// expected.
const std::vector<SettingsCase> settingsCases {
    { "ListedRateDepthAndStereoAreKept", 44100, 24, 2, { 22050, 44100, 48000 }, { 16, 24 }, 44100, 24, 2 },
    { "UnlistedRateGetsTheLastListedRate", 96000, 16, 2, { 22050, 44100, 48000 }, { 16, 24 }, 48000, 16, 2 },
    { "LowerUnlistedRateGetsTheLastListedRate", 11025, 16, 1, { 22050, 44100, 48000 }, { 16, 24 }, 48000, 16, 1 },
    { "UnlistedDepthGetsTheLastListedDepth", 48000, 32, 1, { 48000 }, { 8, 16, 24 }, 48000, 24, 1 },
    { "SixChannelsAreWrittenAsTwo", 48000, 16, 6, { 48000 }, { 16 }, 48000, 16, 2 },
};

class WriterSettings : public ConversionJobs, public ::testing::WithParamInterface<SettingsCase>
{
};

TEST_P (WriterSettings, TheWriterGetsTheRateDepthChannelsAndMiddleQualityTheFormatTakes)
{
    const auto& c = GetParam();
    // Half a second and a bit, so that the length is no multiple of the block size: 22173 samples
    // at 44100 Hz, which is two blocks of 8192 and a rest of 5789.
    const int64_t length = c.rate / 2 + 123;
    const auto from = source (c.rate, c.bits, c.channels, length);
    const auto target = temp.file ("target.wav");
    // Declared before the job, which is given its address, so that it outlives the job.
    ListingWavFormat format (c.rates, c.depths);

    ConversionJob job (from, target, {}, &wav, &format, nullptr);
    ASSERT_TRUE (job.run (nullptr, nullptr));

    EXPECT_EQ (format.askedRate, c.writtenRate);
    EXPECT_EQ (format.askedBits, c.writtenBits);
    EXPECT_EQ (format.askedChannels, c.writtenChannels);
    EXPECT_EQ (format.askedQuality, 2) << "the middle of five options";
    EXPECT_EQ (format.askedMetadata.size(), 0);

    const auto written = readerFor (target);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->sampleRate, c.writtenRate);
    EXPECT_EQ ((int) written->numChannels, c.writtenChannels);
    // In the 11025 Hz case 5635 samples are read, and 5635 x 48000 / 11025 is about 24533.3, so
    // 24533 are expected.
    EXPECT_EQ (written->lengthInSamples, juce::roundToInt ((double) length * c.writtenRate / c.rate)) << "a resampled source keeps its duration";
}

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P (Cases, WriterSettings, ::testing::ValuesIn (settingsCases), [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct ProgressCase
{
    const char* name;
    int64_t length;
    int stopAtCall; // 0: never stops
    bool withCallback;
    bool result;
    // The positions the callback should hear, in order; empty when it must not be called.
    std::vector<int64_t> positions;
};

void PrintTo (const ProgressCase& c, std::ostream* os) { *os << c.name; }

// Blocks hold 8192 samples. A source of 20000 is done up to 8192, 16384 and 20000, and the last of
// these is the end, so only two calls are expected. A source of exactly one block reaches its end
// at once and gives none.
const std::vector<ProgressCase> progressCases {
    { "CalledAfterEveryBlockBelowTheEnd", 20000, 0, true, true, { 8192, 16384 } },
    { "StoppingAfterTheFirstBlockFails", 20000, 1, true, false, { 8192 } },
    { "OneWholeBlockCallsNothing", 8192, 0, true, true, {} },
    { "EmptySourceWritesAnEmptyFileAndCallsNothing", 0, 0, true, true, {} },
    { "NoCallbackConvertsAll", 20000, 0, false, true, {} },
};

class Progress : public ConversionJobs, public ::testing::WithParamInterface<ProgressCase>
{
protected:
    struct Calls
    {
        std::vector<int64_t> positions, lengths;
        int stopAt = 0;
    };

    // Static because the job takes a plain function pointer; the test's Calls object comes back
    // through userData.
    static bool record (void* userData, int64_t position, int64_t length)
    {
        auto& calls = *static_cast<Calls*> (userData);
        calls.positions.push_back (position);
        calls.lengths.push_back (length);
        // The call was stored just above, so with stopAt 1 the first call already compares 1 < 1
        // and stops the job.
        return calls.stopAt == 0 || (int) calls.positions.size() < calls.stopAt;
    }
};

TEST_P (Progress, TheCallbackHearsPositionAndLengthAndCanStop)
{
    const auto& c = GetParam();
    const auto from = source (44100, 16, 2, c.length);
    const auto target = temp.file ("target.flac");
    auto job = Manager::getInstance().createJob (from, target, 0, {});
    ASSERT_NE (job, nullptr);

    Calls calls;
    calls.stopAt = c.stopAtCall;
    EXPECT_EQ (job->run (c.withCallback ? &Progress::record : nullptr, &calls), c.result);
    EXPECT_EQ (calls.positions, c.positions);
    // The length must be the source's full length on every call, not what is left of it.
    for (const auto length : calls.lengths)
        EXPECT_EQ (length, c.length);

    if (c.result)
    {
        const auto written = readerFor (target);
        ASSERT_NE (written, nullptr);
        EXPECT_EQ (written->lengthInSamples, c.length);
    }
    else
    {
        EXPECT_FALSE (target.exists()) << "a stopped conversion leaves no partial file under the target's name";
    }
    // Compares the whole folder, so a temporary file under any name would fail the case.
    EXPECT_EQ (namesIn (temp.folder), juce::StringArray (c.result ? juce::StringArray { "source.wav", "target.flac" } : juce::StringArray { "source.wav" }));
}

INSTANTIATE_TEST_SUITE_P (Cases, Progress, ::testing::ValuesIn (progressCases), [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (ConversionJobs, AWavSourceAndAFlacTargetGiveAFlacJob)
{
    const auto from = source (44100, 16, 2, 1000);
    const auto target = temp.file ("out.flac");
    auto job = Manager::getInstance().createJob (from, target, 0, {});
    ASSERT_NE (job, nullptr);
    EXPECT_NE (dynamic_cast<juce::WavAudioFormat*> (job->getInputFormat()), nullptr);
    EXPECT_NE (dynamic_cast<juce::FlacAudioFormat*> (job->getOutputFormat()), nullptr);
    EXPECT_EQ (job->getVideoFormat(), nullptr);
    // With an audio target there is no video step: the job writes to the target itself and has no
    // separate final file.
    EXPECT_EQ (job->getWriteFile(), target);
    EXPECT_EQ (job->getFinalFile(), juce::File());
    EXPECT_TRUE (job->run (nullptr, nullptr));
    EXPECT_EQ (testing::probe (target).codec, "flac");
}

TEST_F (ConversionJobs, ALeftoverTargetIsReplacedWholeNotAppendedTo)
{
    const int64_t length = 30000;
    const auto from = source (48000, 16, 2, length);
    const auto target = temp.file ("target.wav");
    // 27 characters repeated 40000 times make 1080000 bytes, far more than the 120000 bytes of
    // samples written next. Writing over the old file without cutting it would leave a tail that
    // the size checks notice.
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("an earlier, longer attempt ", 40000)));
    const auto leftoverSize = target.getSize();

    auto job = Manager::getInstance().createJob (from, target, 0, {});
    ASSERT_NE (job, nullptr);
    ASSERT_TRUE (job->run (nullptr, nullptr));

    const auto written = readerFor (target);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->lengthInSamples, length);
    // Rate, depth, channels and length all match the source, so the two files should match in
    // size.
    EXPECT_EQ (target.getSize(), from.getSize()) << "header and samples only";
    EXPECT_NE (target.getSize(), leftoverSize);
    ASSERT_TRUE (testing::toolsInstalled());
    const auto probed = testing::probe (target);
    EXPECT_EQ (probed.codec, "pcm_s16le");
    // 30000 samples at 48000 Hz last 0.625 seconds.
    EXPECT_NEAR (probed.duration, (double) length / 48000.0, 1.0e-3);
}

//==============================================================================
enum class Fault
{
    missingSource,
    sourceIsNoAudio,
    targetFolderCannotBeWritten,
    writerRefuses,
    writeFailsMidway,
    readFailsMidway
};

struct FailureCase
{
    const char* name;
    Fault fault;
};

void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }

const std::vector<FailureCase> failureCases {
    { "MissingSource", Fault::missingSource },
    { "SourceThatIsNoAudio", Fault::sourceIsNoAudio },
    { "TargetFolderThatCannotBeWritten", Fault::targetFolderCannotBeWritten },
    { "WriterThatRefusesTheSettings", Fault::writerRefuses },
    { "WriteThatFailsMidway", Fault::writeFailsMidway },
    { "ReadThatFailsMidway", Fault::readFailsMidway },
};

class Failures : public ConversionJobs, public ::testing::WithParamInterface<FailureCase>
{
protected:
    // Always lets the job go on, so that only the fault under test can make it fail.
    static bool count (void* userData, int64_t, int64_t)
    {
        ++*static_cast<int*> (userData);
        return true;
    }
};

TEST_P (Failures, FailTheJobAndLeaveTheEarlierTargetAndNoPartialFile)
{
    const auto fault = GetParam().fault;
    // Three blocks, so that a fault in the second one strikes after some data has been handled and
    // before the end.
    auto from = source (44100, 16, 2, 3 * ConversionJob::blockSize);
    auto target = temp.file ("target.wav");
    ASSERT_TRUE (target.replaceWithText ("the earlier file"));
    // Offers the source's rate but no depth at all, so its writer is refused whatever depth is
    // asked for.
    ListingWavFormat refusing ({ 44100 }, {});
    FailingWriterFormat failingWriter;
    FailingReaderFormat failingReader;
    juce::AudioFormat* input = &wav;
    juce::AudioFormat* output = &wav;

    // The source and the earlier target are already on disk here. Cases that change from or target
    // only point the job elsewhere, which is why the folder listing at the end is the same for
    // every fault.
    switch (fault)
    {
        case Fault::missingSource: from = temp.file ("missing.wav"); break;
        case Fault::sourceIsNoAudio: ASSERT_TRUE (from.replaceWithText ("not a sound")); break;
        // source.wav is a file, so no folder can exist at that path and nothing can be created
        // below it.
        case Fault::targetFolderCannotBeWritten: target = from.getChildFile ("target.wav"); break; // under a file
        case Fault::writerRefuses: output = &refusing; break;
        case Fault::writeFailsMidway: output = &failingWriter; break;
        case Fault::readFailsMidway: input = &failingReader; break;
    }

    int calls = 0;
    ConversionJob job (from, target, {}, input, output, nullptr);
    EXPECT_FALSE (job.run (&Failures::count, &calls));

    // Here target names the path below source.wav, so there is no earlier file to compare; it must
    // simply not exist.
    if (fault == Fault::targetFolderCannotBeWritten)
    {
        EXPECT_FALSE (target.exists());
    }
    else
    {
        EXPECT_EQ (target.loadFileAsString(), "the earlier file");
    }
    // The two midway faults get through their first block, after which a call is legitimate, so
    // the count is checked only for the others.
    if (fault != Fault::writeFailsMidway && fault != Fault::readFailsMidway)
    {
        EXPECT_EQ (calls, 0) << "a job that cannot open calls nothing";
    }
    EXPECT_EQ (namesIn (temp.folder), juce::StringArray ({ "source.wav", "target.wav" })) << "no temporary file stays behind";
}

INSTANTIATE_TEST_SUITE_P (Cases, Failures, ::testing::ValuesIn (failureCases), [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace transcode
