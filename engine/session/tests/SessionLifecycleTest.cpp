/*
 * Builds whole sessions on a test rig and checks how they end, and how they start when the sample
 * database is held by another connection. The teardown tests load and play pads, destroy the
 * session, then look at the singleton, the control centre's root and the log of part doubles,
 * which all outlive the session. The locked-database tests use a hook that opens the collection
 * once, closes it and takes an exclusive lock on its file before the session is looked at. The
 * last test is the counterpart with a free database, so the reduced state can be told from the
 * normal one.
 */
#include "database/core/DBInfo.h"
#include "engine/session/DataSourceRegistrar.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace session_lifecycle_test
{
using quelbrane_engine::Session;
using session_rig::SessionTestRig;

// The column counts from 0 but the row from 1, because pad families begin at 6 and instances at 1.
// Column 0, row 1 gives family 6, instance 1, which is the pad that getPad (0, 0) returns.
control::ControlAddress padLaunchAddress (int column, int row1)
{
    // "Play" of a pad; any control number of the pad would do.
    return control::ControlAddress (control::ControlFamily ((std::uint8_t) (column + 6)), control::ControlInstance ((std::uint8_t) row1),
                                    control::ControlSubIndex (0), control::ControlNumber (33));
}

/** Ends the centre's registration and waits until it has told its listeners. */
bool finishRegistration (control::ControlCenter& centre)
{
    // The flag is a plain bool that the pump's condition reads again on each check. The listener
    // lives on this function's stack, so it must be taken off the centre before the function
    // returns.
    struct Told : control::ControlCenter::RegisterControllableListener
    {
        void controllablesRegistered() override { told = true; }
        bool told = false;
    } ended;
    // Added before registration is ended, so that the notification cannot come while nobody is
    // listening.
    centre.addRegisterControllableListener (&ended);
    centre.finishRegistration();
    const bool told = quelbrane_testing::pumpUntil ([&] { return ended.told; });
    // Also reached when the pump gave up, as the result is kept in a local first; otherwise the
    // centre would hold a pointer to a dead object.
    centre.removeRegisterControllableListener (&ended);
    return told;
}

//==============================================================================
TEST (SessionTeardown, NothingOfTheSessionStaysWithTheCentreAndLaterStatesAndCommandsAreHarmless)
{
    SessionTestRig rig;
    auto& centre = *rig.centre;
    ASSERT_EQ (centre.getRootControllable(), rig.session.get());

    // Pads from both grids are loaded and playing, so the teardown meets live audio state and not
    // an idle engine. Column 12 lies past the ten loop columns of the standard build and is
    // therefore a drum pad.
    rig.prepare (256);
    rig.loadPadWav (0, 0, 0.25f);
    rig.loadPadWav (3, 2, 0.25f);
    rig.loadPadWav (12, 4, 0.25f);
    rig.session->getPad (12, 4)->setPlay (true);
    rig.session->getPad (0, 0)->setPlay (true);
    rig.session->getPad (3, 2)->setPlay (true);
    rig.renderBlocks (8);
    rig.advanceTimers (50.0);
    EXPECT_GT (rig.buffer.getMagnitude (0, 0, rig.buffer.getNumSamples()), 0.0f) << "the pads play while the session is torn down";

    // Torn down while the registration thread may still be registering the engine.
    Session::deleteInstance();
    // deleteInstance() has already destroyed the object, so the rig's owner must let go of the
    // pointer without deleting it. Leaving it in place would delete the session a second time when
    // the rig ends.
    rig.session.release();
    EXPECT_EQ (Session::getInstance(), nullptr);
    EXPECT_EQ (centre.getRootControllable(), nullptr);

    // The registration thread's last pass finds nothing of the session left to visit.
    EXPECT_TRUE (finishRegistration (centre));

    const control::Modifiers none;
    // This address belonged to pad (0, 0), which was loaded and playing before. The command has to
    // be refused, and the state posted next is flushed here so that its delivery falls inside the
    // test, while the centre is still alive.
    EXPECT_FALSE (centre.performAction (control::ControlCommand (padLaunchAddress (0, 1), control::ControlAction::trigger()), none));
    centre.postControlState (control::ControlState (padLaunchAddress (0, 1), control::ControlValue::logic (true)));
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    rig.advanceTimers (100.0);
}

TEST (SessionTeardown, RepeatedBuildsAndTeardownsLeaveNothingBehind)
{
    // Even rounds build the standard session and odd ones the video edition, whose grid is only 8
    // by 8. Taking the round modulo 8 keeps the pad inside both: round 9 is a video build and uses
    // pad (1, 1).
    for (int round = 0; round < 20; ++round)
    {
        SessionTestRig rig (round % 2 == 0 ? session_rig::standardSwitches() : session_rig::videoEdition (true));
        rig.prepare (128);
        rig.loadPadWav (round % 8, round % 8, 0.5f, 0.5);
        rig.session->getPad (round % 8, round % 8)->setPlay (true);
        rig.renderBlocks (3);
        rig.session.reset();
        ASSERT_EQ (Session::getInstance(), nullptr) << round;
        ASSERT_EQ (rig.centre->getRootControllable(), nullptr) << round;
        // The index found must equal the size of the log minus one, so this teardown entry is the
        // final one and no part double logs anything after it.
        EXPECT_EQ (rig.parts.log.indexOf ("-ControlLearning1"), static_cast<int> (rig.parts.log.get().size()) - 1) << round;
    }
}

TEST (SessionTeardown, TheMapperRefusesCommandsOnceTeardownHasBegun)
{
    SessionTestRig rig;
    auto& mapper = rig.session->getDeviceMapper();
    const control::Modifiers none;
    // Family 28, instance 1 is the beat clock, here a double that counts its pokes.
    const control::ControlCommand poke (control::ControlAddress (control::ControlFamily (28), control::ControlInstance (1), control::ControlSubIndex (0),
                                                                 control::ControlNumber (session_rig::PartDouble::pokeNumber)),
                                        control::ControlAction::trigger());
    // The accepted poke proves the address is valid, so the refusal after close() can only come
    // from the closing.
    EXPECT_TRUE (rig.centre->performAction (poke, none));
    EXPECT_EQ (rig.parts.beatController->pokes.load(), 1);

    EXPECT_TRUE (mapper.close());
    EXPECT_FALSE (rig.centre->performAction (poke, none));
    // The count is still 1, so the refused command never reached the double.
    EXPECT_EQ (rig.parts.beatController->pokes.load(), 1);
    EXPECT_TRUE (rig.centre->performAction (control::ControlCommand (SessionTestRig::editorAddress(), control::ControlAction::trigger()), none))
        << "what the engine does not own still reaches the main editor";
}

//==============================================================================
/** Holds the database file from a second connection, as another process would. */
class ForeignDatabaseLock
{
public:
    explicit ForeignDatabaseLock (const juce::File& file)
    {
        sqlite3_open (file.getFullPathName().toRawUTF8(), &other);
        // The lock counts as held only if both statements succeed, since sqlite3_exec stops at the
        // first error. Callers assert this flag, because without the lock the tests would examine
        // an ordinary session.
        held = sqlite3_exec (other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ForeignDatabaseLock()
    {
        // With the exclusive locking mode set, ending the transaction does not yet free the file;
        // closing the connection does.
        sqlite3_exec (other, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close (other);
    }
    // A copy would close the same connection twice.
    ForeignDatabaseLock (const ForeignDatabaseLock&) = delete;
    ForeignDatabaseLock& operator= (const ForeignDatabaseLock&) = delete;

    sqlite3* other = nullptr;
    bool held = false;
};

// The hook captures the caller's pointer by reference, so that pointer must exist before the rig
// and outlive it. Declared first, it is also destroyed last, which keeps the file locked through
// the session's teardown.
SessionTestRig::Options lockedDatabaseOptions (std::unique_ptr<ForeignDatabaseLock>& lock)
{
    SessionTestRig::Options options;
    options.beforeSession = [&lock] (SessionTestRig&) {
        auto& samplesCollection = samples::Collection::getInstance();
        samplesCollection.openOrRecover();
        const auto file = samplesCollection.getDatabaseFile();
        // The collection gives up its own connection before the foreign one asks for exclusive
        // access, so the session has to open the file anew and meets the lock.
        samplesCollection.closeDatabase();
        lock = std::make_unique<ForeignDatabaseLock> (file);
    };
    return options;
}

TEST (SessionLockedDatabase, ADatabaseHeldElsewhereLeavesTheSessionReducedButWorking)
{
    // Both builds are tried because the plug-in would normally also have a MIDI device, which must
    // be absent here.
    for (const bool plugin : { false, true })
    {
        std::unique_ptr<ForeignDatabaseLock> lock;
        SessionTestRig rig (plugin ? session_rig::pluginBuild() : session_rig::standardSwitches(), lockedDatabaseOptions (lock));
        ASSERT_TRUE (lock != nullptr && lock->held);
        auto& session = *rig.session;

        EXPECT_TRUE (session.isDatabaseLocked());
        EXPECT_FALSE (session.isMeterTimerRunning());
        EXPECT_EQ (session.getDBInfo(), nullptr);
        EXPECT_EQ (session.getVstMidi(), nullptr) << "no plug-in MIDI device";
        EXPECT_EQ (quelbrane_engine::DataSourceRegistrar::getInstanceWithoutCreating(), nullptr) << "no data-source registrar";
        EXPECT_EQ (session.getStringOutput (4), "BROWSE PACKS");

        // Not a settings listener: a change of the exclusive mode does not reach it.
        rig.settingsManager->setValue (quelbrane_engine::engine_settings::exclusiveColumnMode, settings::PropertyValue (3));
        // The setting was changed to 3, yet the session still answers 1.
        EXPECT_EQ (session.getExclusiveMode(), 1);

        // Still a whole engine that renders and routes commands. No host leads the clock here
        // (the plug-in build's host sync is on until the settings say otherwise).
        rig.processor().setHostClockSync (false);
        rig.prepare (256);
        rig.loadConstantPad (1, 1, 0.5f)->start (false);
        rig.renderBlocks (4);
        EXPECT_GT (rig.buffer.getMagnitude (0, 0, rig.buffer.getNumSamples()), 0.0f) << (plugin ? "plugin" : "standard");
        EXPECT_EQ (rig.centre->getRootControllable(), &session);
    }
}

TEST (SessionLockedDatabase, ALibraryThatCouldNotBeOpenedIsToldToThePerformerAtStart)
{
    std::unique_ptr<ForeignDatabaseLock> lock;
    SessionTestRig rig (session_rig::standardSwitches(), lockedDatabaseOptions (lock));
    ASSERT_TRUE (lock != nullptr && lock->held);

    const auto& collection = samples::Collection::getInstance();
    // Asserted and not just expected, because the lines below index the first alert.
    ASSERT_EQ (rig.windows.alerts.size(), 1u);
    EXPECT_EQ (rig.windows.alerts[0].kind, quelbrane_engine::SessionWindows::AlertKind::warning);
    EXPECT_EQ (rig.windows.alerts[0].title, "Sample library");
    EXPECT_EQ (rig.windows.alerts[0].text, collection.getOpenProblem());
    EXPECT_TRUE (rig.windows.alerts[0].text.contains (rig.temp.folder.getChildFile ("quelbrane.quelbranedb").getFullPathName()))
        << rig.windows.alerts[0].text;
}

TEST (SessionLockedDatabase, AFreeDatabaseIsOpenedAndItsInfoRowRead)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    EXPECT_TRUE (rig.windows.alerts.empty());
    EXPECT_FALSE (session.isDatabaseLocked());
    EXPECT_TRUE (session.isMeterTimerRunning());
    ASSERT_NE (session.getDBInfo(), nullptr);
    // A fresh database has no pack loaded yet, which its info row reports as -1.
    EXPECT_EQ (session.getDBInfo()->getLastLoadedPackId(), -1);
    EXPECT_NE (quelbrane_engine::DataSourceRegistrar::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (rig.temp.folder.getChildFile ("quelbrane.quelbranedb").existsAsFile());
}
} // namespace session_lifecycle_test
