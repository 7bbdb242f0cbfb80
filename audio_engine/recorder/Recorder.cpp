#include "audio_engine/recorder/Recorder.h"
#include "audio_engine/formats/CompressedWriterFormats.h"

#include <algorithm>
#include <mutex>

namespace vorx
{
namespace
{
std::mutex recorderSingletonLock;
Recorder* recorderSingleton = nullptr;
bool recorderSingletonCreating = false;

std::unique_ptr<juce::AudioFormat> createRecorderFormat (int index)
{
    switch (index)
    {
        case 0: return std::make_unique<juce::WavAudioFormat>();
        case 1: return std::make_unique<juce::AiffAudioFormat>();
        case 2: return std::make_unique<juce::OggVorbisAudioFormat>();
        case 3: return std::make_unique<juce::FlacAudioFormat>();
        case 4: return std::make_unique<AACWriterUMCAudioFormat>();
        default: return nullptr;
    }
}

struct RecordingFinishedMessage : juce::Message
{
    explicit RecordingFinishedMessage (const juce::String& p) : paths (p) {}
    juce::String paths;
};
} // namespace

Recorder::Recorder (RecorderThread* recorderThread)
    : thread (recorderThread != nullptr ? *recorderThread : *RecorderThread::getInstance()),
      callback (std::make_unique<RecorderCallback> (&thread))
{
    thread.setPaused (true);
    thread.addChangeListener (this);
}

Recorder::~Recorder()
{
    thread.removeChangeListener (this);
    thread.finishWriting();
    thread.stopAll();
    callback.reset();
}

Recorder* Recorder::getInstance()
{
    std::lock_guard<std::mutex> lock (recorderSingletonLock);
    if (recorderSingleton == nullptr && ! recorderSingletonCreating)
    {
        recorderSingletonCreating = true;
        recorderSingleton = new Recorder();
        recorderSingletonCreating = false;
    }
    return recorderSingleton;
}

void Recorder::deleteInstance()
{
    {
        std::unique_ptr<Recorder> doomed;
        std::lock_guard<std::mutex> lock (recorderSingletonLock);
        doomed.reset (recorderSingleton);
        recorderSingleton = nullptr;
    }
    RecorderThread::deleteInstance();
}

void Recorder::addListener (RecorderListener* listener)
{
    if (listener == nullptr)
        return;
    const auto place = std::lower_bound (listeners.begin(), listeners.end(), listener, std::less<RecorderListener*>());
    if (place == listeners.end() || *place != listener)
        listeners.insert (place, listener);

    listenerAdded();
}

void Recorder::listenerAdded()
{
    // Every listener, the new one among them, hears the stored state (not recomputed), the
    // folder and the prefix again.
    const RecorderState state { recording.load(), outputs, deferredStart && startPending.load() };
    const auto folder = thread.getOutputFolder().getFullPathName();
    const auto prefix = thread.getFileNamePrefix();
    notify ([&] (RecorderListener& l) { l.recorderStateChanged (state); });
    notify ([&] (RecorderListener& l) { l.outputFolderChanged (folder); });
    notify ([&] (RecorderListener& l) { l.fileNamePrefixChanged (prefix); });
}

void Recorder::removeListener (RecorderListener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

template <typename Call>
void Recorder::notify (Call&& call)
{
    for (auto* listener : std::vector<RecorderListener*> (listeners))
        call (*listener);
}

bool Recorder::anyListener (bool (RecorderListener::*question)())
{
    for (auto* listener : listeners)
        if ((listener->*question)())
            return true;
    return false;
}

void Recorder::setDeferredStart (bool shouldDefer)
{
    deferredStart = shouldDefer;
    thread.setDeferredStart (shouldDefer);
    refresh();
}

void Recorder::setTriggerInput (bool enabled, const juce::String& letter)
{
    const int input = juce::StringArray { "A", "B", "C", "D" }.indexOf (letter);
    if (input < 0)
        return;
    triggers[(size_t) input] = enabled;
    thread.setTriggerInput (input, enabled);
    if (! anyListener (&RecorderListener::wantsStartOnBeat))
        thread.releaseDeferredStart();
}

void Recorder::setAudioFormat (int index)
{
    if (index == formatIndex)
        return;
    formatIndex = index;
    if (auto format = createRecorderFormat (index))
        thread.setFormat (std::move (format));
}

void Recorder::setOutputFolder (const juce::String& path)
{
    thread.setOutputFolder (juce::File (path));
    notify ([&] (RecorderListener& l) { l.outputFolderChanged (path); });
}

void Recorder::setFileNamePrefix (const juce::String& prefix)
{
    thread.setFileNamePrefix (prefix);
    notify ([&] (RecorderListener& l) { l.fileNamePrefixChanged (prefix); });
}

bool Recorder::setPaused (bool shouldPause)
{
    thread.setPaused (shouldPause);
    return thread.isPaused();
}

bool Recorder::closeOutputs (int index)
{
    thread.setPaused (true);
    if (index == -1)
        return thread.stopAll();
    return thread.closeOutput (index);
}

bool Recorder::startRecording()
{
    for (auto* listener : listeners)
        if (! listener->canStartRecording())
            return false;

    if (thread.startOutputs (nullptr, outputs))
    {
        thread.setPaused (deferredStart);
        thread.startWriting();
        if (deferredStart && anyListener (&RecorderListener::wantsStartOnBeat))
        {
            startPending = true;
        }
        else
        {
            const auto paths = thread.getOutputPaths().joinIntoString (";");
            notify ([&] (RecorderListener& l) { l.recordingFilesOpened (paths); });
            notify ([] (RecorderListener& l) { l.recordingStarted(); });
            startPending = false;
            thread.releaseDeferredStart();
        }
        notify ([] (RecorderListener& l) { l.recordingStartRequested (true); });
    }
    else
    {
        // Stems that did open would otherwise stay open, empty, until the next stop.
        thread.stopAll();
        lastErrors = thread.getErrors();
    }
    refresh();
    return recording.load();
}

void Recorder::stopRecording()
{
    juce::String finished;
    if (recording.load() || startPending.load())
    {
        const juce::StringArray paths (thread.getOutputPaths());
        // Everything queued is written before the files are finalised, so the intake is
        // closed instead of pausing (a pause would discard the queued tail). A writer that
        // did not finish in time keeps its files open: none of them is reported.
        if (thread.finishWriting())
        {
            // Each stem that closed whole is reported, even when the recording as a whole
            // had trouble (samples lost, a full disk, another stem failing): the errors say so.
            juce::StringArray written;
            for (int index = 0; index < paths.size(); ++index)
                if (thread.closeOutput (index) && paths[index].isNotEmpty())
                    written.add (paths[index]);
            thread.stopAll();
            finished = written.joinIntoString (";");
        }
        lastErrors = thread.getErrors();
        startPending = false;
        notify ([] (RecorderListener& l) { l.recordingStopped(); });
    }
    refresh();
    finish (finished);
}

void Recorder::finish (const juce::String& paths)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        notify ([&] (RecorderListener& l) { l.recordingFinished (paths); });
    else
        postMessage (new RecordingFinishedMessage (paths));
}

void Recorder::handleMessage (const juce::Message& message)
{
    if (auto* finished = dynamic_cast<const RecordingFinishedMessage*> (&message))
        notify ([&] (RecorderListener& l) { l.recordingFinished (finished->paths); });
}

void Recorder::startPendingRecording() noexcept
{
    startPending = false;
    thread.releaseDeferredStartFromAudioThread();
}

void Recorder::refresh()
{
    startPending = thread.isPrepared() && thread.isDeferredStart() && ! thread.isStarted();
    recording = thread.isPrepared() && ! thread.isPaused();
    const RecorderState state { recording.load(), outputs, deferredStart && startPending.load() };
    notify ([&] (RecorderListener& l) { l.recorderStateChanged (state); });
}

void Recorder::changeListenerCallback (juce::ChangeBroadcaster*) { refresh(); }
} // namespace vorx
