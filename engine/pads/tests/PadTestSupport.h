#pragma once

#include "control/centre/ControlCenter.h"
#include "control/controlled/Controlled.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/tests/PadTestMedia.h"
#include "engine/graph/sequencer/SequencerServices.h"
#include "engine/pads/Pad.h"
#include "engine/pads/PadEventRelay.h"
#include "engine/pads/PadSession.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pad_session_test
{
using quelbrane_engine::Pad;

/** The session as a pad sees it, for pad tests: the build variants, the relay, the graph
    services and clock of a FakeGraphSession, switches the test steers (canPlay, focused
    pad, autopilot, quantize values) and counters of what the pad asked for. Operations the
    pad calls on any thread only touch atomics; message-thread ones may record in vectors.

    With the clock stopped, setPadPlayState does what the session processor's pad-state
    table does at the next block: starts or stops the pad's processor through its command
    slot, starting the clock for a start (set `tableProcessor`). */
class PadSessionDouble : public quelbrane_engine::PadSession, public quelbrane_engine::SequencerServices
{
public:
    explicit PadSessionDouble (graph_test::FakeGraphSession& graphSession, quelbrane_engine::SessionFeatures f = {})
        : features (f), graph (graphSession)
    {
    }

    const quelbrane_engine::SessionFeatures& getFeatures() const override { return features; }
    void addControlled (control::Controlled&, int family, int instance) override { added.push_back ({ family, instance }); }
    quelbrane_engine::PadEventRelay& getPadEventRelay() override { return relay; }
    quelbrane_engine::BeatClock* getBeatClock() override { return graph.getBeatClock(); }
    bool isHostClockSynced() override { return graph.isHostClockSynced(); }
    quelbrane_engine::SequencerServices& getSequencerServices() override { return *this; }
    quelbrane_engine::GraphSessionServices& getGraphServices() override { return graph; }

    bool canPlay() override { return playAllowed.load(); }
    void applyExclusivePlay (int, int, int quantizeIndex, int chokeGroup) override
    {
        ++exclusiveCalls;
        lastExclusiveQuantize.store (quantizeIndex);
        lastExclusiveChoke.store (chokeGroup);
    }
    void enforceExclusivePlay (int, int, int) override { ++enforcedStarts; }
    void launchLinkGroup (Pad&, int group, int) override
    {
        ++linkLaunches;
        lastLinkGroup.store (group);
    }
    void recordDrumHit (int, int, bool isPressed) override { (isPressed ? drumHitsDown : drumHitsUp)++; }
    bool isPadFocused (int index, int column, int row) override
    {
        return index == focusedIndex.load() && column == focusedColumn.load() && row == focusedRow.load();
    }
    bool isFocusedPadRecording() override { return focusedRecording.load(); }
    bool isAutopilotRunning() override { return autopilotRunning.load(); }
    int getDrummingRecordMode() override { return drummingRecordMode.load(); }
    double getQuantize() override { return packQuantize.load(); }
    double getDrumQuantize() override { return drumQuantize.load(); }
    double getPackBpm() override { return 0.0; }
    void setPadPlayState (int, int, bool play, bool clockStopped) override
    {
        ++padPlayStates;
        lastPadPlayState.store (play ? 1 : 0);
        lastClockStopped.store (clockStopped);
        if (clockStopped && tableProcessor != nullptr)
        {
            // As the session processor's table does: the stopped clock starts with the pad.
            if (play && ! graph.clock.isRunning())
                graph.clock.start (-1.0);
            if (play)
                tableProcessor->start (true);
            else
                tableProcessor->stop (true);
        }
    }
    void startClockOnPlay() override { ++clockStartRequests; }
    int getColumnColorId (int channel) override { return channel >= 0 ? colorId.load() : -1; }
    int getMixerChannelOfPad (const Pad& pad) override { return pad.getKind() == Pad::loopPad ? pad.getGridColumn() : pad.getMixerChannel(); }
    bool isRecordLengthFromPad() override { return false; }

    void focusPad (int column1, int row1) override { focusCalls.push_back ({ column1, row1 }); }
    void focusPadNow (int column1, int row1) override { focusNowCalls.push_back ({ column1, row1 }); }
    void rewindClockWhenIdle() override { ++rewinds; }
    void notifyPadChanged (Pad&, int, int) override { ++padChanges; }
    void addMissingFile (const juce::String& path) override { missingFiles.add (path); }
    void mediaLoadFailed (int column1, int row1, const juce::String& path, int errorCode) override
    {
        failedLoads.add (juce::String (column1) + "-" + juce::String (row1) + "|" + path + "|" + juce::String (errorCode));
    }
    void stopPadRecorder() override { ++recorderStops; }
    std::int64_t getGridId (int) override { return -1; }

    // SequencerServices (getDrumQuantize and isRecordLengthFromPad serve both interfaces)
    int getDrumPadPlayMode (int) override { return 1; }
    void replayDrumPad (bool, int) override {}
    void overdubRecordingStarted() override {}

    quelbrane_engine::SessionFeatures features;
    graph_test::FakeGraphSession& graph;
    quelbrane_engine::PadEventRelay relay;
    quelbrane_engine::PadAudioProcessor* tableProcessor = nullptr;

    std::atomic<bool> playAllowed { true };
    std::atomic<bool> focusedRecording { false };
    std::atomic<bool> autopilotRunning { false };
    std::atomic<int> drummingRecordMode { 1 };
    std::atomic<double> packQuantize { 4.0 };
    std::atomic<double> drumQuantize { 0.125 };
    std::atomic<int> focusedIndex { -1 }, focusedColumn { -1 }, focusedRow { -1 };
    std::atomic<int> colorId { 3 };

    std::atomic<int> exclusiveCalls { 0 }, lastExclusiveQuantize { -1 }, lastExclusiveChoke { -1 };
    std::atomic<int> enforcedStarts { 0 };
    std::atomic<int> linkLaunches { 0 }, lastLinkGroup { 0 };
    std::atomic<int> drumHitsDown { 0 }, drumHitsUp { 0 };
    std::atomic<int> padPlayStates { 0 }, lastPadPlayState { -1 };
    std::atomic<bool> lastClockStopped { false };
    std::atomic<int> clockStartRequests { 0 }, rewinds { 0 }, padChanges { 0 }, recorderStops { 0 };
    std::vector<std::pair<int, int>> added, focusCalls, focusNowCalls;
    juce::StringArray missingFiles;
    /** "column-row|path|error" of each media the pads let go as unreadable. */
    juce::StringArray failedLoads;
};

/** The head of the control chain in pad tests: owns every "ctl" address and enables it, so
    the centre delivers every state a pad posts (mirrors and triggers included). */
class PadStateRoot : public control::Controlled
{
public:
    bool getControlValue (const control::ControlAddress& address, control::ControlValue& value) override
    {
        value = control::ControlValue::trigger();
        return address.getSpace() == control::ControlAddress::Control;
    }
    bool isEnabled (const control::ControlAddress&) override { return true; }
};

/** A control centre for one test and every state it delivers, in delivery order. */
class PadStateLog : public control::StateChangeListener
{
public:
    PadStateLog()
    {
        centre->setRootControllable (&root);
        centre->addStateChangeListener (this);
    }

    ~PadStateLog() override
    {
        centre->removeStateChangeListener (this);
        centre->setRootControllable (nullptr);
    }

    /** Ends the centre's first registration (states wait while it runs). Message thread. */
    void finishRegistration()
    {
        struct Told : control::ControlCenter::RegisterControllableListener
        {
            void controllablesRegistered() override { told = true; }
            bool told = false;
        } ended;
        centre->addRegisterControllableListener (&ended);
        centre->finishRegistration();
        const bool told = quelbrane_testing::pumpUntil ([&] { return ended.told; });
        centre->removeRegisterControllableListener (&ended);
        ASSERT_TRUE (told);
    }

    void controlStateChanged (const control::ControlState& state) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        states.push_back (state);
    }

    /** Waits until everything posted so far has been delivered. */
    void settle()
    {
        ASSERT_TRUE (quelbrane_testing::waitUntil ([this] { return centre->getNumUndeliveredStates() == 0; }));
    }

    /** Delivered states of control number (any family and instance when family < 0). */
    std::vector<control::ControlValue> valuesOf (int number, int family = -1, int instance = -1)
    {
        settle();
        const std::lock_guard<std::mutex> guard (lock);
        std::vector<control::ControlValue> values;
        for (const auto& state : states)
        {
            const auto& address = state.getAddress();
            if (address.getSpace() != control::ControlAddress::Control || address.getNumber().getValue() != number)
                continue;
            if (family >= 0 && address.getFamily().getValue() != family)
                continue;
            if (instance >= 0 && address.getInstance().getValue() != instance)
                continue;
            values.push_back (state.getValue());
        }
        return values;
    }

    void clear()
    {
        settle();
        const std::lock_guard<std::mutex> guard (lock);
        states.clear();
    }

    std::unique_ptr<control::ControlCenter> centre = std::make_unique<control::ControlCenter>();
    PadStateRoot root;

private:
    std::mutex lock;
    std::vector<control::ControlState> states;
};

/** A stereo WAV of length samples at rate whose every sample is level (24-bit, so 0.5 is
    exact), written once into folder. */
inline juce::File writePadLevelWav (const juce::File& folder, double rate, std::int64_t length, float level)
{
    const auto file = folder.getChildFile ("level-" + juce::String (rate) + "-" + juce::String (length) + "-" + juce::String (level) + ".wav");
    if (file.existsAsFile())
        return file;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return {};
    juce::AudioBuffer<float> block (2, 4096);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), level, block.getNumSamples());
    for (std::int64_t done = 0; done < length; done += block.getNumSamples())
        writer->writeFromAudioSampleBuffer (block, 0, static_cast<int> (std::min<std::int64_t> (block.getNumSamples(), length - done)));
    return file;
}

/** A pad on a real pad processor, rendered offline: the processor renders blocks of the
    rig's size at its rate, the session double stands for the session. Media come from
    generated WAV files through the pad's own load, played without time stretch so that
    samples read straight off the output. */
struct PadHarness
{
    PadHarness (int column, int kind, int row, quelbrane_engine::SessionFeatures features = {}, double rate = 44100.0, int blockSize = 512)
        : rig (rate, blockSize), session (rig.session, features), pad (session, column, kind, row)
    {
        session.tableProcessor = &rig.pad;
        pad.setAudioProcessor (&rig.pad);
    }

    /** Loads a level WAV of length samples and takes it in with one block. */
    void loadLevel (const juce::File& folder, std::int64_t length, float level = 0.5f)
    {
        pad.loadMedia (writePadLevelWav (folder, rig.rate, length, level).getFullPathName());
        EXPECT_TRUE (pad_load_wait::waitForPadLoad (pad));
        rig.pad.setTimeStretch (false);
        rig.render();
        pad.deliverDeferred();
        rig.played[0].clear();
        rig.played[1].clear();
    }

    /** One block, then what the block left for the message thread. */
    void renderAndDeliver (int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
        {
            rig.render();
            pad.deliverDeferred();
        }
    }

    pad_test::PadRig rig;
    PadSessionDouble session;
    Pad pad;
};
} // namespace pad_session_test
