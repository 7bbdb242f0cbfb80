/*
 * Checks how effect slots load their settings from database rows and write changes back. For
 * loading, a test stores settings in a row, attaches the row to a slot, lets the message thread
 * catch up and compares the slot with the values posted to its controls. For saving, a change made
 * on the slot must first reach the row on the message thread and then wait for the row's save
 * timer before the database shows it, so settle() comes before advanceTimers() wherever the change
 * came from another thread. Slot 0, the master, is given a pack row and uses that pack's default
 * session; the other slots are given column rows.
 */
#include "database/core/Collection.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SamplePackColumn.h"
#include "database/rows/SampleSession.h"
#include "engine/session/tests/FxTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace fx_rows_test
{
using namespace fx_testing;
using samples::SamplePack;
using samples::SamplePackColumn;
using samples::SampleSession;

// Effect settings sit in two tables with the same effect columns: column rows serve slots 1 and
// up, session rows serve the master through its pack.
constexpr const char* columnTable = SamplePackColumn::tableName;
constexpr const char* sessionTable = SampleSession::tableName;

// A kind's index in the slot's list and its id in the effects table are separate numbers. Rows
// store the id, slots report the index, so tests convert by name here and never store an index
// directly.
std::int64_t effectIdOf (const juce::String& name)
{
    return samples::Collection::getInstance().getEffectId (name);
}

/** Attaches a column row to the slot and lets the hand-offs settle. */
bool attachColumn (FxRig& setup, int slotIndex, std::int64_t rowId)
{
    // The result is kept before settling, so the caller sees what attachRow itself answered, while
    // the slot is inspected only after the queued message-thread work has run.
    const bool taken = setup.slot (slotIndex).attachRow (rowItem (columnTable, rowId));
    setup.settle();
    return taken;
}

// The row holds the effects-table id of the third kind, and the slot must turn it back into index
// 2. Columns count from 0 and slot 0 is the master, so slot 2 goes with rows.columns[1].
TEST (FxRows, AColumnRowSetsKindXYAndLock)
{
    FxRig setup;
    const auto kinds = setup.kindNames();
    // kinds[2] is read below, so the test stops here if the list is shorter.
    ASSERT_GE (kinds.size(), 3u);
    const auto rows = makeEffectRows ("RowsPack");
    storeEffectSettings (columnTable, rows.columns[1], effectIdOf (kinds[2]), 0.3, 0.7, true);

    auto& slot = setup.slot (2);
    ASSERT_TRUE (attachColumn (setup, 2, rows.columns[1]));
    EXPECT_TRUE (slot.hasColumnRow());
    EXPECT_EQ (slot.getEffectKind(), 2);
    EXPECT_EQ (slot.getX(), 0.3);
    EXPECT_EQ (slot.getY(), 0.7);
    EXPECT_TRUE (slot.isLocked());
    // Nothing switched the effect on by hand: the stored lock alone does it.
    EXPECT_TRUE (slot.isOn());
    // Applying the row posts what it set.
    const auto kindPosts = setup.posted (FxRig::slotAddress (2, Fx::selectFxControl));
    ASSERT_FALSE (kindPosts.empty());
    EXPECT_EQ (kindPosts.back().getInteger(), 2);
    EXPECT_EQ (setup.posted (FxRig::slotAddress (2, Fx::paramXControl)).back().getNormal(), 0.3);
}

// One outcome of attaching a row to a slot whose effect is already running. The stored lock
// matters only in relation to the lock the slot had before.
struct LockCase
{
    const char* name;
    // The slot's lock at the moment the row is attached; the effect is on in either case.
    bool lockedBefore;
    bool storedLock;
    bool lockedAfter;
    // Whether the effect still runs once the row is applied. It goes off only where a lock is
    // released, not where the slot was unlocked all along.
    bool onAfter;
};

class FxRowLock : public ::testing::TestWithParam<LockCase>
{
};

// The row names no effect (-1) and keeps X and Y at 0.5, so the lock is the setting under test.
TEST_P (FxRowLock, TheStoredLockLatchesOrReleasesTheEffect)
{
    const auto& c = GetParam();
    FxRig setup;
    const auto rows = makeEffectRows ("LockPack");
    storeEffectSettings (columnTable, rows.columns[0], -1, 0.5, 0.5, c.storedLock);
    auto& slot = setup.slot (1);
    // A running effect, latched or not.
    slot.setOn (true);
    // Set after setOn, because releasing a lock switches the effect off. Here false is given to a
    // slot that was never locked, which leaves it running, as the next check confirms.
    slot.setLocked (c.lockedBefore);
    ASSERT_TRUE (slot.isOn());

    ASSERT_TRUE (attachColumn (setup, 1, rows.columns[0]));
    EXPECT_EQ (slot.isLocked(), c.lockedAfter);
    EXPECT_EQ (slot.isOn(), c.onAfter);
}

// Stored false gives two results: an unlocked slot sees no change and plays on, while a locked
// slot is unlocked and so stops. Stored true locks a running slot without interrupting it.
INSTANTIATE_TEST_SUITE_P (Table, FxRowLock,
                          ::testing::Values (LockCase { "unlockedRunningStaysOn", false, false, false, true },
                                             LockCase { "lockedIsReleasedAndOff", true, false, false, false },
                                             LockCase { "storedLockLatches", false, true, true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Links a kind chosen beforehand with the kind expected after a row with an unusual effect id is
// attached.
struct EffectIdCase
{
    const char* name;
    // Not 0 in any case of the table, so a slot that falls back to kind 0 can be told from one
    // that kept its kind.
    int kindBefore;
    int kindAfter; // -1: the kind before
};

class FxRowEffectId : public ::testing::TestWithParam<EffectIdCase>
{
};

/** The stored effect id of each case: a name no longer in the list, no effect (NULL), the
    effects table's first row, whose name is empty. */
std::int64_t storedEffectIdFor (const std::string& caseName)
{
    if (caseName == "unknownName")
        return effectIdOf ("NO SUCH EFFECT KIND");
    if (caseName == "emptyName")
    {
        const auto emptyRow = rowItem ("effects", 0);
        // EXPECT is used because ASSERT macros return without a value and cannot stand in a
        // function that returns an id. The test therefore goes on after a failure, and the next
        // line has to check for null again.
        EXPECT_NE (emptyRow, nullptr);
        EXPECT_TRUE (emptyRow != nullptr && emptyRow->getValue ("name").toString().isEmpty());
        return 0;
    }
    return -1;
}

// A name the list does not know sends the slot to kind 0, whereas a row with no effect, or with
// the table's first row, leaves the kind as it was.
TEST_P (FxRowEffectId, AStoredEffectMapsToAKindOrLeavesTheKind)
{
    const auto& c = GetParam();
    FxRig setup;
    const auto rows = makeEffectRows ("IdPack");
    storeEffectSettings (columnTable, rows.columns[2], storedEffectIdFor (c.name), 0.5, 0.5, false);
    auto& slot = setup.slot (3);
    slot.selectEffect (c.kindBefore);
    ASSERT_EQ (slot.getEffectKind(), c.kindBefore);

    ASSERT_TRUE (attachColumn (setup, 3, rows.columns[2]));
    // With kindAfter 0 (unknownName) the slot must show 0, since 0 counts as a real kind. With -1
    // (noEffect) the expected value is kindBefore, here 2.
    EXPECT_EQ (slot.getEffectKind(), c.kindAfter >= 0 ? c.kindAfter : c.kindBefore);
}

INSTANTIATE_TEST_SUITE_P (Table, FxRowEffectId,
                          ::testing::Values (EffectIdCase { "unknownName", 2, 0 }, EffectIdCase { "noEffect", 2, -1 },
                                             EffectIdCase { "emptyName", 1, -1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (FxRows, SettersWriteTheRowWithTheDelayedSave)
{
    FxRig setup;
    const auto kinds = setup.kindNames();
    const auto rows = makeEffectRows ("SavePack");
    ASSERT_TRUE (attachColumn (setup, 1, rows.columns[0]));

    // From a control thread: the row is written on the message thread.
    std::thread controller ([&] {
        setup.perform (FxRig::slotAddress (1, Fx::selectFxControl), ControlAction (ControlAction::SetInteger, ControlValue::integer (1)));
        setup.perform (FxRig::slotAddress (1, Fx::paramXControl), ControlAction (ControlAction::SetNormal, ControlValue::normal (0.2)));
        setup.perform (FxRig::slotAddress (1, Fx::paramYControl), ControlAction (ControlAction::SetNormal, ControlValue::normal (0.9)));
        setup.perform (FxRig::slotAddress (1, Fx::lockControl), ControlAction (ControlAction::SetLogic, ControlValue::logic (true)));
    });
    // Joining first makes sure all four changes have been handed over before settle() runs the
    // message thread's queue.
    controller.join();
    setup.settle();
    // The row has its new values by now, but the database still holds the old X until the save
    // timer fires.
    EXPECT_NE (static_cast<double> (storedValue (columnTable, rows.columns[0], "effectXParam")), 0.2) << "saved later, not at once";

    // Ten milliseconds past the delay, so the save is certainly due. The rig moves the timers on,
    // and the test does not wait in real time.
    setup.rig.advanceTimers (samples::CollectionGenericElement::defaultSaveDelayMs + 10);
    // The control was given index 1, and the row must hold the effects-table id of that kind, not
    // the index.
    EXPECT_EQ (static_cast<juce::int64> (storedValue (columnTable, rows.columns[0], "effectId")), effectIdOf (kinds[1]));
    EXPECT_EQ (static_cast<double> (storedValue (columnTable, rows.columns[0], "effectXParam")), 0.2);
    EXPECT_EQ (static_cast<double> (storedValue (columnTable, rows.columns[0], "effectYParam")), 0.9);
    EXPECT_TRUE (static_cast<bool> (storedValue (columnTable, rows.columns[0], "effectLockParam")));
}

// The slot's own delayed save comes back as a reload of its row: it re-posts nothing, tells
// no listener, and does not undo a change a controller made just before it.
TEST (FxRows, TheSlotsOwnSaveNeitherRepostsNorUndoesALaterChange)
{
    FxRig setup;
    const auto rows = makeEffectRows ("OwnSavePack");
    auto& slot = setup.slot (1);
    ASSERT_TRUE (attachColumn (setup, 1, rows.columns[0]));
    std::vector<std::string> log;
    // Writes each listener call into log under the label L, so a call for X on slot 1 reads
    // "L:x1=0.800".
    SlotCalls calls (log, "L");
    slot.addListener (&calls);

    // Made on the message thread, so the row takes 0.4 at once and its delayed save is now
    // pending.
    slot.setX (0.4);
    setup.settle();
    // Posts and listener calls from attaching and from the first change are dropped, so the counts
    // below concern the second change alone.
    setup.log.clear();
    log.clear();
    // A controller moves X again; its row write waits for the message thread.
    std::thread controller ([&] { slot.setX (0.8); });
    // There is no settle() between this join and the timers. The row write of 0.8 must still be
    // waiting when the save of 0.4 fires, or the conflict under test would not arise.
    controller.join();
    setup.rig.advanceTimers (samples::CollectionGenericElement::defaultSaveDelayMs + 10);
    EXPECT_EQ (static_cast<double> (storedValue (columnTable, rows.columns[0], "effectXParam")), 0.4);
    EXPECT_EQ (slot.getX(), 0.8) << "the save's reload kept the controller's value";

    setup.settle();
    EXPECT_EQ (log, (std::vector<std::string> { "L:x1=0.800" }));
    const auto posts = setup.posted (FxRig::slotAddress (1, Fx::paramXControl));
    // Exactly one post: a second would mean that the reload after the save had posted X again.
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_EQ (posts[0].getNormal(), 0.8);
    EXPECT_TRUE (setup.posted (FxRig::slotAddress (1, Fx::selectFxControl)).empty());
    // The write of 0.8 reached the row in settle() and started a delay of its own, so a second
    // wait is needed before the database shows it.
    setup.rig.advanceTimers (samples::CollectionGenericElement::defaultSaveDelayMs + 10);
    EXPECT_EQ (static_cast<double> (storedValue (columnTable, rows.columns[0], "effectXParam")), 0.8);
    // The listener is a local declared after the rig and is destroyed before it, so the slot must
    // let go of it first.
    slot.removeListener (&calls);
}

// Takes the master through three sources in turn: the pack's default session, another session made
// the default, and the first one again after the other is deleted. The two rows differ in kind, X,
// Y and lock, so each step shows which row is in use.
TEST (FxRows, TheMasterFollowsThePacksDefaultSession)
{
    FxRig setup;
    const auto kinds = setup.kindNames();
    const auto rows = makeEffectRows ("MasterPack");
    storeEffectSettings (sessionTable, rows.sessionId, effectIdOf (kinds[1]), 0.2, 0.4, false);
    // Inserted as a session that is not the default, so attaching the pack must pass over it.
    const auto other = pack_testing::insertSession (rows.packId, 8, 8, false);
    storeEffectSettings (sessionTable, other, effectIdOf (kinds[2]), 0.6, 0.8, true);

    auto& master = setup.slot (0);
    ASSERT_TRUE (master.attachRow (rowItem (SamplePack::tableName, rows.packId)));
    EXPECT_TRUE (master.hasPackRow());
    EXPECT_EQ (master.getSessionRowId(), rows.sessionId);
    EXPECT_EQ (master.getEffectKind(), 1);
    EXPECT_EQ (master.getX(), 0.2);
    EXPECT_FALSE (master.isLocked());

    // The other session becomes the default: the master moves to it.
    {
        // The default changes through a pack object made here, with no call on the master, which
        // has to notice the change by itself.
        SamplePack pack (rowItem (SamplePack::tableName, rows.packId));
        auto session = pack.findSession (8, 8);
        ASSERT_NE (session, nullptr);
        ASSERT_TRUE (pack.setDefaultSession (*session));
    }
    // The master follows on the message thread some time after the change, so the test pumps
    // messages until the new session id appears.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return master.getSessionRowId() == other; }));
    EXPECT_EQ (master.getEffectKind(), 2);
    EXPECT_EQ (master.getX(), 0.6);
    EXPECT_EQ (master.getY(), 0.8);
    EXPECT_TRUE (master.isLocked());

    // Its row deleted, the master takes the pack's new default.
    ASSERT_TRUE (pack_testing::packDatabase().deleteRows (sessionTable, { { "id", pack_testing::packId64 (other) } }));
    // One session is left in the pack, so it becomes the default again and the master returns to
    // its stored kind 1 and X 0.2.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return master.getSessionRowId() == rows.sessionId; }));
    EXPECT_EQ (master.getEffectKind(), 1);
    EXPECT_EQ (master.getX(), 0.2);

    // The master's own changes go into the default session's row.
    master.setY (0.65);
    master.setLocked (true);
    setup.rig.advanceTimers (samples::CollectionGenericElement::defaultSaveDelayMs + 10);
    EXPECT_EQ (static_cast<double> (storedValue (sessionTable, rows.sessionId, "effectYParam")), 0.65);
    EXPECT_TRUE (static_cast<bool> (storedValue (sessionTable, rows.sessionId, "effectLockParam")));
}

// The row stays attached, but without a mini effect the slot has no settings worth storing. The
// values set below differ from the stored ones, so a write would show.
TEST (FxRows, ASlotWithoutAMiniEffectWritesNothingToItsRow)
{
    FxRig setup;
    const auto rows = makeEffectRows ("NoMiniPack");
    storeEffectSettings (columnTable, rows.columns[1], -1, 0.25, 0.75, false);
    ASSERT_TRUE (attachColumn (setup, 2, rows.columns[1]));
    auto& slot = setup.slot (2);
    slot.setMiniFx (nullptr);

    slot.setLocked (true);
    slot.setX (0.5);
    setup.settle();
    // The wait goes past the save delay on purpose: checked earlier, an unwanted write could still
    // be pending and the test would pass for nothing.
    setup.rig.advanceTimers (samples::CollectionGenericElement::defaultSaveDelayMs + 10);
    EXPECT_FALSE (static_cast<bool> (storedValue (columnTable, rows.columns[1], "effectLockParam")));
    EXPECT_EQ (static_cast<double> (storedValue (columnTable, rows.columns[1], "effectXParam")), 0.25);
}

// The kind list and the effects table may spell a name differently: a name stored in lower
// case still finds its kind.
TEST (FxRows, AnEffectNameStoredInLowerCaseFindsItsKind)
{
    FxRig setup;
    const auto kinds = setup.kindNames();
    ASSERT_GT (kinds.size(), 2u);
    // If the name had no capitals, the lower-case row would equal the ordinary one and the test
    // would prove nothing.
    ASSERT_NE (kinds[2].toLowerCase(), kinds[2]) << "the kind's name has letters in upper case";
    const auto lowerId = pack_testing::packDatabase().insertOrFail ("effects", { { "name", kinds[2].toLowerCase() } });
    ASSERT_GE (lowerId, 0);
    const auto rows = makeEffectRows ("LowerCasePack");
    storeEffectSettings (columnTable, rows.columns[0], lowerId, 0.5, 0.5, false);
    // The slot starts at kind 0, so the 2 seen after attaching can only come from the row.
    ASSERT_EQ (setup.slot (1).getEffectKind(), 0);

    ASSERT_TRUE (attachColumn (setup, 1, rows.columns[0]));
    EXPECT_EQ (setup.slot (1).getEffectKind(), 2);
}

// A kind whose name the effects table does not hold yet is added to it, and the row stores
// the new row's id.
TEST (FxRows, AKindMissingFromTheEffectsTableIsAddedAndStored)
{
    FxRig setup;
    const auto kinds = setup.kindNames();
    ASSERT_GT (kinds.size(), 3u);
    auto& database = pack_testing::packDatabase();
    // Removes the row if an earlier user of the shared database left one; the check below makes
    // sure the name is absent. Names are looked up in upper case here.
    database.deleteRows ("effects", { { "name", kinds[3].toUpperCase() } });
    ASSERT_LT (database.findId ("effects", { { "name", kinds[3].toUpperCase() } }), 0);
    const auto rows = makeEffectRows ("NewEffectPack");
    ASSERT_TRUE (attachColumn (setup, 1, rows.columns[0]));

    setup.slot (1).selectEffect (3);
    setup.settle();
    setup.rig.advanceTimers (samples::CollectionGenericElement::defaultSaveDelayMs + 10);
    const auto storedId = static_cast<juce::int64> (storedValue (columnTable, rows.columns[0], "effectId"));
    const auto added = database.findId ("effects", { { "name", kinds[3].toUpperCase() } });
    // A negative id means not found. Without this check, two failed lookups could compare equal
    // further down.
    ASSERT_GE (added, 0);
    EXPECT_EQ (storedId, added);
}

// A pack none of whose sessions is the default: the master takes the first session and the
// pack keeps it as its default.
TEST (FxRows, APackWithoutADefaultSessionGivesTheMasterItsFirstSession)
{
    FxRig setup;
    const auto kinds = setup.kindNames();
    const auto packId = pack_testing::insertPack ("NoDefaultPack", 120.0);
    const auto first = pack_testing::insertSession (packId, 4, 4, false);
    const auto second = pack_testing::insertSession (packId, 8, 8, false);
    // Only the first session is given these settings, so kind 1 and X 0.3 also prove which session
    // was taken.
    storeEffectSettings (sessionTable, first, effectIdOf (kinds[1]), 0.3, 0.7, false);

    auto& master = setup.slot (0);
    ASSERT_TRUE (master.attachRow (rowItem (SamplePack::tableName, packId)));
    setup.settle();
    EXPECT_EQ (master.getSessionRowId(), first);
    EXPECT_EQ (master.getEffectKind(), 1);
    EXPECT_EQ (master.getX(), 0.3);
    // The new default flag goes through the same delayed save as the effect settings, so it
    // reaches the database only after the wait.
    setup.rig.advanceTimers (samples::CollectionGenericElement::defaultSaveDelayMs + 10);
    EXPECT_TRUE (static_cast<bool> (storedValue (sessionTable, first, "isDefault")));
    EXPECT_FALSE (static_cast<bool> (storedValue (sessionTable, second, "isDefault")));
}

TEST (FxRows, AnotherTableDropsEveryRow)
{
    FxRig setup;
    const auto rows = makeEffectRows ("DropPack");
    auto& master = setup.slot (0);
    auto& column = setup.slot (1);
    ASSERT_TRUE (master.attachRow (rowItem (SamplePack::tableName, rows.packId)));
    ASSERT_TRUE (attachColumn (setup, 1, rows.columns[0]));
    // A real session id must be present first, or the -1 expected at the end would say nothing.
    ASSERT_NE (master.getSessionRowId(), -1);

    // A refused row is not ignored: the master answers false and also lets go of the pack row it
    // had. A null row does the same to a column slot.
    EXPECT_FALSE (master.attachRow (rowItem (sessionTable, rows.sessionId)));
    EXPECT_FALSE (column.attachRow (nullptr));
    EXPECT_FALSE (master.hasPackRow());
    EXPECT_EQ (master.getSessionRowId(), -1);
    EXPECT_FALSE (column.hasColumnRow());
}

TEST (FxRows, TheGridsReleaseLeavesTheColumnRows)
{
    FxRig setup;
    const auto rows = makeEffectRows ("ReleasePack");
    ASSERT_TRUE (attachColumn (setup, 1, rows.columns[0]));
    ASSERT_TRUE (attachColumn (setup, 2, rows.columns[1]));
    // One call on the session empties the column slots together, with no attachRow (nullptr) on
    // each of them.
    setup.session().releaseEffectColumnRows();
    EXPECT_FALSE (setup.slot (1).hasColumnRow());
    EXPECT_FALSE (setup.slot (2).hasColumnRow());
}

TEST (FxRows, ARowChangedOnAnotherThreadIsReReadOnTheMessageThread)
{
    FxRig setup;
    const auto rows = makeEffectRows ("ThreadPack");
    auto& slot = setup.slot (1);
    ASSERT_TRUE (attachColumn (setup, 1, rows.columns[0]));
    std::vector<std::string> log;
    SlotCalls calls (log, "L");
    slot.addListener (&calls);
    // Kept rather than assumed, because these rows were made without storing effect settings of
    // the test's own.
    const double before = slot.getX();

    // An import job's statement: the row reloads on the job's thread.
    std::thread job ([&] {
        juce::NamedValueSet values;
        values.set ("effectXParam", 0.35);
        pack_testing::packDatabase().update (columnTable, values, { { "id", pack_testing::packId64 (rows.columns[0]) } });
    });
    job.join();
    // The job has ended but no messages have been pumped since, so a changed X here could only
    // have been set on the job's thread.
    EXPECT_EQ (slot.getX(), before) << "nothing is applied on the job's thread";

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return slot.getX() == 0.35; }));
    setup.settle();
    EXPECT_TRUE (calls.onMessageThread);
    const auto posts = setup.posted (FxRig::slotAddress (1, Fx::paramXControl));
    ASSERT_FALSE (posts.empty());
    EXPECT_EQ (posts.back().getNormal(), 0.35);
    slot.removeListener (&calls);
}

// With the audio running, a new effect is heard from the next block on, and X and Y given
// before then wait for it. A stored row applied at once (as a pack load does) must come back
// whole, and its values must stay in the row.
TEST (FxRows, ARowAppliedWhileTheAudioRunsComesBackWholeAndStaysStored)
{
    FxRig setup;
    setup.rig.prepare();
    // Blocks are rendered before the row is attached, so the change of effect meets running audio
    // and has to wait for a block.
    setup.rig.renderBlocks (2);
    const auto kinds = setup.kindNames();
    ASSERT_GE (kinds.size(), 3u);
    const auto rows = makeEffectRows ("RunningPack");
    storeEffectSettings (columnTable, rows.columns[0], effectIdOf (kinds[2]), 0.8, 0.3, true);

    auto& slot = setup.slot (1);
    ASSERT_TRUE (setup.slot (1).attachRow (rowItem (columnTable, rows.columns[0])));
    // Each round renders blocks so the switch of effect can be taken, then runs the message thread
    // so that X and Y held back during the switch are applied. Several rounds leave room for any
    // step that triggers another.
    for (int round = 0; round < 4; ++round)
    {
        setup.rig.renderBlocks (2);
        setup.settle();
        quelbrane_testing::pumpFor (120);
    }
    EXPECT_EQ (slot.getEffectKind(), 2);
    EXPECT_DOUBLE_EQ (slot.getX(), 0.8);
    EXPECT_DOUBLE_EQ (slot.getY(), 0.3);
    EXPECT_TRUE (slot.isOn());
    // What the skin shows last is what the slot holds.
    EXPECT_DOUBLE_EQ (setup.posted (FxRig::slotAddress (1, Fx::paramXControl)).back().getNormal(), 0.8);
    EXPECT_DOUBLE_EQ (setup.posted (FxRig::slotAddress (1, Fx::paramYControl)).back().getNormal(), 0.3);

    // Values lost during the switch would be written back to the row by this save, so the database
    // is checked as well as the slot.
    setup.rig.advanceTimers (samples::CollectionGenericElement::defaultSaveDelayMs + 10);
    setup.settle();
    EXPECT_DOUBLE_EQ (static_cast<double> (storedValue (columnTable, rows.columns[0], "effectXParam")), 0.8);
    EXPECT_DOUBLE_EQ (static_cast<double> (storedValue (columnTable, rows.columns[0], "effectYParam")), 0.3);
}
} // namespace fx_rows_test
