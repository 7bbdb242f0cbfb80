/*
 * Tests three things behind recording a sample into a pad: the take length worked out from beats,
 * tempo and sample rate, the reader that serves an audio buffer in place, and the conditions for
 * arming a take. The arming tests set the fake session's clock, call prepareToPlay, then try
 * startPadRecording. An accepted start fixes the length, holds takes and switches the pad's
 * looping off; cancelRecording undoes the last two. A refused start must leave recorder and pad as
 * they were.
 */
#include "engine/graph/processors/AudioBufferReader.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/RecordSampleAudioProcessor.h"
#include "engine/graph/processors/tests/FakeGraphSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using quelbrane_engine::AudioBufferReader;
using quelbrane_engine::PadAudioProcessor;
using quelbrane_engine::RecordSampleAudioProcessor;

struct RecordSampleTakeLengthCase
{
    double beats, tempo, rate;
    // The block size does not round the length, since 28,800 is no multiple of 333, but a size of
    // zero makes the take empty.
    int block;
    std::int64_t expected;
};

TEST (RecordSampleTakeLength, IsExactlyTheBeatsAtTheTempoCappedAtTwentySeconds)
{
    // NaN answers false to every ordered comparison, so a check such as tempo <= 0 alone would let
    // it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const RecordSampleTakeLengthCase cases[] = {
        { 4, 120, 44100, 256, 88200 },    // 2 s, ends inside a block
        { 64, 120, 44100, 256, 882000 },  // 1,411,200 cut to 882,000 (20 s)
        { 16, 120, 44100, 256, 352800 },
        { 4, 120, 48000, 256, 96000 },
        { 64, 120, 48000, 256, 960000 },  // cut to 20 s
        { 3, 120, 44100, 441, 66150 },
        { 1, 100, 48000, 333, 28800 },
        { 8, 120, 44100, 1000, 176400 },
        { 2, 97, 44100, 128, 54556 },     // 54,556.7 truncated
        { 0, 120, 44100, 256, 0 },
        { -2, 120, 44100, 256, 0 },
        { 4, 0, 44100, 256, 0 },
        { 4, -120, 44100, 256, 0 },
        { 4, nan, 44100, 256, 0 },
        { 4, inf, 44100, 256, 0 },
        { 4, 120, 0, 256, 0 },
        { 4, 120, 44100, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RecordSampleAudioProcessor::takeLengthFor (c.beats, c.tempo, c.rate, c.block), c.expected)
            << c.beats << " beats at " << c.tempo << " bpm, " << c.rate << " Hz, blocks of " << c.block;
}

TEST (RecordSampleAudioBufferReader, ReadsTheBufferInPlaceAndSilenceOutsideIt)
{
    // Channel 0 holds 1 to 10 and channel 1 holds 101 to 110, so no source sample is zero and
    // silence can't be mistaken for data.
    juce::AudioBuffer<float> source (2, 10);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 10; ++i)
            source.setSample (ch, i, static_cast<float> (ch * 100 + i + 1));
    AudioBufferReader reader (source, 48000.0);
    EXPECT_EQ (reader.numChannels, 2u);
    EXPECT_EQ (reader.lengthInSamples, 10);
    EXPECT_EQ (reader.bitsPerSample, 32u);
    EXPECT_TRUE (reader.usesFloatingPointData);
    EXPECT_EQ (reader.sampleRate, 48000.0);

    // From before the start to past the end: silence, the buffer, silence.
    juce::AudioBuffer<float> out (3, 16);
    out.clear();
    out.setSample (2, 0, 9.0f);
    // Source position -3 lands on output 0, so outputs 0 to 2 are silent, 3 to 12 carry the ten
    // samples and 13 to 15 are silent again.
    reader.read (&out, 0, 16, -3, true, true);
    for (int i = 0; i < 16; ++i)
    {
        const int at = i - 3;
        const bool inside = at >= 0 && at < 10;
        EXPECT_EQ (out.getSample (0, i), inside ? static_cast<float> (at + 1) : 0.0f) << i;
        EXPECT_EQ (out.getSample (1, i), inside ? static_cast<float> (100 + at + 1) : 0.0f) << i;
    }

    // The reader follows what is written into the buffer afterwards.
    source.setSample (1, 4, -0.25f);
    juce::AudioBuffer<float> one (2, 1);
    reader.read (&one, 0, 1, 4, true, true);
    EXPECT_EQ (one.getSample (1, 0), -0.25f);

    // Entirely past the end: all silence.
    one.setSample (0, 0, 5.0f);
    // The 5.0 written first shows that the read puts zero there instead of leaving the destination
    // as it was.
    reader.read (&one, 0, 1, 40, true, true);
    EXPECT_EQ (one.getSample (0, 0), 0.0f);
}

struct RecordSampleRefusalRig
{
    RecordSampleRefusalRig()
    {
        session.clock.setTempo (120.0, false);
        recorder.prepareToPlay (44100.0, 256);
        pad.prepareToPlay (44100.0, 256);
    }

    // Declared first because the recorder and the pad are constructed with it; members are
    // destroyed in reverse order, so it also outlives both.
    graph_test::FakeGraphSession session;
    RecordSampleAudioProcessor recorder { session };
    PadAudioProcessor pad { "Pad", true, session };
};

TEST (RecordSampleArming, IsRefusedWhenTheTakeWouldBeEmpty)
{
    RecordSampleRefusalRig rig;
    EXPECT_FALSE (rig.recorder.startPadRecording (&rig.pad, nullptr, 0, false, false));
    EXPECT_FALSE (rig.recorder.startPadRecording (&rig.pad, nullptr, -4, true, false));
    EXPECT_FALSE (rig.recorder.startPadRecording (nullptr, nullptr, 4, false, false));
    // At tempo 0 the take would be empty although the beats and the pad are fine.
    rig.session.clock.setTempo (0.0, false);
    EXPECT_FALSE (rig.recorder.startPadRecording (&rig.pad, nullptr, 4, false, false));
    EXPECT_FALSE (rig.recorder.isBusy());
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 0);
    // Nothing was changed in the pad either.
    EXPECT_TRUE (rig.pad.isLooping());

    rig.session.clock.setTempo (120.0, false);
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 4, false, false));
    EXPECT_TRUE (rig.recorder.isBusy());
    EXPECT_EQ (rig.recorder.getTakeLength(), 88200);
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 2);
    EXPECT_FALSE (rig.pad.isLooping());
    rig.recorder.cancelRecording();
    EXPECT_TRUE (rig.pad.isLooping());
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 0);
}

TEST (RecordSampleArming, IsRefusedBeforeThePrepare)
{
    graph_test::FakeGraphSession session;
    session.clock.setTempo (120.0, false);
    RecordSampleAudioProcessor recorder (session);
    PadAudioProcessor pad ("Pad", true, session);
    // Tempo, beats and pad would all do, which leaves the absent prepareToPlay as the reason for
    // the refusal.
    EXPECT_FALSE (recorder.startPadRecording (&pad, nullptr, 4, false, false));
}

TEST (RecordSampleArming, HasOneRecordingParameterOffAtStart)
{
    graph_test::FakeGraphSession session;
    RecordSampleAudioProcessor recorder (session);
    EXPECT_EQ (recorder.getName(), "SampleRecord");
    ASSERT_EQ (recorder.getNumParameters(), 1);
    EXPECT_EQ (recorder.getParameterName (0), "Recording");
    EXPECT_FALSE (recorder.isRecordingOn());
    EXPECT_EQ (recorder.getTotalNumInputChannels(), 1);
    EXPECT_EQ (recorder.getTotalNumOutputChannels(), 2);
}
} // namespace
