#pragma once

#include "audio_engine/processors/VorxAudioProcessor.h"
#include "audio_engine/quantize/QuantizedActionTarget.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/clocks/SessionBeatDevice.h"
#include "engine/graph/processors/GraphSessionServices.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/SessionAudioProcessor.h"
#include "engine/graph/processors/SessionHooks.h"
#include "engine/graph/processors/tests/FunctionReader.h"
#include "foundation/core/RealtimeChecks.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

namespace session_test
{
/** The stages of a block the test doubles see, in the order the doubles were called. A
    fixed array, so logging allocates nothing on the audio thread. */
class StageLog
{
public:
    static constexpr int capacity = 64;

    void add (const char* stage) noexcept
    {
        const int i = count.fetch_add (1);
        if (i < capacity)
            stages[static_cast<std::size_t> (i)] = stage;
    }
    void clear() noexcept { count.store (0); }
    int size() const noexcept { return std::min (count.load(), capacity); }
    const char* at (int i) const noexcept { return stages[static_cast<std::size_t> (i)]; }
    /** Position of the first entry equal to stage; -1 when absent. */
    int indexOf (const char* stage) const noexcept
    {
        for (int i = 0; i < size(); ++i)
            if (std::strcmp (at (i), stage) == 0)
                return i;
        return -1;
    }
    int countOf (const char* stage) const noexcept
    {
        int n = 0;
        for (int i = 0; i < size(); ++i)
            n += std::strcmp (at (i), stage) == 0 ? 1 : 0;
        return n;
    }

private:
    std::array<const char*, capacity> stages {};
    std::atomic<int> count { 0 };
};

/** A stereo media of one constant value, so levels through the tree are easy to read. */
class ConstantReader final : public graph_test::FunctionReader
{
public:
    ConstantReader (float levelToPlay, juce::int64 length)
        : graph_test::FunctionReader ("Constant", 44100.0, length, [levelToPlay] (int, juce::int64) { return levelToPlay; })
    {
    }
};

/** The autopilot double: logs its block. */
class RecordingAutopilot final : public vorx::VorxAudioProcessor
{
public:
    explicit RecordingAutopilot (StageLog& stageLog) : vorx::VorxAudioProcessor ("Autopilot", 2, 2), log (stageLog) {}
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using vorx::VorxAudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        log.add ("autopilot");
        blocks.fetch_add (1);
    }
    StageLog& log;
    std::atomic<int> blocks { 0 };
};

/** The recorder's audio callback double: logs and keeps the peak of what it was fed. */
class RecordingRecorderCallback final : public juce::AudioIODeviceCallback
{
public:
    explicit RecordingRecorderCallback (StageLog& stageLog) : log (stageLog) {}
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const*, int, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        log.add ("recorder");
        float peak = 0.0f;
        for (int c = 0; c < numInputs; ++c)
            for (int i = 0; i < numSamples; ++i)
                peak = std::max (peak, std::abs (inputs[c][i]));
        lastPeak.store (peak);
        samplesFed.fetch_add (numSamples);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    StageLog& log;
    std::atomic<float> lastPeak { 0.0f };
    std::atomic<int> samplesFed { 0 };
};

/** A message listener that counts messages and runs a reaction for each. */
class CountingListener final : public juce::MessageListener
{
public:
    void handleMessage (const juce::Message& message) override
    {
        ++received;
        if (auto* counted = dynamic_cast<const quelbrane_engine::SessionCountMessage*> (&message))
        {
            lastType = counted->type;
            lastCount = counted->count;
        }
        if (reaction)
            reaction();
    }
    int received = 0;
    int lastType = -1;
    int lastCount = -1;
    std::function<void()> reaction;
};

/** The drumming grid double: logs its step, holds drum pads by index, records swaps. */
class DrummingGridDouble final : public quelbrane_engine::SessionDrummingGrid
{
public:
    explicit DrummingGridDouble (StageLog& stageLog) : log (stageLog) {}
    void processBlockStep() override
    {
        log.add ("gridStep");
        ++steps;
    }
    quelbrane_engine::PadAudioProcessor* getPadProcessor (int index) override
    {
        return index >= 0 && index < static_cast<int> (pads.size()) ? pads[static_cast<std::size_t> (index)] : nullptr;
    }
    void swapPads (int from, int to) override
    {
        lastSwapFrom = from;
        lastSwapTo = to;
    }
    void prepareToPlay (double, int blockSize) override { preparedBlockSize = blockSize; }
    void releaseResources() override { preparedBlockSize = 0; }
    StageLog& log;
    int preparedBlockSize = 0;
    std::array<quelbrane_engine::PadAudioProcessor*, 200> pads {};
    int lastSwapFrom = -1, lastSwapTo = -1;
    int steps = 0;
};

class MidiInputDouble final : public quelbrane_engine::SessionMidiInput
{
public:
    explicit MidiInputDouble (StageLog& stageLog) : log (stageLog) {}
    void takeBlockMidi (juce::MidiBuffer&) override { log.add ("midi"); }
    StageLog& log;
};

/** The session as the session audio processor and its tree see it: services for the pads
    and columns, hooks for the processor, every call counted or logged. The session clock
    is the processor's (taken when the beat device is made); the callback lock is the
    processor's once it is attached. */
class SessionDouble final : public quelbrane_engine::GraphSessionServices, public quelbrane_engine::SessionHooks
{
public:
    SessionDouble() : recorderCallback (log) {}

    void attach (quelbrane_engine::SessionAudioProcessor& p) { processor = &p; }

    // GraphSessionServices
    quelbrane_engine::BeatClock* getBeatClock() override { return clock; }
    bool isHostClockSynced() override { return processor != nullptr && processor->isHostClockSynced(); }
    juce::CriticalSection& getCallbackLock() override
    {
        return processor != nullptr ? processor->getCallbackLock() : spareLock;
    }
    bool hasOpenAudioDevice() override { return true; }
    void startClockOnPlay() override
    {
        if (clock != nullptr && ! clock->isRunning())
            clock->start (-1.0);
    }
    std::unique_ptr<vorx::MediaSource> createMediaSource (std::unique_ptr<juce::AudioFormatReader> reader) override
    {
        if (reader == nullptr)
            return nullptr;
        return std::make_unique<vorx::MediaSource> (new vorx::ExtendedAudioFormatReader (reader.release(), true, true, false));
    }
    void refreshFocusedPadTracks (bool) override {}

    // SessionHooks
    void beatDeviceCreated (quelbrane_engine::SessionBeatDevice& device) override { clock = &device.getBeatClock(); }
    std::unique_ptr<juce::AudioProcessor> createAutopilot (quelbrane_engine::BeatClock&) override
    {
        auto made = std::make_unique<RecordingAutopilot> (log);
        autopilot = made.get();
        return made;
    }
    bool reactsToAudioInput() override
    {
        log.add ("reactToInput");
        return reactToInput.load();
    }
    bool focusedPadActivity() override
    {
        log.add ("focusedPad");
        return focusedActivity.load();
    }
    int getDrummingRecordMode() override
    {
        log.add ("recordMode");
        return recordMode.load();
    }
    void hostRestarted() override
    {
        log.add ("hostRestarted");
        hostRestarts.fetch_add (1);
    }
    void setPadPlayState (int column, int row, int state, int) override
    {
        log.add ("setPadPlayState");
        const int i = padPlayStateCalls.fetch_add (1);
        if (i < static_cast<int> (padPlayStates.size()))
            padPlayStates[static_cast<std::size_t> (i)] = { column, row, state };
    }
    int getPlayingRow (int column) override
    {
        return column >= 0 && column < static_cast<int> (playingRows.size()) ? playingRows[static_cast<std::size_t> (column)] : -1;
    }
    juce::MessageListener* getSessionMessageListener() override { return &messages; }
    bool isRecorderRecording() override { return recorderRecording.load(); }
    bool isRecorderStartPending() override
    {
        log.add ("recorderFlags");
        return recorderStartPending.load();
    }
    void startPendingRecording() override
    {
        log.add ("startPendingRecording");
        recorderStartPending.store (false);
        recorderRecording.store (true);
    }
    juce::AudioIODeviceCallback* getRecorderCallback() override { return &recorderCallback; }
    bool hasVideo() override { return video.load(); }
    void videoBlockStep() override { log.add ("video"); }
    void bindVideoHostParameter (juce::AudioProcessorParameter* parameter) override { videoParameter = parameter; }
    bool isActiveDrumPad (const quelbrane_engine::PadAudioProcessor&) override { return true; }
    void bpmDetected (double tempo) override { detectedTempo = tempo; }
    bool wantsLiveTempoDetection() const override
    {
        log.add ("liveTempo");
        return liveTempo.load();
    }

    struct PadPlayStateCall
    {
        int column = -1, row = -1, state = -1;
    };

    // Written from const hooks too (the detector's listener asks through a const operation).
    mutable StageLog log;
    quelbrane_engine::SessionAudioProcessor* processor = nullptr;
    quelbrane_engine::BeatClock* clock = nullptr;
    juce::CriticalSection spareLock;
    RecordingAutopilot* autopilot = nullptr;
    RecordingRecorderCallback recorderCallback;
    CountingListener messages;
    juce::AudioProcessorParameter* videoParameter = nullptr;
    std::atomic<bool> reactToInput { false }, focusedActivity { false }, liveTempo { false }, video { false };
    std::atomic<bool> recorderRecording { false }, recorderStartPending { false };
    std::atomic<int> recordMode { 2 };
    std::atomic<int> hostRestarts { 0 };
    std::array<int, 10> playingRows { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    std::array<PadPlayStateCall, 16> padPlayStates {};
    std::atomic<int> padPlayStateCalls { 0 };
    double detectedTempo = 0.0;
};

/** One session processor over a session double, for a variant of the build. */
struct SessionRig
{
    explicit SessionRig (quelbrane_engine::GraphFeatures features = {},
                         quelbrane_engine::SessionAudioProcessor::LinkFactory linkFactory = {})
    {
        quelbrane_engine::SessionAudioProcessor::Setup setup;
        setup.features = features;
        setup.services = &session;
        setup.hooks = &session;
        setup.linkFactory = std::move (linkFactory);
        processor = std::make_unique<quelbrane_engine::SessionAudioProcessor> (setup);
        session.attach (*processor);
    }

    ~SessionRig()
    {
        processor.reset();
        session.processor = nullptr;
    }

    void prepare (int blockSize = 512, double rate = 44100.0)
    {
        processor->prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
    }

    /** One block on this thread (marked as the audio thread by the processor itself). */
    juce::AudioBuffer<float>& render()
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        return buffer;
    }

    /** Gives pad row of column a constant media and lets it play. Message thread. */
    quelbrane_engine::PadAudioProcessor* loadConstantPad (int column, int row, float level)
    {
        auto* pad = processor->getGroupProcessor (column)->getPad (row);
        pad->setMedia (session.createMediaSource (std::make_unique<ConstantReader> (level, 44100 * 8)), false, 120.0, 16);
        return pad;
    }

    float peak (int channel = 0) const { return buffer.getMagnitude (channel, 0, buffer.getNumSamples()); }

    SessionDouble session;
    std::unique_ptr<quelbrane_engine::SessionAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
/** The pad's side of a quantised launch: starts its processor, synced, on the audio thread
    when the launch fires, and counts the launches. */
struct SyncedLauncher final : vorx::QuantizedActionTarget
{
    bool performQuantizedAction() override
    {
        pad->start (true);
        ++fired;
        return true;
    }

    quelbrane_engine::PadAudioProcessor* pad = nullptr;
    int fired = 0;
};
} // namespace session_test
