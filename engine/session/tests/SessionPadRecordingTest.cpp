// Pad recording through the whole session: a take recorded from the block input on a
// quantise boundary is written sample for sample, inserted as a track and played by the pad.

#include "database/rows/SampleTrack.h"
#include "database/tests/CollectionTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace session_pad_recording_test
{
using quelbrane_engine::Pad;

constexpr std::int64_t sessionRecordingBeatSamples = 22050; // one beat at 120 bpm and 44.1 kHz

/** Distinct input values, far apart from neighbour to neighbour and exact in 16 bits. */
float sessionRecordingInput (int channel, std::int64_t i)
{
    return static_cast<float> ((i * 97 + channel * 31) % 1001 - 500) / 2048.0f;
}

/** The session with its input fed with the ramp, counting samples from the clock's start. */
struct SessionRecordingRig
{
    SessionRecordingRig()
    {
        rig.prepare (512);
        rig.session->setRecordLength (1);
        // A plain take of the record length, not the overdub of the pad's own media.
        rig.session->setOverdubSetting (false);
    }

    /** The clock starts between two blocks: its sample 0 is the next block's first. */
    void startClock()
    {
        rig.clock().setTempo (120.0, false);
        rig.session->startClockOnPlay();
        position = 0;
    }

    void renderInput (int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
        {
            auto& buffer = rig.buffer;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, sessionRecordingInput (c, position + i));
            rig.midi.clear();
            rig.processor().processBlock (buffer, rig.midi);
            position += buffer.getNumSamples();
            rig.advanceTimers (11.6);
        }
    }

    /** Renders and delivers until the pad's recording has closed with a new track. */
    bool recordUntilClosed (Pad& pad, std::int64_t trackBefore)
    {
        return quelbrane_testing::pumpUntil (
            [&] {
                renderInput();
                return ! pad.getRecord() && pad.getTrackRow() != nullptr && pad.getTrackRow()->getId() != trackBefore;
            },
            20000);
    }

    session_rig::SessionTestRig rig;
    std::int64_t position = 0;
};

juce::AudioBuffer<float> readSessionRecording (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    rate = reader->sampleRate;
    audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** Largest difference between the recording and the input from sample `from` on. */
float sessionRecordingError (const juce::AudioBuffer<float>& recorded, std::int64_t from)
{
    float worst = 0.0f;
    for (int c = 0; c < recorded.getNumChannels(); ++c)
        for (int i = 0; i < recorded.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (recorded.getSample (c, i) - sessionRecordingInput (c, from + i)));
    return worst;
}

TEST (SessionPadRecording, WavIsSampleExactFromTheBoundaryAndBecomesThePadsTrack)
{
    SessionRecordingRig s;
    auto* pad = s.rig.loadPadWav (0, 0, 0.25f);
    ASSERT_NE (pad, nullptr);
    pad->setOwnQuantize (4, false); // one beat
    s.rig.advanceTimers (50.0);
    s.startClock();
    s.renderInput (10);
    ASSERT_TRUE (s.rig.clock().isRunning());
    ASSERT_EQ (s.rig.clock().getSampleCount(), s.position);
    const auto boundary = (s.position / sessionRecordingBeatSamples + 1) * sessionRecordingBeatSamples;
    const auto trackBefore = pad->getTrackRow() != nullptr ? pad->getTrackRow()->getId() : -1;

    pad->setRecord (true);
    ASSERT_EQ (pad->getRecordTarget(), Pad::recordAsked);
    ASSERT_TRUE (pad->getRecordWait());
    ASSERT_TRUE (s.recordUntilClosed (*pad, trackBefore));

    const auto file = pad->getRecordingFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.isAChildOf (s.rig.temp.folder.getChildFile ("Samples").getChildFile ("_recordings")));
    double rate = 0.0;
    const auto recorded = readSessionRecording (file, rate);
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (recorded.getNumSamples(), sessionRecordingBeatSamples);
    // 16 bits round to 1/32768; neighbours of the input differ by more than 0.04.
    EXPECT_LT (sessionRecordingError (recorded, boundary), 1.0e-3f);
    EXPECT_GT (sessionRecordingError (recorded, boundary - 1), 1.0e-2f);
    EXPECT_GT (sessionRecordingError (recorded, boundary + 1), 1.0e-2f);

    auto& db = *samples::Collection::getInstance().getDatabase();
    EXPECT_EQ (collection_testing::query (db, "SELECT filePath, beats, bpm, isUser FROM sampleTracks WHERE id = "
                                                  + juce::String (pad->getTrackRow()->getId())),
               juce::StringArray (file.getFullPathName() + "|1|120.0|1"));
    EXPECT_EQ (pad->getMediaPath(), file.getFullPathName());
    EXPECT_EQ (pad->getRecordTarget(), Pad::recordIdle);
    EXPECT_FALSE (pad->getRecordWait());
}

TEST (SessionPadRecording, WithTheClockStoppedTheTakeStartsAtOnceAndTheClockStarts)
{
    SessionRecordingRig s;
    auto* pad = s.rig.loadPadWav (1, 0, 0.25f);
    ASSERT_NE (pad, nullptr);
    pad->setOwnQuantize (4, false);
    s.rig.advanceTimers (50.0);
    ASSERT_FALSE (s.rig.clock().isRunning());
    const auto trackBefore = pad->getTrackRow() != nullptr ? pad->getTrackRow()->getId() : -1;

    pad->setRecord (true);
    EXPECT_TRUE (pad->getRecord());
    EXPECT_FALSE (pad->getRecordWait());
    s.position = 0;
    ASSERT_TRUE (s.recordUntilClosed (*pad, trackBefore));
    EXPECT_TRUE (s.rig.clock().isRunning());

    double rate = 0.0;
    const auto recorded = readSessionRecording (pad->getRecordingFile(), rate);
    ASSERT_EQ (recorded.getNumSamples(), sessionRecordingBeatSamples);
    // The take starts with the first block after the press.
    EXPECT_LT (sessionRecordingError (recorded, 0), 1.0e-3f);
}
} // namespace session_pad_recording_test
