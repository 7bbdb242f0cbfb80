/*
 * Checks what the centre does before, during and after its registration thread runs. The first
 * registration stays open until finishRegistration is called, which gives the tests a window in
 * which states, refreshes and take-over notices must be held back. After that a later registration
 * ends by itself. The last tests overfill the hold and destroy the centre while work is still
 * queued.
 */
#include "CentreTestSupport.h"

namespace control
{
using namespace centre_testing;

namespace
{
using RegistrationTest = CentreTest;
}

TEST_F (RegistrationTest, RegisteredControlsJoinTheCatalogueAndAppControlsTheCommandManager)
{
    FakeControllable pads;
    pads.addControl (describe (ctl (3, 1, 1), "Pads", "Play"));
    auto appDescription = describe (app (0x2001), "Application", "Open", In, ControlValue::Trigger);
    appDescription.description = "Opens a set";
    // Switched off so that the command manager's entry has a flag to show; the last check looks
    // for it there.
    appDescription.learnLive = false;
    pads.addControl (appDescription);
    auto wide = describe (ctl (3, 1, 2), "Pads", "Volume", InOut);
    wide.instanceWide = true;
    pads.addControl (wide);

    registerAll ({ &pads });

    // All three controls are in the catalogue, the app command included. It appears in the command
    // manager as well, not instead.
    EXPECT_EQ (centre->getNumControls(), 3);
    ControlDescription d;
    ASSERT_TRUE (centre->findControlDescription (ctl (3, 1, 2), d));
    EXPECT_EQ (d.direction, Out) << "an instance-wide control is an output unless asked for every instance";
    ASSERT_TRUE (centre->findControlDescription (ctl (3, 0xFF, 2), d));
    EXPECT_EQ (d.direction, Out) << "the catalogue already holds it as an output";

    auto* command = centre->getCommandManager().getCommandForID (0x2001);
    ASSERT_NE (command, nullptr);
    EXPECT_EQ (command->shortName, "Open");
    EXPECT_EQ (command->description, "Opens a set");
    EXPECT_EQ (command->categoryName, "Application");
    EXPECT_NE (command->flags & Controllable::notLearnLiveFlag, 0);
}

// A listener may be added too early or too late. One added during registration is called once at
// the end, from the message thread; one added afterwards is called within the add itself.
TEST_F (RegistrationTest, TheListenerIsToldOnTheMessageThreadWhenRegistrationEnds)
{
    FakeControllable pads;
    pads.addControl (describe (ctl (3, 1, 1), "Pads"));
    RegistrationListener early, late;

    early.controllablesRegistered();
    // Clears the count left by the direct call above, so that the later checks see only calls made
    // by the centre.
    early.calls = 0;
    centre->registerControllable (&pads);
    ASSERT_TRUE (centre->isRegistrationThreadRunning());
    centre->addRegisterControllableListener (&early);
    EXPECT_EQ (early.calls.load(), 0) << "waits while the thread runs";

    centre->finishRegistration();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return early.calls.load() == 1; }));
    EXPECT_TRUE (early.onMessageThread);
    EXPECT_EQ (centre->getNumControls(), 1);

    centre->addRegisterControllableListener (&late);
    EXPECT_EQ (late.calls.load(), 1) << "after the end a listener is told at once";
    // Pumps a little longer to catch a second call; the count for the early listener must stay at
    // 1.
    quelbrane_testing::pumpFor (20);
    EXPECT_EQ (early.calls.load(), 1);
}

// Nothing calls finishRegistration for the second batch, since registerAll has already ended the
// opening phase.
TEST_F (RegistrationTest, ALaterRegistrationRunsOneBatchAndEndsByItself)
{
    FakeControllable first, second;
    first.addControl (describe (ctl (3, 1, 1), "Pads"));
    second.addControl (describe (ctl (4, 1, 1), "Fx"));
    registerAll ({ &first });

    RegistrationListener listener;
    centre->registerControllable (&second);
    // The batch may be over before this line runs. The listener is then told at once, otherwise at
    // the end, so the count reaches 1 either way.
    centre->addRegisterControllableListener (&listener);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.calls.load() == 1; }));
    EXPECT_FALSE (centre->isRegistrationThreadRunning());
    EXPECT_EQ (centre->getNumControls(), 2);
}

// The first state is posted before anything is registered and the second after registration has
// ended. Neither falls into the window where states are held, so both go out without further help.
TEST_F (RegistrationTest, StatesPostedBeforeRegistrationOrAfterItEndsAreDelivered)
{
    RecordingStateListener listener;
    FakeControllable pads;
    pads.setValue (ctl (3, 1, 1), ControlValue::normal (0.0));
    centre->setRootControllable (&pads);
    centre->addStateChangeListener (&listener);
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::normal (0.25)));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() == 1; }));
    EXPECT_TRUE (listener.onStateThread);

    registerAll ({ &pads });
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::normal (0.5)));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() == 2; }));
    centre->removeStateChangeListener (&listener);
}

// Fills the window with ten states, a refresh and a take-over notice, and expects none of them out
// before the end. Afterwards there are 11 states: the ten posted ones in order, then the one from
// the refresh.
TEST_F (RegistrationTest, StatesRefreshesAndTakeOverNoticesDuringRegistrationWaitForItsEnd)
{
    RecordingStateListener listener;
    centre->addStateChangeListener (&listener);
    struct TakeOvers : ControlCenter::TakeOverListener
    {
        void takeOverStateChanged (const ControlAddress&, const ControlValue&, const ControlValue&) override { ++calls; }
        int calls = 0;
    } takeOvers;
    centre->addTakeOverListener (&takeOvers);

    FakeControllable pads;
    pads.addControl (describe (ctl (3, 1, 1), "Pads", "Level", Out), ControlValue::normal (0.75));
    centre->setRootControllable (&pads);
    centre->registerControllable (&pads);
    ASSERT_TRUE (centre->isRegistrationThreadRunning());

    // Each state carries its own number, so both a lost one and a swapped pair would show.
    for (int i = 0; i < 10; ++i)
        centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (i)));
    centre->refreshStates (7);
    centre->queueTakeOverState (ctl (3, 1, 1), ControlValue::normal (0.1));
    quelbrane_testing::pumpFor (30);
    EXPECT_EQ (listener.count(), 0) << "held, not delivered, while registering";
    EXPECT_EQ (takeOvers.calls, 0);
    // The refresh adds nothing to this count yet, because it is held as a request and reads the
    // control's value only when it runs.
    EXPECT_EQ (centre->getNumUndeliveredStates(), 10);

    centre->finishRegistration();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() == 11 && takeOvers.calls == 1; }));
    const auto states = listener.copy();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (states[(size_t) i].getValue(), ControlValue::integer (i)) << "none dropped, posting order kept";
    EXPECT_EQ (states[10].getValue(), ControlValue::normal (0.75)) << "the refresh ran after the end";
    EXPECT_EQ (states[10].getSource(), 7);
    centre->removeTakeOverListener (&takeOvers);
    centre->removeStateChangeListener (&listener);
}

// Holding states must not use memory without limit. What does not fit is dropped and counted, and
// the control's current value is sent after the end to make up for the loss.
TEST_F (RegistrationTest, StatesHeldWhileRegisteringAreBoundedAndTheLatestValuesFollowTheEnd)
{
    RecordingStateListener listener;
    centre->addStateChangeListener (&listener);
    FakeControllable pads;
    pads.addControl (describe (ctl (3, 1, 1), "Pads", "Level", Out), ControlValue::normal (0.75));
    centre->setRootControllable (&pads);
    centre->registerControllable (&pads);
    ASSERT_TRUE (centre->isRegistrationThreadRunning());

    // Far more than the hold takes: what it cannot take is counted, not kept.
    constexpr int hold = ControlCenter::maxHeldStates + 2 * ControlCenter::ringCapacity;
    // Three times the upper bound, so at least two thirds of the posts have to be dropped.
    constexpr int total = hold * 3;
    int mostHeld = 0;
    for (int i = 0; i < total; ++i)
    {
        centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::normal (i / (double) total)));
        mostHeld = std::max (mostHeld, centre->getNumUndeliveredStates());
    }
    EXPECT_LE (mostHeld, hold);
    // Nothing is delivered while registering, so each post is either held or dropped and the two
    // counts must add up to the total.
    EXPECT_EQ (centre->getNumDroppedStates(), total - mostHeld);

    centre->finishRegistration();
    // Waits until the last state received is 0.75, the value the control itself holds. Checking
    // for an empty queue alone could stop before that closing value was sent.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        return ! centre->isRegistrationThreadRunning() && centre->getNumUndeliveredStates() == 0
            && listener.count() > 0 && listener.copy().back().getValue() == ControlValue::normal (0.75);
    }, 20000)) << "the current value follows the held states once registration has ended";
    centre->removeStateChangeListener (&listener);
}

// Destroys the centre twice with work still queued: first with registration left open, then during
// ordinary delivery. Returning from the reset is the main thing tested, as a thread that was not
// ended would hang it.
TEST_F (RegistrationTest, ShutdownWhileRegisteringWithStatesQueuedEndsCleanly)
{
    FakeControllable pads;
    pads.addControl (describe (ctl (3, 1, 1), "Pads"));
    // The short sleep slows each delivery, so that posting runs ahead. The listener is not
    // removed, but as a local it outlives both centres, which are reset inside this test.
    struct SlowListener : StateChangeListener
    {
        void controlStateChanged (const ControlState&) override { juce::Thread::sleep (1); }
    } slow;
    centre->addStateChangeListener (&slow);
    for (int i = 0; i < 200; ++i)
        centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (i)));
    centre->registerControllable (&pads);
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::string ("text")));
    centre.reset();
    EXPECT_EQ (ControlCenter::getInstanceWithoutCreating(), nullptr);

    // Delivering with a listener that takes its time, then shutting down.
    centre = std::make_unique<ControlCenter>();
    // Creating the second centre relies on the first having cleared the global instance, which the
    // check before it confirms.
    centre->addStateChangeListener (&slow);
    for (int i = 0; i < 500; ++i)
        centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (i)));
    centre.reset();
    EXPECT_EQ (ControlCenter::getInstanceWithoutCreating(), nullptr);
}
} // namespace control
