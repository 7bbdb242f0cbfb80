#pragma once

#include "audio_engine/clocks/BeatClock.h"
#include "audio_engine/processors/VorxAudioProcessor.h"
#include "audio_engine/quantize/QuantizeCountdown.h"
#include "audio_engine/quantize/QuantizedAction.h"
#include "foundation/core/RealtimeChecks.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vorx
{
class BalanceAudioProcessor;
class GainStageAudioProcessor;
class MediaSource;
class PlayerAudioCursor;
class ReversibleAudioTransportSource;
class VolumeStageAudioProcessor;
class WarpingAudioSource;
} // namespace vorx

namespace quelbrane_engine
{
class GraphSessionServices;
class PadMediaSocket;
class Sequencer;

/** Renders one pad: plays its media through a playback chain (warping source and
    transport), keeps it in time with the session's beat clock, shapes it with an envelope,
    a gain, a volume and a pan stage, and reports its play state and progress back to the
    pad through its parameters. Every grid pad, drum pad and the preview pad owns one; the
    column processor (or, for the preview pad, the session processor) calls processBlock,
    which renders into the block it is handed and never mixes.

    Parameters are the 25 rows of the pad table; `setParameterValue` and
    `getParameterValue` take pad-parameter indices, which a map turns into processor
    indices (the table lists "TempoFollow" before "SpeedFactor").

    Threads, one rule for every caller:
    - The audio thread is the thread that renders the session, marked with
      core::ScopedRealtimeThread for each block. It alone runs processBlock, the play-state
      changes (start, stop, stopNow, cancelStop, restarts, seeks), quantised fires and
      installPreparedMedia, and it alone touches the current chain and the transport.
    - Every other thread (message, MIDI, network, loader) reaches the play state only
      through atomic requests consumed at the next block's start: `start` and `stop` write
      the one command slot (the last command wins); `requestRestart`, `cancelStop` and
      `seek` raise flags. Nothing a control thread does runs the start path during a block.
    - Settings (play mode, looping, tempo sync, launch quantise, clock tempo, tempoless,
      phase offset, resync) and parameters are atomics that any thread may write and the
      block reads once.
    - Media: `setMedia`, `unloadMedia`, `discardPendingMedia`, `setTimeStretch`,
      `prepareChainFor` and `setSequencer` run on the message or a loader thread (the pad
      calls them under its own lock); installs take this processor's install lock, which
      its block only tries (a block that finds it held leaves this pad silent for the
      block), so they never overlap the pad's block and never hold up the session's. Chains cross by pointer swap: a new chain waits in the pending
      slot until the next block makes it current; the replaced one goes to the retired slot
      and is freed on the message thread (handleDeferredUpdate).
    - Listeners (juce::AudioProcessorListener, the pad and the sample recorder) hear
      "Playback State" and "Loop End" on the thread that changed them, the audio thread
      included, so they must neither block nor allocate; the list is changed on the message
      thread under a spin lock that the audio thread only tries (a notification that finds
      it taken is delivered at the start of the next block).
    - Rest: a stopped pad whose last full block changed nothing, and which finds every
      value that block read (parameters, settings, requests, its own state, the clock's
      running flag, the transport's stop) as that block left it, only clears its block.
      Whatever else moves a pad's chain or media (installs, starts, stops, seeks) runs on
      the audio thread or under the install lock and counts in restEpoch, which ends the
      rest too. Pads with a sequencer, a caller's media or a recording never rest.
    Construct, prepare, release and delete on the message thread. */
class PadAudioProcessor : public vorx::VorxAudioProcessor, public clocks::BeatClockListener
{
public:
    /** Pad-parameter indices (the pad's own numbering). */
    enum PadParameter
    {
        gainParameter = 0,
        volumeParameter,
        muteParameter,
        playbackStateParameter,
        startOffsetParameter,
        endOffsetParameter,
        attackParameter,
        decayParameter,
        sustainParameter,
        releaseParameter,
        progressParameter,
        beatProgressParameter,
        mediaBpmParameter,
        panParameter,
        reverseParameter,
        repeatFreqParameter,
        transposeKeyParameter,
        waitingQuantizeParameter,
        seekRequestParameter,
        recordingParameter,
        loopEndParameter,
        timeStretchParameter,
        speedFactorParameter,
        tempoFollowParameter,
        editLoopModeParameter,
        numPadParameters
    };

    /** Play states; "Playback State" holds state / 7. */
    enum PlayState : std::int32_t
    {
        playing = 0,
        starting = 1,
        stopping = 2,
        resuming = 3,
        changing = 4,
        changed = 5,
        stopped = 6
    };

    /** Command slot values. */
    static constexpr std::int32_t commandNone = 9;
    static constexpr std::int32_t commandStart = 0;
    static constexpr std::int32_t commandStop = 6;

    /** Play modes the pad sets. */
    enum PlayMode
    {
        loopMode = 0,
        oneShotMode = 1,
        gateMode = 2,
        oneShotRestartMode = 3
    };

    static constexpr double sameValueTolerance = 2.220446049250313e-16;
    static constexpr double bpmNormal = 999.99;
    /** 64 beats at 85 bpm: longer media is "long" (its tempo is taken negative). */
    static constexpr double longMediaThresholdMs = 45176.470588235294;
    static constexpr int quantizeLookAheadBlocks = 3;
    static constexpr int envelopeSnapSamples = 10;
    static constexpr double releaseFloor = 0.01;

    /** Most listeners at once (the pad, the sample recorder, a focused pad). */
    static constexpr int maxListeners = 8;

    /** timeStretch: the chain keeps pitch apart from speed (grid pads); drum pads pass
        false. services outlives the processor. */
    PadAudioProcessor (const juce::String& name, bool timeStretch, GraphSessionServices& services);
    ~PadAudioProcessor() override;

    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using vorx::VorxAudioProcessor::processBlock;

    // clocks::BeatClockListener (message thread)
    void beatClockChanged (clocks::BeatClock&, int) override {}
    void beatClockTempoChanged (clocks::BeatClock& clock, int value) override;

    // Listeners of "Playback State" and "Loop End". Message thread.
    bool addPadListener (juce::AudioProcessorListener* listener);
    void removePadListener (juce::AudioProcessorListener* listener);

    // Media (message or loader thread)
    void setMedia (std::unique_ptr<vorx::MediaSource> source, bool timeStretch, double tempo, int beats);
    bool unloadMedia();
    void discardPendingMedia();
    void setTimeStretch (bool on);
    void setPendingMediaTempo (double tempo, int beats);
    void setTempoless (bool on) { tempoless.store (on); }
    /** Makes sure a chain of that kind waits or plays, so that installPreparedMedia can
        install into it without building one. Message thread. */
    void prepareChainFor (bool timeStretch);
    /** Audio thread, inside the session's block (the sample recorder's take installs):
        installs a media already prepared at this processor's rate and block size into the
        current chain, taking no lock and allocating nothing. The media stays owned by the
        caller, who keeps it alive until another media replaces it; the replaced one, even
        one this processor owned, now belongs to the caller too, and no chain touches it
        any more. A playing pad goes on in the new media from its range start (plus the
        samples the resampler had read past the old media's wrap), without a ramp or a fade
        and without restarting its stages; a deferred start is made at once, without a
        start ramp. null removes the media and stops the pad. Answers false, changing
        nothing, off the audio thread, when no chain exists or the processor is not
        prepared. */
    bool installPreparedMedia (vorx::MediaSource* source, double tempo, int beats);
    /** Blocks this pad rendered silent because a media install held it. Any thread. */
    std::int64_t getInstallSkippedBlockCount() const noexcept { return installSkippedBlocks.load (std::memory_order_relaxed); }
    /** Blocks in which this stopped pad rested: found nothing that could change since its
        last full block left it as it found it, and only cleared the block. Any thread. */
    std::int64_t getRestedBlockCount() const noexcept { return restedBlocks.load (std::memory_order_relaxed); }
    /** Lets a stopped, settled pad rest (the default); false runs every block in full, as a
        reference the rest must sound and read like. Set before rendering. */
    void setRestAllowed (bool allowed) noexcept { restAllowed = allowed; }
    vorx::MediaSource* getMediaSource() const noexcept { return media; }
    double getLengthMs() const noexcept { return mediaLengthMs.load (std::memory_order_relaxed); }
    int getMediaBeats() const noexcept { return mediaBeats.load (std::memory_order_relaxed); }
    bool isTimeStretching() const noexcept { return timeStretch.load (std::memory_order_relaxed); }
    /** Whether this processor owns its media (installed by setMedia) rather than the caller
        of installPreparedMedia. Audio thread, or under the session's callback lock (no block
        runs then). */
    bool ownsMediaSource() const noexcept { return ownsMedia; }

    // Transport
    void start (bool synced);
    void stop (bool rewind);
    void requestRestart();
    void cancelStop();
    void deferStart();
    void seek (double fraction);
    bool isPlaying() const noexcept { return playState.load (std::memory_order_relaxed) != stopped; }
    std::int32_t getPlayState() const noexcept { return playState.load (std::memory_order_relaxed); }
    double getPlayPositionMs() const;
    double getPositionMs() const;
    double getElapsedMs() const;
    double getStartMs() const;
    /** The end of the play range in ms. */
    double getEndMs() const;
    int getBlockDurationMs() const;
    /** One block's length at the prepared rate in ms, unrounded (0 before prepareToPlay). */
    double getBlockLengthMs() const noexcept { return sampleRate > 0.0 ? blockSize * 1000.0 / sampleRate : 0.0; }
    void setSuspended (bool on);
    bool isNotSuspended() const noexcept { return notSuspended.load (std::memory_order_relaxed); }
    bool isMediaReady() const noexcept { return mediaReady.load (std::memory_order_relaxed); }
    bool getSyncedStart() const noexcept { return syncedStart.load (std::memory_order_relaxed); }
    /** Whether the pad plays a loop kept in time with the clock (a media tempo of its own,
        not long, whose loop beats are a quantise length). */
    bool isSyncedLoop() const noexcept { return syncedLoop.load (std::memory_order_relaxed); }
    bool isClockLocked() const noexcept { return getSyncedStart() || ! isTimeStretching(); }

    // Parameters by pad-parameter index
    void setParameterValue (int padIndex, float value, bool notify);
    float getParameterValue (int padIndex);
    int padParameterIndexOf (int processorIndex) const;
    /** Sends the parameter's value to the listeners, last registered first. */
    void notifyParameter (int padIndex);
    float getProgress();
    float getBeatProgress();
    float getSpeedFactor();
    double getSpeedMultiplier();
    void setSpeedFactor (float value);
    void setSpeedMultiplier (double ratio);
    double getTransposeRatio();
    void setTranspose (double ratio);
    bool isTempoFollow();
    void setTempoFollow (bool on);
    bool isWaitingQuantize();
    void setWaitingQuantize (bool on);
    /** Whether a quantised action may fire in the pad's next block (armed, or counting
        down). Audio thread. */
    bool mayFireQuantizedAction() const { return ! quantizedActionIdle(); }

    /** While one lives on a thread, the notifications pads make there only leave their
        bits, and deliverDeferredNotifications delivers them: the session's listeners are
        the device thread's, not the other column render threads'. */
    class ScopedDeferredNotifications
    {
    public:
        ScopedDeferredNotifications() noexcept;
        ~ScopedDeferredNotifications();
        ScopedDeferredNotifications (const ScopedDeferredNotifications&) = delete;
        ScopedDeferredNotifications& operator= (const ScopedDeferredNotifications&) = delete;

    private:
        bool previous;
    };
    /** Delivers what was left under ScopedDeferredNotifications. Device thread, after the
        column pass. */
    void deliverDeferredNotifications() { deliverPendingNotifications(); }
    bool isRecording();
    void setRecordingOn();
    void setRecordingOff();

    /** The speed ratio of a "SpeedFactor" value (0, 0.25, 0.5, 0.75, 1 give 0.25, 0.5, 1,
        2, 4) and back. */
    static double speedRatioOf (double speedFactor);
    static double speedFactorOf (double ratio);
    /** Beats of a repeat index (-1 for 0, off), and the repeat index of a beat count. */
    static double repeatBeatsOf (int repeatIndex);
    static int repeatIndexOfBeats (double beats);
    /** The quantise index whose length equals beats within 0.001, else 11. */
    static int quantizeIndexOfBeats (double beats);

    // Settings from the pad (any thread)
    void setPlayMode (int mode);
    int getPlayMode() const noexcept { return playMode.load (std::memory_order_relaxed); }
    void setLooping (bool on) { looping.store (on); }
    bool isLooping() const noexcept { return looping.load (std::memory_order_relaxed); }
    void setTempoSyncEnabled (bool on) { tempoSyncEnabled.store (on); }
    void setLaunchQuantize (int index) { launchQuantizeIndex.store (index); }
    void requestResync (bool on);
    /** Whether a resync waits for the pad's next tempo alignment. */
    bool isResyncRequested() const noexcept { return resyncRequest.load (std::memory_order_relaxed); }
    void setClockTempo (double bpm);
    /** The clock tempo the pad follows (0 while "EditLoopMode" is on). */
    double getClockTempo() const noexcept { return clockTempo.load (std::memory_order_relaxed); }
    void clearPhaseOffset();
    /** The pad's drum sequencer (not owned); null is ignored. Message thread. */
    void setSequencer (Sequencer* sequencer);

    // Quantised actions. The action is created once, before the processor renders; arming
    // and cancelling come from any thread; swapping happens on the audio thread or under
    // the session's callback lock (both processors' blocks use their actions). A launch
    // fired inside a block starts the pad on its boundary's sample (silence before it).
    void createQuantizedAction (vorx::QuantizedActionTarget& target);
    bool scheduleQuantizedStart (int quantizeIndex, double offsetMs);
    void cancelQuantizedAction();
    void swapQuantizedAction (PadAudioProcessor& other);
    double getQuantizeRemainingMs() const noexcept { return countdown.getRemainingMs(); }
    /** Whether the quantised action waits for its boundary. Any thread. */
    bool isQuantizedActionArmed() const { return quantizedAction != nullptr && quantizedAction->isArmed(); }

protected:
    void handleDeferredUpdate() override;

private:
    /** A warping source and the transport over it, built together off the audio thread;
        the media reaches the warping source through the chain's socket. */
    struct Chain
    {
        explicit Chain (bool timeStretch);
        ~Chain();
        std::unique_ptr<PadMediaSocket> socket;
        std::unique_ptr<vorx::WarpingAudioSource> warping;
        std::unique_ptr<vorx::ReversibleAudioTransportSource> transport;
        const bool timeStretch;
    };

    void createParameters();
    void createStages();
    std::unique_ptr<Chain> createChain (bool timeStretch);
    Chain* getChain() const;
    Chain* prepareChain (bool timeStretch);
    std::unique_ptr<vorx::MediaSource> installWaitingMedia (double lengthMs);
    void takeMediaTempo (double tempo, int beats, double lengthMs);
    void plugMediaIntoChains();
    void mirrorPlayback (Chain& target);
    void swapInPendingChain();
    void takeCommands();
    void restartStep();
    void tempoStep();
    void playRangeStep();
    double playRangeLengthMs (double startMs) const;
    void applyPlayMode();
    void runQuantizedAction (int numSamples);
    void renderMedia (juce::AudioBuffer<float>& buffer, int from, std::int32_t& target);
    void recordingStep (std::int32_t& target);
    void stripStep (juce::AudioBuffer<float>& buffer);
    void progressStep();
    void stateStep (juce::AudioBuffer<float>& buffer, int from);
    void startNow (bool synced);
    void stopNow();
    void seekNow (double fraction);
    void cancelStopNow();
    void fadeOut (juce::AudioBuffer<float>& buffer);
    void applyStartPosition();
    void applyEnvelope (juce::int64 p, juce::int64 bound, juce::AudioBuffer<float>& buffer, int from);
    void deliverPendingNotifications();
    // The rest: every value the rest of a stopped pad's block reads or writes, bit for bit.
    static constexpr int restKeyWords = 120;
    using RestKey = std::array<std::uint64_t, restKeyWords>;
    void readRestKey (RestKey& key);
    bool quantizedActionIdle() const;
    bool sequencerAtRest() const noexcept;
    /** Something the key does not see (a play-state change, a transport or media move)
        happened: the next block runs in full. Audio thread or under the install lock. */
    void breakRest() noexcept { ++restEpoch; }
    void deliverNotification (int padIndex);
    bool isLongMedia() const noexcept { return mediaLengthMs.load (std::memory_order_relaxed) > longMediaThresholdMs; }
    /** getParameterValue for the pad's own reads of its indices (always in range), without
        the range check and the virtual call: the block reads a dozen of them. */
    float parameter (int padIndex) const noexcept { return peekParameter (parameterMap[static_cast<std::size_t> (padIndex)]); }

    // Tempo following (in its own source file).
    void updatePlaybackRate();
    void updatePitch();
    void updateLoopRange();
    void alignPhase();

    GraphSessionServices& services;
    std::array<int, numPadParameters> parameterMap {};

    // Play state: written by the audio thread only, read anywhere.
    std::atomic<std::int32_t> playState { stopped };
    std::atomic<std::int32_t> commandSlot { commandNone };
    std::atomic<bool> restartRequest { false };
    std::atomic<bool> cancelStopRequest { false };
    std::atomic<bool> seekRequest { false };
    std::atomic<float> seekRequestFraction { 0.0f };
    std::atomic<bool> stopRewindRequest { true };
    std::atomic<bool> playModeRequest { false };

    bool prepared = false;
    std::atomic<bool> timeStretch;
    std::atomic<bool> notSuspended { true };
    std::atomic<bool> mediaReady { true };

    // Chains: current used by the audio thread (or under the install lock), atomic only so
    // that the media side can see which kind plays; pending and retired cross threads.
    std::atomic<Chain*> currentChain { nullptr };
    std::atomic<Chain*> pendingChain { nullptr };
    std::atomic<Chain*> retiredChain { nullptr };

    std::unique_ptr<vorx::PlayerAudioCursor> cursor;
    std::unique_ptr<vorx::BalanceAudioProcessor> balanceStage;
    std::unique_ptr<vorx::GainStageAudioProcessor> gainStage;
    std::unique_ptr<vorx::VolumeStageAudioProcessor> volumeStage;

    int blockSize = 128;
    double sampleRate = 44100.0;

    // The installed media (owned unless installed by installPreparedMedia) and the one
    // waiting for an audio device, guarded by mediaLock.
    vorx::MediaSource* media = nullptr;
    bool ownsMedia = false;
    std::unique_ptr<vorx::MediaSource> waitingMedia;
    juce::CriticalSection mediaLock;
    // Installers (message or loader thread) hold it around the install; the pad's block
    // only tries it. Counted, so that a render test sees a block that waited on it.
    using InstallLock = core::CheckedCriticalSection;
    InstallLock installLock;
    std::atomic<std::int64_t> installSkippedBlocks { 0 };

    std::atomic<double> clockTempo { -1.0 };
    std::atomic<double> savedClockTempo { -1.0 };
    double speed = 1.0;
    double loopLengthMs = 0.0;
    double storedStartMs = 0.0;
    double mediaTempo = 0.0;
    std::atomic<double> effectiveTempo { 0.0 };
    std::atomic<double> pendingTempo { 0.0 };
    std::atomic<int> mediaBeats { 0 };
    std::atomic<int> pendingBeats { 0 };
    int loopBeats = 0;
    // The beat count loop beats derive from under "TempoFollow" (the media's, or the one
    // given with a pending tempo), so the division never compounds from block to block.
    int followBeats = 0;
    double waitingTempo = 0.0;
    double repeatBeats = -1.0;
    std::atomic<double> mediaLengthMs { 0.0 };
    std::atomic<bool> installing { false };
    bool mediaChanged = false;
    std::atomic<double> positionMs { 0.0 };
    std::atomic<double> elapsedMs { 0.0 };
    bool reverse = false;
    std::atomic<bool> looping { true };

    vorx::QuantizeCountdown countdown;
    std::unique_ptr<vorx::QuantizedAction> quantizedAction;
    int loopQuantizeIndex = clocks::quantizeNone;
    std::atomic<int> launchQuantizeIndex { clocks::quantizeNone };

    bool offsetUpdate = true;
    std::atomic<double> phaseOffset { 1.0 };
    std::atomic<bool> resyncRequest { false };
    double phaseNudge = 0.0;
    std::atomic<double> driftToleranceMs { 50.0 };
    double envelopeGain = 1.0;
    std::atomic<bool> deferred { false };
    std::atomic<bool> syncedLoop { false };
    std::atomic<bool> syncedStart { true };
    std::atomic<bool> tempoSyncEnabled { true };
    bool seekPending = false;
    bool rewindOnStart = true;
    bool recording = false;
    std::atomic<int> playMode { loopMode };
    bool rangeDirty = false;
    int fadeSampleCount = 0;
    double fadeGain = -1.0;
    std::atomic<bool> pendingTempoFlag { false };
    bool editLoopMode = false;
    int envelopePhase = 0;
    std::atomic<Sequencer*> sequencer { nullptr };
    double lastSpeedFactor = 0.5;
    double speedRatio = 1.0;
    std::atomic<bool> tempoless { false };

    // The rest (audio thread, or under the install lock for restEpoch).
    bool restAllowed = true;
    bool restReady = false;
    std::uint32_t restEpoch = 0;
    std::uint32_t restKeyEpoch = 0;
    RestKey restKey {};
    RestKey restScratch {};
    std::atomic<std::int64_t> restedBlocks { 0 };

    // The sample of the current block from which a quantised launch renders (0 otherwise).
    int renderFrom = 0;
    // The quantised action's fire offset while the action runs its target (-1 otherwise).
    int firingAt = -1;

    // Listeners: changed on the message thread under listenerLock; the audio thread only
    // tries it and leaves what it could not deliver in pendingNotifications (bit per
    // pad-parameter index).
    std::array<juce::AudioProcessorListener*, maxListeners> listeners {};
    int numListeners = 0;
    juce::SpinLock listenerLock;
    std::atomic<std::uint32_t> pendingNotifications { 0 };

    JUCE_DECLARE_NON_COPYABLE (PadAudioProcessor)
};
} // namespace quelbrane_engine
