#pragma once

#include "engine/graph/sequencer/HitQueue.h"
#include "engine/graph/sequencer/Sequence.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/TimerSource.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <bitset>
#include <memory>

namespace quelbrane_engine
{
class SequencerServices;

/** A drum pad sequencer: records the performer's presses and releases of drum pads as a
    looped sequence in time with the beat clock, pass after pass, can take back the last
    pass, writes the finished take as a standard MIDI file, loads such a file and plays it
    while its pad plays, pressing and releasing the drum pads itself.

    Owned by a grid pad. Threads:
    - the pad's operations (recording, playback, loading, undo, queries) run on the message
      thread; each holds the sequencer's lock while it touches the sequences;
    - `recordHit` may come from any thread: hits go through a lock-free queue;
    - `process` runs on the audio thread once per block and only try-locks: when a pad
      operation holds the lock the block is skipped (waiting hits stay queued and are
      stamped with the next block's time), so the audio thread never waits;
    - the owner hears endings of playback and recording on the message thread, from a timer
      that reads the flags the block raised (the timer source current at construction),
      running from a start of playback or recording until the sequencer has been idle for
      two of its calls.
    Requests and counters that the other side reads are atomics. */
class Sequencer : private core::PumpedTimer
{
public:
    /** Hears what the sequencer did; the pad implements it. Message thread. */
    class SequenceOwner
    {
    public:
        virtual ~SequenceOwner() = default;
        virtual void sequencePlaybackEnded() = 0;
        virtual void sequenceTakeWritten (const juce::File& file) = 0;
        /** The take ended without a file: an empty text, or the failure message. */
        virtual void sequenceTakeEnded (const juce::String& message) = 0;
    };

    enum State : std::int32_t
    {
        playing = 0,
        recording = 1,
        idle = 2
    };

    /** Most events a take holds (on top of a loaded sequence it continues); later hits are
        dropped, since the audio thread cannot grow the take. */
    static constexpr std::size_t takeCapacity = 8192;
    /** Most hits waiting between two blocks. */
    static constexpr std::size_t hitQueueCapacity = 1024;
    /** Events further behind the playback position are passed over. */
    static constexpr double lateEventTicks = 100.0;
    static constexpr int notificationIntervalMs = 20;

    Sequencer (SequenceOwner& owner, SequencerServices& services);
    ~Sequencer() override;

    Sequencer (const Sequencer&) = delete;
    Sequencer& operator= (const Sequencer&) = delete;

    /** Any thread. Queues a hit while recording and no clear is requested. */
    void recordHit (int padIndex, bool pressed);

    void startRecording (const juce::File& file, double lengthBeats, bool restartFlag);
    void requestStopAtEnd();
    void clearRestart();
    void requestClear();
    void undoLastPass();
    /** Plays the loaded sequence while its pad plays: looping, it starts again each time
        the pad's media does; otherwise it plays once and stops at the end of the sequence or
        of the media's pass, whichever comes first. */
    void startPlayback (bool looping = true);
    void stopPlayback();
    bool load (const juce::File& file);
    void unload();
    void setQuantize (double beats);

    bool hasLoadedSequence() const;
    bool isPlayRequested() const { return playRequest.load(); }
    bool isRecording() const { return recordingRequest.load(); }
    int getRecordedPasses() const { return recordedPasses.load(); }
    double getRecordingProgress() const;
    int getNumTakeEvents() const;
    int getNumPlaybackEvents() const;
    double getQuantize() const { return quantize.load(); }
    double getLoadedLengthBeats() const;
    bool canUndo() const;
    State getState() const { return static_cast<State> (state.load()); }
    /** Idle, with no playback or recording asked for and no hit waiting: its block would
        change nothing, so a pad that rests may pass it by. Audio thread. */
    bool isAtRest() const noexcept
    {
        return state.load() == idle && ! playRequest.load() && ! recordingRequest.load() && ! hits.hasWaiting();
    }
    /** Copies of the take and the playback copy (empty when absent), for display and checks. */
    Sequence getTakeCopy() const;
    Sequence getPlaybackCopy() const;
    /** Hits dropped because the queue or the take was full. */
    std::int64_t getDroppedHits() const { return droppedHits.load(); }

    /** The block operation: playFraction is the pad's position in its media (0..1), beatCount
        the beat clock's beat count. Audio thread. */
    void process (double playFraction, double beatCount);

    /** Delivers endings of playback and recording that blocks raised (the timer calls it;
        tests may call it to deliver at once). Message thread. */
    void deliverEndings();

private:
    void timerCallback() override;
    /** Runs the timer while a take or a playback may end (it idles otherwise). */
    void keepDelivering();

    void updateState (double beatCount);
    void recordingStep (double beatCount);
    void recordingTiming (double t);
    void stampWaitingHits();
    void discardWaitingHits();
    void rebuildMonitor (int passes);
    void playUpTo (double position);
    void prepareRequantize (bool force);
    void releaseHeldPads();
    void endSingleRun();
    void sortByTime (std::vector<SequenceEvent>& events);
    void finishTake();
    void reserveWorkingSpace (std::size_t events);

    SequenceOwner& owner;
    SequencerServices& services;

    // Guards the sequences and the playback state; the audio thread only try-locks it.
    mutable core::CheckedMutex lock;

    std::unique_ptr<Sequence> loaded;
    std::unique_ptr<Sequence> playback;
    std::unique_ptr<Sequence> take;

    std::atomic<std::int32_t> state { idle };
    std::atomic<bool> playRequest { false };
    std::atomic<bool> recordingRequest { false };
    std::atomic<bool> stopAtEndRequest { false };
    std::atomic<bool> clearRequest { false };
    std::atomic<bool> restart { false };
    std::atomic<double> quantize { -1.0 };
    std::atomic<int> recordedPasses { 0 };
    std::atomic<double> loopLength { 0.0 };
    std::atomic<double> positionInLoop { 0.0 };
    std::atomic<std::int64_t> droppedHits { 0 };

    // Raised by the block, cleared and delivered by the timer on the message thread.
    std::atomic<bool> playbackEndedPending { false };
    std::atomic<bool> recordingEndedPending { false };
    // The timer's calls in a row that found the sequencer idle.
    std::atomic<int> quietCalls { 0 };

    HitQueue<hitQueueCapacity> hits;

    // Under the lock.
    double lastPlaybackPosition = 0.0;
    bool playOnce = false;
    bool onceRestarted = false;
    std::size_t playbackCursor = 0;
    std::bitset<256> heldPads;
    bool overdub = false;
    double recordTime = 0.0;
    double recordStart = 0.0;
    int passCount = 0;
    bool timingStarted = false;
    bool newPass = false;
    juce::File outputFile;
    std::array<double, 256> releaseShift {};
    std::vector<SequenceEvent> toPlay;
    std::vector<SequenceEvent> sortScratch;
    std::vector<std::int32_t> sortOrder;
};
} // namespace quelbrane_engine
