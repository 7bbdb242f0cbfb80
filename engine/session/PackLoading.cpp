/*
 * Moves a sample pack's database rows into the running engine and keeps the engine in step with
 * them. Loading by id, by product id, from the asynchronous update or after making a user pack all
 * lead to applyPack, which releases the old rows, takes the new pack, session and grids, sets the
 * grid size, and only then hands rows to the pads and columns. The row objects belong to the
 * message thread: changes and track assignments that arise on another thread travel there as a
 * PackLoadingMessage. Beside the row objects the session stores their ids and the pack's tempo and
 * quantise values, which go back to defaults when a row is released. File import walks the grid
 * with a cursor and ends in assignTrackToPad.
 */
#include "database/core/Collection.h"
#include "database/core/DBInfo.h"
#include "database/rows/SampleGrid.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleSession.h"
#include "database/rows/SampleTrack.h"
#include "engine/pads/DrummingGrid.h"
#include "engine/pads/Pad.h"
#include "engine/pads/SessionFocusedPad.h"
#include "engine/session/MixerChannel.h"
#include "engine/session/Session.h"
#include "engine/session/SessionAutopilot.h"
#include "engine/session/SessionBeatController.h"
#include "engine/pads/SessionListener.h"
#include "engine/session/UserProductId.h"
#include "foundation/core/GuardedJson.h"
#include "framework/services/Tracker.h"

#include <algorithm>
#include <cmath>

// Pack loading: a "samplePacks" row with its default session, grids, pads and columns goes
// into the engine; the engine follows the pack and session rows while they stay loaded; user
// packs are made from JSON; dropped files are placed on the grid.

namespace quelbrane_engine
{
namespace
{
samples::Database* packLoadingDatabase()
{
    return samples::Collection::getInstance().getDatabase();
}

/** Which loaded row a change made on another thread concerns. */
enum PackRowKind : int
{
    // These values travel in the first number of a PackLoadingMessage, and
    // handlePackLoadingMessage treats anything other than packRowKind as the session row.
    packRowKind = 0,
    sessionRowKind = 1
};

/** A row change or removal, or a track to put on a pad, handed to the message thread. */
struct PackLoadingMessage final : juce::Message
{
    enum Type
    {
        rowChanged,
        rowRemoved,
        assignTrack
    };

    // The two numbers change meaning with the type. A row message carries the row kind and the row
    // id and passes 0 for both pad fields; assignTrack carries the grid index and the track id and
    // does use the pad position.
    PackLoadingMessage (Type messageType, std::int64_t first, std::int64_t second, int column, int row)
        : type (messageType), a (first), b (second), padColumn (column), padRow (row)
    {
    }

    const Type type;
    const std::int64_t a;
    const std::int64_t b;
    const int padColumn;
    const int padRow;
};

/** A count from a JSON value: 0 for anything that is not a finite number, else truncated
    and clamped into 0..limit. */
int packLoadingCount (const juce::var& value, int limit)
{
    // Text and booleans are not converted: a "8" in quotes counts as 0, and so does a missing
    // property, which arrives as a void value.
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return 0;
    const double number = static_cast<double> (value);
    // This has to come before the conversion to int, which is undefined for a value that is not a
    // number.
    if (! std::isfinite (number))
        return 0;
    // The clamp works on the double, so a huge number cannot overflow the int. With a limit of 8,
    // 5.9 gives 5, -3 gives 0 and 1e300 gives 8.
    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (limit), std::trunc (number)));
}

/** Told by the row's table, not by comparing with the loaded row objects, which belong to
    the message thread. */
bool packLoadingIsPackRow (const samples::CollectionGenericElement& element)
{
    // An element without an item answers false, so the callers then report it as a session row.
    const auto item = element.getItem();
    return item != nullptr && item->getTable() == samples::SamplePack::tableName;
}
} // namespace

/** Where the next dropped file goes, and which way the placement runs. */
struct Session::PlacementCursor
{
    // The cursor is passed by reference through a whole import, so the files of a dropped folder
    // continue where the file before them ended.
    int column = 0;
    int row = 0;
    bool horizontal = true;
};

//==============================================================================
void Session::loadSamplePack (std::int64_t packId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* db = packLoadingDatabase();
    auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
        return;
    // Force is set only when another pack is loaded. Asking for the loaded pack again leaves it
    // false, so applyPack returns early as long as the pack's default session is the one in use.
    const bool force = pack != nullptr && pack->getId() != packId;
    applyPack (item, force);
    // This is posted even when applyPack returned early, so a request for the pack already loaded
    // still gets an answer. An id with no row returned above and posts nothing.
    sendOutputValue (samplePackIdControl, control::ControlValue::integer (getSamplePackIdControl()));
}

void Session::loadSamplePackByProductId (const juce::String& productId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* db = packLoadingDatabase();
    if (db == nullptr)
        return;
    // The product id is bound as a value, never spliced into the statement.
    const auto items = db->selectItems (samples::SamplePack::tableName, { { "productId", productId } });
    // Only the first match is used. Without a match the loaded pack stays, and its own product id
    // is posted below, which tells the sender what is really loaded.
    if (! items.empty())
        applyPack (items.front(), false);
    if (pack != nullptr)
    {
        const juce::String loadedProductId = pack->getProductId();
        {
            // Posted by this setter only: a repeat of the same text is posted again.
            const std::lock_guard<std::mutex> lock (stringOutputsLock);
            // The lock covers just the map entry; its scope closes before sendOutputValue, so
            // nothing is posted while it is held.
            stringOutputs[samplePackInappIdControl] = loadedProductId;
        }
        sendOutputValue (samplePackInappIdControl, control::ControlValue::string (loadedProductId));
    }
}

// The order of the steps matters: old rows go before new ones are taken, the grid size is set
// before the pad rows are applied, and the column rows follow the pads. With force, a pack that is
// already loaded goes through all of it again.
void Session::applyPack (const samples::Database::ItemPtr& item, bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (item == nullptr || item->getTable() != samples::SamplePack::tableName)
        return;
    // Nothing needs doing when the same pack is loaded with a session that is still its default.
    // If the default session has moved on, the ids differ and the pack is applied again even
    // without force.
    if (pack != nullptr && pack->getId() == item->getId() && sampleSession != nullptr && ! force
        && sampleSession->getId() == pack->getDefaultSessionId())
        return;

    // Pads are stopped here only for a change of pack; a reload of the same pack skips this step.
    if (pack == nullptr || pack->getId() != item->getId())
        stopAllPads (noQuantizeIndex);

    // Releasing sets the stored ids to -1, so a pack that turns out to have no session or grids
    // leaves no id of the previous one behind.
    releaseGridRows();
    releasePackRow();
    releaseSessionRow();
    pack = std::make_unique<samples::SamplePack> (item);
    pack->addListener (this);
    loadedPackId.store (pack->getId());

    setSessionFromPack();
    auto* db = packLoadingDatabase();
    if (sampleSession != nullptr && db != nullptr)
    {
        const auto grids = db->getGridsOfSession (sampleSession->getId());
        // A session with three or more grids is damaged: none of them is taken.
        if (grids.size() < 3)
        {
            // A grid of any other type is passed over, and if two share a type the later one
            // replaces the earlier.
            for (const auto& gridItem : grids)
            {
                const int type = static_cast<int> (gridItem->getValue ("gridType"));
                if (type == samples::SampleGrid::mainGridType)
                {
                    loopGrid = std::make_unique<samples::SampleGrid> (gridItem);
                    loopGridId.store (loopGrid->getId());
                }
                else if (type == samples::SampleGrid::drummingGridType)
                {
                    drumGrid = std::make_unique<samples::SampleGrid> (gridItem);
                    drumGridId.store (drumGrid->getId());
                }
            }
        }
    }

    for (auto& focused : focusedPads)
        if (focused != nullptr)
            focused->focusNow (1, 1);
    if (auto* focusedEffect = dynamic_cast<FocusedFxTarget*> (focusedFx.get()))
        focusedEffect->focusSlot (0);

    // This must precede applyPadRows, which skips every pad row outside the column and row counts
    // set here.
    updateGridSize();

    // The copies are stored before the tempo call and the posts below, because those read the
    // stored values and not the row.
    packBpm.store (pack->getBpm());
    packQuantize.store (pack->getQuantize());
    packDrumQuantize.store (pack->getDrumQuantize());
    setBeatClockTempoFromPack();

    postPackOutputs();
    sendOutputValue (samplePackIdControl, control::ControlValue::integer (getSamplePackIdControl()));
    sendOutputValue (quantizeValueControl, control::ControlValue::real (packQuantize.load()));
    sendOutputValue (drumQuantizeValueControl, control::ControlValue::real (packDrumQuantize.load()));

    applyPadRows (true);
    // updateGridSize has already attached the column rows, but the pads had no rows of this pack
    // then. Attaching again makes each channel re-apply its mute and has its pads post their
    // colours with their new rows in place.
    applyColumnRows();
    assignDefaultDrumChannels();

    // The setter's answer decides whether a save is needed. The stored id is what
    // handleAsyncUpdate later loads.
    if (dbInfo != nullptr && dbInfo->setLastLoadedPackId (pack->getId(), false))
        dbInfo->saveNow();

    startFirstAnimation();

    if (autopilot != nullptr)
        autopilot->restart();
}

// The old session is released first, so each early return leaves no session and a stored id of -1.
// applyPack then takes no grids, and updateGridSize sets an empty grid.
void Session::setSessionFromPack()
{
    JUCE_ASSERT_MESSAGE_THREAD

    releaseSessionRow();
    auto* db = packLoadingDatabase();
    if (pack == nullptr || db == nullptr)
        return;
    const auto sessionId = pack->getDefaultSessionId();
    if (sessionId == -1)
        return;
    if (auto item = db->getItem (samples::SampleSession::tableName, sessionId))
    {
        sampleSession = std::make_unique<samples::SampleSession> (item);
        sampleSession->addListener (this);
        loadedSessionId.store (sessionId);
    }
}

// Derives the loaded grid from the session row and tells the processor, the controls and the
// listeners about it. Without a pack or a session the grid becomes 0 by 0, which is how the
// removal handlers empty it.
void Session::updateGridSize()
{
    JUCE_ASSERT_MESSAGE_THREAD

    int columns = 0;
    int rows = 0;
    if (pack != nullptr && sampleSession != nullptr)
    {
        // The row stores its counts as doubles. They are truncated and held within 0..gridSize
        // before the cast, so 4.7 becomes 4 and a negative count becomes 0.
        rows = static_cast<int> (juce::jlimit (0.0, static_cast<double> (gridSize), std::trunc (sampleSession->getRowCount())));
        columns = static_cast<int> (juce::jlimit (0.0, static_cast<double> (gridSize), std::trunc (sampleSession->getColumnCount())));
    }
    // The processor and the drum columns render the pads inside the grid only.
    setLoadedGrid (columns, rows);
    applyColumnRows();

    sendOutputValue (columnCountControl, control::ControlValue::integer (getColumnCount()));
    sendOutputValue (rowCountControl, control::ControlValue::integer (getRowCount()));
    sendOutputValue (gridSizeControl, control::ControlValue::integer (getGridSize()));

    // The loop runs over a copy, so a listener that adds or removes listeners during its call does
    // not disturb the iteration.
    const auto listeners = sessionListeners;
    for (auto* listener : listeners)
        listener->gridSizeChanged (getColumnCount(), getRowCount());
    if (auto* tracker = google_analytics::getTracker())
        tracker->sendEvent ("SESSION", "Grid Size", juce::String (getColumnCount()) + "x" + juce::String (getRowCount()), 0);
}

// Hands each column row to its mixer channel and its effect slot. It can run repeatedly for the
// same session, and does so within one applyPack. The dynamic casts pass over whatever does not
// take pack rows.
void Session::applyColumnRows()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* db = packLoadingDatabase();
    if (pack == nullptr || sampleSession == nullptr || db == nullptr)
        return;
    const auto columnRows = db->getColumnsOfSession (sampleSession->getId());
    // Slot 0 is the master effect and takes the pack's own row, since it belongs to no column.
    if (! fxSlots.empty())
        if (auto* master = dynamic_cast<PackRowTarget*> (fxSlots.front().get()))
            master->attachPackRow (pack->getItem());
    for (const auto& columnItem : columnRows)
    {
        const int columnNo = static_cast<int> (columnItem->getValue ("columnNo"));
        // The bound is the engine's gridSize and not the loaded column count, so a column row
        // beyond the session's current width is still attached.
        if (columnNo < 0 || columnNo >= gridSize)
            continue;
        if (auto* channel = dynamic_cast<PackRowTarget*> (getMixerChannel (columnNo)))
            channel->attachPackRow (columnItem);
        // Slot 0 is the master's, so the column slots are shifted by one: column 0 uses slot 1 and
        // column 3 uses slot 4.
        if (auto* slot = dynamic_cast<PackRowTarget*> (getFx (columnNo + 1)))
            slot->attachPackRow (columnItem);
    }
}

// With detachFirst the pads let go of their old rows before new ones arrive, so a pad for which
// the new grid has no row ends up empty instead of keeping its old one.
void Session::applyPadRows (bool detachFirst)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (detachFirst)
        detachAllPads (true, true);
    if (loopGrid != nullptr)
        applyPadRowsOfGrid (*loopGrid, 0);
    if (drumGrid != nullptr && drummingGrid != nullptr)
        applyPadRowsOfGrid (*drumGrid, gridSize);
}

// The offset selects the grid in getPad's shared column numbering: loop pads start at 0 and drum
// pads at gridSize. If gridSize were 8, drum column 2 would be asked for as column 10.
void Session::applyPadRowsOfGrid (const samples::SampleGrid& grid, int columnOffset)
{
    auto* db = packLoadingDatabase();
    if (db == nullptr)
        return;
    const int columns = getColumnCount();
    const int rows = getRowCount();
    for (const auto& padItem : db->getPadsOfGrid (grid.getId()))
    {
        const int columnNo = static_cast<int> (padItem->getValue ("columnNo"));
        const int rowNo = static_cast<int> (padItem->getValue ("rowNo"));
        // The check uses the grid's own column, before the offset is added. A pad row outside the
        // loaded size is ignored, not deleted, so it is applied again if the session grows.
        if (columnNo < 0 || columnNo >= columns || rowNo < 0 || rowNo >= rows)
            continue;
        if (auto* pad = getPad (columnNo + columnOffset, rowNo))
            pad->applyElement (padItem, false);
    }
}

void Session::assignDefaultDrumChannels()
{
    if (drummingGrid != nullptr)
        drummingGrid->assignDefaultChannels();
}

//==============================================================================
void Session::releaseGridRows()
{
    loopGrid.reset();
    drumGrid.reset();
    loopGridId.store (-1);
    drumGridId.store (-1);
}

// Unregisters before destroying the row, then puts the tempo and quantise copies back to the
// values that hold while no pack is loaded. It is harmless to call without a pack.
void Session::releasePackRow()
{
    if (pack != nullptr)
        pack->removeListener (this);
    pack.reset();
    loadedPackId.store (-1);
    packBpm.store (0.0);
    packQuantize.store (4.0);
    packDrumQuantize.store (0.125);
}

void Session::releaseSessionRow()
{
    if (sampleSession != nullptr)
        sampleSession->removeListener (this);
    sampleSession.reset();
    loadedSessionId.store (-1);
}

void Session::postPackOutputs()
{
    if (pack == nullptr)
        return;
    setStringOutput (samplePackNameControl, pack->getName());
    setStringOutput (artworkThumbPathControl, pack->getArtworkFile (true).getFullPathName());
    setStringOutput (artworkPathControl, pack->getArtworkFile (false).getFullPathName());
}

// Reads the stored packBpm, so callers store the new tempo first. While the processor's link is
// enabled the pack's tempo is not sent.
void Session::setBeatClockTempoFromPack()
{
    if (beatDeviceController != nullptr && ! audioProcessor->isLinkEnabled())
        beatDeviceController->setTempo (packBpm.load());
}

//==============================================================================
// Row changes

void Session::elementReloaded (samples::CollectionGenericElement* element)
{
    if (element == nullptr)
        return;
    // Only the kind and the id cross over, not the element pointer, because the row object may be
    // gone by the time the message is handled.
    if (! onMessageThread())
    {
        // A statement on another thread (a pack job) changed the row: the rows belong to the
        // message thread, which checks that the same row is still loaded when it arrives.
        const bool isPack = packLoadingIsPackRow (*element);
        postMessage (new PackLoadingMessage (PackLoadingMessage::rowChanged, isPack ? packRowKind : sessionRowKind, element->getId(), 0, 0));
        return;
    }
    if (element == pack.get())
        handlePackRowChanged();
    else if (element == sampleSession.get())
        handleSessionRowChanged();
}

// Follows the same path as elementReloaded: off the message thread it posts kind and id, on it the
// element is matched by address against the loaded pack and session, and anything else is ignored.
void Session::elementRemoved (samples::CollectionGenericElement* element)
{
    if (element == nullptr)
        return;
    if (! onMessageThread())
    {
        const bool isPack = packLoadingIsPackRow (*element);
        postMessage (new PackLoadingMessage (PackLoadingMessage::rowRemoved, isPack ? packRowKind : sessionRowKind, element->getId(), 0, 0));
        return;
    }
    if (element == pack.get())
        handlePackRowRemoved();
    else if (element == sampleSession.get())
        handleSessionRowRemoved();
}

// First refreshes what depends on the pack row alone, then decides whether a full reload is
// needed: for a changed default session always, for replaced grids only on request.
void Session::handlePackRowChanged()
{
    postPackOutputs();
    applyPackQuantize (pack->getQuantize());
    applyPackDrumQuantize (pack->getDrumQuantize());
    packBpm.store (pack->getBpm());
    setBeatClockTempoFromPack();

    const auto defaultSessionId = pack->getDefaultSessionId();
    // With no session loaded this is -1, the same value a pack without a default session gives, so
    // such a pack compares equal and is not applied over and over.
    const auto sessionId = sampleSession != nullptr ? sampleSession->getId() : -1;

    if (sessionId != defaultSessionId)
    {
        // The pack's default session changed: switch to it.
        applyPack (pack->getItem(), false);
        return;
    }
    // The exchange takes the request and clears it in one step, so one request leads to at most
    // one grid check. An ordinary edit of the pack row ends here.
    if (! gridReloadRequested.exchange (false))
        return;

    // The pack library rewrote the loaded pack: new grid rows make the pack load again.
    auto* db = packLoadingDatabase();
    if (db == nullptr || sessionId == -1)
        return;
    const auto grids = db->getGridsOfSession (sessionId);
    // The main grid is always expected, the drumming grid only with that feature. Any other number
    // of grids leaves the loaded pack as it is.
    const std::size_t expected = features.drumming ? 2 : 1;

    if (grids.size() != expected)
        return;
    bool reload = false;
    for (const auto& gridItem : grids)
    {
        const int type = static_cast<int> (gridItem->getValue ("gridType"));
        if (type == samples::SampleGrid::mainGridType && gridItem->getId() != loopGridId.load())
            reload = true;
        if (features.drumming && type == samples::SampleGrid::drummingGridType && gridItem->getId() != drumGridId.load())
            reload = true;
    }
    // Force is needed because pack and session ids are unchanged, and applyPack would otherwise
    // return early. For example, a loaded main grid 12 that is now row 40 triggers the reload.
    if (reload)
        applyPack (pack->getItem(), true);
}

void Session::handleSessionRowChanged()
{
    // The loaded session has lost its default mark. applyPack does nothing if the pack still names
    // this session, and switches if it names another.
    if (! sampleSession->isDefault() && pack != nullptr && pack->getDefaultSessionId() != -1)
    {
        applyPack (pack->getItem(), false);
        return;
    }
    if (static_cast<int> (sampleSession->getColumnCount()) == getColumnCount() && static_cast<int> (sampleSession->getRowCount()) == getRowCount())
        return;
    // The new size goes first, because applyPadRows filters by it; the pads are then detached and
    // filled again to suit that size.
    updateGridSize();
    applyPadRows (true);
    assignDefaultDrumChannels();
}

// The pack must be released before updateGridSize runs: the session object is still held, and it
// is the missing pack that makes the grid 0 by 0.
void Session::handlePackRowRemoved()
{
    detachAllPads (true, true);
    releasePackRow();
    setStringOutput (samplePackNameControl, juce::translate ("BROWSE PACKS"));
    setStringOutput (artworkPathControl, {});
    setStringOutput (artworkThumbPathControl, {});
    setStringOutput (samplePackInappIdControl, {});
    sendOutputValue (quantizeValueControl, control::ControlValue::real (0.0));
    sendOutputValue (drumQuantizeValueControl, control::ControlValue::real (0.0));
    updateGridSize();
    assignDefaultDrumChannels();
}

// The pack stays loaded. With the session id now -1, the next change of the pack row finds a
// different default session, if there is one, and applies it.
void Session::handleSessionRowRemoved()
{
    releaseSessionRow();
    releaseGridRows();
    detachAllPads (true, true);
    updateGridSize();
    assignDefaultDrumChannels();
}

// Reopens the pack that applyPack last recorded. An id of -1 means none was recorded, and holding
// shift skips the load.
void Session::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (dbInfo != nullptr && dbInfo->getLastLoadedPackId() != -1 && ! isShiftHeld())
        loadSamplePack (dbInfo->getLastLoadedPackId());
}

void Session::handlePackLoadingMessage (const juce::Message& message)
{
    const auto* request = dynamic_cast<const PackLoadingMessage*> (&message);
    if (request == nullptr)
        return;
    // For this type the first number is the grid index and the second the track id. It is carried
    // out whichever pack is loaded by now.
    if (request->type == PackLoadingMessage::assignTrack)
    {
        assignTrackToPad (static_cast<int> (request->a), request->padColumn, request->padRow, request->b);
        return;
    }
    // Only a row that is still the loaded one is followed.
    samples::CollectionGenericElement* element = request->a == packRowKind ? static_cast<samples::CollectionGenericElement*> (pack.get())
                                                                           : sampleSession.get();
    if (element == nullptr || element->getId() != request->b)
        return;
    // Now on the message thread, these calls take their direct branch instead of posting again.
    if (request->type == PackLoadingMessage::rowChanged)
        elementReloaded (element);
    else
        elementRemoved (element);
}

//==============================================================================
// User packs

bool Session::flushPendingSaves()
{
    JUCE_ASSERT_MESSAGE_THREAD

    bool saved = true;
    // The flush stands on the left of the &&, so every row is still flushed after an earlier one
    // failed. The result is true only if all of them succeeded.
    const auto flush = [&saved] (samples::CollectionGenericElement* row) {
        if (row != nullptr)
            saved = row->flushPendingSave() && saved;
    };
    flush (pack.get());
    flush (sampleSession.get());
    flush (loopGrid.get());
    flush (drumGrid.get());
    // A channel lists its loop pads and then the drum pads routed through it. The pass over the
    // drumming grid below also reaches drum pads that no channel lists.
    for (auto& channel : mixerChannels)
        for (int r = 0; r < channel->getPadCount(); ++r)
            if (auto* pad = channel->getPad (r))
                flush (pad->getPadRow());
    if (drummingGrid != nullptr)
        for (int i = 0; i < drummingGrid->getPadCount(); ++i)
            if (auto* pad = drummingGrid->getPad (i))
                flush (pad->getPadRow());
    return saved;
}

std::int64_t Session::createUserPack (const juce::String& json)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The description arrives through a control, from a script, a skin or a peer.
    const auto desc = core::GuardedJson::parse (json).value;
    // Only an object describes a pack: any other text (arrays included) makes nothing.
    if (desc.getDynamicObject() == nullptr || desc.isArray())
        return -1;
    // The insert returns after its transaction is committed, so the load below finds the complete
    // pack. A failure gives -1 and leaves the loaded pack alone.
    const auto packId = insertUserPackRows (desc);
    if (packId >= 0)
        loadSamplePack (packId);
    return packId;
}

// Writes the pack, its default session, one row per column and the grids, and returns the new pack
// id or -1. It creates rows only; loading them is the caller's step.
std::int64_t Session::insertUserPackRows (const juce::var& desc)
{
    auto* db = packLoadingDatabase();
    if (db == nullptr)
        return -1;
    auto& samplesCollection = samples::Collection::getInstance();

    // Counts come from outside (a skin, a script, a remote client): at most the grid.
    const int columns = packLoadingCount (desc.getProperty ("columnCount", {}), gridSize);
    const int rows = packLoadingCount (desc.getProperty ("rowCount", {}), gridSize);
    const juce::String baseName = desc.getProperty ("name", {}).toString();

    // A pack made here has no author until the performer types one (the pack details);
    // the system's logon name is never written into a pack that may be shared.
    const std::int64_t authorId = -1;
    const auto effectId = samplesCollection.getEffectId ("Infinite Delay");

    // All the inserts share this transaction, and commit is reached only when the last one has
    // succeeded; each early return below leaves it uncommitted.
    samples::Database::Transaction transaction (*db);
    if (! transaction.isOpen())
        return -1;

    // The first copy of a name is "name (2)", then "(3)" and on.
    juce::String name = baseName;
    // The number is added to baseName, not to the previous attempt: with "Jam" and "Jam (2)" taken
    // the result is "Jam (3)". Searching inside the transaction keeps the check and the insert
    // together.
    for (int n = 2; db->findId (samples::SamplePack::tableName, { { "name", name } }) != -1; ++n)
        name = baseName + " (" + juce::String (n) + ")";

    const auto packId = db->insertOrFail (samples::SamplePack::tableName,
                                          { { "name", name },
                                            { "authorId", authorId >= 0 ? juce::var (static_cast<juce::int64> (authorId)) : juce::var() },
                                            { "version", 1.0 },
                                            { "isUser", true },
                                            { "productId", makeUserProductId (*db, name, Session::userProductIdPrefix) } });
    if (packId < 0)
        return -1;
    const auto sessionId = db->insertOrFail (samples::SampleSession::tableName, { { "samplePackId", static_cast<juce::int64> (packId) },
                                                                                  { "isDefault", true },
                                                                                  { "rowCount", static_cast<double> (rows) },
                                                                                  { "columnCount", static_cast<double> (columns) } });
    if (sessionId < 0)
        return -1;
    // An effect that was not found has a negative id and is stored as null, so the column row
    // refers to no effect.
    for (int i = 0; i < columns; ++i)
        if (db->insertOrFail ("samplePackColumns", { { "sampleSessionId", static_cast<juce::int64> (sessionId) },
                                                      { "columnNo", i },
                                                      { "effectId", effectId >= 0 ? juce::var (static_cast<juce::int64> (effectId)) : juce::var() } })
            < 0)
            return -1;
    for (const int type : { samples::SampleGrid::mainGridType, samples::SampleGrid::drummingGridType })
    {
        // An engine built without the drumming grid gets only the main grid row.
        if (type == samples::SampleGrid::drummingGridType && drummingGrid == nullptr)
            continue;
        if (db->insertOrFail (samples::SampleGrid::tableName, { { "gridType", type }, { "sampleSessionId", static_cast<juce::int64> (sessionId) } }) < 0)
            return -1;
    }
    return transaction.commit() ? packId : -1;
}

//==============================================================================
// Dropped files

int Session::importFilesToGrid (SessionPackLibrary& library, const juce::StringArray& files, int gridIndex, int column, int row,
                                bool horizontal)
{
    auto context = library.beginImport();
    if (context == nullptr)
        return 0;
    PlacementCursor cursor { column, row, horizontal };
    int placed = 0;
    for (const auto& path : files)
    {
        // A relative path has no defined base here, and juce::File expects an absolute one, so
        // such entries are skipped without being counted.
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (file.isDirectory())
        {
            // Symbolic links are not followed: a link back up the tree would never end.
            auto children = file.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
            // The search gives no promised order; sorting makes the same folder fill the pads the
            // same way each time.
            children.sort();
            for (const auto& child : children)
                placed += placeFileOnGrid (library, *context, child, gridIndex, cursor) ? 1 : 0;
        }
        else
        {
            placed += placeFileOnGrid (library, *context, file, gridIndex, cursor) ? 1 : 0;
        }
    }
    // Counts the files given a pad position. Off the message thread their assignments may still be
    // waiting in the queue when this returns.
    return placed;
}

// Imports one file, gives it the cursor's cell and moves the cursor on. A false answer leaves the
// cursor where it was, so a file that cannot be imported leaves no gap on the grid.
bool Session::placeFileOnGrid (SessionPackLibrary& library, SessionPackLibrary::ImportContext& context, const juce::File& file,
                               int gridIndex, PlacementCursor& cursor)
{
    const auto trackId = library.importFile (context, file);
    if (trackId < 0)
        return false;
    const int columns = getColumnCount();
    const int rows = getRowCount();
    // The import has already happened, so a file that comes after the last cell still becomes a
    // track but gets no pad.
    if (cursor.column < 0 || cursor.row < 0 || cursor.column >= columns || cursor.row >= rows)
        return false;
    // Without drumming there is no drum grid to place on (the grid is fixed at construction).
    if (gridIndex == 1 && drummingGrid == nullptr)
        return false;

    if (onMessageThread())
        assignTrackToPad (gridIndex, cursor.column, cursor.row, trackId);
    else
        // The import thread hands the pad over to the message thread, which owns pad media.
        postMessage (new PackLoadingMessage (PackLoadingMessage::assignTrack, gridIndex, trackId, cursor.column, cursor.row));

    // Horizontal placement fills a row before starting the next: with 4 columns, column 3 is
    // followed by column 0 one row down. Vertical placement does the same with the roles swapped.
    // Wrapping restarts at 0, not at the column or row of the drop.
    if (cursor.horizontal)
    {
        if (++cursor.column >= columns)
        {
            cursor.column = 0;
            ++cursor.row;
        }
    }
    else if (++cursor.row >= rows)
    {
        cursor.row = 0;
        ++cursor.column;
    }
    return true;
}

// The media id joins the track table's name and the row id with a bar, so track 42 ends in "|42".
// A position without a pad is ignored, which matters for queued assignments that arrive later.
void Session::assignTrackToPad (int gridIndex, int column, int row, std::int64_t trackId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* pad = getPadOfGrid (gridIndex, column, row))
        pad->setMediaId (juce::String (samples::SampleTrack::tableName) + "|" + juce::String (trackId));
}
} // namespace quelbrane_engine
