#pragma once

#include "audio_engine/readers/CachedAudioReader.h"
#include "audio_engine/readers/GrowingSampleMemory.h"
#include "foundation/core/RealtimeChecks.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vorx
{
class ElastiqueStretcher;
class ExtendedAudioFormatReader;
class PositionableResamplingAudioSource;

/** A copy of audio held in memory that can be read, and written to an audio file, while
    it is still being filled.

    writeToFile hands the copy to the shared writing thread, which writes it in steps of
    writeChunkSamples samples read through this reader. When the write ends, the file is
    closed first and then the completion is called on the message thread with an empty
    text, or "Error while writing." when a write (or the stream's final flush) failed.

    Threads: writeToFile from any thread but the writing thread; the completion arrives
    on the message thread, so the owner deletes the object on the message thread (or
    after its completion). A write still running when the object is deleted is abandoned
    without a completion; the destructor waits for a step in progress. */
class SampleMemoryReadWriter : public juce::AudioFormatReader, public Cachable
{
public:
    /** Called on the message thread when a write ends; errorText is empty on success. */
    using CompletionCallback = void (*) (void* userData, SampleMemoryReadWriter* memory, const juce::String& errorText);

    static constexpr int writeChunkSamples = 65536;
    static constexpr const char* writeErrorText = "Error while writing.";

    ~SampleMemoryReadWriter() override;

    /** Starts writing the whole copy to stream in the format the name contains ("wav",
        "aif", "ogg" or "flac", any case). True when the write started: the stream then
        belongs to the write and is closed when it ends. False (the stream stays the
        caller's, no completion follows) for an unknown name, a format that gives no
        writer, or while another write of this copy runs. */
    virtual bool writeToFile (juce::OutputStream* stream, const juce::String& formatName, double sampleRate, int numChannels,
                              int bitsPerSample, CompletionCallback callback, void* userData);

    /** The filled part as fractions of the copy, and whether the copy is complete. */
    virtual juce::Range<double> getLoadingProgress (bool& complete) const = 0;
    virtual juce::Range<juce::int64> getAvailableRange() const = 0;
    virtual juce::int64 getExpectedLength() const = 0;

    /** From writeToFile until the completion has been delivered. */
    bool isWriting() const noexcept { return writing.load (std::memory_order_acquire); }
    /** Chunks written by the current or last write. */
    int getWriteSteps() const noexcept { return writeSteps.load (std::memory_order_acquire); }

protected:
    SampleMemoryReadWriter();

    /** Leaves the writing thread and drops a write in progress. A subclass calls it first
        in its destructor, before it frees what readSamples uses. */
    void stopWriting();

private:
    friend class SharedSampleMemoryWritingThread;

    /** One write step on the writing thread, under its lock; false when the write ended. */
    bool writeNextChunk();
    void endWrite (bool failed);
    void deliverCompletion();

    struct CompletionPoster : juce::AsyncUpdater
    {
        explicit CompletionPoster (SampleMemoryReadWriter& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.deliverCompletion(); }
        SampleMemoryReadWriter& owner;
    };

    CompletionCallback completionCallback = nullptr;
    void* completionUserData = nullptr;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::OutputStream* outputStream = nullptr;
    juce::FileOutputStream* fileStream = nullptr;  // outputStream when it is a file, to ask its status
    // The write's fields belong to the writing thread from writeToFile until the completion
    // is posted, then to the message thread; `writing` keeps a new write out meanwhile.
    juce::String errorText;
    juce::int64 written = 0;
    std::atomic<bool> writing { false };
    std::atomic<int> writeSteps { 0 };
    CompletionPoster completionPoster { *this };
};

/** The copy of (part of) a reader as 16-bit samples at a target rate, transposed by whole
    semitones when asked. The shared loading thread fills it from the start in steps of
    65536 samples (1024 with transposition); what is not filled yet is rendered from the
    source on demand when read. Its memory grows with the fill (GrowingSampleMemory), never
    from the length asked for: where the source runs dry before that length (a header that
    claims more than its file holds), the fill stops and holds only what the source had.

    Positions and lengths of the reader side (lengthInSamples, the loading progress, the
    available range and the expected length) count samples of the copy at the target
    rate. Only the first two channels of the source are copied.

    Threads: reads from any thread. Filled samples are copied without a lock (the loading
    thread stores them before it advances `loaded`, release order; readers load it first,
    acquire order). On-demand rendering, the fill's reads of the source and the release of
    the source when the copy is complete share pipelineLock. On a render thread
    (core::ScopedRealtimeThread) nothing is rendered on demand: samples not filled yet
    read as silence and the read reports false, as for the engine's cached readers. */
class SampleMemoryReadWriterFromReader : public SampleMemoryReadWriter, private juce::AsyncUpdater
{
public:
    static constexpr int plainFillChunk = 65536;
    static constexpr int transposedFillChunk = 1024;
    static constexpr int readBlockSize = 2048;

    /** Takes ownership of reader. fillInBackground false leaves the fill steps to the
        caller (tools and tests). */
    SampleMemoryReadWriterFromReader (juce::AudioFormatReader* reader, juce::int64 sourceStart, juce::int64 sourceLength,
                                      double targetRate, int semitones, bool fillInBackground = true);
    /** Shares a reader of the reader factory: one more user now, given back to
        vorx::MediaFormatTrasher when the copy is complete or the object goes. */
    SampleMemoryReadWriterFromReader (ExtendedAudioFormatReader& sharedReader, juce::int64 sourceStart, juce::int64 sourceLength,
                                      double targetRate, int semitones, bool fillInBackground = true);
    ~SampleMemoryReadWriterFromReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    bool writeToFile (juce::OutputStream* stream, const juce::String& formatName, double sampleRate, int numChannels,
                      int bitsPerSample, CompletionCallback callback, void* userData) override;

    juce::Range<double> getLoadingProgress (bool& complete) const override;
    juce::Range<juce::int64> getAvailableRange() const override;
    juce::int64 getExpectedLength() const override;

    /** The fill step: true while more remains. */
    bool loadNextChunk() override;

    juce::int64 getLoadedSamples() const noexcept { return loaded.load (std::memory_order_acquire); }
    int getFillChunk() const noexcept { return fillChunk; }
    /** The pitch factor of the transposition (1 without). */
    float getTranspositionPitch() const noexcept;
    /** Whether the source is still held (it is let go when the copy is complete). */
    bool holdsSource() const;
    /** Bytes this copy adds to vorx::cachedAudioBytes: its expected size while it fills,
        what it really holds once the source ran dry before the expected length. */
    std::int64_t getMemoryBytes() const noexcept { return bytesCounted.load (std::memory_order_relaxed); }
    /** Bytes of the segments made so far. Any thread. */
    std::int64_t getHeldBytes() const noexcept { return memory != nullptr ? memory->getHeldBytes() : 0; }

private:
    void setUp (juce::AudioFormatReader* reader, juce::int64 start, juce::int64 length, double rate, int semitones, bool fillInBackground);
    void startFill();
    bool sourceRanDry (juce::int64 filled, int count) const;
    bool renderOnDemand (int* const* dest, int numDest, int destOffset, juce::int64 position, int count);
    bool renderStretched (ElastiqueStretcher& stretcher, PositionableResamplingAudioSource& resampler, juce::AudioBuffer<float>& input,
                          juce::AudioBuffer<float>& output, int outputStart, int count);
    /** The source taken out under the pipeline lock and let go after it: giving a shared
        reader back takes the trasher's lock, and the loading thread holds its own lock while
        it waits for ours, so releasing under ours could close a cycle with the trasher. */
    struct DetachedSource
    {
        ExtendedAudioFormatReader* shared = nullptr;
        juce::AudioFormatReader* owned = nullptr;
    };
    DetachedSource detachSource();
    static void letGo (DetachedSource source);
    void handleAsyncUpdate() override;

    ExtendedAudioFormatReader* sharedReader = nullptr;
    juce::AudioFormatReader* sourceReader = nullptr;
    juce::int64 sourceStart = 0, sourceLength = 0, startOffset = 0;
    int total = 0;
    double targetRate = 44100.0;
    int semitones = 0;
    std::unique_ptr<GrowingSampleMemory> memory;
    std::atomic<juce::int64> loaded { 0 };

    // Fill side: the loading thread only.
    std::unique_ptr<PositionableResamplingAudioSource> fillResampler;
    std::unique_ptr<ElastiqueStretcher> fillStretcher;
    juce::AudioBuffer<float> fillStretchInput, fillStretchOutput;
    int fillChunk = plainFillChunk;
    bool fillStarted = false, fillStopped = false;

    // Read side: under pipelineLock.
    mutable core::CheckedCriticalSection pipelineLock;
    std::unique_ptr<PositionableResamplingAudioSource> readResampler;
    std::unique_ptr<ElastiqueStretcher> readStretcher;
    juce::AudioBuffer<float> readStretchInput, readOutput;
    juce::int64 readNextPosition = -1;

    std::atomic<std::int64_t> bytesCounted { 0 };
    bool registered = false;
};
} // namespace vorx
