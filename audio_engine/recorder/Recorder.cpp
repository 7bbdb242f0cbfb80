#include "audio_engine/recorder/Recorder.h"
#include "audio_engine/formats/CompressedWriterFormats.h"

#include <algorithm>

namespace vorx
{
namespace
{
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
    explicit RecordingFinishedMessage (const FinishedRecording& r) : recording (r) {}
    FinishedRecording recording;
};
} // namespace

Recorder::Recorder (RecorderThread* recorderThread)
    : thread (recorderThread != nullptr ? *recorderThread : RecorderThread::getInstance()),
      usesSharedThread (recorderThread == nullptr),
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
    // Shutdown order: the recorder, then its thread, whose end releases the shared writer
    // thread once every stem stream is closed.
    if (usesSharedThread)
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

    if (thread.hasOpenOutputs())
    {
        // Stems still open belong to a recording that stalled (a full disk, a failing stem):
        // it ends here, so the new recording gets new files instead of appending to them.
        // Its stop unprepares the thread; the new recording goes on at the same rate.
        const bool wasPrepared = thread.isPrepared();
        stopRecording();
        if (wasPrepared)
            callback->prepare (thread.getSampleRate(), RecorderThread::blockSize);
    }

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
            const auto paths = thread.getOutputPaths();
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
    FinishedRecording finished;
    // A recording paused by a full disk or a failing stem counts as not recording, yet its
    // stems are open: they are closed too, so their headers are written now.
    if (recording.load() || startPending.load() || thread.hasOpenOutputs())
    {
        const juce::StringArray paths (thread.getOutputPaths());
        // Everything queued is written before the files are finalised, so the intake is
        // closed instead of pausing (a pause would discard the queued tail). A writer that
        // did not finish in time keeps its files open: none of them is reported.
        if (thread.finishWriting())
        {
            // Each stem that closed whole is reported, even when the recording as a whole
            // had trouble (samples lost, a full disk, another stem failing): the problems
            // reported with it say so.
            for (int index = 0; index < paths.size(); ++index)
                if (thread.closeOutput (index) && paths[index].isNotEmpty())
                    finished.paths.add (paths[index]);
            thread.stopAll();
        }
        lastErrors = thread.getErrors();
        finished.problems = lastErrors;
        startPending = false;
        notify ([] (RecorderListener& l) { l.recordingStopped(); });
    }
    refresh();
    finish (finished);
}

void Recorder::finish (const FinishedRecording& finished)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        notify ([&] (RecorderListener& l) { l.recordingFinished (finished); });
    else
        postMessage (new RecordingFinishedMessage (finished));
}

void Recorder::handleMessage (const juce::Message& message)
{
    if (auto* finished = dynamic_cast<const RecordingFinishedMessage*> (&message))
        notify ([&] (RecorderListener& l) { l.recordingFinished (finished->recording); });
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
