/*
 * Checks the shared table that remembers the last absolute value a controller sent for an address,
 * so that a state which only repeats it is not treated as new. Commands enter through record, and
 * isNewToController compares a state with the entry. That query also changes the table, since a
 * differing state forgets the entry, so the order of queries matters. The fixture deletes the
 * instance around each test to keep records from leaking into the next.
 */
#include "control/centre/ControlCenter.h"
#include "control/centre/LastControllerCommands.h"

#include <gtest/gtest.h>

#include <thread>

namespace control
{
namespace
{
const ControlAddress fader (ControlFamily (3), ControlInstance (1), ControlNumber (0x12));
// Differs from the fader in its instance alone, so a table keyed on less than the full address
// would mix the two up.
const ControlAddress knob (ControlFamily (3), ControlInstance (2), ControlNumber (0x12));

ControlCommand controllerCommand (const ControlAddress& address, int32_t kind, const ControlValue& argument)
{
    ControlCommand command (address, ControlAction (kind, argument));
    // Marks the command as coming from a controller rather than from software.
    command.setSoftware (false);
    return command;
}

class LastControllerCommandsTest : public ::testing::Test
{
protected:
    // Also deleted beforehand, because a test outside this fixture may have left an instance in
    // the same process.
    void SetUp() override { LastControllerCommands::deleteInstance(); }
    void TearDown() override { LastControllerCommands::deleteInstance(); }

    // Fetched anew at each use: a reference kept across deleteInstance would dangle.
    LastControllerCommands& table() { return LastControllerCommands::getInstance(); }
};

TEST_F (LastControllerCommandsTest, AnAddressWithoutCommandIsNewToController)
{
    EXPECT_TRUE (table().isNewToController (ControlState (fader, ControlValue::normal (0.5))));
}

TEST_F (LastControllerCommandsTest, TheValueJustSentIsNotEchoedUntilADifferentStateIsSeen)
{
    table().record (controllerCommand (fader, ControlAction::SetNormal, ControlValue::normal (0.25)));

    struct Step
    {
        double stateValue;
        bool isNew;
    };

    // The value just sent, a repeat of it, then a different state (which
    // forgets the sent value), then the sent value again, now new.
    const Step steps[] = { { 0.25, false }, { 0.25, false }, { 0.75, true }, { 0.25, true } };

    // One table serves the whole run, so each step depends on the ones before it. The last 0.25 is
    // new only because 0.75 came in between.
    for (const auto& step : steps)
        EXPECT_EQ (step.isNew, table().isNewToController (ControlState (fader, ControlValue::normal (step.stateValue)))) << step.stateValue;
}

TEST_F (LastControllerCommandsTest, OnlyAbsoluteKindsAreRecorded)
{
    struct Case
    {
        int32_t kind;
        ControlValue argument;
        bool recorded;
    };

    const Case cases[] = {
        { ControlAction::SetNormal, ControlValue::normal (0.5), true },
        { ControlAction::SetNormalTakeOver, ControlValue::normal (0.5), true },
        { ControlAction::SetPolar, ControlValue::polar (-0.5), true },
        { ControlAction::AddNormal, ControlValue::normal (0.5), false },
        { ControlAction::SubNormal, ControlValue::normal (0.5), false },
        { ControlAction::SetReal, ControlValue::real (0.5), false },
        { ControlAction::SetLogic, ControlValue::logic (true), false },
        { ControlAction::SetInteger, ControlValue::integer (3), false },
    };

    for (const auto& c : cases)
    {
        // Starts each case empty; otherwise the 0.5 recorded by an earlier case could answer for
        // AddNormal, which is not recorded.
        LastControllerCommands::deleteInstance();
        table().record (controllerCommand (fader, c.kind, c.argument));
        // The state carries the command's own argument, so it can be new only if nothing was
        // recorded.
        EXPECT_EQ (! c.recorded, table().isNewToController (ControlState (fader, c.argument))) << ControlAction::kindName (c.kind);
    }
}

TEST_F (LastControllerCommandsTest, ALaterCommandReplacesTheEarlierOneForItsAddressOnly)
{
    table().record (controllerCommand (fader, ControlAction::SetNormal, ControlValue::normal (0.1)));
    table().record (controllerCommand (knob, ControlAction::SetNormal, ControlValue::normal (0.3)));
    table().record (controllerCommand (fader, ControlAction::SetNormalTakeOver, ControlValue::normal (0.2)));

    EXPECT_FALSE (table().isNewToController (ControlState (fader, ControlValue::normal (0.2))));
    EXPECT_FALSE (table().isNewToController (ControlState (knob, ControlValue::normal (0.3))));
    // 0.1 was sent for the fader, so it is new to the knob. This query comes last because a
    // differing state drops the knob's entry.
    EXPECT_TRUE (table().isNewToController (ControlState (knob, ControlValue::normal (0.1))));
}

TEST_F (LastControllerCommandsTest, DeletingTheInstanceForgetsEveryCommand)
{
    table().record (controllerCommand (fader, ControlAction::SetNormal, ControlValue::normal (0.5)));
    LastControllerCommands::deleteInstance();
    // The same value would not be new if the record had survived.
    EXPECT_TRUE (table().isNewToController (ControlState (fader, ControlValue::normal (0.5))));
}

TEST_F (LastControllerCommandsTest, ConcurrentFirstUseCreatesOneTable)
{
    // SetUp removed the instance, so the eight threads may compete to create it. Each writes only
    // its own element, so the vector needs no lock.
    std::vector<LastControllerCommands*> seen (8, nullptr);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &LastControllerCommands::getInstance(); });

    for (auto& t : threads)
        t.join();

    for (auto* s : seen)
        EXPECT_EQ (seen.front(), s);
}
TEST_F (LastControllerCommandsTest, TheControlCentreDeletesTheTableWhenItGoes)
{
    // Built directly rather than through a getter, yet it must still register as the current
    // instance.
    auto centre = std::make_unique<ControlCenter>();
    EXPECT_EQ (ControlCenter::getInstanceWithoutCreating(), centre.get()) << "the program-owned centre is the one found";
    table().record (controllerCommand (fader, ControlAction::SetNormal, ControlValue::normal (0.5)));
    ASSERT_NE (LastControllerCommands::getInstanceWithoutCreating(), nullptr);

    centre.reset();
    // Asks without creating, because getInstance would build a fresh table and hide whether the
    // old one was deleted.
    EXPECT_EQ (LastControllerCommands::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (ControlCenter::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (table().isNewToController (ControlState (fader, ControlValue::normal (0.5)))) << "a new table on next use";
}
} // namespace
} // namespace control
