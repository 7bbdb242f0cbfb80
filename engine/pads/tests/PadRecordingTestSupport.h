#pragma once

#include "engine/pads/tests/PadTestSupport.h"

#include "testing/TempFolder.h"

#include <utility>
#include <vector>

namespace pad_recording_test
{
using quelbrane_engine::Pad;

/** The pad-test session double with the recording, row and routing services a pad asks
    for: the record length and mode, the recordings folder, the focus suspension, the sample
    recorder (records its arming and keeps the stream), the row launch and the drum routing.
    Message-thread records in vectors; the any-thread ones in atomics. */
class PadRecordingSession : public pad_session_test::PadSessionDouble
{
public:
    using PadSessionDouble::PadSessionDouble;

    struct RecorderArming
    {
        int beats = 0;
        bool fromPad = false;
        int quantizeIndex = -1;
        double marginMs = -1.0;
    };

    int getRecordLength() override { return recordLength.load(); }
    void setRecordLength (int beats) override { recordLength.store (beats); }
    void setDrummingRecordMode (int mode) override { drummingRecordMode.store (mode); }
    int getDrumPadRecordingModeSetting() override { return recordingModeSetting; }
    void setOverdubSetting (bool on) override { overdub.store (on); }
    bool isRecordLengthFromPad() override { return overdub.load(); }
    juce::File getRecordingsFolder() override { return recordingsFolder; }
    void setFocusSuspended (int kind, bool on) override
    {
        suspensions.push_back ({ kind, on });
        (kind == Pad::drumPad ? drumFocusSuspended : loopFocusSuspended).store (on);
    }
    bool startPadRecorder (quelbrane_engine::PadAudioProcessor&, std::unique_ptr<juce::OutputStream> destination, int beats,
                           bool fromPad, int quantizeIndex, double marginMs) override
    {
        armings.push_back ({ beats, fromPad, quantizeIndex, marginMs });
        stream = std::move (destination);
        return recorderAccepts;
    }
    void setPadRecorderRunning (bool on) override { recorderRunning.push_back (on); }
    bool isRowGestureHeld() override { return rowGesture.load(); }
    bool launchRow (int row, bool on) override
    {
        ++rowLaunches;
        lastRowLaunched.store (row);
        lastRowLaunchState.store (on);
        return false;
    }
    int assignDrumPad (Pad&, int channel) override
    {
        assignedChannels.push_back (channel);
        return channel;
    }

    std::atomic<int> recordLength { 4 };
    std::atomic<bool> overdub { false };
    int recordingModeSetting = 0;
    juce::File recordingsFolder;
    std::atomic<bool> loopFocusSuspended { false }, drumFocusSuspended { false };
    std::vector<std::pair<int, bool>> suspensions;
    std::vector<RecorderArming> armings;
    std::unique_ptr<juce::OutputStream> stream;
    bool recorderAccepts = true;
    std::vector<bool> recorderRunning;
    std::atomic<bool> rowGesture { false };
    std::atomic<int> rowLaunches { 0 }, lastRowLaunched { -1 };
    std::atomic<bool> lastRowLaunchState { false };
    std::vector<int> assignedChannels;
};

inline quelbrane_engine::SessionFeatures padRecordingFeatures()
{
    quelbrane_engine::SessionFeatures features;
    features.drumming = true;
    return features;
}

/** A pad on a real processor with the recording session double, its clock at 120 bpm, the
    control centre logging every state, and a temporary recordings folder. */
struct PadRecordingHarness
{
    explicit PadRecordingHarness (int column = 0, int kind = Pad::loopPad, int row = 0, int blockSize = 512)
        : rig (44100.0, blockSize), session (rig.session, padRecordingFeatures()), pad (session, column, kind, row)
    {
        session.tableProcessor = &rig.pad;
        session.recordingsFolder = temp.folder.getChildFile ("Samples").getChildFile ("_recordings");
        pad.setAudioProcessor (&rig.pad);
        pad.registerControls();
        log.finishRegistration();
        rig.session.clock.setTempo (120.0, false);
    }

    /** A constant-level media taken in, then one block. */
    void loadLevel (std::int64_t length = 2'000'000)
    {
        pad.loadMedia (pad_session_test::writePadLevelWav (temp.folder, rig.rate, length, 0.5f).getFullPathName());
        EXPECT_TRUE (pad_load_wait::waitForPadLoad (pad));
        rig.pad.setTimeStretch (false);
        renderAndDeliver();
    }

    /** Blocks, each followed by what it left for the message thread and the clock's news. */
    void renderAndDeliver (int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
        {
            rig.render();
            pad.deliverDeferred();
            rig.session.clock.deliverPositionChange();
        }
    }

    /** Starts the clock at a beat position. */
    void startClockAt (double beats)
    {
        rig.session.clock.start (beats * clocks::clockMsPerBeat);
        rig.session.clock.deliverPositionChange();
    }

    std::vector<int> integersOf (int number)
    {
        std::vector<int> values;
        for (const auto& v : log.valuesOf (number, pad.getColumn() + Pad::firstPadFamily))
            values.push_back (v.getInteger());
        return values;
    }

    std::vector<bool> logicsOf (int number)
    {
        std::vector<bool> values;
        for (const auto& v : log.valuesOf (number, pad.getColumn() + Pad::firstPadFamily))
            values.push_back (v.getLogic());
        return values;
    }

    quelbrane_testing::TempFolder temp;
    pad_session_test::PadStateLog log;
    pad_test::PadRig rig;
    PadRecordingSession session;
    Pad pad;
};
} // namespace pad_recording_test
