/*
 * Checks which formats and jobs the Manager chooses from file names, how temporary sound files are
 * named, and what a video job leaves on disk. The first two tables only look up formats and create
 * jobs, so their source files need not exist. The video cases run a real conversion with a private
 * Manager and a fake video format. The job works on a copy of that format, so what the copy sees
 * comes back to the test through one EncodeRecord shared by all copies.
 */
#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"
#include "online/transcode/TranscodeManager.h"
#include "online/transcode/VideoFormat.h"
#include "online/transcode/tests/MediaToolsSupport.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace transcode
{
namespace
{
// The format class a case expects, tested by dynamic_cast. Casting a null pointer gives null, so a
// missing format also fails the rows that expect a reader.
enum class Reader
{
    none,
    wav,
    ogg,
    ffmpeg
};

struct InputCase
{
    const char* file;
    Reader reader;
};

void PrintTo (const InputCase& c, std::ostream* os) { *os << c.file; }

// The a.WAV row shows that the reader lookup ignores case.
const std::vector<InputCase> inputCases {
    { "a.wav", Reader::wav },    { "a.WAV", Reader::wav },       { "a.ogg", Reader::ogg },
    { "a.mp4", Reader::ffmpeg }, { "a.mov", Reader::ffmpeg },    { "a.txt", Reader::none },
};

class InputFormats : public ::testing::TestWithParam<InputCase>
{
};

TEST_P (InputFormats, TheFirstFormatThatTakesTheFileReadsIt)
{
    // The test creates none of these files, so the answer has to come from the name alone.
    auto* format = Manager::getInstance().findInputFormat (juce::File ("/tmp").getChildFile (GetParam().file));
    switch (GetParam().reader)
    {
        case Reader::none: EXPECT_EQ (format, nullptr); break;
        case Reader::wav: EXPECT_NE (dynamic_cast<juce::WavAudioFormat*> (format), nullptr); break;
        case Reader::ogg: EXPECT_NE (dynamic_cast<juce::OggVorbisAudioFormat*> (format), nullptr) << "never the FFmpeg reader"; break;
        case Reader::ffmpeg: EXPECT_NE (dynamic_cast<ffmpegutils::FfmpegAudioFormat*> (format), nullptr); break;
    }
}

// No name generator is given, so cases are numbered: the file names contain dots, which test names
// may not.
INSTANTIATE_TEST_SUITE_P (Files, InputFormats, ::testing::ValuesIn (inputCases));

//==============================================================================
enum class Made
{
    none,
    wav,
    aiff,
    flac,
    ogg,
    webmVideo
};

struct JobCase
{
    const char* name;
    const char* source;
    const char* target;
    // Kept apart from the expected job because the two can differ: for b.WEBM canConvert is true
    // while createJob returns null.
    bool canConvert;
    Made job;
};

void PrintTo (const JobCase& c, std::ostream* os) { *os << c.name; }

const std::vector<JobCase> jobCases {
    { "WavToFlac", "a.wav", "b.flac", true, Made::flac },
    { "WavToOgg", "a.wav", "b.ogg", true, Made::ogg },
    { "FlacToAiff", "a.flac", "b.aif", true, Made::aiff },
    { "OggToWav", "a.ogg", "b.wav", true, Made::wav },
    { "WavToWebmVideo", "a.wav", "b.webm", true, Made::webmVideo },
    { "CapitalExtensionsAreConvertible", "A.WAV", "B.OGG", true, Made::ogg },
    { "CapitalWebmFindsNoVideoFormat", "a.wav", "b.WEBM", true, Made::none },
    { "Mp3TargetIsNotWritten", "a.wav", "b.mp3", false, Made::none },
    { "UnreadableSource", "a.txt", "b.ogg", false, Made::none },
    { "NoExtension", "a", "b.ogg", false, Made::none },
};

class JobsForFiles : public ::testing::TestWithParam<JobCase>
{
};

TEST_P (JobsForFiles, CanConvertAndCreateJobAgree)
{
    const auto& c = GetParam();
    auto& manager = Manager::getInstance();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_EQ (manager.canConvert (c.source, c.target), c.canConvert);
    // The dot is kept, so a.wav is asked again as .wav. A name without a dot comes back whole, so
    // the NoExtension row asks about "a" both times.
    EXPECT_EQ (manager.canConvert (juce::String (c.source).fromLastOccurrenceOf (".", true, false), juce::String (c.target).fromLastOccurrenceOf (".", true, false)),
               c.canConvert)
        << "bare extensions";

    MetadataList tracks;
    tracks.add ({ "Artist", "First", 0, {} });
    // Start time and picture differ from the first track's and from the defaults, so the checks on
    // entry 1 below can tell a full copy of the list from a partial one.
    tracks.add ({ "Artist", "Second", 30000, juce::Image (juce::Image::RGB, 4, 4, true) });
    auto job = manager.createJob (folder.getChildFile (c.source), folder.getChildFile (c.target), 7, tracks);
    // Rows without a job end here, since everything below dereferences it.
    if (c.job == Made::none)
    {
        EXPECT_EQ (job, nullptr);
        return;
    }
    ASSERT_NE (job, nullptr);
    EXPECT_EQ (job->getSourceFile(), folder.getChildFile (c.source));
    auto* output = job->getOutputFormat();
    switch (c.job)
    {
        case Made::wav: EXPECT_NE (dynamic_cast<juce::WavAudioFormat*> (output), nullptr); break;
        case Made::aiff: EXPECT_NE (dynamic_cast<juce::AiffAudioFormat*> (output), nullptr); break;
        case Made::flac: EXPECT_NE (dynamic_cast<juce::FlacAudioFormat*> (output), nullptr); break;
        // A video job's output format writes its sound, which is Ogg Vorbis, so both rows expect
        // the same writer.
        case Made::ogg:
        case Made::webmVideo: EXPECT_NE (dynamic_cast<juce::OggVorbisAudioFormat*> (output), nullptr); break;
        case Made::none: break;
    }

    // A sound-only job writes straight to its target and has no final file; the remaining checks
    // are for the video row.
    if (c.job != Made::webmVideo)
    {
        EXPECT_EQ (job->getVideoFormat(), nullptr);
        EXPECT_EQ (job->getWriteFile(), folder.getChildFile (c.target));
        EXPECT_EQ (job->getFinalFile(), juce::File());
        return;
    }

    // The job's own copy of the video format, with the job's seconds and track list.
    auto* video = dynamic_cast<WebmFormat*> (job->getVideoFormat());
    // The cast is null both for a missing video format and for one of another class, and the
    // getters below need WebmFormat.
    ASSERT_NE (video, nullptr);
    EXPECT_NE (job->getVideoFormat(), manager.findVideoFormat (folder.getChildFile (c.target)));
    // The sound writer is the manager's shared Ogg format, compared by address, unlike the video
    // format, which must be a separate object.
    EXPECT_EQ (output, manager.findOutputFormatForExtension (".ogg"));
    EXPECT_EQ (video->getClosingSeconds(), 7);
    ASSERT_EQ (video->getMetadata().size(), 2);
    EXPECT_EQ (video->getMetadata()[1].title, "Second");
    EXPECT_EQ (video->getMetadata()[1].startTimeMs, 30000);
    EXPECT_TRUE (video->getMetadata()[1].picture.isValid());
    // getInstance() is shared by all tests and jobs, so tracks stored in its own format would leak
    // into the next job.
    EXPECT_EQ (manager.findVideoFormat (folder.getChildFile (c.target))->getMetadata().size(), 0) << "the manager's own stays untouched";
    // For video the roles split: the target becomes the final file, and the write file is a
    // temporary sound in the temp directory.
    EXPECT_EQ (job->getFinalFile(), folder.getChildFile (c.target));
    EXPECT_EQ (job->getWriteFile().getParentDirectory(), folder);
    EXPECT_TRUE (job->getWriteFile().getFileName().matchesWildcard ("temp_*.tarnweld", false));
}

INSTANTIATE_TEST_SUITE_P (Cases, JobsForFiles, ::testing::ValuesIn (jobCases), [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
bool isTemporaryAudioName (const juce::String& name)
{
    // Takes what lies between prefix and suffix. If the prefix is missing this is empty, and the
    // length check below rejects it.
    const auto hex = name.fromFirstOccurrenceOf ("temp_", false, false).upToLastOccurrenceOf (".tarnweld", false, false);
    // One to eight digits is what a 32-bit value prints without padding: temp_1f.tarnweld passes,
    // temp_01f.tarnweld and temp_1F.tarnweld do not, and a lone 0 is allowed.
    return name.startsWith ("temp_") && name.endsWith (".tarnweld") && hex.length() >= 1 && hex.length() <= 8
           && hex.containsOnly ("0123456789abcdef") && (hex == "0" || ! hex.startsWithChar ('0'));
}

TEST (TemporaryAudioFiles, AreNamedWithARandomLowerCaseHexValueAndDrawnAgainWhenTheNameExists)
{
    // The seed is fixed so that a second generator can repeat the same draws.
    juce::Random first (20261221);
    const auto taken = Manager::temporaryAudioFile (first);
    EXPECT_EQ (taken.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_TRUE (isTemporaryAudioName (taken.getFileName())) << taken.getFileName();
    // The name has to be taken on disk, otherwise the second draw below would rightly return the
    // same file.
    ASSERT_TRUE (taken.create().wasOk());

    // With the same seed the first value drawn leads to the name just created, so a different
    // result proves that the existing file was noticed and another value drawn.
    juce::Random same (20261221);
    const auto drawnAgain = Manager::temporaryAudioFile (same);
    EXPECT_NE (drawnAgain, taken);
    EXPECT_FALSE (drawnAgain.exists());
    EXPECT_TRUE (isTemporaryAudioName (drawnAgain.getFileName())) << drawnAgain.getFileName();
    // The file lies in the system's temp directory, not in a test folder, so it is removed by
    // hand.
    taken.deleteFile();
}

//==============================================================================
/** What the fake video format was handed, shared by its copies. */
struct EncodeRecord
{
    // The one field the test sets, as the fake encoder's answer. The others are filled in by
    // encode().
    bool succeeds = true;
    int encodes = 0;
    juce::File audioFile, videoFile;
    bool audioExisted = false;
    double audioRate = 0.0;
    int audioChannels = 0;
    // The -1 here and below marks a value never recorded, which a plain 0 could not be told from.
    int64_t audioLength = -1;
    int tracks = -1;
    int32_t closingSeconds = -1;
};

/** A ".webm" video format that writes a marker text as its video and records what it got. */
class FakeVideoFormat : public VideoFormat
{
public:
    explicit FakeVideoFormat (std::shared_ptr<EncodeRecord> shared) : VideoFormat ("Fake video", { ".webm" }), record (std::move (shared)) {}

    // Hands out a bare pointer; the format stays owned by this object and is also what encode()
    // reads the sound back with.
    juce::AudioFormat* getAudioFormat (const Manager&) const override { return ogg.get(); }

    bool encode (const juce::File& audioFile, const juce::File& videoFile) override
    {
        ++record->encodes;
        record->audioFile = audioFile;
        record->videoFile = videoFile;
        // Has to be noted during the call, because the sound file is gone once the run has ended.
        record->audioExisted = audioFile.existsAsFile();
        record->tracks = metadata.size();
        record->closingSeconds = closingSeconds;
        // The reader takes over the stream, and true has it deleted if no reader can be made. In
        // that case the rate stays 0.0 and the length -1, and the test's checks fail.
        if (std::unique_ptr<juce::AudioFormatReader> reader (ogg->createReaderFor (new juce::FileInputStream (audioFile), true)); reader != nullptr)
        {
            record->audioRate = reader->sampleRate;
            record->audioChannels = (int) reader->numChannels;
            record->audioLength = reader->lengthInSamples;
        }
        // The marker is written even when the encoder is to report failure, so that case also
        // shows that a half-built video is cleared away.
        videoFile.replaceWithText ("slideshow");
        return record->succeeds;
    }

    std::unique_ptr<VideoFormat> createCopy() const override
    {
        // The constructor passes on the shared record alone, so the tracks and closing seconds are
        // copied by hand. A new record here would cut the test off from what the job's copy sees.
        auto copy = std::make_unique<FakeVideoFormat> (record);
        copy->metadata = metadata;
        copy->closingSeconds = closingSeconds;
        return copy;
    }

private:
    std::shared_ptr<EncodeRecord> record;
    // Made anew for every copy, as it holds nothing the test looks at.
    std::shared_ptr<juce::OggVorbisAudioFormat> ogg = std::make_shared<juce::OggVorbisAudioFormat>();
};

struct VideoCase
{
    const char* name;
    bool encoderSucceeds;
    bool stopAfterFirstBlock;
    bool result;
    // How often the encoder must be called: a failing encoder still counts 1, a stopped sound 0.
    int encodes;
};

void PrintTo (const VideoCase& c, std::ostream* os) { *os << c.name; }

const std::vector<VideoCase> videoCases {
    { "BuildsTheVideoFromTheWholeSound", true, false, true, 1 },
    { "FailingEncoderFailsTheJob", false, false, false, 1 },
    { "StoppedSoundBuildsNoVideo", true, true, false, 0 },
};

class VideoJobs : public ::testing::TestWithParam<VideoCase>
{
protected:
    // Returning false asks the job to stop. It is static so that it can be passed as a plain
    // function pointer.
    static bool stopAtOnce (void*, int64_t, int64_t) { return false; }

    quelbrane_testing::TempFolder temp;
};

TEST_P (VideoJobs, WriteTheSoundAsOggToATemporaryFileThatIsGoneAfterTheRun)
{
    const auto& c = GetParam();
    // Three full blocks and a remainder of five samples, so the run ends on a partial block and a
    // stop after the first block leaves sound unwritten.
    const int64_t length = 3 * ConversionJob::blockSize + 5;
    const auto source = temp.file ("source.wav");
    ASSERT_TRUE (testing::writeWav (source, 44100, 16, testing::sweep (44100, 2, length)));
    const auto target = temp.file ("video.webm");
    // An earlier video at the target lets the failing and stopped cases show that it is replaced
    // only after success.
    ASSERT_TRUE (target.replaceWithText ("the earlier video"));

    auto record = std::make_shared<EncodeRecord>();
    record->succeeds = c.encoderSucceeds;
    // A private manager keeps the fake out of the shared instance, whose .webm format the job
    // table above expects to be WebmFormat.
    Manager manager;
    manager.registerFormats (true, false);
    manager.addVideoFormat (std::make_unique<FakeVideoFormat> (record));

    MetadataList tracks;
    tracks.add ({ "Artist", "One", 0, {} });
    tracks.add ({ "Artist", "Two", 1000, {} });
    tracks.add ({ "Artist", "Three", 2000, {} });
    auto job = manager.createJob (source, target, 4, tracks);
    ASSERT_NE (job, nullptr);
    EXPECT_NE (dynamic_cast<juce::OggVorbisAudioFormat*> (job->getOutputFormat()), nullptr);
    // Fetched before the run, so that the file can be looked for afterwards.
    const auto audio = job->getWriteFile();
    EXPECT_TRUE (audio.getFileName().matchesWildcard ("temp_*.tarnweld", false));
    EXPECT_EQ (audio.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));

    EXPECT_EQ (job->run (c.stopAfterFirstBlock ? &VideoJobs::stopAtOnce : nullptr, nullptr), c.result);
    EXPECT_FALSE (audio.exists()) << "the temporary sound never outlives the run";
    EXPECT_EQ (record->encodes, c.encodes);
    EXPECT_EQ (target.loadFileAsString(), c.result ? "slideshow" : "the earlier video");
    // The two are source.wav and video.webm. The fake writes its marker into this same folder, so
    // a leftover would make three.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "no half-built video stays behind";
    // Without an encode the record still holds its defaults, so there is nothing to compare.
    if (c.encodes == 0)
        return;

    EXPECT_EQ (record->audioFile, audio);
    EXPECT_TRUE (record->audioExisted);
    EXPECT_EQ (record->audioRate, 44100.0);
    EXPECT_EQ (record->audioChannels, 2);
    // Lossy coding may change the length a little, so up to 2048 samples of difference are
    // accepted around the full source length.
    EXPECT_NEAR ((double) record->audioLength, (double) length, 2048.0);
    // The encoder is given a path beside the target. It cannot be the target itself, since the
    // failing case writes its marker there and the earlier video survives.
    EXPECT_EQ (record->videoFile.getParentDirectory(), target.getParentDirectory());
    EXPECT_EQ (record->videoFile.getFileExtension(), ".webm");
    // The tracks and closing seconds given to createJob must reach the copy that encodes, not just
    // the job.
    EXPECT_EQ (record->tracks, 3);
    EXPECT_EQ (record->closingSeconds, 4);
}

INSTANTIATE_TEST_SUITE_P (Cases, VideoJobs, ::testing::ValuesIn (videoCases), [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace transcode
