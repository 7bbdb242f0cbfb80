#include "engine/pads/Pad.h"

#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/sources/MediaSource.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/processors/GraphSessionServices.h"
#include "engine/graph/processors/PadAudioProcessor.h"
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

/** A stored path that names a local file the pad cannot play: no such file, or an empty
    one. Live inputs and other addresses ("device://…") are not local paths and pass. */
bool padMediaFileIsMissing (const juce::String& path)
{
    if (path.isEmpty())
        return true;
    if (! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    return ! file.existsAsFile() || file.getSize() == 0;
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
        refreshMediaStates();
    }
    followPackQuantize.store (true);
    callListeners (2, 0.0);
}

bool Pad::setTrackRow (const samples::Database::ItemPtr& item, bool& isSubstitute, bool useOwnSettings, bool clearSubstitute)
{
    jassert (isOnMessageThread());
    juce::ignoreUnused (useOwnSettings);
    isSubstitute = false;
    if (item == nullptr || item->getTable() != samples::SampleTrack::tableName)
        return false;

    const bool newTrack = trackRow == nullptr || trackRow->getId() != item->getId();
    if (newTrack)
    {
        padMediaReleaseRow (substituteRow, this);
        padMediaReleaseRow (trackRow, this);
        trackRow = std::make_unique<samples::SampleTrack> (item);
        trackRow->addListener (this);
    }

    if (padRow != nullptr)
    {
        const bool save = getPersist();
        if (clearSubstitute)
            padRow->setAudioSubstituteSampleTrackId (-1, save);
        padRow->setSampleTrackId (trackRow->getId(), save);
        // Only a track that arrives makes a long placement one-shot: a later change of the
        // same track's row keeps the play mode the performer chose since.
        if (newTrack && trackRow->getDuration() * 1000.0 > PadAudioProcessor::longMediaThresholdMs
            && padRow->setPlayModeId (oneShotMode, false))
            padRow->saveNow();
    }
    return true;
}

bool Pad::setPadRow (const samples::Database::ItemPtr& item)
{
    jassert (isOnMessageThread());
    if (item == nullptr || item->getTable() != samples::SamplePad::tableName)
        return false;

    const std::int64_t gridId = static_cast<juce::int64> (item->getValue ("sampleGridId"));
    const int columnOffset = kind == drumPad ? gridSize : 0;
    const bool belongs = gridId >= 0 && gridId == session.getGridId (kind);
    const bool matches = static_cast<int> (item->getValue ("columnNo")) + columnOffset == column
                         && static_cast<int> (item->getValue ("rowNo")) == row;
    if (! belongs || ! matches)
        return false;

    attachPadRow (item);

    const auto trackId = padRow->getSampleTrackId();
    if (trackRow == nullptr || trackRow->getId() != trackId)
    {
        padMediaReleaseRow (substituteRow, this);
        padMediaReleaseRow (trackRow, this);
        if (auto trackItem = trackId >= 0 ? item->getDatabase().getTrackItem (trackId) : nullptr)
        {
            trackRow = std::make_unique<samples::SampleTrack> (trackItem);
            trackRow->addListener (this);
        }
    }
    return true;
}

void Pad::attachPadRow (const samples::Database::ItemPtr& item)
{
    jassert (isOnMessageThread());
    if (item == nullptr || (padRow != nullptr && padRow->getId() == item->getId()))
        return;
    padMediaReleaseRow (padRow, this);
    padRow = std::make_unique<samples::SamplePad> (item);
    padRow->addListener (this);
}

bool Pad::applyElement (const samples::Database::ItemPtr& item, bool clearSubstitute)
{
    jassert (isOnMessageThread());
    if (applyingElement || item == nullptr)
        return false;
    const juce::ScopedValueSetter<bool> applying (applyingElement, true);

    bool isSubstitute = false;
    if (item->getTable() == samples::SampleTrack::tableName)
    {
        if (! setTrackRow (item, isSubstitute, false, clearSubstitute))
            return false;
    }
    else if (! setPadRow (item))
    {
        return false;
    }

    auto* playingRow = getPlayingRow();
    if (playingRow == nullptr)
    {
        // A placement without a track: an empty pad, nothing is missing.
        releaseMedia();
        callListeners (2, 0.0);
        publishPadState (false);
        return false;
    }

    const auto file = playingRow->getFile();
    if (! padMediaFileIsMissing (file) && ! isSubstitute)
    {
        loadMedia (file);
        return true;
    }

    // The media is gone (an unplugged drive, a moved folder): the pad and its rows stay as
    // they are, so the pack keeps its layout and plays again once the file is back; the
    // performer is told which file is missing.
    if (file.isNotEmpty())
        session.addMissingFile (juce::File::isAbsolutePath (file) ? juce::File (file).getFullPathName() : file);
    releaseMedia();
    mediaMissing.store (true);
    callListeners (2, 0.0);
    publishPadState (false);
    return false;
}

void Pad::elementReloaded (samples::CollectionGenericElement* element)
{
    if (element == nullptr)
        return;
    if (! isOnMessageThread())
    {
        // A statement on another thread (a pack job) changed one of the pad's rows: the
        // rows belong to the message thread, which applies them at the relay's next round.
        rowEventsPending.fetch_or (rowsReloaded);
        return;
    }
    if (element == trackRow.get() || element == substituteRow.get() || element == padRow.get())
        applyElement (element->getItem(), false);
}

void Pad::elementRemoved (samples::CollectionGenericElement* element)
{
    if (element == nullptr)
        return;
    if (! isOnMessageThread())
    {
        // Which row went is decided on the message thread, which owns the rows.
        rowEventsPending.fetch_or (trackRowRemoved);
        return;
    }
    if (element == trackRow.get())
        unload (true);
}

void Pad::deliverRowEvents (std::int32_t events)
{
    jassert (isOnMessageThread());
    if ((events & trackRowRemoved) != 0 && trackRow != nullptr)
    {
        const auto item = trackRow->getItem();
        if (item == nullptr || item->getDatabase().getItem (samples::SampleTrack::tableName, trackRow->getId()) == nullptr)
        {
            unload (true);
            return;
        }
    }
    if ((events & rowsReloaded) != 0)
        if (auto* held = padRow != nullptr ? static_cast<samples::CollectionGenericElement*> (padRow.get()) : trackRow.get())
            applyElement (held->getItem(), false);
}

void Pad::refreshMediaStates()
{
    jassert (isOnMessageThread());
    const bool withMedia = mediaPresent.load();
    if (padRow != nullptr)
    {
        setPlayModeId (padRow->getPlayModeId());
        const double quantize = padRow->getQuantize();
        setOwnQuantize (quantize < 0.0 ? quantizeNone : quantizeIndexOf (quantize), quantize < 0.0);
        setLinkGroup (padRow->getLinkGroup());
        setLinkLauncher (padRow->getLinkLauncher() != 0);
        setChokeGroup (padRow->getChokeGroup());
    }
    else if (! withMedia)
    {
        setPlayModeId (noPlayMode);
        setLinkGroup (0);
        setLinkLauncher (false);
        setChokeGroup (0);
    }
    if (! withMedia)
        postString (playPositionControl, {});
    sendOutputValue (playControl, control::ControlValue::logic (playing.load()));
    sendOutputValue (stateControl, control::ControlValue::logic (stateValue.load()));
    publishPadState (false);
}
} // namespace quelbrane_engine
