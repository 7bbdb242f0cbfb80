// The import analyser on files written into a temporary folder: drum loops of known tempo
// and length, one-shots, long files, unreadable files, pad-sequence MIDI files, and the
// video edition's generators and pictures (no session, so no video object and no image).

#include "engine/graph/sequencer/MidiFileSequence.h"
#include "engine/pads/BeatEstimate.h"
#include "packs/exchange/ImportAnalyser.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <thread>
#include <vector>

namespace import_analyser_test
{
using quelbrane_engine::ImportAnalyser;

// Samples per second of the generated loops. It is shared by the frame count, the hit positions
// and the expected duration, which have to agree.
constexpr double loopRate = 44100.0;

/** Writes mono 16-bit WAV samples; false when the file could not be written. */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // A JUCE file stream opens an existing file at its end, so an older file is removed first to
    // keep the new samples from being appended.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    // The writer takes over the stream only when it is created. Until then the unique_ptr keeps
    // it, so the early return below still closes it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    // The writer is destroyed on return, which completes the WAV header and closes the file before
    // a test reads it.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** Frames of a loop: bars x 4 beats at bpm, rounded to the nearest sample. */
int loopFrames (double bpm, int bars)
{
    // For 128 beats a minute and 2 bars this is 8 x 60 / 128 = 3.75 seconds, or 165375 frames.
    return static_cast<int> (std::llround (bars * 4 * 60.0 / bpm * loopRate));
}

/** A drum-like loop: a decaying low sine on every beat and a decaying noise hit on every
    off-beat, the off-beats delayed by `swing` of a beat. */
juce::AudioBuffer<float> drumLoop (double bpm, int bars, double swing)
{
    const int frames = loopFrames (bpm, bars);
    juce::AudioBuffer<float> audio (1, frames);
    audio.clear();
    const double beat = 60.0 / bpm * loopRate;
    // The seed comes from the case itself, 12802 for 128 beats a minute and 2 bars, so the noise
    // is the same on each run.
    juce::Random random (static_cast<juce::int64> (bpm * 100) + bars);
    auto addHit = [&] (double at, bool kick)
    {
        const int start = static_cast<int> (at);
        const int length = static_cast<int> (0.12 * loopRate);
        // A hit lasts 0.12 seconds, or 5292 samples, and is cut where the loop ends, which keeps
        // the frame count exact.
        for (int i = 0; i < length && start + i < frames; ++i)
        {
            const double t = i / loopRate;
            const double decay = std::exp (-t * (kick ? 30.0 : 80.0));
            const double v = kick ? std::sin (juce::MathConstants<double>::twoPi * 60.0 * t) : (random.nextDouble() * 2.0 - 1.0) * 0.4;
            // Samples are added, not set, because hits can overlap. At 174 beats a minute a swung
            // off-beat comes about 0.115 seconds before the next beat and so runs into it.
            audio.addSample (0, start + i, static_cast<float> (0.7 * v * decay));
        }
    };
    for (int b = 0; b < bars * 4; ++b)
    {
        addHit (b * beat, true);
        // A swing of 1/6 moves the off-beat from 0.5 to two thirds of a beat, a triplet feel.
        addHit ((b + 0.5 + swing) * beat, false);
    }
    return audio;
}

// A steady 440 Hz sine without hits, for cases where the length alone should decide the result.
juce::AudioBuffer<float> tone (double seconds, double rate)
{
    const int frames = static_cast<int> (std::llround (seconds * rate));
    juce::AudioBuffer<float> audio (1, frames);
    for (int i = 0; i < frames; ++i)
        audio.setSample (0, i, static_cast<float> (0.3 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate)));
    return audio;
}

/** A pad sequence of one hit, `lengthTicks` long, written as a MIDI file. */
bool writeSequence (const juce::File& file, double lengthTicks)
{
    quelbrane_engine::Sequence sequence;
    sequence.length = lengthTicks;
    sequence.events.push_back ({ 0, 0.0, true, false, 0 });
    // The second event is held within the length, so a sequence shorter than 100 ticks would not
    // place it past its end.
    sequence.events.push_back ({ 1, std::min (100.0, lengthTicks), true, false, 0 });
    return quelbrane_engine::writeMidiFileSequence (file, &sequence);
}

//==============================================================================
struct LoopCase
{
    double bpm;
    int bars;
    double swing;
};

std::string loopCaseName (const testing::TestParamInfo<LoopCase>& info)
{
    const auto& c = info.param;
    return (juce::String (c.bpm, 1).replaceCharacter ('.', '_') + "bpm_" + juce::String (c.bars) + "bars" + (c.swing > 0.0 ? "_swing" : ""))
        .toStdString();
}

// Six tempos, four lengths and two swings make 48 cases. 174 is the one tempo above the estimate's
// range and takes the other branch of the test.
std::vector<LoopCase> loopCases()
{
    std::vector<LoopCase> cases;
    for (const double bpm : { 87.5, 98.0, 123.0, 128.0, 140.0, 174.0 })
        for (const int bars : { 1, 2, 4, 8 })
            for (const double swing : { 0.0, 1.0 / 6.0 })
                cases.push_back ({ bpm, bars, swing });
    return cases;
}

class ImportAnalyserLoopTest : public testing::TestWithParam<LoopCase>
{
protected:
    quelbrane_testing::TempFolder temp;
};

TEST_P (ImportAnalyserLoopTest, FindsTheLoopsBeatsAndTempo)
{
    const auto& c = GetParam();
    const auto file = temp.file ("loop.wav");
    ASSERT_TRUE (writeWav (file, drumLoop (c.bpm, c.bars, c.swing), loopRate));

    ImportAnalyser analyser (file.getFullPathName(), false);
    ASSERT_TRUE (analyser.analyse());
    EXPECT_TRUE (analyser.isAnalysed());
    EXPECT_FALSE (analyser.isDefaulted());
    EXPECT_EQ (1, analyser.getMediaType());
    // The expected length comes from the rounded frame count, not from the tempo, because that is
    // what the file really holds.
    EXPECT_DOUBLE_EQ (loopFrames (c.bpm, c.bars) / loopRate, analyser.getDuration());

    const int beats = c.bars * 4;
    // Up to 170 the loop's own tempo should be found. 174 comes back as 87, so one bar of 4 beats
    // counts as 2.
    if (c.bpm <= 170.0)
    {
        EXPECT_EQ (beats, analyser.getBeats());
        EXPECT_NEAR (c.bpm, analyser.getBpm(), 0.1);
    }
    else
    {
        // Without a hint the estimate stays in (85, 170]: half the tempo, half the beats.
        EXPECT_EQ (beats / 2, analyser.getBeats());
        EXPECT_NEAR (c.bpm / 2.0, analyser.getBpm(), 0.1);

        // The pack's tempo as the hint brings the loop's own back.
        double bpm = c.bpm;
        // bpm goes in as the hint and comes back as the result, so one variable serves both and
        // starts at the loop's tempo.
        int found = 0;
        EXPECT_TRUE (quelbrane_engine::estimateBeats (analyser.getDuration(), bpm, found));
        EXPECT_EQ (beats, found);
        EXPECT_NEAR (c.bpm, bpm, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P (Loops, ImportAnalyserLoopTest, testing::ValuesIn (loopCases()), loopCaseName);

//==============================================================================
class ImportAnalyserTest : public testing::Test
{
protected:
    quelbrane_testing::TempFolder temp;
};

struct AudioCase
{
    const char* name;
    double seconds;
    double rate;
    double bpm;
    int beats;
};

TEST_F (ImportAnalyserTest, OneShotsAndLongFilesGetTheEstimatesRules)
{
    // Two seconds fit 4 beats at 120. The two short files count as one beat with tempo 0, and so
    // does the tempo of the minute-long file, whose beats are still counted: 60 seconds at 120
    // make 120. Its rate of 8000 keeps that file small.
    const AudioCase cases[] {
        { "loop2s.wav", 2.0, 44100.0, 120.0, 4 },
        { "oneshot.wav", 0.3, 44100.0, 0.0, 1 },
        { "onebeat.WAV", 0.5, 44100.0, 0.0, 1 }, // one beat keeps no tempo
        { "long.wav", 60.0, 8000.0, 0.0, 120 }, // no pack: counted at 120
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file (c.name);
        ASSERT_TRUE (writeWav (file, tone (c.seconds, c.rate), c.rate));
        ImportAnalyser analyser (file.getFullPathName(), false);
        EXPECT_TRUE (analyser.analyse());
        EXPECT_EQ (1, analyser.getMediaType());
        EXPECT_FALSE (analyser.isDefaulted());
        EXPECT_NEAR (c.seconds, analyser.getDuration(), 1.0e-9);
        EXPECT_DOUBLE_EQ (c.bpm, analyser.getBpm());
        EXPECT_EQ (c.beats, analyser.getBeats());
    }
}

TEST_F (ImportAnalyserTest, UnreadableAudioLeavesTheValuesUntouched)
{
    // Three ways to fail: a file that holds text, one that is not made, and one with no bytes.
    const char* names[] { "notes.wav", "missing.wav", "empty.wav" };
    ASSERT_TRUE (temp.file ("notes.wav").replaceWithText ("not audio at all\n"));
    ASSERT_TRUE (temp.file ("empty.wav").replaceWithData ("", 0));
    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        ImportAnalyser analyser (temp.file (name).getFullPathName(), false);
        EXPECT_FALSE (analyser.analyse());
        // The flag says that an analysis has run, not that it worked. Failure shows in the
        // returned value and in the zeros below.
        EXPECT_TRUE (analyser.isAnalysed());
        EXPECT_EQ (1, analyser.getMediaType());
        EXPECT_EQ (0.0, analyser.getDuration());
        EXPECT_EQ (0.0, analyser.getBpm());
        EXPECT_EQ (0, analyser.getBeats());
        EXPECT_FALSE (analyser.isDefaulted());
    }
}

// One row says both which file to write and what to expect from it. The sign of lengthTicks
// chooses between a real sequence, an empty file and plain text.
struct SequenceCase
{
    const char* name;
    double lengthTicks; // < 0: the file holds text; 0: an empty file
    bool found;
    int beats;
};

TEST_F (ImportAnalyserTest, MidiFilesAreSequencesWithTheirLengthInBeats)
{
    // A beat is 500 ticks, so 2000 ticks are 4 beats and 16000 are 32. 200 ticks are 0.4 of a
    // beat, which rounds to none and counts as a failure even though the file is valid.
    const SequenceCase cases[] {
        { "Clip.MID", 2000.0, true, 4 },
        { "clip.midi", 16000.0, true, 32 },
        { "half.mid", 1250.0, true, 2 },      // 2.5 beats: halves to even
        { "threehalf.mid", 1750.0, true, 4 }, // 3.5 beats
        { "short.mid", 200.0, false, 0 },     // rounds to no beat
        { "empty.mid", 0.0, false, 0 },
        { "text.mid", -1.0, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file (c.name);
        if (c.lengthTicks > 0.0)
            ASSERT_TRUE (writeSequence (file, c.lengthTicks));
        else if (c.lengthTicks == 0.0)
            ASSERT_TRUE (file.replaceWithData ("", 0));
        else
            ASSERT_TRUE (file.replaceWithText ("MThd? no\n"));

        ImportAnalyser analyser (file.getFullPathName(), false);
        EXPECT_EQ (c.found, analyser.analyse());
        // The type comes from the name, so it is 6 even when the content cannot be read.
        EXPECT_EQ (6, analyser.getMediaType());
        EXPECT_FALSE (analyser.isDefaulted());
        if (c.found)
        {
            EXPECT_EQ (c.beats, analyser.getBeats());
            // A sequence has no tempo of its own, which is marked by -1 and not by the 0 of a
            // failed analysis. Its duration is half a second per beat, as at 120 beats a minute: 4
            // beats last 2 seconds.
            EXPECT_EQ (-1.0, analyser.getBpm());
            EXPECT_DOUBLE_EQ (c.beats * 0.5, analyser.getDuration());
        }
        else
        {
            EXPECT_EQ (0, analyser.getBeats());
            EXPECT_EQ (0.0, analyser.getBpm());
            EXPECT_EQ (0.0, analyser.getDuration());
        }
    }
}

struct ClassifyCase
{
    const char* name;
    bool videoEdition;
    int mediaType;
    int width;
    int height;
};

TEST_F (ImportAnalyserTest, ClassifiesByNameAndEdition)
{
    // The case of the extension does not matter, and "midi" in the stem of midi.txt does not make
    // it a sequence. The edition does matter: a shader is type 5 with the video edition and audio
    // without it, and Clip.MID goes from 6 to 1.
    const ClassifyCase cases[] {
        { "Clip.MID", false, 6, 0, 0 },
        { "clip.Midi", false, 6, 0, 0 },
        { "loop.wav", false, 1, 0, 0 },
        { "shader.glsl", false, 1, 0, 0 },
        { "photo.png", false, 1, 0, 0 },
        { "midi.txt", false, 1, 0, 0 },
        { "shader.glsl", true, 5, -1, -1 },
        { "SHADER.GLSL", true, 5, -1, -1 },
        // No video object gives a picture, so pictures, videos and MIDI files are heard.
        { "photo.png", true, 1, 0, 0 },
        { "photo.JPEG", true, 1, 0, 0 },
        { "clip.mp4", true, 1, 0, 0 },
        { "Clip.MID", true, 1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.videoEdition ? " video" : ""));
        // The files are not created, so classify has to manage without opening them.
        ImportAnalyser analyser (temp.file (c.name).getFullPathName(), c.videoEdition);
        EXPECT_TRUE (analyser.classify());
        EXPECT_EQ (c.mediaType, analyser.getMediaType());
        EXPECT_EQ (c.width, analyser.getWidth());
        EXPECT_EQ (c.height, analyser.getHeight());
        EXPECT_FALSE (analyser.getPreviewImage().isValid());
        // classify settles the type and size but does not count as an analysis, so the flag stays
        // false until analyse runs.
        EXPECT_FALSE (analyser.isAnalysed());
    }
}

TEST_F (ImportAnalyserTest, AGeneratorWithoutSoundGetsTheGeneratorDefaults)
{
    const auto file = temp.file ("shader.glsl");
    // Shader source holds no sound, so duration and beats come from the defaults, 2 seconds and 4
    // beats. The tempo is -1 here, where a picture's defaults give 120.
    ASSERT_TRUE (file.replaceWithText ("void main() { gl_FragColor = vec4 (1.0); }\n"));
    ImportAnalyser analyser (file.getFullPathName(), true);
    EXPECT_TRUE (analyser.analyse());
    EXPECT_EQ (5, analyser.getMediaType());
    EXPECT_DOUBLE_EQ (2.0, analyser.getDuration());
    EXPECT_EQ (-1.0, analyser.getBpm());
    EXPECT_EQ (4, analyser.getBeats());
    EXPECT_TRUE (analyser.isDefaulted());
    EXPECT_EQ (-1, analyser.getWidth());
    EXPECT_EQ (-1, analyser.getHeight());
}

TEST_F (ImportAnalyserTest, APictureWithoutAVideoImageIsAudio)
{
    const auto file = temp.file ("photo.png");
    juce::Image image (juce::Image::RGB, 40, 30, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    {
        // The inner block closes the stream, so the whole picture is on disk before the analyser
        // opens it.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }
    ImportAnalyser analyser (file.getFullPathName(), true);
    // The reader factory's picture format reads it as a short silent medium; its name
    // still says it has no tempo.
    EXPECT_TRUE (analyser.analyse());
    EXPECT_EQ (1, analyser.getMediaType());
    EXPECT_EQ (0, analyser.getWidth());
    EXPECT_EQ (0, analyser.getHeight());
    EXPECT_FALSE (analyser.getPreviewImage().isValid());
    // The values were read through the audio path, so they do not count as defaults even though
    // the medium is silent.
    EXPECT_FALSE (analyser.isDefaulted());
    EXPECT_GT (analyser.getDuration(), 0.0);
    EXPECT_EQ (-1.0, analyser.getBpm());
    EXPECT_EQ (1, analyser.getBeats());
}

TEST_F (ImportAnalyserTest, AnalysersOnSeveralThreadsAgree)
{
    // The import jobs analyse on worker threads, several at once and sometimes one file twice.
    const auto loop = temp.file ("loop.wav");
    const auto clip = temp.file ("clip.mid");
    // Both files are made to give 8 beats: 2 bars of 4 for the loop, and 4000 ticks at 500 a beat
    // for the sequence. They are written before a thread starts and are only read after that.
    ASSERT_TRUE (writeWav (loop, drumLoop (128.0, 2, 0.0), loopRate));
    ASSERT_TRUE (writeSequence (clip, 4000.0));

    constexpr int threadCount = 4;
    constexpr int rounds = 10;
    // Each thread and round has its own slot, so the threads write without a lock: thread 2 in
    // round 3 uses slot 23. The vectors get their full size here and must not grow while the
    // threads run. A slot still at 0 means that analysis failed.
    std::vector<int> loopBeats (threadCount * rounds, 0), clipBeats (threadCount * rounds, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&, t]
                              {
                                  for (int r = 0; r < rounds; ++r)
                                  {
                                      // An analyser is made anew in each round and stays on its
                                      // thread, so the threads share the files and the analyser's
                                      // underlying code but no analyser object.
                                      ImportAnalyser a (loop.getFullPathName(), false);
                                      if (a.analyse())
                                          loopBeats[(size_t) (t * rounds + r)] = a.getBeats();
                                      ImportAnalyser b (clip.getFullPathName(), false);
                                      if (b.analyse())
                                          clipBeats[(size_t) (t * rounds + r)] = b.getBeats();
                                  }
                              });
    // Joining comes before the checks, so the results are complete and the expectations run on the
    // test's own thread.
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 0; i < loopBeats.size(); ++i)
    {
        EXPECT_EQ (8, loopBeats[i]);
        EXPECT_EQ (8, clipBeats[i]);
    }
}
} // namespace import_analyser_test
