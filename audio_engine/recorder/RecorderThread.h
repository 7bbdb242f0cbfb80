#pragma once

#include "audio_engine/recorder/FileNameTemplate.h"
#include "foundation/core/Flags.h"
#include "foundation/core/Singleton.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vorx
{
/** Turns the audio handed to the recorder into stem files.

    The audio thread pushes blocks through audioDeviceIOCallback into a ring of 131072
    samples per channel; the thread "Recorder" takes them out in blocks of 16384 samples and
    writes each enabled stereo output (channel pair) to its own 16-bit file named from the
    file-name template. Nothing is lost quietly:
    - stopping drains everything queued, the last partial block included, before finalising;
    - when the ring is full and the producer renders offline (setNonRealtime), the push waits
      (bounded) for the writer; a real-time producer never waits, and any samples it cannot
      queue are counted and reported as an error when the recording closes;
    - write, seek and flush errors of a stem are kept and reported by closeOutput/stopAll.

    Threads: the audio thread calls audioDeviceIOCallback only (no lock, no allocation); the
    "Recorder" thread writes; everything else is for the message thread. The process-wide
    instance is a core::Singleton, deleted by the process-wide Recorder that uses it; tests
    may build their own. */
class RecorderThread : public core::Singleton<RecorderThread>,
                       public juce::ChangeBroadcaster,
                       public juce::AudioIODeviceCallback,
                       private juce::Thread
{
public:
    static constexpr int numOutputs = 6;
    static constexpr int fifoChannels = 12;
    static constexpr int fifoCapacity = 131072;
    static constexpr int blockSize = 16384;
    static constexpr float triggerLevel = 1.0e-5f;
    static constexpr juce::int64 diskFullThreshold = 1048576;

    /** Output bits, in the order outputs are opened. */
    enum OutputBits : int32_t
    {
        outputA = 1,
        outputB = 2,
        outputMix = 4,
        outputC = 8,
        outputD = 16,
        outputAux = 32
    };

    struct Output;

    /** Free bytes of the volume holding a folder (the default asks the file system). */
    using FreeSpaceProbe = std::function<juce::int64 (const juce::File&)>;

    RecorderThread();
    ~RecorderThread() override;

    // Message thread ---------------------------------------------------------------------
    bool startOutputs (std::unique_ptr<juce::AudioFormat> format, core::Flags outputs);
    bool closeOutput (int index);
    bool stopAll();
    /** Whether any output has a record open (also while paused). Any thread but the audio
        thread (it takes the outputs lock). */
    bool hasOpenOutputs() const;

    /** Starts the "Recorder" thread; the stems must be open. */
    void startWriting();
    /** Closes the intake, lets the thread write everything queued and stops it cooperatively.
        False when the thread did not finish within the time-out (its files stay open). */
    bool finishWriting (int timeoutMs = 10000);

    void setPaused (bool);
    bool isPaused() const noexcept { return paused.load(); }
    bool isDiskFull() const noexcept { return diskFull.load(); }
    void releaseDeferredStart();
    /** The same from the audio thread: only flags change; the "Recorder" thread sends the
        change message, since posting one takes the message queue's lock. */
    void releaseDeferredStartFromAudioThread() noexcept;
    void setDeferredStart (bool);
    bool isDeferredStart() const noexcept { return deferredStart.load(); }
    bool isStarted() const noexcept { return started.load(); }
    void setTriggerInput (int input, bool enabled);
    void setFormat (std::unique_ptr<juce::AudioFormat>);
    juce::AudioFormat* getFormat() const noexcept { return format.get(); }
    void setOutputFolder (const juce::File&);
    juce::File getOutputFolder() const { return outputFolder; }
    void setFileNamePrefix (const juce::String&);
    juce::String getFileNamePrefix() const { return fileNameTemplate.pattern; }
    juce::StringArray getOutputPaths() const;
    juce::StringArray getQualityOptions() const;
    juce::String getQualityOptionName (int n) const;
    void setQuality (int n) noexcept { quality = n; }
    void setSampleRate (double rate) noexcept { sampleRate = rate; }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    juce::int64 getSamplesWritten() const noexcept { return samplesWritten.load(); }
    double getPosition() const noexcept { return position.load(); }

    /** Appends a record fed with output `index`'s channel pair to the end of that output's
        chain; its writer is made from `recordFormat` when the first block arrives. False for
        a null stream or index. The stream should be asynchronous (the recorder thread must
        not wait for the disk); `recordFormat` must stay alive until the chain is closed
        (formats given to setFormat or startOutputs do). */
    bool addOutput (std::unique_ptr<juce::OutputStream> stream, juce::AudioFormat* recordFormat, int index,
                    const juce::String& tag, const juce::String& path);
    /** Adds a record writing output `index` to "audiodump<index + 1>" in the output folder,
        with its writer made at once. A file of that name is kept: the dump takes the next
        free name ("audiodump1 (2).wav"). */
    bool addOutput (juce::AudioFormat* recordFormat, int index, const juce::String& tag);

    /** The channels of the fed buffer that reach the ring, at most twelve; index k of the
        mask's set bits becomes ring channel k. A push meeting the change is refused and
        counted as lost. Empties the ring unless the "Recorder" thread is running; then the
        queue is kept and the new selection applies from the next push. */
    void setInputChannels (const juce::BigInteger& mask);
    /** Clears the released deferred start and accepts audio again; empties the ring unless
        the "Recorder" thread is running (a device restarting mid-recording keeps its queue). */
    void prepare (double rate, int maximumBlockSize);
    bool isPrepared() const noexcept { return prepared.load(); }
    /** An offline producer may wait for room in the ring; a real-time one never does. */
    void setNonRealtime (bool offline) noexcept { nonRealtime = offline; }
    bool isNonRealtime() const noexcept { return nonRealtime.load(); }
    /** Samples per channel waiting in the ring. */
    int getQueuedSamples() const noexcept { return fifo.getNumReady(); }

    /** Samples a real-time producer could not queue since the last stopAll. */
    juce::int64 getLostSamples() const noexcept { return lostSamples.load(); }
    /** The problems met since the last stopAll: write errors, lost samples, a full disk. */
    juce::StringArray getErrors() const;
    void setFreeSpaceProbe (FreeSpaceProbe);

    // Audio thread -----------------------------------------------------------------------
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;

    /** Writes one block to every open output; the "Recorder" thread calls it per block. */
    void processBlock (const juce::AudioBuffer<float>& block);

private:
    void run() override;
    void drain (bool includePartial);
    bool passesTrigger (const juce::AudioBuffer<float>& block) const;
    void writePair (int index, const juce::AudioBuffer<float>& block);
    void checkFreeSpace();
    void checkStemHealth();
    void addError (const juce::String&);
    bool closeChain (int index);
    bool createWriter (Output&);
    void emptyRing();

    // Ring: the audio thread alone writes, the "Recorder" thread (or finishWriting after it
    // stopped) alone reads, so AbstractFifo's single-producer, single-consumer rule holds:
    // its positions are atomics, so samples written before finishedWrite are visible after
    // the reader's prepareToRead. AbstractFifo keeps one slot free, so the ring has one more
    // than it holds. Both sides use the rows through ringRows, never through the buffer's
    // own calls: those read and write the buffer's "is clear" flag, which would be shared.
    juce::AbstractFifo fifo { fifoCapacity + 1 };
    juce::AudioBuffer<float> ring { fifoChannels, fifoCapacity + 1 };
    std::array<float*, fifoChannels> ringRows {};
    juce::AudioBuffer<float> block { fifoChannels, blockSize };
    std::array<int, fifoChannels> selectedChannels {};
    std::atomic<int> numSelected { 0 };
    juce::SpinLock configLock; // the audio thread only try-locks it
    juce::WaitableEvent dataReady, spaceFreed;
    std::atomic<bool> accepting { false }, prepared { false }, nonRealtime { false };
    std::atomic<juce::int64> lostSamples { 0 };

    std::atomic<bool> paused { true }, deferredStart { false }, started { false }, diskFull { false };
    std::atomic<bool> changePending { false };
    std::atomic<bool> stemFailed { false };
    std::array<std::atomic<bool>, 5> triggerInputs { { false, false, false, false, true } };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> quality { 3 };
    std::atomic<juce::int64> samplesWritten { 0 };
    std::atomic<double> position { 0.0 };

    mutable juce::CriticalSection outputsLock;
    std::array<std::vector<std::unique_ptr<Output>>, numOutputs> outputs;
    std::array<juce::String, numOutputs> paths;
    core::Flags activeOutputs; // under outputsLock
    juce::File outputFolder;
    // The folder of the running recording, for the "Recorder" thread's free-space check
    // (outputFolder may change on the message thread meanwhile). Under outputsLock.
    juce::File recordingFolder;
    FileNameTemplate fileNameTemplate;
    std::unique_ptr<juce::AudioFormat> format;
    // Formats replaced while records made with them were open; kept until those close.
    std::vector<std::unique_ptr<juce::AudioFormat>> replacedFormats; // under outputsLock
    std::vector<int> integerLeft, integerRight;

    FreeSpaceProbe freeSpaceProbe;
    std::atomic<juce::int64> freeBytes { 0 };
    mutable juce::CriticalSection errorsLock;
    juce::StringArray errors;

    JUCE_DECLARE_NON_COPYABLE (RecorderThread)
};
} // namespace vorx
