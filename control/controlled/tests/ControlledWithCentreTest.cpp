/*
 * Runs a controlled object together with a live control centre: take-over of controller values,
 * publishing of states, and commands sent through the centre. The fixture adds its listeners,
 * makes the pad the root, registers it and waits for the registration thread before a test begins.
 * Commands act on the pad at once, while notices and states reach the listeners later, so the
 * tests pump the message loop before they look at them.
 */
#include "control/centre/ControlCenter.h"
#include "control/centre/tests/CentreTestSupport.h"
#include "control/controllables/MethodControls.h"
#include "control/controlled/Controlled.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <mutex>

namespace control
{
using centre_testing::TakeOverNotices;

namespace
{
/** A pad with outputs that can report a value and one that cannot. */
class ReportingPad : public Controlled
{
public:
    ReportingPad()
    {
        setControlIdentity (ControlFamily (3), ControlInstance (1), "PadColumn");
        // Publishing follows the order of registration, and the publishing test expects gain,
        // level and flash in just this order.
        gainAddress = registerControl (new NormalMethodValueControl<ReportingPad> (*this, &ReportingPad::getGain, &ReportingPad::setGain),
                                       ControlNumber (1), "Gain", "", InOut, false);
        levelAddress = registerControl (new RealMethodOutputControl<ReportingPad> (*this, &ReportingPad::getLevel), ControlNumber (2), "Level",
                                        "", Out, false);
        flashAddress = registerControlWithoutTarget (ControlNumber (3), "Flash", "", false);
        // Declared as an output but given only a setter, so it has no value to report and
        // publishing has to pass over it.
        silentAddress = registerControl (new PolarMethodInputControl<ReportingPad> (*this, &ReportingPad::setBalance), ControlNumber (4),
                                         "Balance", "", Out, false);
        // An input, so publishing leaves it out. No test uses its address, which is why the result
        // is not kept.
        registerControl (new IntegerMethodInputControl<ReportingPad> (*this, &ReportingPad::setStep), ControlNumber (5), "Step", "", In,
                         false);
    }

    /** Called by the centre on its registration thread; publishing from there must post nothing. */
    int getNumControls() override
    {
        // Asking without creating keeps this call from bringing a centre into being. The thread
        // check limits publishing to the registration thread; calls from other threads just return
        // the count.
        if (auto* centre = ControlCenter::getInstanceWithoutCreating(); centre != nullptr && centre->isOnRegistrationThread())
            publishAllStates();
        return Controlled::getNumControls();
    }

    double getGain() const { return gain.load(); }
    void setGain (double g) { gain = g; }
    double getLevel() const { return 0.25; }
    void setBalance (double) {}
    void setStep (int32_t) {}

    ControlAddress gainAddress, levelAddress, flashAddress, silentAddress;
    std::atomic<double> gain { 0.5 };
};

class States : public StateChangeListener
{
public:
    void controlStateChanged (const ControlState& state) override
    {
        // The list is locked for adding and for copying, so a state may arrive while a test is
        // reading.
        const std::lock_guard<std::mutex> lock (statesLock);
        states.push_back (state);
    }

    // Returns a snapshot, so a test checks a list that no longer changes even if more states
    // arrive.
    std::vector<ControlState> copy()
    {
        const std::lock_guard<std::mutex> lock (statesLock);
        return states;
    }

    std::mutex statesLock;
    std::vector<ControlState> states;
};

class ControlledWithCentreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The listeners come first, so that a state posted during registration would be noticed.
        // The publishing test depends on this when it expects an empty list.
        centre->addStateChangeListener (&states);
        centre->addTakeOverListener (&notices);
        centre->setRootControllable (&pad);
        centre->registerControllable (&pad);
        centre->finishRegistration();
        // No test starts while the registration thread may still be calling into the pad.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! centre->isRegistrationThreadRunning(); }));
    }

    void TearDown() override
    {
        // The centre is declared first and would be destroyed last, after the pad and the
        // listeners it points to. Removing the listeners and resetting the centre here ends its
        // use of them while they still exist.
        centre->removeTakeOverListener (&notices);
        centre->removeStateChangeListener (&states);
        centre.reset();
    }

    // The tag tells the sources of take-over commands apart; commands with the same tag count as
    // one controller's movement.
    ControlCommand fromController (int32_t kind, double value, int32_t tag)
    {
        ControlCommand command (pad.gainAddress, ControlAction (kind, ControlValue::normal (value), tag));
        command.setSoftware (false);
        return command;
    }

    std::unique_ptr<ControlCenter> centre = std::make_unique<ControlCenter>();
    ReportingPad pad;
    States states;
    TakeOverNotices notices;
    const Modifiers noModifiers;
};

TEST_F (ControlledWithCentreTest, AFarTakeOverLeavesTheControlAndQueuesOneNoticeUntilACrossingMovesIt)
{
    centre->enableTakeOver();

    // The command is reported as handled although the gain stays put: 0.1 is too far from 0.5 to
    // take over.
    EXPECT_TRUE (pad.performAction (fromController (ControlAction::SetNormalTakeOver, 0.1, 7), noModifiers));
    EXPECT_EQ (0.5, pad.gain.load());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! notices.seen.empty(); }));
    ASSERT_EQ (1u, notices.seen.size());
    EXPECT_EQ (pad.gainAddress, notices.seen[0].address);
    EXPECT_EQ (ControlValue::normal (0.1), notices.seen[0].controllerValue);
    EXPECT_EQ (ControlValue::normal (0.5), notices.seen[0].controlValue);

    // The move from 0.1 to 0.8 under the same tag passes the gain of 0.5, so the controller now
    // takes hold and its value is applied.
    EXPECT_TRUE (pad.performAction (fromController (ControlAction::SetNormalTakeOver, 0.8, 7), noModifiers));
    EXPECT_EQ (0.8, pad.gain.load());
}

TEST_F (ControlledWithCentreTest, ASoftwareSetNormalSetsAtOnceAndResetsTheTakeOverState)
{
    centre->enableTakeOver();
    // Puts the control into a waiting take-over state for tag 7, which the software command below
    // has to clear.
    ASSERT_TRUE (pad.performAction (fromController (ControlAction::SetNormalTakeOver, 0.1, 7), noModifiers));
    ASSERT_EQ (0.5, pad.gain.load());

    // Built without a call of setSoftware, so it counts as a software command and needs no
    // take-over.
    EXPECT_TRUE (pad.performAction (ControlCommand (pad.gainAddress, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.6))),
                                    noModifiers));
    EXPECT_EQ (0.6, pad.gain.load());

    // With the state still at tag 7, a far command of tag 7 would count as
    // coming from the control's own value and apply; after the reset it is
    // a far command of another source and leaves the control.
    EXPECT_TRUE (pad.performAction (fromController (ControlAction::SetNormalTakeOver, 0.95, 7), noModifiers));
    EXPECT_EQ (0.6, pad.gain.load());
}

TEST_F (ControlledWithCentreTest, PublishingPostsEveryOutputThatReportsAValueAndNothingFromTheRegistrationThread)
{
    // The pad published from the registration thread during SetUp.
    quelbrane_testing::pumpFor (50);
    EXPECT_TRUE (states.copy().empty());

    pad.publishAllStates();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return states.copy().size() >= 3; }));
    // Pumping on after the third state gives a surplus one time to arrive; the exact count below
    // would then fail.
    quelbrane_testing::pumpFor (50);

    const auto delivered = states.copy();
    // Three of the five controls are posted: the balance has no value to report and the step is
    // not an output.
    ASSERT_EQ (3u, delivered.size());
    EXPECT_EQ (pad.gainAddress, delivered[0].getAddress());
    EXPECT_EQ (ControlValue::normal (0.5), delivered[0].getValue());
    EXPECT_EQ (pad.levelAddress, delivered[1].getAddress());
    EXPECT_EQ (ControlValue::real (0.25), delivered[1].getValue());
    EXPECT_EQ (pad.flashAddress, delivered[2].getAddress());
    EXPECT_EQ (ControlValue::trigger(), delivered[2].getValue());
}

TEST_F (ControlledWithCentreTest, CommandsThroughTheCentreReachTheControlledRoot)
{
    EXPECT_TRUE (centre->performAction (ControlCommand (pad.gainAddress, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.3))),
                                        noModifiers));
    EXPECT_EQ (0.3, pad.gain.load());

    ControlValue value;
    // Reads back through the centre what was set through it, so the request has to reach the pad's
    // getter as well.
    EXPECT_TRUE (centre->getControlValue (pad.gainAddress, value));
    EXPECT_EQ (ControlValue::normal (0.3), value);

    ControlDescription description;
    EXPECT_TRUE (centre->findControlDescription (pad.levelAddress, description));
    EXPECT_EQ ("Level", description.name);
    EXPECT_EQ ("PadColumn", description.category);
}
} // namespace
} // namespace control
