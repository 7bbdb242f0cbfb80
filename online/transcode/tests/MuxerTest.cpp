/*
 * Makes short videos and tones with ffmpeg, lets MuxerTwVideo::mux put a tone into a video, and
 * reads the result back with ffprobe. Videos and sounds lie in separate folders, so a side file
 * left next to the video shows up in a simple count. Where a sound may need converting first, a
 * fake converter is put into the process-wide manager before mux runs; it records each request and
 * then converts, fails or gives no job. The tables of cases cover formats, failures, end rules and
 * the owner's callbacks.
 */
#include "online/transcode/Muxer.h"
#include "online/transcode/TranscodeManager.h"

#include "online/transcode/tests/MediaTools.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace transcodetests;

namespace
{
/** A video of that many seconds with a sound of its own, which the mux replaces. */
bool makeVideoWithSound (const juce::File& file, double seconds)
{
    // Both lavfi inputs run without end, so -t, placed after them, is what stops the output. The
    // tone is 880 Hz, while makeTone uses 440 Hz.
    return ffmpeg ({ "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=frequency=880:sample_rate=48000",
                     "-t", juce::String (seconds), "-shortest", file.getFullPathName() });
}

/** Stands in for the manager's conversion: converts with ffmpeg (or fails, or gives no
    job) and notes what it was asked. */
class FakeConverter : public transcode::Converter
{
public:
    // Picks the point at which a conversion breaks: noJob makes createJob return null,
    // failAfterWriting hands out a job whose run returns false, and convert runs ffmpeg for real.
    enum class Answer
    {
        convert,
        failAfterWriting,
        noJob
    };

    struct Request
    {
        // The arguments of one createJob call. Of the track list only its size is kept, which is
        // enough to check that mux passes an empty one.
        juce::File source, target;
        int32_t option;
        int entries;
    };

    explicit FakeConverter (Answer a) : answer (a) {}

    // Agrees to every pair of formats, so this converter can refuse only later, through createJob
    // or the job's run.
    bool canConvert (const juce::String&, const juce::String&) const override { return true; }

    std::unique_ptr<transcode::ConversionJob> createJob (const juce::File& source, const juce::File& target, int32_t option,
                                                         const transcode::MetadataList& trackList) const override
    {
        // Noted before the answer is looked at, so a call that gets no job is recorded as well.
        requests.push_back ({ source, target, option, trackList.size() });
        if (answer == Answer::noJob)
            return nullptr;
        // createJob is const, but the job has to write targetExistedAfterRun back. The cast is
        // valid because ScopedConverter creates the converter as a non-const object; a
        // FakeConverter declared const must not be used here.
        return std::make_unique<Job> (source, target, answer == Answer::convert, const_cast<FakeConverter&> (*this));
    }

    // Mutable because the const createJob appends to it. An empty list after mux proves that no
    // job was asked for.
    mutable std::vector<Request> requests;
    // Set while the job still runs, before mux can remove the converted file. Without it a test
    // could not tell a target that was made and then deleted from one that was never made.
    bool targetExistedAfterRun = false;

private:
    class Job : public transcode::ConversionJob
    {
    public:
        Job (juce::File s, juce::File t, bool succeed, FakeConverter& o) : source (s), target (t), succeeds (succeed), owner (o) {}

        bool run (ProgressCallback, void*) override
        {
            // False only for failAfterWriting, as noJob never gets as far as building a Job.
            if (! succeeds)
            {
                // Leaves a partial target behind on purpose, so that the failure test can check
                // that mux clears it away.
                target.replaceWithText ("half a file");
                return false;
            }
            // The progress callback is never called, so no progress an owner hears comes from this
            // job. The container follows from the target's name, which mux chooses.
            const auto ok = ffmpeg ({ "-i", source.getFullPathName(), "-c:a", "libvorbis", target.getFullPathName() });
            owner.targetExistedAfterRun = target.existsAsFile();
            return ok;
        }

    private:
        juce::File source, target;
        bool succeeds;
        // A plain reference: the converter has to outlive the job. The shared pointer in
        // ScopedConverter holds it for the whole test.
        FakeConverter& owner;
    };

    Answer answer;
};

/** Puts a fake converter in the manager's place for one test. */
class ScopedConverter
{
public:
    explicit ScopedConverter (FakeConverter::Answer answer) : converter (std::make_shared<FakeConverter> (answer))
    {
        // Must happen before mux is called, since the manager is where the fake is found.
        transcode::Manager::getInstance().setConverter (converter);
    }
    // The manager outlives the test, so the fake is taken out in the destructor. That also covers
    // a test that an ASSERT leaves early; otherwise the next test would meet this one's converter.
    ~ScopedConverter() { transcode::Manager::getInstance().setConverter (nullptr); }

    // Shared with the manager, so the test can still read the requests once mux has returned.
    const std::shared_ptr<FakeConverter> converter;
};

// Keeps the reported fractions in the order they came and gives one fixed answer about the audio
// file. The muxer gets its address, so declare it before the muxer to have it destroyed after.
class RecordingOwner : public transcode::MuxerOwner
{
public:
    explicit RecordingOwner (bool keep) : keep (keep) {}
    void progress (double fraction) override { reported.push_back (fraction); }
    bool keepAudioFile() override { return keep; }

    std::vector<double> reported;
    const bool keep;
};

struct Files
{
    // The members below are initialised before this body runs, so both paths are already set when
    // the folders are created.
    Files()
    {
        videos.createDirectory();
        sounds.createDirectory();
    }

    // Has to stay first: members are initialised in the order of declaration, and the two folders
    // are built from it.
    quelbrane_testing::TempFolder temp;
    const juce::File videos = temp.file ("videos");
    const juce::File sounds = temp.file ("sounds");
};

//==============================================================================
struct ReplaceCase
{
    const char* name;
    const char* videoName;
    const char* audioName;
    // Whether mux must ask the converter for this pair of files. If false, a single request fails
    // the test.
    bool converts;
    // The codec name ffprobe must give for the sound in the finished video.
    const char* audioCodec;
};

class MuxerReplacesSound : public ::testing::TestWithParam<ReplaceCase>
{
};
} // namespace

// Muxes a 1.5 s tone into a 2 s video with no owner and no end rule set, so this also pins the
// defaults: the sound file stays, and the shorter stream decides the length.
TEST_P (MuxerReplacesSound, PutsTheNewSoundUnderTheVideosName)
{
    const auto& c = GetParam();
    Files files;
    const auto video = files.videos.getChildFile (c.videoName);
    const auto audio = files.sounds.getChildFile (c.audioName);
    ASSERT_TRUE (makeVideoWithSound (video, 2.0));
    ASSERT_TRUE (makeTone (audio, 1.5, 1));
    // Taken before mux, to show later that the source sound was only read.
    const auto audioBytes = bytesOf (audio);
    ScopedConverter scoped (FakeConverter::Answer::convert);

    transcode::MuxerTwVideo muxer;
    ASSERT_TRUE (muxer.mux (audio, video));

    const auto& requests = scoped.converter->requests;
    if (c.converts)
    {
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].source, audio);
        // The converted file goes beside the video, not beside the sound: sounds/tone.wav becomes
        // videos/tone_premux.ogg.
        EXPECT_EQ (requests[0].target, files.videos.getChildFile (audio.getFileNameWithoutExtension() + "_premux.ogg"));
        EXPECT_EQ (requests[0].option, 10);
        EXPECT_EQ (requests[0].entries, 0);
        // Together with the next check this shows that the file existed during the mux and was
        // removed afterwards.
        EXPECT_TRUE (scoped.converter->targetExistedAfterRun);
        EXPECT_FALSE (requests[0].target.exists());
    }
    else
    {
        EXPECT_TRUE (requests.empty());
    }
    EXPECT_EQ (bytesOf (audio), audioBytes);
    // Counts folders too, so a leftover "_mux" or "_premux" of whatever extension makes the number
    // 2 or more.
    EXPECT_EQ (files.videos.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "only the video stays";

    const auto probed = probe (video);
    EXPECT_EQ (countStreams (probed), 2);
    EXPECT_TRUE (streamOfType (probed, "video").isObject());
    EXPECT_EQ (streamOfType (probed, "audio")["codec_name"].toString(), c.audioCodec);
    EXPECT_EQ ((int) streamOfType (probed, "audio")["channels"], 1) << "the new sound, not the video's own";
    EXPECT_TRUE (timesStrictlyIncrease (probed));
    // End rule 0: the shorter sound ends the copy.
    EXPECT_NEAR (streamEnd (probed, "audio"), 1.5, 0.05);
    // A frame lasts 40 ms at 25 per second, so the tolerance leaves room for two frames.
    EXPECT_NEAR (streamEnd (probed, "video"), 1.5, 0.1);
}

// A WebM takes the Ogg as it is, but WAV and MP3 go through the converter and arrive as Vorbis. A
// Matroska file takes both unchanged, hence the mp3 and pcm_s16le codecs there.
INSTANTIATE_TEST_SUITE_P (Cases, MuxerReplacesSound,
                          ::testing::Values (ReplaceCase { "WebmWithOgg", "take.webm", "tone.ogg", false, "vorbis" },
                                             ReplaceCase { "WebmWithWav", "take.webm", "tone.wav", true, "vorbis" },
                                             ReplaceCase { "WebmWithMp3", "take.webm", "tone.mp3", true, "vorbis" },
                                             ReplaceCase { "MkvWithMp3", "take.mkv", "tone.mp3", false, "mp3" },
                                             ReplaceCase { "MkvWithWav", "take.mkv", "tone.wav", false, "pcm_s16le" }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
struct FailureCase
{
    const char* name;
    // Runs after both good files were made and spoils, deletes or replaces one of them.
    std::function<void (const juce::File& video, const juce::File& audio)> prepare;
    FakeConverter::Answer answer;
    bool reachesMux = true; // a failed conversion changes nothing at all, not even a leftover
};

class MuxerFailures : public ::testing::TestWithParam<FailureCase>
{
};
} // namespace

// Each case starts from a pair that would mux, breaks one thing, and then expects false with both
// files unchanged byte for byte.
TEST_P (MuxerFailures, LeaveBothFilesAsTheyWereAndNoSideFiles)
{
    Files files;
    const auto video = files.videos.getChildFile ("take.webm");
    auto audio = files.sounds.getChildFile ("tone.ogg");
    ASSERT_TRUE (makeVideoWithSound (video, 1.0));
    ASSERT_TRUE (makeTone (audio, 1.0));
    GetParam().prepare (video, audio);
    // The conversion cases delete tone.ogg and write tone.wav, so the test follows them to the new
    // name. MissingAudio leaves neither file, and audio goes on naming the absent Ogg.
    if (! audio.existsAsFile() && files.sounds.getChildFile ("tone.wav").existsAsFile())
        audio = files.sounds.getChildFile ("tone.wav");
    // A "_mux" file of an earlier attempt goes with a failed mux.
    const auto leftover = files.videos.getChildFile ("take_mux.webm");
    leftover.replaceWithText ("an earlier attempt");
    // Read after prepare, so the comparison is with the spoiled files, not the good ones. A
    // missing sound gives an empty block both times.
    const auto videoBytes = bytesOf (video), audioBytes = bytesOf (audio);
    ScopedConverter scoped (GetParam().answer);

    transcode::MuxerTwVideo muxer;
    EXPECT_FALSE (muxer.mux (audio, video));

    EXPECT_EQ (bytesOf (video), videoBytes);
    EXPECT_EQ (bytesOf (audio), audioBytes);
    // Once muxing proper begins, the old "_mux" file must be gone even though the mux fails. When
    // the conversion fails first, it must still be there.
    EXPECT_EQ (leftover.exists(), ! GetParam().reachesMux);
    // Matters most for ConversionFails, whose job has written "half a file" under this name.
    EXPECT_FALSE (files.videos.getChildFile ("tone_premux.ogg").exists());
}

// The last two cases need a WAV: an Ogg goes into a WebM without conversion and would never reach
// the fake converter.
INSTANTIATE_TEST_SUITE_P (
    Cases, MuxerFailures,
    ::testing::Values (
        FailureCase { "MissingAudio", [] (const juce::File&, const juce::File& a) { a.deleteFile(); }, FakeConverter::Answer::convert },
        FailureCase { "UnreadableVideo", [] (const juce::File& v, const juce::File&) { v.replaceWithText ("not a video at all"); },
                      FakeConverter::Answer::convert },
        FailureCase { "UnreadableAudio", [] (const juce::File&, const juce::File& a) { a.replaceWithText ("not a sound at all"); },
                      FakeConverter::Answer::convert },
        FailureCase { "AudioWithoutSound",
                      [] (const juce::File&, const juce::File& a) { ASSERT_TRUE (makeVideo (a, 0.5)); },
                      FakeConverter::Answer::convert },
        FailureCase { "VideoWithoutPicture", [] (const juce::File& v, const juce::File&) { ASSERT_TRUE (makeTone (v, 1.0)); },
                      FakeConverter::Answer::convert },
        FailureCase { "NoConversionJob",
                      [] (const juce::File&, const juce::File& a) { ASSERT_TRUE (makeTone (a.withFileExtension (".wav"), 1.0)); a.deleteFile(); },
                      FakeConverter::Answer::noJob, false },
        FailureCase { "ConversionFails",
                      [] (const juce::File&, const juce::File& a) { ASSERT_TRUE (makeTone (a.withFileExtension (".wav"), 1.0)); a.deleteFile(); },
                      FakeConverter::Answer::failAfterWriting, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
struct EndRuleCase
{
    const char* name;
    // Passed to setEndRule. The table shows the effect: 0 stops at the shorter stream, 1 with the
    // sound, 2 with the video, and 3 lets both run out.
    int rule;
    double audioSeconds;
    double videoEnd, audioEnd; // of the result, video 2 s long
};

class MuxerEndRules : public ::testing::TestWithParam<EndRuleCase>
{
};
} // namespace

// No fake converter is needed, because an Ogg sound goes into a WebM directly.
TEST_P (MuxerEndRules, EndTheCopyAsTheRuleSays)
{
    const auto& c = GetParam();
    Files files;
    const auto video = files.videos.getChildFile ("take.webm");
    const auto audio = files.sounds.getChildFile ("tone.ogg");
    ASSERT_TRUE (makeVideoWithSound (video, 2.0));
    ASSERT_TRUE (makeTone (audio, c.audioSeconds));

    transcode::MuxerTwVideo muxer;
    // Set before mux, which is the call that applies it.
    muxer.setEndRule (c.rule);
    ASSERT_TRUE (muxer.mux (audio, video));

    const auto probed = probe (video);
    EXPECT_TRUE (timesStrictlyIncrease (probed));
    // Within a video frame (40 ms) and an audio packet either way.
    EXPECT_NEAR (streamEnd (probed, "video"), c.videoEnd, 0.08);
    EXPECT_NEAR (streamEnd (probed, "audio"), c.audioEnd, 0.08);
}

// With the 2 s video, rule 1 and a 3.5 s sound, the pictures end at 2.0 and the sound runs on to
// 3.5. Rule 2 cuts the same sound at 2.0, but does not stretch a 1 s sound, whose packets end at
// 1.0.
INSTANTIATE_TEST_SUITE_P (Cases, MuxerEndRules,
                          ::testing::Values (EndRuleCase { "EitherShortAudio", 0, 1.0, 1.0, 1.0 },
                                             EndRuleCase { "EitherLongAudio", 0, 3.5, 2.0, 2.0 },
                                             EndRuleCase { "AudioShortAudio", 1, 1.0, 1.0, 1.0 },
                                             EndRuleCase { "AudioLongAudio", 1, 3.5, 2.0, 3.5 },
                                             EndRuleCase { "VideoShortAudioLeavesTheRestSilent", 2, 1.0, 2.0, 1.0 },
                                             EndRuleCase { "VideoLongAudioIsCut", 2, 3.5, 2.0, 2.0 },
                                             EndRuleCase { "BothShortAudio", 3, 1.0, 2.0, 1.0 },
                                             EndRuleCase { "BothLongAudio", 3, 3.5, 2.0, 3.5 }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
struct OwnerCase
{
    const char* name;
    const char* audioName;
    double audioSeconds;
    bool keep;
};

class MuxerOwnerFollows : public ::testing::TestWithParam<OwnerCase>
{
};
} // namespace

// Uses end rule 2 with a 3 s video, so the copy goes on after the shorter sound has ended and
// progress still has to reach 1.
TEST_P (MuxerOwnerFollows, HearsProgressFromZeroToOneAndDecidesWhetherTheAudioStays)
{
    const auto& c = GetParam();
    Files files;
    const auto video = files.videos.getChildFile ("take.webm");
    const auto audio = files.sounds.getChildFile (c.audioName);
    ASSERT_TRUE (makeVideoWithSound (video, 3.0));
    ASSERT_TRUE (makeTone (audio, c.audioSeconds));
    ScopedConverter scoped (FakeConverter::Answer::convert);

    RecordingOwner owner (c.keep);
    transcode::MuxerTwVideo muxer (&owner);
    muxer.setEndRule (2);
    ASSERT_TRUE (muxer.mux (audio, video));

    const auto& reported = owner.reported;
    // At least the start, one step between and the end. It also guards front and back below, which
    // need a filled list.
    ASSERT_GE (reported.size(), 3u);
    EXPECT_EQ (reported.front(), 0.0);
    EXPECT_EQ (reported.back(), 1.0);
    for (size_t i = 1; i < reported.size(); ++i)
        EXPECT_LE (reported[i - 1], reported[i]) << i;
    // A sound under a second still moves the bar on the way (it is not stuck at 0).
    EXPECT_TRUE (std::any_of (reported.begin(), reported.end(), [] (double p) { return p > 0.2 && p < 1.0; }));
    // The owner's answer alone decides: true keeps the source sound, false has it deleted after a
    // successful mux.
    EXPECT_EQ (audio.existsAsFile(), c.keep);
    EXPECT_EQ (files.videos.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// Both answers are tried with and without a conversion, since a converted WAV involves two sound
// files: the source, which follows the answer, and the temporary Ogg, which must go either way.
INSTANTIATE_TEST_SUITE_P (Cases, MuxerOwnerFollows,
                          ::testing::Values (OwnerCase { "ShortOggKept", "tone.ogg", 0.6, true },
                                             OwnerCase { "OggRemoved", "tone.ogg", 2.0, false },
                                             OwnerCase { "ConvertedWavKept", "tone.wav", 2.0, true },
                                             OwnerCase { "ConvertedWavRemoved", "tone.wav", 2.0, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Muxer, ReplacesALeftoverMuxFileOfAnEarlierAttempt)
{
    Files files;
    const auto video = files.videos.getChildFile ("take.webm");
    const auto audio = files.sounds.getChildFile ("tone.ogg");
    ASSERT_TRUE (makeVideoWithSound (video, 1.0));
    ASSERT_TRUE (makeTone (audio, 1.0));
    juce::MemoryBlock junk;
    // 4 MiB is far more than a one-second test video needs, so old bytes left in the file would
    // show in its size.
    junk.setSize (4 * 1024 * 1024, true);
    files.videos.getChildFile ("take_mux.webm").replaceWithData (junk.getData(), junk.getSize());

    transcode::MuxerTwVideo muxer;
    ASSERT_TRUE (muxer.mux (audio, video));
    EXPECT_FALSE (files.videos.getChildFile ("take_mux.webm").exists());
    // Writing over the leftover without cutting it would give at least 4,194,304 bytes.
    EXPECT_LT (video.getSize(), (int64_t) junk.getSize());
    EXPECT_EQ (countStreams (probe (video)), 2);
}

TEST (Muxer, TellsTheAudioDurationInMilliseconds)
{
    quelbrane_testing::TempFolder temp;
    ASSERT_TRUE (makeTone (temp.file ("a.ogg"), 2.5));
    // Six channels, so a count of single samples would be wrong: 48,000 frames at 48 kHz are 1000
    // ms, whereas the 288,000 samples would give 6000.
    ASSERT_TRUE (makeTone (temp.file ("b.wav"), 1.0, 6));
    ASSERT_TRUE (makeVideoWithSound (temp.file ("c.webm"), 1.0));
    temp.file ("d.ogg").replaceWithText ("no sound here");

    EXPECT_NEAR ((double) transcode::MuxerTwVideo::getAudioDurationMs (temp.file ("a.ogg")), 2500.0, 30.0);
    // Compared exactly, as one second of PCM is a whole number of frames; the Ogg above gets 30 ms
    // of play.
    EXPECT_EQ (transcode::MuxerTwVideo::getAudioDurationMs (temp.file ("b.wav")), 1000);
    EXPECT_EQ (transcode::MuxerTwVideo::getAudioDurationMs (temp.file ("c.webm")), 0) << "its first stream is the picture";
    // An unreadable file and a missing one both give 0, the same as a file that starts with a
    // picture, so callers cannot tell these apart by the result.
    EXPECT_EQ (transcode::MuxerTwVideo::getAudioDurationMs (temp.file ("d.ogg")), 0);
    EXPECT_EQ (transcode::MuxerTwVideo::getAudioDurationMs (temp.file ("missing.ogg")), 0);
}
