#pragma once

#include "audio_engine/recorder/RecorderCallback.h"
#include "foundation/core/Singleton.h"

#include <algorithm>
#include <functional>

namespace vorx
{
/** What listeners of the recorder are told about its state. */
struct RecorderState
{
    bool recording = false;
    core::Flags outputs;
    bool pending = false; // a deferred start is waiting
};

/** What a closed recording left behind, as its listeners are told. */
struct FinishedRecording
{
    /** The stems that closed whole, in output order; each a path of its own (a folder's
        name may hold any character). */
    juce::StringArray paths;
    /** What went wrong (lost samples, a full disk, a failing stem); empty for a clean take.
        A recording with stems and problems is incomplete, never a clean take. */
    juce::StringArray problems;

    bool isComplete() const noexcept { return problems.isEmpty(); }
};

/** Told what the recorder does. Notifications come on the caller's thread, except
    recordingFinished, which always arrives on the message thread. */
class RecorderListener
{
public:
    virtual ~RecorderListener() = default;
    virtual void recordingStarted() {}
    virtual void recorderStateChanged (const RecorderState&) = 0;
    virtual void outputFolderChanged (const juce::String& /*path*/) {}
    virtual void fileNamePrefixChanged (const juce::String& /*prefix*/) {}
    /** The six output paths, empty entries included. */
    virtual void recordingFilesOpened (const juce::StringArray& /*paths*/) {}
    virtual void recordingStartRequested (bool) {}
    virtual void recordingStopped() {}
    /** The stems written and what went wrong; no paths when nothing was recorded or the
        recording failed (the problems say why). */
    virtual void recordingFinished (const FinishedRecording&) {}
    virtual bool canStartRecording() { return true; }
    virtual bool wantsStartOnBeat() { return false; }
};

/** The process-wide recording controller: owns the callback the session feeds with its
    master mix, keeps the recording options, starts and stops recordings on the recorder
    thread and tells its listeners.

    The process-wide instance is a core::Singleton; it records through the process-wide
    RecorderThread and deletes that thread when it goes (after closing its stems, so the
    shared writer thread can go with it). Tests may build their own over their own thread.

    Options, start and stop belong to the message thread. isRecording, isStartPending and
    startPendingRecording are for the audio thread: plain atomic flags, no lock. */
class Recorder : public core::Singleton<Recorder>, private juce::ChangeListener, private juce::MessageListener
{
public:
    /** Records through the given thread (the process-wide one when null). */
    explicit Recorder (RecorderThread* thread = nullptr);
    ~Recorder() override;

    /** Adds the listener when absent; then every listener is told the state, folder and
        prefix (also when it was there already). */
    void addListener (RecorderListener*);
    void removeListener (RecorderListener*);

    RecorderCallback* getAudioCallback() noexcept { return callback.get(); }
    bool isRecording() const noexcept { return recording.load(); }
    bool isStartPending() const noexcept { return startPending.load(); }
    int getElapsedSeconds() const noexcept { return callback->getRecordedSeconds(); }
    double getElapsedMilliseconds() const noexcept { return callback->getRecordedMilliseconds(); }

    void setOutputs (core::Flags flags) { outputs = flags; }
    void setDeferredStart (bool);
    /** Letters "A" to "D"; anything else changes nothing. */
    void setTriggerInput (bool enabled, const juce::String& letter);
    void setSampleRate (double rate) { thread.setSampleRate (rate); }
    void setQuality (int quality) { thread.setQuality (quality); }
    void setInputChannels (const juce::BigInteger& mask) { thread.setInputChannels (mask); }
    /** Formats by index: 0 WAV, 1 AIFF, 2 Ogg Vorbis, 3 FLAC, 4 AAC in MP4 (.m4a); another
        index is remembered but changes nothing. */
    void setAudioFormat (int index);
    int getAudioFormatIndex() const noexcept { return formatIndex; }
    void setOutputFolder (const juce::String& path);
    void setFileNamePrefix (const juce::String& prefix);
    bool setPaused (bool);
    bool closeOutputs (int index);

    /** Starts a recording into new stems. A recording stalled by a full disk or a failing
        stem still holds its stems: it is stopped first (and reported), never appended to. */
    bool startRecording();
    /** Closes every stem, whatever state the recorder is in (also a recording paused by a
        full disk or a failing stem), and reports the recording. */
    void stopRecording();
    /** Whether stems are open: recording, waiting for the start beat, or stalled. */
    bool holdsOpenStems() const { return thread.hasOpenOutputs(); }
    /** Audio thread, at the beat that begins a deferred recording. */
    void startPendingRecording() noexcept;
    void refresh();

    /** Whether the listener is among those told (message thread). */
    bool hasListener (const RecorderListener* listener) const
    {
        return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    /** What went wrong with the last recording that closed; empty when nothing did. */
    juce::StringArray getLastErrors() const { return lastErrors; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleMessage (const juce::Message&) override;
    void listenerAdded();
    void finish (const FinishedRecording&);
    template <typename Call>
    void notify (Call&& call);
    bool anyListener (bool (RecorderListener::*question)());

    RecorderThread& thread;
    const bool usesSharedThread;
    std::unique_ptr<RecorderCallback> callback;
    std::vector<RecorderListener*> listeners; // sorted by address, no duplicates
    core::Flags outputs;
    bool deferredStart = false;
    std::array<bool, 4> triggers {};
    std::atomic<bool> recording { false }, startPending { false };
    int formatIndex = -1;
    juce::StringArray lastErrors;

    JUCE_DECLARE_NON_COPYABLE (Recorder)
};
} // namespace vorx
