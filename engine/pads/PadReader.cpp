#include "engine/pads/Pad.h"

#include "audio_engine/sources/MediaSource.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/AsyncReaderFactory.h"
#include "engine/pads/PadSession.h"

#include <cmath>

namespace quelbrane_engine
{
namespace
{
/** The file a pad reads: its audio substitute's, else its track's, else the path it was given. */
juce::String padReaderFileToRead (const Pad& pad)
{
    if (auto* substitute = pad.getSubstituteRow())
        return substitute->getFile();
    if (auto* track = pad.getTrackRow())
        return track->getFile();
    return pad.getMediaPath();
}
} // namespace

Pad::ReaderJob::~ReaderJob()
{
    cancel();
}

void Pad::ReaderJob::cancel()
{
    if (id == 0)
        return;
    if (auto* factory = AsyncReaderFactory::getInstanceWithoutCreating())
        factory->cancelJob (id);
    id = 0;
}

bool Pad::hasLoopRegion() const noexcept
{
    return loopStart >= 0.0 && loopLength > 0.0 && mediaDurationMs > 0.0 && ! (loopStart == 0.0 && loopLength == 1.0);
}

void Pad::setLoading (bool on)
{
    if (loading.exchange (on) == on)
        return;
    sendOutputValue (mediaLoadingControl, control::ControlValue::logic (on));
    callListeners (2, 0.0);
}

void Pad::cancelReaderCreation()
{
    jassert (isOnMessageThread());
    const juce::ScopedLock sl (readerLock);
    readerJob.cancel();
    setLoading (false);
}

void Pad::startReaderCreation (int flag)
{
    jassert (isOnMessageThread());
    const juce::ScopedLock sl (readerLock);
    // A creation still running is for media this request replaces.
    readerJob.cancel();
    setLoading (! requestReader (flag));
}

bool Pad::requestReader (int flag)
{
    jassert (isOnMessageThread());
    loadRequest.file = padReaderFileToRead (*this);
    loadRequest.silent = silentMedia;
    loadRequest.region = hasLoopRegion() && ! isEditLoopBpmMode();
    loadRequest.timeStretch = padRow != nullptr ? padRow->getTimeStretch() != 0 : kind == loopPad;
    loadRequest.callerFlag = flag;
    const bool ranged = loadRequest.silent || loadRequest.region;
    loadRequest.startMs = ranged ? loopStart * mediaDurationMs : -1.0;
    loadRequest.lengthMs = ranged ? loopLength * mediaDurationMs : 0.0;

    int error = 0;
    bool mayBeSilent = false, isSubsection = false;
    std::int64_t jobId = 0;
    auto* reader = AsyncReaderFactory::getInstance().createFullReader (loadRequest.file, error, mayBeSilent, isSubsection, loadRequest.startMs,
                                                                        loadRequest.lengthMs, visualMedia, ! loadRequest.silent, this, jobId);
    readerJob.id = jobId;
    // A reader already shared comes at once; so does a refusal found before any job (an
    // empty path, a missing file): either way this creation has ended.
    if (reader != nullptr || jobId == 0)
    {
        readerCreated (reader, error);
        return true;
    }
    return false;
}

void Pad::readerCreated (juce::AudioFormatReader* reader, int errorCode)
{
    jassert (isOnMessageThread());
    const juce::ScopedLock sl (readerLock);
    readerJob.id = 0;
    loading.store (false);
    sendOutputValue (mediaLoadingControl, control::ControlValue::logic (false));
    callListeners (2, 0.0);
    lastLoadError = errorCode;
    if (reader != nullptr)
        installReader (reader, errorCode);
    forgetUnreadableMedia (lastLoadError);
}

void Pad::installReader (juce::AudioFormatReader* reader, int errorCode)
{
    auto& factory = AsyncReaderFactory::getInstance();
    if (processor == nullptr)
    {
        factory.releaseReader (reader);
        return;
    }
    auto source = factory.createMediaSource (loadRequest.file, reader, errorCode, loadRequest.silent, loadRequest.region, loadRequest.startMs,
                                             loadRequest.lengthMs, -1);
    lastLoadError = errorCode;
    if (source == nullptr)
        return;

    // The processor takes the source under the session's callback lock, so it never lands
    // inside a block; the audio thread sees it through its swap at the next block's start.
    const auto* installed = source.get();
    processor->setTempoless (std::abs (mediaBpm + 1.0) <= 0.1);
    processor->setMedia (std::move (source), loadRequest.timeStretch, mediaBpm, mediaBeats);
    if (processorBusy)
    {
        // The media were replaced while the pad played (a new audio substitute, a reload):
        // it goes on playing the new ones.
        processorBusy = false;
        processor->start (processor->getSyncedStart());
    }

    if (resumePending.load() && sequencer != nullptr && sequencer->getNumPlaybackEvents() > 0)
    {
        resumePosition.store (lastRecordProgress);
        launchState (true, quantizeNone);
    }
    if (sequencer != nullptr && ! loadRequest.file.endsWithIgnoreCase (".mid"))
        sequencer->unload();

    loopLengthMs = processor->getLengthMs();
    if (! hasLoopRegion())
        mediaDurationMs = processor->getLengthMs();
    startEnvelopeTimer();
    postString (mediaDurationControl, formatPlayPosition (std::llround (mediaDurationMs / 1000.0)));

    // Without an open device the source waits in the processor; its install is announced by
    // the load that follows the device's opening.
    if (processor->getMediaSource() == installed)
        mediaInstalledPending.store (true);
}
} // namespace quelbrane_engine
