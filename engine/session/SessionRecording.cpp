#include "audio_engine/recorder/Recorder.h"
#include "audio_engine/recorder/RecorderThread.h"
#include "database/core/Collection.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SessionRecording.h"
#include "engine/session/Session.h"
#include "engine/session/SessionVideo.h"
#include "framework/services/Tracker.h"

namespace quelbrane_engine
{
namespace
{
// The master pair of the block the session hands the recorder.
constexpr int sessionRecordingMasterChannels = 0b11;
// The recording row's name when no pack (or a pack without a name) is loaded.
constexpr const char* sessionRecordingUnnamed = "Recording";
} // namespace

vorx::Recorder* Session::getRecorder() const noexcept
{
    return recorder;
}

SessionVideo* Session::getSessionVideo() const
{
    return dynamic_cast<SessionVideo*> (video.get());
}

bool Session::startRecording()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! features.recording || recorder == nullptr)
        return false;

    const auto packName = pack != nullptr ? pack->getName() : juce::String();
    // A "%" of the pack's name is the name's own, not a date code.
    recorder->setFileNamePrefix ("%Y %m %D - " + packName.replace ("%", "%%") + " - ");

    if (! recorder->isRecording() && ! recorder->isStartPending())
    {
        // A recording stalled by a full disk or a failing stem still holds its stems: it is
        // closed and reported first, so the new one starts new files.
        if (recorder->holdsOpenStems())
            recorder->stopRecording();
        // An empty channel selection records nothing: the master pair is selected again.
        recorder->setInputChannels (juce::BigInteger (sessionRecordingMasterChannels));
        const double rate = audioProcessor->getSampleRate();
        const int block = audioProcessor->getBlockSize();
        // Without a rate and a block size nothing starts, and the recorder is left unprepared:
        // a prepared recorder that never started would count as recording at its next
        // refresh and take blocks nobody writes.
        if (rate > 0.0 && block >= 1)
        {
            recorder->setSampleRate (rate);
            recorder->getAudioCallback()->prepare (rate, block);
            // An offline render hands blocks over far faster than real time: the recorder then
            // waits for its writer instead of dropping what does not fit its ring. The session
            // processor keeps the flag up to date while the recording runs.
            vorx::RecorderThread::getInstance().setNonRealtime (audioProcessor->isNonRealtime());
            recorder->startRecording();
            if (auto* tracker = google_analytics::getTracker())
                tracker->sendEvent ("SESSION", "Record", "Record Start", 0);
        }
    }

    // Only a recorder that now records or waits for its start beat counts as started.
    return recorder->isRecording() || recorder->isStartPending();
}

void Session::stopRecordingIfRunning()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! features.recording || recorder == nullptr)
        return;
    // A recording paused by a full disk or a failing stem is neither recording nor waiting,
    // yet its stems are open until it is stopped.
    if (! recorder->isRecording() && ! recorder->isStartPending() && ! recorder->holdsOpenStems())
        return;

    // The stop writes out everything queued, closes the files and tells the listeners;
    // only then is the callback released (a release first would lose the queued tail).
    recorder->stopRecording();
    recorder->getAudioCallback()->audioDeviceStopped();
}

void Session::addRecordingRow (const juce::String& path, double durationMs, bool videoRecording,
                               const juce::StringArray& problems)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    const juce::File file (path);
    if (! file.existsAsFile())
        return;
    auto* database = samples::Collection::getInstance().getDatabase();
    if (database == nullptr)
        return;

    const auto packName = pack != nullptr ? pack->getName() : juce::String();
    const auto baseName = packName.isNotEmpty() ? packName : juce::String (sessionRecordingUnnamed);

    juce::NamedValueSet values;
    values.set ("name", database->makeUniqueName (samples::SessionRecording::tableName, baseName));
    values.set ("bpm", pack != nullptr ? pack->getBpm() : 0.0);
    values.set ("duration", durationMs);
    values.set ("size", static_cast<juce::int64> (file.getSize()));
    values.set ("filePath", path);
    // The row has no field of its own for a recording's trouble: the description (shown with
    // the recording, and the user's to edit) keeps it, so old files stay readable as they are.
    if (! problems.isEmpty())
        values.set ("description", juce::String (incompleteRecordingNote) + problems.joinIntoString ("; "));
    if (features.videoEdition && videoRecording)
        if (auto* sessionVideo = getSessionVideo())
        {
            const auto artworkId = samples::SessionRecording::artworkIdFromImage (sessionVideo->extractPicture (file),
                                                                                  file.getFileNameWithoutExtension());
            if (artworkId.isNotEmpty())
                values.set ("artworkId", artworkId);
        }

    const auto id = database->insertOrFail (samples::SessionRecording::tableName, values);
    if (pack != nullptr && id >= 0 && ! videoRecording)
        if (auto item = database->getRecordingItem (id))
        {
            // The row object writes the artwork id when it goes.
            samples::SessionRecording recording (item);
            recording.setArtworkFromImage (pack->getArtworkFile (false));
        }

    if (auto* tracker = google_analytics::getTracker())
        tracker->sendEvent ("SESSION", "Record", "Record Stop", static_cast<std::int32_t> (durationMs / 1000.0));
}
} // namespace quelbrane_engine
