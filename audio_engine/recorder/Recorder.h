#pragma once

#include "audio_engine/recorder/RecorderCallback.h"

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
    /** The six output paths joined with ";", empty entries included. */
    virtual void recordingFilesOpened (const juce::String& /*paths*/) {}
    virtual void recordingStartRequested (bool) {}
    virtual void recordingStopped() {}
    /** The non-empty output paths joined with ";"; empty when nothing was recorded or the
        recording failed (Recorder::getLastErrors says why). */
    virtual void recordingFinished (const juce::String& /*paths*/) {}
    virtual bool canStartRecording() { return true; }
    virtual bool wantsStartOnBeat() { return false; }
};

/** The process-wide recording controller: owns the callback the session feeds with its
    master mix, keeps the recording options, starts and stops recordings on the recorder
    thread and tells its listeners.

    Options, start and stop belong to the message thread. isRecording, isStartPending and
    startPendingRecording are for the audio thread: plain atomic flags, no lock. */
class Recorder : private juce::ChangeListener, private juce::MessageListener
{
public:
    /** Records through the given thread (the process-wide one when null). */
    explicit Recorder (RecorderThread* thread = nullptr);
    ~Recorder() override;

    static Recorder* getInstance();
    static void deleteInstance();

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

    bool startRecording();
    void stopRecording();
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
    void finish (const juce::String& paths);
    template <typename Call>
    void notify (Call&& call);
    bool anyListener (bool (RecorderListener::*question)());

    RecorderThread& thread;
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
