#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/processors/VorxAudioProcessor.h"

#include "audio_engine/clocks/BeatClock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vorx
{
class MediaSource;
class SampleMemoryReadWriter;
} // namespace vorx

namespace quelbrane_engine
{
class GraphSessionServices;
class PadAudioProcessor;

/** The processor "SampleRecord": records audio into a pad. The block's input, together
    with what the pad itself plays, is written into an in-memory take a whole number of
    beats long at the clock tempo; each finished take becomes the pad's media at once, so
    the pad loops what was just recorded. Recording goes on take after take (continuous,
    overdubbing) or stops after one. When it ends, the last complete take is written as a
    16-bit WAV to the destination stream the session handed in.

        recorder.startPadRecording (&pad, std::move (stream), 4, true, ! pad.isTimeStretching());
        recorder.beginRecording();          // the next blocks record
        ...
        recorder.endRecording();            // the take in progress is completed and installed

    The session processor owns the one instance, arms it (startPadRecording), turns it on
    and off (beginRecording, endRecording), gives it the drumming record mode and lets it
    process each block before the columns.

    Ownership: both takes (a float buffer and a media source over it) belong to the
    recorder. The pad plays them without owning them (PadAudioProcessor::installPreparedMedia);
    the pad's own media from before the recording is handed to the recorder when the first
    take replaces it, and freed here on the message thread. A take the pad still plays when
    the recording is over is kept until the pad has been given another media (seen at the
    next arming or cancel) or the recorder goes. Pads must outlive the recorder's use of them:
    the session deletes its pads before the recorder, and the destructor touches no pad.

    Threads:
    - Message thread: construction, prepareToPlay, startPadRecording, beginRecording,
      cancelRecording, the deferred update (completing a stopped take, writing it, freeing
      what the audio thread handed back) and deletion. endRecording also runs here.
    - Audio thread (core::ScopedRealtimeThread, inside the session's block): processBlock,
      which renders the pad, copies samples and installs takes without locking or
      allocating; it ends a single take itself through endRecording.
    - Hand-overs are one-way flags: beginRecording publishes the armed state by storing
      the target (release); the audio thread hands a stopped take to the message thread
      by writePending, the message thread hands the completed take back by installPending,
      and the audio thread reports the final install by finishPending. Whoever has not been
      handed the takes leaves them alone. cancelRecording holds the session's callback lock
      while it takes the recording away, so no block runs meanwhile. */
class RecordSampleAudioProcessor : public vorx::VorxAudioProcessor
{
public:
    /** Processor parameter "Recording" (>= 0.5 while recording). */
    static constexpr int recordingParameter = 0;
    /** No take is longer than this. */
    static constexpr double maxTakeMs = 20000.0;
    /** The drumming record mode at start: the block is overwritten with the pad's rendering. */
    static constexpr int defaultRecordMode = 2;

    /** services outlives the recorder. */
    explicit RecordSampleAudioProcessor (GraphSessionServices& services);
    ~RecordSampleAudioProcessor() override;

    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using vorx::VorxAudioProcessor::processBlock;

    /** Arms a recording into pad: both takes are allocated, their media sources built and
        prepared, and the pad's time-stretching chain made ready. When the pad has a media of
        known beats and continuous is set, the take is the pad's media beats long. destination (may be null:
        nothing is written) receives the WAV. With a quantise index other than none and the
        clock running when recording begins, the take starts on the next boundary of that
        grid, on the boundary's own sample. False, changing nothing, when the take would be
        empty (beats or tempo not above 0), the recorder is not prepared, a recording or its
        stop is still under way, or no media source could be built. Message thread. */
    bool startPadRecording (PadAudioProcessor* pad, std::unique_ptr<juce::OutputStream> destination, int beats,
                            bool continuous, bool drumPad, int quantizeIndex = clocks::quantizeNone);

    /** Starts the armed recording (nothing when not armed): from the next block, or, armed
        with a quantise and the clock running, from the first boundary of its grid. Message thread. */
    void beginRecording();

    /** Told on the message thread when a recording has ended: its pad, and whether its WAV
        was written (false: nothing to write, or the write failed). */
    using CompletionCallback = std::function<void (PadAudioProcessor& pad, bool written)>;
    /** Set once by the session before blocks run. Message thread. */
    void setCompletionCallback (CompletionCallback callback) { completionCallback = std::move (callback); }

    /** The sample offset within a block of n samples at which the next boundary of the
        quantise grid lies, measured from the block's first sample (the clock was advanced
        over the block before the recorder runs, by lastMoveMs real milliseconds); -1 when
        it lies beyond the block, or the clock stands or has no quantise lengths. Audio thread. */
    static int boundaryOffsetInBlock (const clocks::BeatClock& clock, int quantizeIndex, double lastMoveMs, double sampleRate,
                                      int n);

    /** Stops recording (only while "Recording" is on): the pad's recording flag goes off
        and the next block hands the take in progress to the message thread. Message
        thread, or the audio thread at the end of a single take. */
    void endRecording();

    /** Drops the recording: the takes, the pad's prior media once handed over, the
        destination and a write in progress; a pad that plays one of the takes is cleared.
        Message thread. */
    void cancelRecording();

    bool isRecordingOn();
    /** The session's drumming record mode, every block. Any thread. */
    void setRecordMode (int mode) noexcept { recordMode.store (mode, std::memory_order_relaxed); }

    /** Samples of a take of beats at tempo: beats x 60 / tempo x rate truncated, at most 20
        seconds; 0 when beats, tempo, rate or block size is not above 0 (or not finite). The
        take is not rounded up to whole blocks (takes end inside blocks): the pad loops it as
        that many beats, so a longer take would drift from the clock take after take. */
    static std::int64_t takeLengthFor (double beats, double tempo, double sampleRate, int blockSize);

    // For the session and tests (message thread).
    /** Armed, recording, or a stop not finished yet. */
    bool isBusy() const noexcept { return stage != Stage::idle; }
    std::int64_t getTakeLength() const noexcept { return takeLength; }
    int getTakeBeats() const noexcept { return takeBeats; }
    double getTakeTempo() const noexcept { return takeTempo; }
    /** Take buffers the recorder holds, kept ones included. */
    int getNumTakesHeld() const noexcept;

protected:
    void handleDeferredUpdate() override;

private:
    struct Take;
    enum class Stage
    {
        idle,
        armed,
        recording
    };

    std::unique_ptr<Take> makeTake (std::int64_t length);
    void renderPad (PadAudioProcessor& pad, juce::MidiBuffer& midi, int start, int count);
    void writeSpan (juce::AudioBuffer<float>& block, int offset, int count, bool overwriteBlock);
    void installTake (PadAudioProcessor& pad, bool recordingOn, bool swapIn);
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // Message thread.
    void completeStoppedTake();
    void writeTake (const Take& take);
    void finishRecording();
    void releaseHandedBackPrior();
    void restoreArmedPad();
    void freeTakesOf (PadAudioProcessor* pad, bool clearPad);
    void dropKeptTakesNoLongerPlayed();
    bool isOneOfOurs (const vorx::MediaSource* media) const;
    static void writeFinished (void* userData, vorx::SampleMemoryReadWriter* writer, const juce::String& errorText);

    GraphSessionServices& services;

    double sampleRate = 0.0;
    int blockSize = 0;
    // Audio thread: where the piece being recorded starts in the host's block.
    int chunkStart = 0;
    vorx::AlignedAudioBuffer workBuffer;
    bool workBufferCleared = false;
    std::atomic<int> recordMode { defaultRecordMode };

    // Armed state: written on the message thread before beginRecording publishes target,
    // read-only on the audio thread afterwards.
    PadAudioProcessor* armedPad = nullptr;
    std::unique_ptr<juce::OutputStream> destination;
    bool continuous = false, drumPad = false, overdub = false, savedLooping = true;
    std::int32_t startQuantizeIndex = clocks::quantizeNone;
    std::int64_t takeLength = 0;
    int takeBeats = 0;
    double takeTempo = 0.0;
    std::unique_ptr<Take> takeA, takeB;
    Stage stage = Stage::idle;

    // The pad being recorded: non-null from beginRecording until the final install (or a
    // cancel). Written by the message thread (release) and by the audio thread at the end.
    std::atomic<PadAudioProcessor*> target { nullptr };

    // Audio thread while recording; the message thread reads them only after writePending.
    Take* currentTake = nullptr;
    Take* lastTake = nullptr;
    std::int64_t writePosition = 0;
    int completedTakes = 0;
    bool wasRecording = false;
    bool stopHandedOver = false;

    // The pad's media when the recording was armed. The audio thread moves it to
    // handedBackPrior when the first take replaces it; the message thread frees it there.
    std::atomic<vorx::MediaSource*> priorMedia { nullptr };
    std::atomic<vorx::MediaSource*> handedBackPrior { nullptr };

    std::atomic<bool> swapNow { false };
    // Message thread -> audio thread: the recording has begun but its take waits for the
    // quantise boundary; the audio thread clears it in the block that holds the boundary.
    std::atomic<bool> awaitingBoundary { false };
    std::atomic<bool> writePending { false };
    std::atomic<bool> installPending { false };
    std::atomic<bool> installSwapsIn { false };
    std::atomic<bool> finishPending { false };

    // The file write (message thread).
    std::unique_ptr<vorx::SampleMemoryReadWriter> writer;
    bool writeInFlight = false;
    bool writeSucceeded = false;

    /** A take of a finished recording that its pad may still play. */
    struct KeptTake
    {
        std::unique_ptr<Take> take;
        PadAudioProcessor* pad = nullptr;
    };
    std::vector<KeptTake> keptTakes;
    CompletionCallback completionCallback;

    JUCE_DECLARE_NON_COPYABLE (RecordSampleAudioProcessor)
};
} // namespace quelbrane_engine
