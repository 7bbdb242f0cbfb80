/*
 * Checks how a controller takes over a control whose value differs from its own position, and how
 * listeners are told meanwhile. A command goes through apply to the centre, which either sets the
 * fader or leaves it alone; notices reach the listener only while the message loop is pumped.
 * Calling queueTakeOverState directly exercises the notices and their timers without a command.
 * The bank is installed as root so that the addresses lead to the same faders that apply hands
 * over.
 */
#include "CentreTestSupport.h"

namespace control
{
using namespace centre_testing;

namespace
{
/** A normal-value control as an engine object would give one. */
class FakeFader : public NormalValueControl
{
public:
    // Control is a virtual base, so this most derived class has to construct it itself.
    FakeFader() : Control (ControlValue::Normal) {}
    void setNormal (double v) override
    {
        value = v;
        ++sets;
    }
    double getNormal() override { return value; }

    // The tests count on this start value: 0.5 from a controller means equal, and 0.1 means far
    // away.
    std::atomic<double> value { 0.5 };
    int sets = 0;
};

/** Reaches the faders through the chain, as a controlled object would. */
class FaderBank : public FakeControllable
{
public:
    // Addresses in the map answer with the fader's present value; others fall back to the values
    // stored in the base.
    bool getControlValue (const ControlAddress& address, ControlValue& value) override
    {
        const auto found = faders.find (address);
        if (found == faders.end())
            return FakeControllable::getControlValue (address, value);
        value.clear();
        found->second->getValue (value);
        return true;
    }

    // Pointers are not owned; the fixture holds both the bank and the faders.
    std::map<ControlAddress, FakeFader*> faders;
};

// The tag tells one controller movement from another; the tests use 1 unless they want a different
// source.
ControlCommand takeOver (const ControlAddress& address, double value, int32_t tag = 1)
{
    return ControlCommand (address, ControlAction (ControlAction::SetNormalTakeOver, ControlValue::normal (value), tag));
}

class TakeOverTest : public CentreTest
{
protected:
    void SetUp() override
    {
        bank.faders[ctl (3, 1, 1)] = &faders[0];
        bank.faders[ctl (3, 1, 2)] = &faders[1];
        bank.faders[ctl (3, 1, 3)] = &faders[2];
        centre->setRootControllable (&bank);
        centre->addTakeOverListener (&notices);
    }

    void TearDown() override
    {
        centre->removeTakeOverListener (&notices);
        CentreTest::TearDown();
    }

    // The fader and the command's address are passed separately, so the caller must match them:
    // index 0 goes with number 1, index 1 with number 2.
    void apply (int fader, const ControlCommand& command)
    {
        ControlValue stored;
        centre->applyNormalAction (faders[fader], command, stored);
    }

    FaderBank bank;
    FakeFader faders[3];
    TakeOverNotices notices;
};
} // namespace

TEST_F (TakeOverTest, WithTakeOverDisabledTheControlIsSetAtOnce)
{
    ASSERT_FALSE (centre->isTakeOverEnabled());
    apply (0, takeOver (ctl (3, 1, 1), 0.1));
    EXPECT_DOUBLE_EQ (faders[0].value.load(), 0.1);
    // Notices arrive through the message loop, so without this pumping an empty list would prove
    // nothing.
    quelbrane_testing::pumpFor (20);
    EXPECT_TRUE (notices.seen.empty());
}

TEST_F (TakeOverTest, AFarControllerLeavesTheControlAndIsToldUntilItCatchesUp)
{
    centre->enableTakeOver();
    apply (0, takeOver (ctl (3, 1, 1), 0.1));
    EXPECT_DOUBLE_EQ (faders[0].value.load(), 0.5) << "0.1 is far from 0.5";
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return notices.seen.size() == 1; }));
    EXPECT_EQ (notices.seen[0].address, ctl (3, 1, 1));
    EXPECT_EQ (notices.seen[0].controllerValue, ControlValue::normal (0.1));
    EXPECT_EQ (notices.seen[0].controlValue, ControlValue::normal (0.5));

    // Moving past the control's value picks it up.
    apply (0, takeOver (ctl (3, 1, 1), 0.7));
    EXPECT_DOUBLE_EQ (faders[0].value.load(), 0.7);
    apply (0, takeOver (ctl (3, 1, 1), 0.72));
    EXPECT_DOUBLE_EQ (faders[0].value.load(), 0.72);

    // 1000 ms after the last mismatch the controller counts as caught up.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return notices.seen.size() == 2; }));
    // The closing notice carries the values at the time it is sent, 0.72 on both sides, and not
    // those of the mismatch that started the wait.
    EXPECT_EQ (notices.seen[1].controllerValue, ControlValue::normal (0.72));
    EXPECT_EQ (notices.seen[1].controlValue, ControlValue::normal (0.72));
}

TEST_F (TakeOverTest, OtherNormalActionsApplyPlainlyAndResetTheTakeOverState)
{
    centre->enableTakeOver();
    // A plain set applies although 0.2 is as good as far from 0.5, and the add then works on the
    // new value: 0.2 + 0.1. The sum is compared with a tolerance because it is not exact in
    // binary.
    apply (0, ControlCommand (ctl (3, 1, 1), ControlAction (ControlAction::SetNormal, ControlValue::normal (0.2))));
    EXPECT_DOUBLE_EQ (faders[0].value.load(), 0.2);
    apply (0, ControlCommand (ctl (3, 1, 1), ControlAction (ControlAction::AddNormal, ControlValue::normal (0.1))));
    EXPECT_NEAR (faders[0].value.load(), 0.3, 1e-12);
    apply (0, takeOver (ctl (3, 1, 1), 0.9, 5));
    EXPECT_DOUBLE_EQ (faders[0].value.load(), 0.3) << "another tag: only a value near the control applies";
    // Only 0.001 away from the control, so it is accepted without having to cross it.
    apply (0, takeOver (ctl (3, 1, 1), 0.301, 5));
    EXPECT_DOUBLE_EQ (faders[0].value.load(), 0.301);
}

TEST_F (TakeOverTest, AnEqualNoticeReachesListenersAndStartsNoTimer)
{
    // The fader also stands at 0.5, so there is no mismatch to wait out.
    centre->queueTakeOverState (ctl (3, 1, 1), ControlValue::normal (0.5));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return notices.seen.size() == 1; }));
    EXPECT_EQ (notices.seen[0].controlValue, ControlValue::normal (0.5));
    EXPECT_TRUE (centre->getTakeOverTimerIds().empty());
}

TEST_F (TakeOverTest, TimerIdsCountFromZeroAndStartAgainWhenTheTableEmpties)
{
    // Four calls but three notices: the first two share an address and no pumping happens between
    // them, so 0.2 replaces 0.1.
    centre->queueTakeOverState (ctl (3, 1, 1), ControlValue::normal (0.1));
    centre->queueTakeOverState (ctl (3, 1, 1), ControlValue::normal (0.2));
    centre->queueTakeOverState (ctl (3, 1, 2), ControlValue::normal (0.1));
    centre->queueTakeOverState (ctl (3, 1, 3), ControlValue::normal (0.1));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return notices.seen.size() == 3; }));
    EXPECT_EQ (notices.seen[0].controllerValue, ControlValue::normal (0.2)) << "one queued notice per address, the latest values";
    EXPECT_EQ (centre->getTakeOverTimerIds(), (std::vector<int32_t> { 0, 1, 2 }));

    // Catching up (equal values) removes an address's timer.
    centre->queueTakeOverState (ctl (3, 1, 2), ControlValue::normal (0.5));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return notices.seen.size() == 4; }));
    EXPECT_EQ (centre->getTakeOverTimerIds(), (std::vector<int32_t> { 0, 2 }));
    // The ids in use are 0 and 2, so the next is 2 + 1 = 3; the freed 1 is not filled again.
    centre->queueTakeOverState (ctl (3, 1, 2), ControlValue::normal (0.9));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return notices.seen.size() == 5; }));
    EXPECT_EQ (centre->getTakeOverTimerIds(), (std::vector<int32_t> { 0, 2, 3 })) << "the highest id plus one";

    // Three equal values bring the notices from 5 to 8 and remove the remaining timers, which
    // empties the table.
    for (auto address : { ctl (3, 1, 1), ctl (3, 1, 2), ctl (3, 1, 3) })
        centre->queueTakeOverState (address, ControlValue::normal (0.5));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return notices.seen.size() == 8; }));
    EXPECT_TRUE (centre->getTakeOverTimerIds().empty());
    // With the table empty there is no highest id to go on from, so numbering begins at 0 again.
    centre->queueTakeOverState (ctl (3, 1, 3), ControlValue::normal (0.0));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return notices.seen.size() == 9; }));
    EXPECT_EQ (centre->getTakeOverTimerIds(), (std::vector<int32_t> { 0 }));
}
} // namespace control
