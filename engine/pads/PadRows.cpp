// The pad's database rows: which track, audio substitute and placement it holds, how a
// row applied to the pad becomes its media, and the placement copies and moves between
// pads of a grid (duplicate, swap, send to a drum pad).

#include "engine/pads/Pad.h"

#include "audio_engine/clocks/BeatClock.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/MediaFormatTrasher.h"
#include "audio_engine/sources/MediaSource.h"
#include "database/core/Collection.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/MediaIdText.h"
#include "engine/pads/PadSession.h"

#include <algorithm>
#include <vector>

namespace quelbrane_engine
{
namespace
{
/** Stops listening to a row and drops it. */
template <typename Row>
void padRowsRelease (std::unique_ptr<Row>& row, samples::CollectionGenericElement::Listener* listener)
{
    if (row == nullptr)
        return;
    row->removeListener (listener);
    row.reset();
}

template <typename Row>
void padRowsAttach (std::unique_ptr<Row>& row, const samples::Database::ItemPtr& item, samples::CollectionGenericElement::Listener* listener)
{
    padRowsRelease (row, listener);
    row = std::make_unique<Row> (item);
    row->addListener (listener);
}

/** A stored path that names a local file the pad cannot play: no such file, or an empty
    one. Live inputs and other addresses ("device://…") are not local paths and pass. */
bool padRowsFileIsMissing (const juce::String& path)
{
    if (path.isEmpty())
        return true;
    if (! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    return ! file.existsAsFile() || file.getSize() == 0;
}

bool padRowsIsLong (const samples::SampleTrack& track)
{
    return track.getDuration() * 1000.0 > PadAudioProcessor::longMediaThresholdMs;
}

juce::var padRowsId (std::int64_t id)
{
    return juce::var (static_cast<juce::int64> (id));
}
} // namespace

samples::Database* Pad::getPadDatabase() const
{
    for (const samples::CollectionGenericElement* held : { static_cast<const samples::CollectionGenericElement*> (padRow.get()),
                                                           static_cast<const samples::CollectionGenericElement*> (trackRow.get()),
                                                           static_cast<const samples::CollectionGenericElement*> (substituteRow.get()) })
        if (held != nullptr && held->getItem() != nullptr)
            return &held->getItem()->getDatabase();
    auto* collection = samples::Collection::getInstanceWithoutCreating();
    return collection != nullptr ? collection->getDatabase() : nullptr;
}

int Pad::defaultMixerChannel() const
{
    if (kind != drumPad)
        return getGridColumn();
    // Drum pads of the left half of the pack sound on its first column, the others on its last.
    const int columns = session.getLoadedColumnCount();
    return getGridColumn() < columns / 2.0 ? 0 : std::max (0, columns - 1);
}

int Pad::drumChannelCount() const
{
    return session.getFeatures().drumming ? gridSize : 0;
}

//==============================================================================
bool Pad::setTrackRow (const samples::Database::ItemPtr& item, bool& isSubstitute, bool useOwnSettings, bool clearSubstitute)
{
    jassert (isOnMessageThread());
    isSubstitute = false;
    if (item == nullptr || item->getTable() != samples::SampleTrack::tableName)
        return false;

    const bool audioTrack = static_cast<int> (item->getValue ("mediaTypeId")) == samples::SampleTrack::audioMedia;
    bool arrived = false;
    if (audioTrack && visualMedia && trackRow != nullptr)
    {
        // An audio track dropped on a visual medium sounds while the picture is shown.
        isSubstitute = true;
        if (substituteRow == nullptr || substituteRow->getId() != item->getId())
        {
            padRowsAttach (substituteRow, item, this);
            arrived = true;
            audioSubstitutePresent.store (true);
            sendOutputValue (hasAudioSubstituteControl, control::ControlValue::logic (true));
        }
    }
    else if (trackRow == nullptr || trackRow->getId() != item->getId())
    {
        const bool hadSubstitute = substituteRow != nullptr;
        padRowsRelease (substituteRow, this);
        padRowsAttach (trackRow, item, this);
        arrived = true;
        if (hadSubstitute)
        {
            audioSubstitutePresent.store (false);
            sendOutputValue (hasAudioSubstituteControl, control::ControlValue::logic (false));
        }
    }

    const bool gridPad = column >= 0 && row >= 0;
    if (padRow != nullptr && gridPad)
    {
        const bool save = getPersist();
        const auto& checked = isSubstitute ? *substituteRow : *trackRow;
        if (isSubstitute)
        {
            padRow->setAudioSubstituteSampleTrackId (substituteRow->getId(), save);
        }
        else
        {
            if (clearSubstitute)
                padRow->setAudioSubstituteSampleTrackId (-1, save);
            padRow->setSampleTrackId (trackRow->getId(), save);
        }
        // Only a track that arrives makes a long placement one-shot: a later change of the
        // same track's row keeps the play mode the performer chose since.
        if (arrived && padRowsIsLong (checked) && padRow->setPlayModeId (oneShotMode, false) && save)
            padRow->saveNow();
    }
    else if (padRow == nullptr && gridPad && ! isSubstitute)
    {
        insertPadRowFor (*trackRow, useOwnSettings);
    }
    return true;
}

bool Pad::insertPadRowFor (const samples::SampleTrack& track, bool useOwnSettings)
{
    auto* database = getPadDatabase();
    const auto gridId = session.getGridId (kind);
    if (database == nullptr || gridId < 0 || ! getPersist())
        return false;

    juce::NamedValueSet values { { "sampleTrackId", padRowsId (track.getId()) },
                                 { "sampleGridId", padRowsId (gridId) },
                                 { "columnNo", getGridColumn() },
                                 { "rowNo", row },
                                 { "mixerChannel", defaultMixerChannel() } };
    if (useOwnSettings)
        values.set ("quantize", ownQuantizeOn.load() ? clocks::getQuantizeBeats (quantizeIndex.load()) : -1.0);
    const int ownMode = playModeId.load();
    int mode = kind == drumPad ? oneShotRestartMode : loopMode;
    if (useOwnSettings && ownMode != noPlayMode)
        mode = ownMode;
    else if (padRowsIsLong (track))
        mode = oneShotMode;
    values.set ("playModeId", mode);
    if (track.getBpm() == 0.0)
        values.set ("repeat", PadAudioProcessor::repeatIndexOfBeats (track.getBeats()) / 10.0);

    const auto id = database->insertOrFail (samples::SamplePad::tableName, values);
    if (id < 0)
        return false;
    attachPadRow (database->getPadItem (id));
    return padRow != nullptr;
}

bool Pad::setPadRow (const samples::Database::ItemPtr& item)
{
    jassert (isOnMessageThread());
    if (item == nullptr || item->getTable() != samples::SamplePad::tableName)
        return false;

    // A row of the other kind's grid is a copy source, never this pad's own placement: the
    // first drum column would otherwise match loop column 0 shifted by the grid size.
    const std::int64_t gridId = static_cast<juce::int64> (item->getValue ("sampleGridId"));
    const int columnOffset = kind == drumPad ? gridSize : 0;
    const bool belongs = gridId >= 0 && gridId == session.getGridId (kind);
    const bool matches = static_cast<int> (item->getValue ("columnNo")) + columnOffset == column
                         && static_cast<int> (item->getValue ("rowNo")) == row;
    if (belongs && matches)
        attachPadRow (item);
    else if (column >= 0 && row >= 0 && ! copyPlacementFrom (item))
        return false;
    if (padRow == nullptr)
        return false;

    const auto trackId = padRow->getSampleTrackId();
    if (trackRow == nullptr || trackRow->getId() != trackId)
    {
        padRowsRelease (trackRow, this);
        if (auto trackItem = trackId >= 0 ? item->getDatabase().getTrackItem (trackId) : nullptr)
            padRowsAttach (trackRow, trackItem, this);
    }
    attachSubstituteRow (padRow->getAudioSubstituteSampleTrackId());
    return true;
}

bool Pad::copyPlacementFrom (const samples::Database::ItemPtr& source)
{
    auto& database = source->getDatabase();
    const auto gridId = session.getGridId (kind);
    if (gridId < 0 || ! getPersist())
        return false;
    const int channel = kind == drumPad && mixerChannel.load() >= 0 ? mixerChannel.load() : defaultMixerChannel();
    juce::NamedValueSet here { { "sampleGridId", padRowsId (gridId) },
                               { "columnNo", getGridColumn() },
                               { "rowNo", row },
                               { "mixerChannel", channel } };
    if (padRow != nullptr)
    {
        auto values = source->getValues();
        values.remove ("id");
        for (const auto& entry : here)
            values.set (entry.name, entry.value);
        // The held row reloads from the statement; this pad hears it and is already busy
        // applying, so the nested apply stops at the guard.
        return database.update (samples::SamplePad::tableName, values, { { "id", padRowsId (padRow->getId()) } });
    }
    samples::SamplePad copied (source);
    const auto id = copied.duplicatePad (here);
    if (id < 0)
        return false;
    attachPadRow (database.getPadItem (id));
    return padRow != nullptr;
}

void Pad::attachSubstituteRow (std::int64_t trackId)
{
    const auto heldId = substituteRow != nullptr ? substituteRow->getId() : -1;
    if (heldId == trackId)
        return;
    padRowsRelease (substituteRow, this);
    if (trackId >= 0)
        if (auto* database = getPadDatabase())
            if (auto item = database->getTrackItem (trackId))
                padRowsAttach (substituteRow, item, this);
    const bool present = substituteRow != nullptr;
    if (present != (heldId >= 0))
    {
        audioSubstitutePresent.store (present);
        sendOutputValue (hasAudioSubstituteControl, control::ControlValue::logic (present));
    }
}

void Pad::attachPadRow (const samples::Database::ItemPtr& item)
{
    jassert (isOnMessageThread());
    if (item == nullptr || (padRow != nullptr && padRow->getId() == item->getId()))
        return;
    padRowsAttach (padRow, item, this);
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
        refreshMediaStates();
        callListeners (2, 0.0);
        publishPadState (false);
        return false;
    }

    const auto file = playingRow->getFile();
    if (! padRowsFileIsMissing (file))
    {
        if (isSubstitute && file == audioSubstitutePath)
            return true;
        mediaMissing.store (false);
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
    refreshMediaStates();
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
    else if (element == substituteRow.get())
        unloadAudioSubstitute();
}

void Pad::deliverRowEvents (std::int32_t events)
{
    jassert (isOnMessageThread());
    if ((events & trackRowRemoved) != 0)
    {
        const auto gone = [] (const samples::CollectionGenericElement* held) {
            if (held == nullptr)
                return false;
            const auto item = held->getItem();
            return item == nullptr || item->getDatabase().getItem (item->getTable(), held->getId()) == nullptr;
        };
        if (gone (trackRow.get()))
        {
            unload (true);
            return;
        }
        if (gone (substituteRow.get()))
            unloadAudioSubstitute();
    }
    if ((events & rowsReloaded) != 0)
        if (auto* held = padRow != nullptr ? static_cast<samples::CollectionGenericElement*> (padRow.get()) : trackRow.get())
            applyElement (held->getItem(), false);
}

void Pad::unloadAudioSubstitute()
{
    // Control thread -> message thread, as the unloads: the substitute row is freed there.
    if (! isOnMessageThread())
        return callOnMessageThread ([this] { unloadAudioSubstitute(); });
    if (padRow == nullptr || substituteRow == nullptr)
        return;
    forceReload = true;
    if (padRow->setAudioSubstituteSampleTrackId (-1, false) && getPersist())
        padRow->saveNow();
    applyElement (padRow->getItem(), false);
}

//==============================================================================
void Pad::duplicateFrom (int sourceColumn, int sourceRow)
{
    jassert (isOnMessageThread());
    auto* source = session.findPad (kind == drumPad ? sourceColumn + gridSize : sourceColumn, sourceRow);
    if (source == nullptr || source == this)
        return;
    source->flushPlacementEdits();
    const auto sourceItem = source->padRow != nullptr ? source->padRow->getItem() : nullptr;
    const auto trackItem = source->trackRow != nullptr ? source->trackRow->getItem() : nullptr;
    unload (true);
    focusPending.store (true);
    if (sourceItem != nullptr)
    {
        samples::SamplePad copied (sourceItem);
        const auto id = copied.duplicatePad ({ { "columnNo", getGridColumn() }, { "rowNo", row } });
        if (id >= 0)
            setMediaId (MediaIdText::forRow (samples::SamplePad::tableName, id).toText());
    }
    else if (trackItem != nullptr)
    {
        applyElement (trackItem, true);
    }
}

void Pad::sendToDrumPad (std::int32_t packedPosition)
{
    // Control thread -> message thread: the media path and both pads' rows are the message
    // thread's, so the drum pad is looked up and loaded there, at the relay's next round.
    if (! isOnMessageThread())
        return callOnMessageThread ([this, packedPosition] { sendToDrumPad (packedPosition); });
    if (kind != loopPad || mediaPath.isEmpty())
        return;
    const auto drumColumn = static_cast<int> ((static_cast<std::uint32_t> (packedPosition) >> 16) & 0xffffu);
    const auto drumRow = static_cast<int> (static_cast<std::uint32_t> (packedPosition) & 0xffffu);
    if (auto* drum = session.findPad (drumColumn + gridSize, drumRow); drum != nullptr && drum->kind == drumPad)
        drum->copyFromLoopPad (getGridColumn(), row);
}

void Pad::copyFromLoopPad (int sourceColumn, int sourceRow)
{
    jassert (isOnMessageThread());
    auto* source = session.findPad (sourceColumn, sourceRow);
    if (kind != drumPad || source == nullptr || source->kind != loopPad)
        return;
    source->flushPlacementEdits();
    const auto sourceItem = source->padRow != nullptr ? source->padRow->getItem() : nullptr;
    const auto trackItem = source->trackRow != nullptr ? source->trackRow->getItem() : nullptr;
    unload (true);
    focusPending.store (true);
    // The copy goes under the drum grid's id, so it is this drum pad's own placement (the
    // loop grid's id would leave it in the loop grid at a drum position).
    if (sourceItem != nullptr)
        applyElement (sourceItem, true);
    else if (trackItem != nullptr)
        applyElement (trackItem, true);
}

void Pad::flushPlacementEdits()
{
    // A copy is made from the stored row: edits still waiting for the delayed save (a
    // gain, an envelope just moved) are written first, as a swap does, so they go with it.
    if (padRow != nullptr && getPersist())
        padRow->flushPendingSave();
}

//==============================================================================
bool Pad::swapWith (Pad& other)
{
    jassert (isOnMessageThread());
    if (&other == this || other.kind != kind || &other.session != &session)
        return false;

    // 1. Both pads stop hearing their rows, so the row moves below are not applied back.
    for (Pad* pad : { this, &other })
        for (samples::CollectionGenericElement* held : { static_cast<samples::CollectionGenericElement*> (pad->trackRow.get()),
                                                         static_cast<samples::CollectionGenericElement*> (pad->substituteRow.get()),
                                                         static_cast<samples::CollectionGenericElement*> (pad->padRow.get()) })
            if (held != nullptr)
                held->removeListener (pad);

    const bool moved = movePadRowsForSwap (other);
    if (moved)
        exchangeMediaState (other);

    // Both media stay open until both pads have reloaded, so each pad takes over the other's
    // reader, already read into memory, instead of reading the file anew (a pad taking over
    // playing media would give silence until the new copy had been read).
    std::vector<juce::AudioFormatReader*> heldReaders;
    auto& trasher = vorx::MediaFormatTrasher::getInstance();
    for (Pad* pad : { this, &other })
        if (auto* media = pad->processor != nullptr ? pad->processor->getMediaSource() : nullptr; moved && media != nullptr)
            if (const auto name = trasher.getNameOf (media->getReader()); name.isNotEmpty())
                if (auto* held = trasher.acquire (name))
                    heldReaders.push_back (held);

    // 2. Both rejoin the rows they now hold and load what those rows name, each into its
    // own processor: the audio thread takes every new source at a block's start.
    for (Pad* pad : { this, &other })
    {
        for (samples::CollectionGenericElement* held : { static_cast<samples::CollectionGenericElement*> (pad->trackRow.get()),
                                                         static_cast<samples::CollectionGenericElement*> (pad->substituteRow.get()),
                                                         static_cast<samples::CollectionGenericElement*> (pad->padRow.get()) })
            if (held != nullptr)
                held->addListener (pad);
        if (! moved)
            continue;
        pad->cancelPendingAction();
        // What played here stops with its media; it starts again where its media went.
        if (pad->playing.load() || (pad->processor != nullptr && pad->processor->isPlaying()))
            pad->stopNow();
        pad->forceReload = true;
        if (pad->padRow != nullptr)
        {
            pad->applyElement (pad->padRow->getItem(), false);
        }
        else if (pad->trackRow != nullptr)
        {
            pad->applyElement (pad->trackRow->getItem(), false);
        }
        else
        {
            pad->releaseMedia();
            pad->refreshMediaStates();
        }
        pad->forceReload = false;
        // A forced reload of a playing pad resumes it when the reader comes (at once for a
        // shared reader); here the play state follows the media instead (startWhenInstalled),
        // so the place they left goes quiet: the last command in the processor's slot wins.
        pad->processorBusy = false;
        if (! pad->startWhenInstalled)
            pad->stopNow();
        if (! pad->hasMedia())
            pad->startWhenInstalled = false;
    }
    for (auto* held : heldReaders)
        trasher.release (held);
    if (! moved)
        return false;

    focusPending.store (true);
    for (Pad* pad : { this, &other })
        for (int slot : { 2, 1, 3, 4 })
            pad->callListeners (slot, slot == 1 && pad->playing.load() ? 1.0 : 0.0);
    return true;
}

bool Pad::movePadRowsForSwap (Pad& other)
{
    std::vector<std::pair<samples::SamplePad*, Pad*>> moves;
    if (padRow != nullptr)
        moves.emplace_back (padRow.get(), &other);
    if (other.padRow != nullptr)
        moves.emplace_back (other.padRow.get(), this);
    if (moves.empty())
        return true;
    if (! getPersist() || ! other.getPersist())
        return false;

    auto* database = getPadDatabase();
    if (database == nullptr)
        return false;
    // Both rows move in one transaction, first out of the grid's places and then into
    // their new ones, so the unique (grid, column, row) key never meets two rows at once
    // and a failure leaves both where they were.
    samples::Database::Transaction transaction (*database);
    bool ok = transaction.isOpen();
    for (auto& [moving, target] : moves)
        ok = ok && moving->flushPendingSave();
    const int outside = gridSize;
    std::vector<std::pair<int, int>> original;
    for (auto& [moving, target] : moves)
    {
        original.emplace_back (moving->getColumnNo(), moving->getRowNo());
        moving->setColumnNo (moving->getColumnNo() + outside, false);
        moving->setRowNo (moving->getRowNo() + outside, false);
        ok = ok && moving->saveNow();
    }
    for (auto& [moving, target] : moves)
    {
        moving->setColumnNo (target->getGridColumn(), false);
        moving->setRowNo (target->row, false);
        ok = ok && moving->saveNow();
    }
    if (ok && transaction.commit())
        return true;

    transaction.rollback();
    for (std::size_t i = 0; i < moves.size(); ++i)
    {
        moves[i].first->setColumnNo (original[i].first, false);
        moves[i].first->setRowNo (original[i].second, false);
        moves[i].first->saveNow();
    }
    return false;
}

void Pad::exchangeMediaState (Pad& other)
{
    // Message thread, rows unheard: only the rows and what the pads derive from them change
    // hands. The processors, the sequencers, identity and the play state stay with their
    // places; the play state is handed over as a start once the media arrive.
    std::swap (trackRow, other.trackRow);
    std::swap (substituteRow, other.substituteRow);
    std::swap (padRow, other.padRow);
    const bool thisPlayed = playing.load() || isStartPending() || startWhenInstalled;
    const bool otherPlayed = other.playing.load() || other.isStartPending() || other.startWhenInstalled;
    startWhenInstalled = otherPlayed;
    other.startWhenInstalled = thisPlayed;
    const bool thisSubstitute = substituteRow != nullptr;
    const bool otherSubstitute = other.substituteRow != nullptr;
    audioSubstitutePresent.store (thisSubstitute);
    other.audioSubstitutePresent.store (otherSubstitute);
    mediaMissing.store (other.mediaMissing.exchange (mediaMissing.load()));
}
} // namespace quelbrane_engine
