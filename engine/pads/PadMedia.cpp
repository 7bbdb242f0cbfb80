#include "engine/pads/Pad.h"

#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/sources/MediaSource.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/processors/GraphSessionServices.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/MediaIdText.h"
#include "engine/pads/PadSession.h"
#include "framework/services/Tracker.h"

#include <cmath>

namespace quelbrane_engine
{
namespace
{
/** The formats every pad opens its media with; made on first use on the message thread,
    which is the only thread that loads pad media. */
juce::AudioFormatManager& padMediaFormats()
{
    static const std::unique_ptr<juce::AudioFormatManager> formats = [] {
        auto manager = std::make_unique<juce::AudioFormatManager>();
        vorx::registerMediaFormats (*manager);
        return manager;
    }();
    return *formats;
}

/** Stops listening to a row and drops it. */
template <typename Row>
void padMediaReleaseRow (std::unique_ptr<Row>& row, samples::CollectionGenericElement::Listener* listener)
{
    if (row == nullptr)
        return;
    row->removeListener (listener);
    row.reset();
}

/** The media type's name for the usage event ("Audio"...), its decimal text for an id
    outside the table. */
juce::String padMediaTypeLabel (int mediaTypeId)
{
    if (mediaTypeId < samples::SampleTrack::invalidMedia || mediaTypeId > samples::SampleTrack::sequenceMedia)
        return juce::String (mediaTypeId);
    return samples::SampleTrack::getMediaTypeName (mediaTypeId);
}
} // namespace

void Pad::loadMedia (const juce::String& path)
{
    jassert (isOnMessageThread());
    const bool hasInstalledMedia = processor != nullptr && processor->getMediaSource() != nullptr;
    if ((audioSubstitutePath.isNotEmpty() && path == audioSubstitutePath) || (path == mediaPath && ! forceReload))
    {
        if (hasInstalledMedia)
            refreshMediaStates();
        return;
    }

    cancelPendingAction();
    releaseMedia();

    mediaDurationMs = -1.0;
    visualMedia = false;
    sequenceMedia = false;
    if (auto* row = getPlayingRow())
    {
        mediaBpm = row->getBpm();
        mediaBeats = row->getBeats();
        loopStart = row->getPartialStart();
        loopLength = row->getPartialLength();
        const double packBpm = session.getPackBpm();
        if (juce::roundToInt (mediaBpm) == -1 && packBpm > 0.0 && mediaBeats > 0)
            mediaDurationMs = 60000.0 / packBpm * mediaBeats;
        else
            mediaDurationMs = row->getDuration() * 1000.0;
    }
    if (trackRow != nullptr)
    {
        const int type = trackRow->getMediaTypeId();
        visualMedia = type >= samples::SampleTrack::videoMedia && type <= samples::SampleTrack::generatorMedia;
        silentMedia = substituteRow == nullptr && (type == samples::SampleTrack::liveMedia || type == samples::SampleTrack::generatorMedia);
        sequenceMedia = type == samples::SampleTrack::sequenceMedia;
        if (auto* tracker = google_analytics::getTracker())
            tracker->sendEvent ("SESSION", "MediaType", padMediaTypeLabel (type), type);
    }
    else
    {
        silentMedia = false;
    }
    if (getPlayingRow() == nullptr)
    {
        mediaBeats = 0;
        mediaBpm = 0.0;
        loopStart = -1.0;
    }

    if (substituteRow != nullptr && trackRow != nullptr)
    {
        mediaPath = trackRow->getFile();
        audioSubstitutePath = path;
    }
    else
    {
        mediaPath = path;
    }
    mediaPresent.store (mediaPath.isNotEmpty() || audioSubstitutePath.isNotEmpty());
    mediaMissing.store (false);

    // The reader is made here, synchronously, on the message thread; the processor takes
    // the source under the session's callback lock, so it never lands inside a block.
    const juce::String file = substituteRow != nullptr ? substituteRow->getFile()
                              : trackRow != nullptr    ? trackRow->getFile()
                                                       : mediaPath;
    auto opened = vorx::openMediaReader (file, padMediaFormats());
    if (opened.reader != nullptr && processor != nullptr)
    {
        if (auto source = session.getGraphServices().createMediaSource (std::move (opened.reader)))
        {
            const bool timeStretch = padRow != nullptr ? padRow->getTimeStretch() != 0 : kind == loopPad;
            processor->setTempoless (std::abs (mediaBpm + 1.0) <= 0.1);
            processor->setMedia (std::move (source), timeStretch, mediaBpm, mediaBeats);
            const bool loopRegion = loopStart >= 0.0 && loopLength > 0.0 && mediaDurationMs > 0.0
                                    && ! (loopStart == 0.0 && loopLength == 1.0);
            if (! loopRegion)
                mediaDurationMs = processor->getLengthMs();
            // Without an open device the source waits in the processor; its install is
            // announced by the load that follows the device's opening.
            if (processor->getMediaSource() != nullptr)
                mediaInstalledPending.store (true);
        }
    }
    callListeners (2, 0.0);
    publishPadState (false);
}

bool Pad::releaseMedia()
{
    jassert (isOnMessageThread());
    mediaPath.clear();
    audioSubstitutePath.clear();
    mediaPresent.store (false);
    playPositionSeconds = -1;
    playing.store (false);
    visualMedia = false;
    sequenceMedia = false;
    notifyPlayingChanged();
    postString (playPositionControl, {});
    if (substituteRow != nullptr || forceReload)
    {
        forceReload = false;
        processorBusy = processor != nullptr && processor->getPlayState() != PadAudioProcessor::stopped;
    }
    return processor == nullptr || processor->unloadMedia();
}

void Pad::unload (bool removeFromPack)
{
    jassert (isOnMessageThread());
    cancelPendingAction();
    if (releaseMedia())
    {
        padMediaReleaseRow (trackRow, this);
        padMediaReleaseRow (substituteRow, this);
        if (padRow != nullptr)
        {
            padRow->removeListener (this);
            // Only the placement goes: the track stays in the collection with its file.
            if (removeFromPack)
                padRow->removeWith (false, false);
            padRow.reset();
        }
        mediaMissing.store (false);
        audioSubstitutePresent.store (false);
        refreshMediaStates();
        if (sequencer != nullptr && sequencer->hasLoadedSequence())
            sequencer->unload();
    }
    followPackQuantize.store (true);
    callListeners (2, 0.0);
}

void Pad::refreshMediaStates()
{
    jassert (isOnMessageThread());
    const bool withMedia = mediaPresent.load();
    if (trackRow != nullptr)
    {
        postString (mediaNameControl, trackRow->getName());
        postString (mediaIdControl, MediaIdText::forRow (samples::SampleTrack::tableName, trackRow->getId()).toText());
        mediaTypeId.store (trackRow->getMediaTypeId());
        mediaInstrumentId.store (static_cast<std::int32_t> (trackRow->getInstrumentId()));
        mediaSampleTypeId.store (static_cast<std::int32_t> (trackRow->getTypeId()));
        postString (mediaKeyControl, trackRow->getKeyName());
        postString (mediaInstrumentControl, trackRow->getInstrumentName());
        if (padRow != nullptr && kind == drumPad)
            setDrumMixerChannel (padRow->getMixerChannel());
        postMediaDescription();
    }
    else
    {
        if (withMedia)
        {
            postString (mediaNameControl, juce::File::createFileWithoutCheckingPath (mediaPath).getFileNameWithoutExtension());
            postString (mediaIdControl, MediaIdText::forPath (mediaPath).toText());
        }
        else
        {
            for (int number : { (int) mediaNameControl, (int) mediaIdControl, (int) mediaKeyControl, (int) mediaInstrumentControl,
                                (int) playPositionControl })
                postString (number, {});
            setPlayModeId (noPlayMode);
            setLinkGroup (0);
            setLinkLauncher (false);
            setChokeGroup (0);
        }
        mediaTypeId.store (samples::SampleTrack::invalidMedia);
        mediaInstrumentId.store (-1);
        mediaSampleTypeId.store (0);
        postMediaDescription();
    }
    sendOutputValue (mediaTypeIdControl, control::ControlValue::integer (mediaTypeId.load()));
    sendOutputValue (mediaInstrumentIdControl, control::ControlValue::integer (mediaInstrumentId.load()));
    sendOutputValue (mediaSampleTypeIdControl, control::ControlValue::integer (mediaSampleTypeId.load()));
    refreshVideoValues();
    refreshIsfValues();

    postString (mediaPathControl, mediaPath);
    postString (audioSubstituteMediaPathControl, substituteRow != nullptr ? audioSubstitutePath : juce::String());
    postString (audioSubstituteMediaNameControl, substituteRow != nullptr ? substituteRow->getName() : juce::String());
    sendOutputValue (hasAudioSubstituteControl, control::ControlValue::logic (audioSubstitutePresent.load()));
    sendOutputValue (playControl, control::ControlValue::logic (playing.load()));
    sendOutputValue (stateControl, control::ControlValue::logic (stateValue.load()));
    if (padRow != nullptr)
    {
        setLinkGroup (padRow->getLinkGroup());
        setLinkLauncher (padRow->getLinkLauncher() != 0);
        setChokeGroup (padRow->getChokeGroup());
    }
    publishPadState (false);
    if (padRow != nullptr)
    {
        const double quantize = padRow->getQuantize();
        setOwnQuantize (quantize < 0.0 ? quantizeNone : quantizeIndexOf (quantize), quantize < 0.0);
        setPlayModeId (padRow->getPlayModeId());
    }

    // Media taken over from a pad that was playing start where they now are, once here.
    if (startWhenInstalled && processor != nullptr && processor->getMediaSource() != nullptr)
    {
        startWhenInstalled = false;
        launchState (true, quantizeNone);
    }
}

} // namespace quelbrane_engine
