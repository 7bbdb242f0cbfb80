#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/processors/SessionAudioProcessorBase.h"
#include "audio_engine/processors/VorxAudioProcessor.h"
#include "effects/fx/PresetList.h"
#include "engine/graph/link/LinkWrapper.h"
#include "engine/graph/processors/ColumnRenderPool.h"
#include "engine/graph/processors/GraphFeatures.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/SessionPadRequests.h"
#include "engine/graph/processors/SessionRequestSlots.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/graph/tempo/FFTProvider.h"
#include "foundation/core/RefCounted.h"
#include "foundation/core/RetiredObjects.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace fx
{
class LoopRollFx;
class W1LimiterFx;
} // namespace fx

namespace vorx
{
class MiniFx;
class MiniFxFactory;
class MiniFxFactoryCreator;
class VuMeterAudioProcessor;
} // namespace vorx

namespace quelbrane_engine
{
class BeatClock;
class GraphSessionServices;
class LiveBpmDetector;
class MetronomeAudioProcessor;
class PadAudioProcessor;
class RecordSampleAudioProcessor;
class SessionBeatDevice;
class SessionDrummingGrid;
class SessionHooks;
class SessionMidiInput;

/** The root of the session's audio: owns a fixed tree of processors and effects, built once
    in the constructor and walked by hand in processBlock in a fixed order, and renders the
    whole instrument into one stereo block per call. The tree: one column processor per
    grid column (and per drum column with the drumming grid), the preview pad, the sample
    recorder, the beat device with the session clock, the metronome, the autopilot, input
    and output meters, the recording and output limiters, the live tempo detector, the
    Link wrapper and, with the column effects, the mini effects and loop rolls of the
    master and every column. It also carries the session's master state as thirteen
    parameters (see SessionParameters), a pad-state table the session fills and the audio
    thread applies, and a queue of pad moves.

    Owned by the session. Threads:
    - processBlock is the audio thread (the fixed-block adapter's device callback, or the
      plug-in's inner processor). It marks itself with core::ScopedRealtimeThread and each
      block on an epoch, only tries the processor lock (a block that finds it held renders
      silence and is counted), allocates nothing and takes no blocking lock.
    - Construction, prepareToPlay, releaseResources, reloadMiniEffects, the retirement of
      mini effects, bindHostParameters and deletion run on the message thread while no
      block runs (prepare and release) or under the callback lock (the mini-effect hand-off).
    - setPadPlayState, flagPadStatesChanged, setPreviewState and queuePadMove may come
      from any control thread and take no lock: they write atomic request slots
      (SessionRequestSlots) that the next block takes at its start. Called from inside a
      block (the session answering a pad move) they write the block's own state directly.
    - setDrummingGrid and setVstMidiInput publish a pointer the next block loads, and wait
      (bounded) until no block can still use the one they replaced; a grid's pads are
      prepared before it is published, outside any lock.
    - Parameter setters store floats atomically (any thread). Listeners
      (juce::AudioProcessorListener, the session) hear changes made off the audio thread at
      once; changes made on any other thread (the audio thread, Link's) are relayed to the
      message thread (the engine processors' deferred update), because JUCE's listener
      list takes a lock.
    - The Link wrapper's listener calls come from Link's own thread: the peer count only
      posts a message, the tempo only stores a parameter (its notification is relayed).
    - With more than one render thread (setRenderThreadCount) the grid columns of a block
      also render on the pool's workers (ColumnRenderPool), inside the device thread's
      block. A column's render then touches only its own state, its own output and what
      nobody writes during the pass (the clock's atomics, parameters, the MIDI-free input);
      a column whose render reaches further (a quantised action may fire: its target may
      start other pads or write the pad-state table; a pad records; a drum column asks the
      session's hooks) stays on the device thread, and the pads' listener notifications
      wait until the device thread delivers them after the pass. Whatever the device thread
      does at the block start to a column (set-up, host sync, pad states, pad moves, the
      mini-effect swap) waits while a late worker still holds a column. */
class SessionAudioProcessor : public vorx::SessionAudioProcessorBase,
                              public vorx::VorxAudioProcessor,
                              public ableton_link_wrapper::LinkWrapper::Listener,
                              public FFTProvider
{
public:
    using LinkFactory = std::function<std::unique_ptr<ableton_link_wrapper::LinkWrapper>()>;

    /** What the processor is built with. services, hooks and (when given) the creator
        outlive it. */
    struct Setup
    {
        GraphFeatures features;
        GraphSessionServices* services = nullptr;
        SessionHooks* hooks = nullptr;
        /** Makes the Link wrapper; null for none (tests, and programs without Link). */
        LinkFactory linkFactory;
        /** The maker of the mini-effect factory; null for the product's process-wide one. */
        vorx::MiniFxFactoryCreator* miniFxFactoryCreator = nullptr;
        int numInputs = 0;
        int numOutputs = 4;
        /** Threads the columns render on, the device thread included (see
            setRenderThreadCount). */
        int renderThreads = 1;
    };

    /** The cores the process may run on less one, at least 1 and at most the pool's limit:
        the program's default for the render thread count. */
    static int defaultRenderThreadCount() noexcept;
    /** The cores the process may run on (its affinity where the system tells it). */
    static int usableCoreCount() noexcept;

    /** The Link wrapper over Ableton Link (the program's default link factory). */
    static LinkFactory makeAbletonLinkFactory();

    /** Fade state: 0 normal, 1 fade requested, 2 faded out. */
    enum FadeState : std::int32_t
    {
        fadeNone = 0,
        fadeRequested = 1,
        fadedOut = 2
    };

    static constexpr double linkQuantum = 640.0;

    /** Builds the whole tree (services and hooks must be given). Message thread. */
    explicit SessionAudioProcessor (const Setup& setup);
    ~SessionAudioProcessor() override;

    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using vorx::VorxAudioProcessor::processBlock;
    /** Also tells a running or waiting stem recording whether its blocks now come offline
        (the recorder then waits for its writer) or in real time (it never waits). Any thread
        the host uses; the recorder keeps the flag in an atomic. */
    void setNonRealtime (bool isNonRealtime) noexcept override;
    bool canAddBus (bool) const override { return false; }

    // Render threads
    /** How many threads render the columns of a block, the device thread included (clamped
        to 1..ColumnRenderPool::maxThreads). With 1 the device thread renders them alone, one
        after the other; with more, the grid columns are shared out to a pool of worker
        threads, made here (when prepared) or by prepareToPlay, and every column renders
        into a buffer of its own that the device thread then adds to the block in column
        order, so the output is the same whatever the count. A worker's column not done by
        four fifths of the block's period (from the block's start) is left out of that block
        (silence for it, counted);
        offline (setNonRealtime) the device thread waits for it. Message thread. */
    void setRenderThreadCount (int threads);
    int getRenderThreadCount() const noexcept { return renderThreads; }
    /** Columns left out of blocks because a worker was late with them. Message thread or
        between blocks. */
    std::int64_t getLateColumnCount() const noexcept { return renderPool != nullptr ? renderPool->getLeftOutCount() + lateColumnsBefore : lateColumnsBefore; }
    /** The pool, null while the columns render on the device thread alone. For the render
        tests and diagnostics; message thread, while no block runs. */
    ColumnRenderPool* getRenderPool() const noexcept { return renderPool.get(); }
    bool canRemoveBus (bool) const override { return false; }

    // The tree
    const GraphFeatures& getFeatures() const noexcept { return features; }
    int getColumnProcessorCount() const noexcept { return features.getColumnProcessorCount(); }
    /** null when index < 0 or >= G. */
    GroupAudioProcessor* getGroupProcessor (int index) const noexcept;
    SessionBeatDevice* getBeatDevice (int index) const noexcept;
    /** The session clock (the first beat device's). */
    BeatClock& getSessionClock() const noexcept;
    /** Mini effect of the current set: 0 master, i + 1 column i; null without the column
        effects or out of range. Message thread. */
    vorx::MiniFx* getMiniFx (int index) const noexcept;
    /** Loop roll: 0 master, i + 1 column i; null without the column effects. */
    fx::LoopRollFx* getLoopRoll (int index) const noexcept;
    PadAudioProcessor* getPreviewPadProcessor() const noexcept { return previewPad.get(); }
    RecordSampleAudioProcessor* getSampleRecorder() const noexcept { return sampleRecorder.get(); }
    MetronomeAudioProcessor* getMetronome() const noexcept { return metronome.get(); }
    juce::AudioProcessor* getAutopilot() const noexcept { return autopilot.get(); }
    LiveBpmDetector& getLiveBpmDetector() const noexcept { return *liveBpmDetector; }
    ableton_link_wrapper::LinkWrapper* getLinkWrapper() const noexcept { return linkWrapper.get(); }
    fx::W1LimiterFx& getOutputLimiter() const noexcept { return *outputLimiter; }
    fx::W1LimiterFx& getRecordingLimiter() const noexcept { return *recordingLimiter; }

    // Prepare record
    double getSampleRate() const noexcept { return prepared ? preparedRate : 0.0; }
    int getBlockSize() const noexcept { return prepared ? preparedBlockSize : 0; }
    bool isPrepared() const noexcept { return prepared; }

    // Parameters by id (SessionParameters::Id)
    /** The id whose parameter sits at that processor index; -1 when none. */
    int getParameterId (int parameterIndex) const noexcept;
    float getParameterValueById (int id);
    /** Sets through the processor's setter; with notify the listeners hear (id, value). */
    void setParameterValue (int id, float value, bool notify);
    /** Sends (index, current value) to the processor's listeners: at once on the message
        thread, relayed to the message thread from any other. */
    void notifyParameterListeners (int id);

    void setMasterVolume (float volume);
    float getMasterVolume();
    void setMasterMute (bool on);
    bool isMasterMuted();
    /** Clamped to -12..12 dB; set only when the dB value differs. */
    void setMasterGainDb (double db);
    double getMasterGainDb();
    /** Answers whether the solo state changed. */
    bool setSolo (int column, bool on);
    bool isSoloColumn (int column);
    /** Target 0 is the master; n > 0 column n - 1. Beats 0 switches the roll off. */
    void setRoll (int target, double beats);
    /** index < 0: the master; else column index. */
    void setNeedPastAudio (int index, bool on);
    void setNeedFftOnPast (int index, bool on);
    void setTargetTempo (double bpm);
    double getTargetTempo() const noexcept { return targetTempo.load (std::memory_order_relaxed); }
    void setLinkEnabled (bool on);
    bool isLinkEnabled() const noexcept { return linkEnabled.load (std::memory_order_relaxed); }
    /** Plug-in build only; elsewhere the flag stays off. */
    void setHostClockSync (bool on);
    bool isHostClockSynced() const noexcept { return features.pluginBuild && hostSync.load (std::memory_order_relaxed); }

    // Plug-in host
    /** Stores a position that differs from the stored one and flags it fresh. Audio
        thread, before processBlock (the inner processor). */
    void setHostPosition (const juce::AudioPlayHead::PositionInfo& position);
    bool isHostPositionFresh() const noexcept { return hostPositionFresh; }
    bool wasHostPlaying() const noexcept { return hostWasPlaying; }
    /** Keeps the master-volume parameter, binds column i's record for i < C (an empty
        record where none is given) and hands the video parameter to the session's video
        object; nulls and an empty list unbind. Message thread, under the callback lock. */
    void bindHostParameters (juce::AudioParameterFloat* masterVolume,
                             const std::vector<GroupAudioProcessor::HostParameters>& columns,
                             juce::AudioProcessorParameter* video);

    /** Not owned; null for none. Prepared with the processor (at once, before blocks see
        it, when the processor already is). Returns once no block uses the grid it replaced,
        which the caller may then delete. Message thread, holding no lock a block needs. */
    void setDrummingGrid (SessionDrummingGrid* grid);
    /** Not owned; null for none. Returns once no block uses the input it replaced. */
    void setVstMidiInput (SessionMidiInput* input);

    // Requests the next block applies
    /** Column < 0 counts as the first drum column (10). Answers false for a place outside
        the table. */
    bool setPadPlayState (int column, int row, bool play, bool changed);
    void setPreviewState (bool play, bool immediate);
    /** Marks the pad-state table changed without a new entry, so that the next block asks
        the focused pad's activity afresh. */
    void flagPadStatesChanged();
    /** Whether the calling thread is inside this processor's block (and so holds the
        callback lock already). Any thread. */
    bool isRenderingThread() const noexcept;
    /** False when the queue is full (the move is dropped). */
    bool queuePadMove (int sourceColumn, int sourceRow, int targetColumn, int targetRow);
    /** Hands a launch of several pads to the audio thread, which carries it out at the
        start of its next block, before any pad renders (see PadLaunchCommand). False,
        taking nothing, while the processor is not prepared: no block is coming, and the
        caller carries the launch out itself. Any control thread; never waits. */
    bool queuePadLaunch (PadLaunchCommand& command) noexcept;
    /** Fade state 0 becomes 1. Any thread. */
    void requestFadeOut() noexcept;
    FadeState getFadeState() const noexcept { return static_cast<FadeState> (fadeState.load (std::memory_order_relaxed)); }

    // Sample recorder
    void setSampleRecording (bool on);
    /** Arms the sample recorder for the pad (drum pad = not time stretching); with a quantise
        index other than none its take starts on that grid's next boundary. False when it
        could not be armed. */
    bool writePadRecording (PadAudioProcessor& pad, std::unique_ptr<juce::OutputStream> destination, int beats,
                            bool continuous, int quantizeIndex);

    /** What other threads hold to keep out of a block, in every build: the processor's own
        lock, which a block only tries (one that finds it held renders silence and is
        counted). Never the audio host's device lock, which the device thread waits for.
        The requests above and the grid and input setters do not take it. */
    juce::CriticalSection& getCallbackLock() noexcept { return processorLock; }

    // Meters and spectra
    float getInputLevel (int channel) const noexcept;
    float getOutputLevel (int channel) const noexcept;
    /** index < 0: the master's spectrum; else column index's; 0 out of range. */
    std::int32_t getSpectrum (int index, float* out, std::int32_t count, float smoothing) const noexcept;

    // Mini effects
    /** Builds a new set of mini effects (master and every column) and hands it to the audio
        thread at its next block (at once while not prepared); once the audio thread has
        taken it, message is delivered to listener on the message thread, whose handler
        calls deleteRetiredMiniEffects. A reload made while another is still in flight
        waits and runs when that one's message has been delivered (the latest waiting one
        wins). The processor takes the message (reference counted) in every case. Answers
        false without the column effects. Message thread. */
    bool reloadMiniEffects (juce::MessageListener* listener, juce::Message* message);
    /** Releases and deletes the set the last swap retired. Message thread. */
    void deleteRetiredMiniEffects();
    bool isMiniFxReloadInFlight() const noexcept;

    // Counters for the session's diagnostics and the tests
    /** Blocks rendered silent because the processor lock was held elsewhere. Any thread. */
    std::int64_t getSkippedBlockCount() const noexcept { return skippedBlocks.load (std::memory_order_relaxed); }
    /** The block's own state: read on the audio thread or between blocks. */
    bool isActive() const noexcept { return activity; }
    int getActiveColumnCount() const noexcept { return activeColumnCount; }
    float getPreviousMasterGain() const noexcept { return previousGain; }
    double getMsPerBeat() const noexcept { return msPerBeat; }
    float getLastRollLengthMs() const noexcept { return lastRollMs; }

    // ableton_link_wrapper::LinkWrapper::Listener (Link's thread)
    void numPeersChanged (unsigned peers) override;
    void tempoChanged (double bpm) override;

protected:
    /** Message thread: relays parameter notifications and host-parameter writes the audio
        thread left, and hands a swapped-out mini-effect set on for retirement. */
    void handleDeferredUpdate() override;

private:
    using MiniFxSet = std::vector<core::Ref<vorx::MiniFx>>;

    void buildParameters();
    void buildMiniFxSet (MiniFxSet& set);
    void attachMiniFxSet (const MiniFxSet& set) noexcept;
    void startReload (juce::MessageListener* listener, juce::Message::Ptr message);
    void retireSwappedSet();
    void releaseAndDelete (std::unique_ptr<MiniFxSet> set);

    float parameter (int id) noexcept;
    bool isOn (int id) noexcept { return parameter (id) >= 0.5f; }
    void markNotification (int id) noexcept;

    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void syncHostParameters();
    bool followClockSource (juce::AudioBuffer<float>& buffer, bool& externallyClocked);
    void swapMiniEffects();
    void driveBeatDevices (bool externallyClocked, bool bypass, bool metronomeOn, bool startWanted);
    void renderColumnPass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int recordMode);
    void processColumns (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int first, int end,
                         int padsLimit, bool jumped);
    void setUpColumn (int index, int k, int padsLimit, double tempo, bool jumped);
    void renderColumnsOnPool (juce::AudioBuffer<float>& buffer, int first, int end, int padsLimit, bool jumped);
    void renderColumnOutput (int index) noexcept;
    bool isColumnHeld (int index) const noexcept { return renderPool != nullptr && renderPool->isHeld (index); }
    void rebuildRenderPool();
    void stopRenderPool();
    void takeRequests();
    void waitForBlocksToMovePast();
    void applyPadPlayStates();
    PadAudioProcessor* findPad (int column, int row) const noexcept;
    void applyPadMoves();
    void movePads (const PadMoveRequest& request);
    void applyMasterGain (juce::AudioBuffer<float>& buffer);
    void processPreviewPad (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void applyMasterRoll();
    void feedRecorder (const juce::AudioBuffer<float>& buffer);
    bool anyPadActive() const noexcept;

    const GraphFeatures features;
    GraphSessionServices& services;
    SessionHooks& hooks;
    vorx::MiniFxFactoryCreator& miniFxFactoryCreator;
    const int gridColumns, rows, columnCount;

    std::array<int, SessionParameters::numParameters> parameterIndexOfId {};

    std::unique_ptr<LiveBpmDetector> liveBpmDetector;
    std::unique_ptr<ableton_link_wrapper::LinkWrapper> linkWrapper;
    std::vector<std::unique_ptr<SessionBeatDevice>> beatDevices;
    std::unique_ptr<std::array<fx::PresetList, 2>> presetLists;
    vorx::MiniFxFactory* miniFxFactory = nullptr;

    // Mini-effect sets. current is read by the audio thread and by getMiniFx; pending is
    // written by the message thread under the callback lock and exchanged with current by
    // the audio thread inside its block (which holds that lock), so the two never overlap.
    // Both are owned here; retired is the message thread's alone.
    std::atomic<MiniFxSet*> currentSet { nullptr };
    std::atomic<MiniFxSet*> pendingSet { nullptr };
    std::unique_ptr<MiniFxSet> retiredSet;
    std::atomic<bool> miniFxSwapPending { false };
    std::atomic<bool> miniFxSwapped { false };
    juce::MessageListener* reloadListener = nullptr;
    juce::Message::Ptr reloadMessage;
    bool reloadQueued = false;
    juce::MessageListener* queuedListener = nullptr;
    juce::Message::Ptr queuedMessage;

    std::vector<core::Ref<fx::LoopRollFx>> loopRolls;
    std::vector<std::unique_ptr<GroupAudioProcessor>> columns;
    std::unique_ptr<PadAudioProcessor> previewPad;
    std::unique_ptr<RecordSampleAudioProcessor> sampleRecorder;
    std::unique_ptr<vorx::VuMeterAudioProcessor> outputMeter, inputMeter;
    core::Ref<fx::W1LimiterFx> recordingLimiter;
    std::unique_ptr<juce::AudioProcessor> autopilot;
    std::unique_ptr<MetronomeAudioProcessor> metronome;
    core::Ref<fx::W1LimiterFx> outputLimiter;

    // Message thread -> audio thread: published pointers, loaded once at each block start
    // into the block's own copies below (read by the audio thread only).
    std::atomic<SessionDrummingGrid*> publishedGrid { nullptr };
    std::atomic<SessionMidiInput*> publishedMidiInput { nullptr };
    SessionDrummingGrid* drummingGrid = nullptr;
    SessionMidiInput* vstMidiInput = nullptr;

    juce::AudioParameterFloat* hostMasterVolume = nullptr;
    // The audio thread's view of the host's last value; the value to write to the host
    // is relayed to the message thread (the host parameter's listener list takes a lock).
    float lastHostVolume = 1.0f;
    std::atomic<float> hostVolumeToWrite { -1.0f };

    vorx::AlignedAudioBuffer previewBuffer;
    // The recording limiter's copy of the master pair (audio thread only, sized by
    // prepareToPlay), and whether the last block went to the recorder.
    vorx::AlignedAudioBuffer recordingBuffer;
    bool feedingRecorder = false;

    juce::CriticalSection processorLock;
    // Counts this processor's blocks, so that setters of the grid and the input know when
    // no block uses the object they replaced.
    core::RenderEpoch blockEpoch;
    // The thread inside a block, so that requests made from inside it write directly.
    std::atomic<juce::Thread::ThreadID> renderingThread { nullptr };
    std::atomic<std::int64_t> skippedBlocks { 0 };

    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    bool prepared = false;

    std::atomic<bool> hostSync;
    std::atomic<bool> linkEnabled { false };
    // Host position: written and read by the audio thread only.
    juce::AudioPlayHead::PositionInfo hostPosition;
    bool hostPositionFresh = false;
    bool hostWasPlaying = false;
    bool hostFirstStart = true;
    double lastHostSeconds = -1.0;

    std::atomic<double> targetTempo { 120.0 };
    double msPerBeat = 0.0;
    int activeColumnCount = 0;
    int previousActiveColumnCount = 0;
    int renderBound = 0;
    bool soloActive = false;
    int soloColumn = -1;
    bool activity = false;
    float previousGain = 1.0f;
    float lastRollMs = 0.0f;

    // The column pass on the pool: the job the render threads call, and each column's own
    // output (sized by prepareToPlay) with its slot. The device thread writes a slot's size
    // before the pool hands the column out, and only while no worker holds it; the thread
    // that renders the column writes whether it sounded, which the device thread reads once
    // the pool reports the column done. No column stage reads MIDI: a column rendered on the
    // pool gets an empty buffer of its own, as a late worker may outlive the block's.
    // Pass lists are the device thread's.
    struct ColumnPass final : ColumnRenderPool::Job
    {
        explicit ColumnPass (SessionAudioProcessor& processor) noexcept : owner (processor) {}
        void renderColumn (int column) noexcept override { owner.renderColumnOutput (column); }
        SessionAudioProcessor& owner;
    };
    ColumnPass columnPass { *this };
    std::unique_ptr<ColumnRenderPool> renderPool;
    std::int64_t lateColumnsBefore = 0;
    int renderThreads = 1;
    // When the block began, for the deadline of its column passes (device thread).
    std::chrono::steady_clock::time_point blockStarted;
    std::vector<std::unique_ptr<vorx::AlignedAudioBuffer>> columnOutputs;
    struct ColumnSlot
    {
        int channels = 0;
        int length = 0;
        bool sounded = false;
        juce::MidiBuffer midi;
    };
    std::array<ColumnSlot, ColumnRenderPool::maxColumns> columnSlots;
    std::array<int, ColumnRenderPool::maxColumns> passColumns {};
    std::array<bool, ColumnRenderPool::maxColumns> passDeviceOnly {};
    std::array<bool, ColumnRenderPool::maxColumns> passRendered {};

    PadStateTable padStates;
    struct PreviewState
    {
        bool dirty = false;
        bool play = false;
        bool quantised = false;
        bool stopFlag = true;
    } preview;
    PadMoveQueue padMoves;
    // Control threads -> audio thread: requests taken into padStates, preview and padMoves
    // at the block start (see SessionRequestSlots).
    SessionRequestSlots requests;
    // Control threads push, the audio thread takes the list at the start of its block.
    PadLaunchQueue padLaunches;
    // Whether blocks are coming to take launches: set by prepare, cleared by release
    // (message thread), read by the launching control threads.
    std::atomic<bool> launchesTaken { false };
    std::atomic<std::int32_t> fadeState { fadeNone };

    // Audio thread to message thread: one bit per parameter id whose listeners are still to
    // hear its value (fetch_or on the audio thread, exchange on the message thread).
    std::atomic<std::uint32_t> pendingNotifications { 0 };

    JUCE_DECLARE_NON_COPYABLE (SessionAudioProcessor)
};
} // namespace quelbrane_engine
