/*
 * Drives the beat clock controller inside a whole test session and checks what it does to the
 * clock, its parameters, its blink and its posted states. Commands go in through the control
 * centre or straight into the controller; their effect is read at once from the clock, while
 * states come back through the message loop into a listener. Time for the timers is moved by hand,
 * so the blink and tap checks count exact milliseconds. A test therefore settles and clears the
 * earlier posts, acts, lets messages run and only then reads the states. The last tests share one
 * controller between command threads, a render loop and the message thread.
 */
#include "control/centre/ControlCenter.h"
#include "control/centre/StateChangeListener.h"
#include "engine/graph/clocks/SessionBeatDevice.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/session/BeatDeviceController.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/tests/PackTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace beat_controller_test
{
using control::ControlAction;
using control::ControlValue;
using quelbrane_engine::BeatDeviceController;

/** The states posted under family 28, in the order they were delivered. */
class BeatClockStates final : public control::StateChangeListener
{
public:
    // Registers in the body, when the mutex and the vector below already exist, so a state
    // delivered straight away finds them ready.
    explicit BeatClockStates (control::ControlCenter& controlCenter) : centre (controlCenter) { centre.addStateChangeListener (this); }
    // Needs the centre to be alive still. ControllerRig declares this listener after its rig, so
    // it is destroyed first.
    ~BeatClockStates() override { centre.removeStateChangeListener (this); }

    // Keeps the control number and the value only; states of other families are dropped, so counts
    // in the tests concern the beat clock alone.
    void controlStateChanged (const control::ControlState& state) override
    {
        if (state.getAddress().getFamily().getValue() != 28)
            return;
        const std::lock_guard<std::mutex> lock (mutex);
        states.emplace_back (static_cast<int> (state.getAddress().getNumber().getValue()), state.getValue());
    }

    // Hands out a copy made under the lock, so a caller can walk through it while further states
    // arrive.
    std::vector<std::pair<int, ControlValue>> all() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return states;
    }

    // Takes no lock of its own: all() takes it, and a std::mutex locked twice by one thread would
    // not work. Order of delivery is kept.
    std::vector<ControlValue> of (int number) const
    {
        std::vector<ControlValue> values;
        for (const auto& [n, value] : all())
            if (n == number)
                values.push_back (value);
        return values;
    }

    // Forgets what has been delivered so far. A state still waiting in the message loop lands
    // after this, which is why callers deliver or pump first.
    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        states.clear();
    }

private:
    control::ControlCenter& centre;
    // Mutable because the const readers lock it too.
    mutable std::mutex mutex;
    std::vector<std::pair<int, ControlValue>> states;
};

/** A whole session built with the program's parts, whose beat clock controller is the one
    under test. */
struct ControllerRig
{
    // Static, as it is called in the constructor's initialiser list before any member exists.
    // Without realParts the cast to BeatDeviceController may find another kind of part.
    static session_rig::SessionTestRig::Options withRealParts()
    {
        session_rig::SessionTestRig::Options options;
        options.realParts = true;
        return options;
    }

    // The rig is built first, as it is declared first, and the controller is then looked up in its
    // session. The cast gives null when the part is of another type; RegistersItsTable asserts
    // that it is not, in both builds.
    explicit ControllerRig (const program::FeatureSwitches& switches = session_rig::standardSwitches())
        : rig (switches, withRealParts()),
          controller (dynamic_cast<BeatDeviceController*> (rig.session->getBeatDeviceController()))
    {
        rig.prepare();
        // With the plug-in build's default, the host would lead the clock.
        rig.processor().setHostClockSync (false);
    }

    // The family, 28, has to agree with the one BeatClockStates filters on, or the tests would
    // wait for states they never record.
    static control::ControlAddress address (int number)
    {
        return control::ControlAddress (control::ControlFamily (28), control::ControlInstance (1), control::ControlSubIndex (0),
                                        control::ControlNumber (static_cast<std::uint16_t> (number)));
    }

    // Takes the same way as a command from outside, through the control centre with its current
    // modifiers, instead of calling the controller. The result says whether the command was
    // accepted, not that it changed anything: under host sync a tempo command returns true and the
    // tempo stays.
    bool perform (int number, const ControlAction& action)
    {
        return rig.centre->performAction (control::ControlCommand (address (number), action), rig.centre->getModifiers());
    }

    bool trigger (int number) { return perform (number, ControlAction (ControlAction::Trigger)); }

    /** Delivers what was posted, and the beat device's pending clock notifications. */
    void deliver()
    {
        // The timers go first, because the notifications they release make further posts, which
        // the waits below then carry to the listeners.
        rig.advanceTimers (quelbrane_engine::SessionBeatDevice::timerIntervalMs);
        // Bounded waits, not a fixed pump: on a loaded machine a post could otherwise land
        // after the caller has cleared the states and count as the next step's.
        quelbrane_testing::flushPostedMessages();
        // An EXPECT and not an ASSERT: a wait that runs out marks the test as failed and the
        // helper still finishes.
        EXPECT_TRUE (quelbrane_testing::waitUntil ([this] { return rig.centre->getNumUndeliveredStates() == 0; }));
        quelbrane_testing::pumpFor (30);
    }

    /** Sets the tempo and lets the clock tell the controller of it. */
    void setTempo (double bpm)
    {
        // The clock tells of changes only: the same tempo again would tell nothing.
        if (std::abs (rig.clock().getTempo() - bpm) < 1e-9)
        {
            // A detour that makes the wanted tempo a change. With the clock at 120 and 120 asked
            // for, it goes to 121, is delivered, and then comes back to 120, so the controller
            // hears of 120.
            controller->setTempo (bpm + 1.0);
            deliver();
        }
        controller->setTempo (bpm);
        deliver();
        // Drops the posts of the tempo and of any detour, so the caller counts only what its own
        // step posts.
        states.clear();
    }

    /** Starts the clock as "StartStop" on does (the processor then keeps it running). */
    void startClock()
    {
        // Both calls are needed: the first sets the state that the next block follows, the second
        // starts the clock now, without waiting for a block.
        controller->setStartStop (true);
        controller->runClock (true);
        quelbrane_testing::pumpFor (20);
        // The start's own posts are forgotten here. The toggle test relies on it when it expects
        // exactly false and then true.
        states.clear();
    }

    // Moves the position under the processor's callback lock, so no block renders halfway through
    // the move. Afterwards the clock no longer counts as free running, which the reset test uses.
    void seekBeats (double beats)
    {
        const juce::ScopedLock hold (rig.processor().getCallbackLock());
        rig.clock().seekBeats (beats);
    }

    // The order of these members matters. The controller belongs to the rig's session, and the log
    // and the states listen to the rig's centre, so the rig has to be built before them and
    // destroyed after them.
    session_rig::SessionTestRig rig;
    BeatDeviceController* const controller;
    pack_testing::SessionStateLog log { *rig.centre };
    BeatClockStates states { *rig.centre };
};

//==============================================================================
struct ExpectedBeatControl
{
    int number;
    const char* name;
    const char* shown;
    std::int32_t type;
    control::ControlDirection direction;
};

// Checks identity, count, order and every described field of the controls, once for each build.
TEST (BeatDeviceControllerControls, RegistersItsTable)
{
    // Row i is compared with control i, so the rows stand in the order of registration. Number 10
    // has to be last: the plug-in build registers 9 controls, and its shorter count simply leaves
    // that row out.
    const ExpectedBeatControl table[] {
        { 1, "StartStop", "Start / Stop", ControlValue::Logic, control::InOut },
        { 2, "ToggleStartStop", "toggle Start / Stop", ControlValue::Trigger, control::In },
        { 3, "ResetClock", "Reset Clock", ControlValue::Trigger, control::In },
        { 4, "Progress", "Progress", ControlValue::Normal, control::Out },
        { 5, "BPM", "BPM", ControlValue::Real, control::InOut },
        { 6, "IncBPM", "Increment BPM by 0.1", ControlValue::Trigger, control::In },
        { 7, "DecBPM", "Decrement BPM by 0.1", ControlValue::Trigger, control::In },
        { 8, "Beat", "Clock Beat", ControlValue::Integer, control::Out },
        { 9, "TapTempo", "Tap Tempo", ControlValue::Trigger, control::In },
        { 10, "AudioInputBPM", "Analyze Audio Input BPM", ControlValue::Logic, control::InOut },
    };
    for (const bool plugin : { false, true })
    {
        SCOPED_TRACE (plugin ? "plug-in" : "standalone");
        ControllerRig setup (plugin ? session_rig::pluginBuild() : session_rig::standardSwitches());
        ASSERT_NE (setup.controller, nullptr) << "the session's parts make it";
        auto& controller = *setup.controller;

        control::ControlFamily family;
        control::ControlInstance instance;
        juce::String familyName;
        controller.getControlIdentity (family, instance, familyName);
        EXPECT_EQ (family.getValue(), 28u);
        EXPECT_EQ (instance.getValue(), 1u);
        EXPECT_EQ (familyName, "BeatClock");

        const int expectedCount = plugin ? 9 : 10;
        ASSERT_EQ (controller.getNumControls(), expectedCount);
        for (int i = 0; i < expectedCount; ++i)
        {
            const auto& expected = table[i];
            SCOPED_TRACE (expected.name);
            control::ControlDescription description;
            ASSERT_TRUE (controller.getControlDescription (i, description));
            EXPECT_EQ (description.address, ControllerRig::address (expected.number));
            EXPECT_EQ (description.name, expected.name);
            EXPECT_EQ (description.description, expected.shown);
            EXPECT_EQ (description.valueType, expected.type);
            EXPECT_EQ (description.direction, expected.direction);
            EXPECT_FALSE (description.hidden);
        }

        // Asking for the analysis takes effect only where its control exists: it reads back true
        // in the standalone build and stays false in the plug-in build.
        controller.setAudioInputBpm (true);
        EXPECT_EQ (controller.isAudioInputBpm(), ! plugin);
    }
}

//==============================================================================
struct BpmCase
{
    // The argument counts for number 5 only, which sets a tempo; 6 and 7 are triggers and their
    // rows carry 0.0. The name becomes part of the test's name, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    int number;
    double argument;
    double startBpm;
    bool audioInput;
    double expectedBpm;
};

class BeatControllerBpm : public ::testing::TestWithParam<BpmCase>
{
};

TEST_P (BeatControllerBpm, TempoCommandsStayWithinTheRangeAndPost)
{
    const auto& c = GetParam();
    ControllerRig setup;
    // The start tempo comes before the analysis is switched on, and both are delivered and
    // cleared, so the states counted below come from the one command alone.
    setup.setTempo (c.startBpm);
    setup.controller->setAudioInputBpm (c.audioInput);
    setup.deliver();
    setup.states.clear();

    const auto action = c.number == BeatDeviceController::bpmControl ? ControlAction (ControlAction::SetReal, ControlValue::real (c.argument))
                                                                       : ControlAction (ControlAction::Trigger);
    ASSERT_TRUE (setup.perform (c.number, action));
    // Read without pumping: the command has changed the clock and the controller by the time it
    // returns. Only the posted state travels through the message loop.
    EXPECT_NEAR (setup.rig.clock().getTempo(), c.expectedBpm, 1e-9);
    EXPECT_NEAR (setup.controller->getBpm(), c.expectedBpm, 1e-9);
    // Holds for each row, also where the analysis was on: a tempo given by hand ends it.
    EXPECT_FALSE (setup.controller->isAudioInputBpm());

    // Waits until the tempo has been posted, then pumps on, so a surplus post would still arrive
    // and spoil the count below.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! setup.states.of (BeatDeviceController::bpmControl).empty(); }));
    quelbrane_testing::pumpFor (30);
    const auto posted = setup.states.all();
    ASSERT_FALSE (posted.empty());
    EXPECT_EQ (posted.back().first, BeatDeviceController::bpmControl);
    EXPECT_NEAR (posted.back().second.getReal(), c.expectedBpm, 1e-9);
    if (c.audioInput)
    {
        // The order is part of the check: first the analysis reported off, then the new tempo, and
        // nothing else.
        ASSERT_EQ (posted.size(), 2u);
        EXPECT_EQ (posted.front(), (std::pair<int, ControlValue> { BeatDeviceController::audioInputBpmControl, ControlValue::logic (false) }))
            << "the analysis goes off first";
    }
    else
    {
        EXPECT_EQ (posted.size(), 1u);
    }
}

// The commands hold the tempo between 20 and 999: 10 becomes 20, 1200 becomes 999. The two rows
// that start on a limit leave the tempo where it was, and the test still wants one tempo state
// posted for them.
INSTANTIATE_TEST_SUITE_P (Table, BeatControllerBpm,
                          ::testing::Values (BpmCase { "BpmBelowTheRange", 5, 10.0, 120.0, false, 20.0 },
                                             BpmCase { "BpmAboveTheRange", 5, 1200.0, 120.0, false, 999.0 },
                                             BpmCase { "BpmInside", 5, 133.5, 120.0, false, 133.5 },
                                             BpmCase { "IncAt120", 6, 0.0, 120.0, false, 120.0 + 0.1 },
                                             BpmCase { "IncAtTheTop", 6, 0.0, 999.0, false, 999.0 },
                                             BpmCase { "DecAtTheBottom", 7, 0.0, 20.0, false, 20.0 },
                                             BpmCase { "DecAt120", 7, 0.0, 120.0, false, 120.0 - 0.1 },
                                             BpmCase { "IncSwitchesTheAnalysisOff", 6, 0.0, 120.0, true, 120.0 + 0.1 }),
                          [] (const ::testing::TestParamInfo<BpmCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST (BeatControllerHostSync, OnlyThePluginBuildLetsTheHostKeepTheTempo)
{
    // The same setting is written in both builds, but only the plug-in build acts on it.
    for (const bool plugin : { false, true })
    {
        SCOPED_TRACE (plugin ? "plug-in" : "standalone");
        ControllerRig setup (plugin ? session_rig::pluginBuild() : session_rig::standardSwitches());
        setup.setTempo (110.0);
        setup.rig.settingsManager->setValue (quelbrane_engine::engine_settings::syncWithHost, settings::PropertyValue (true));
        EXPECT_EQ (setup.controller->isHostSync(), plugin);

        // Both commands are accepted in either build. Standalone, 140 and one step of 0.1 give
        // 140.1; in the plug-in the host keeps the tempo, so it stays at the 110 set before the
        // sync was turned on.
        ASSERT_TRUE (setup.perform (BeatDeviceController::bpmControl, ControlAction (ControlAction::SetReal, ControlValue::real (140.0))));
        ASSERT_TRUE (setup.trigger (BeatDeviceController::incBpmControl));
        EXPECT_NEAR (setup.rig.clock().getTempo(), plugin ? 110.0 : 140.1, 1e-9);

        // The session's own tempo (its tempo parameter, the analysis) is not the performer's.
        setup.controller->setTempo (90.0);
        EXPECT_NEAR (setup.rig.clock().getTempo(), 90.0, 1e-9);

        setup.rig.settingsManager->setValue (quelbrane_engine::engine_settings::syncWithHost, settings::PropertyValue (false));
        EXPECT_FALSE (setup.controller->isHostSync());
    }
}

//==============================================================================
TEST (BeatControllerTap, FourTapsReachTheClock)
{
    // The gaps lie between taps, so three gaps make four taps. Four even taps 500 ms apart give
    // 60000 / 500 = 120 bpm; three taps are too few, and four taps with an 800 ms gap among them
    // are too uneven, so the tempo stays at 100.
    struct TapRun
    {
        std::vector<double> gapsMs;
        bool found;
    };
    for (const auto& run : { TapRun { { 500.0, 500.0, 500.0 }, true }, TapRun { { 500.0, 500.0 }, false },
                             TapRun { { 500.0, 800.0, 500.0 }, false } })
    {
        SCOPED_TRACE (run.gapsMs.size());
        ControllerRig setup;
        setup.setTempo (100.0);
        ASSERT_TRUE (setup.trigger (BeatDeviceController::tapTempoControl));
        for (const double gap : run.gapsMs)
        {
            // The gap passes on the rig's timers and not in real time, so the taps lie exactly
            // this far apart on a busy machine too.
            setup.rig.advanceTimers (gap);
            ASSERT_TRUE (setup.trigger (BeatDeviceController::tapTempoControl));
        }
        // A found tempo is posted through the message loop: wait for it (bounded), then
        // pump on so that a second post would show.
        if (run.found)
        {
            EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! setup.states.of (BeatDeviceController::bpmControl).empty(); }));
        }
        quelbrane_testing::pumpFor (40);
        EXPECT_NEAR (setup.rig.clock().getTempo(), run.found ? 120.0 : 100.0, 1e-6);
        const auto posted = setup.states.of (BeatDeviceController::bpmControl);
        if (run.found)
        {
            // Exactly one post: the taps before the fourth say nothing, and the found tempo is
            // told once.
            ASSERT_EQ (posted.size(), 1u);
            EXPECT_NEAR (posted[0].getReal(), 120.0, 1e-6);
        }
        else
        {
            EXPECT_TRUE (posted.empty());
        }
    }
}

//==============================================================================
struct SpanCase
{
    // Values written to the setting one after the other; an empty list leaves the setting at its
    // default.
    std::vector<int> stored;
    int expectedSpan;
};

class BeatControllerProgressSpan : public ::testing::TestWithParam<SpanCase>
{
};

// Writes the settings in turn, then checks the span both by its code and by the progress it
// produces.
TEST_P (BeatControllerProgressSpan, TheClockBeatsSettingPicksTheSpan)
{
    const auto& c = GetParam();
    ControllerRig setup;
    for (const int value : c.stored)
        setup.rig.settingsManager->setValue (quelbrane_engine::engine_settings::masterClockNumBeats, settings::PropertyValue (value));
    EXPECT_EQ (setup.controller->getProgressSpan(), c.expectedSpan);

    setup.startClock();
    setup.seekBeats (5.0);
    // The span is a code and not a number of beats: 8 stands for sixteen beats and 6 for four.
    // Beat 5 tells them apart, as it gives 5 / 16 = 0.3125 in the long span and 1 / 4 = 0.25 in
    // the short one.
    const double spanBeats = c.expectedSpan == BeatDeviceController::sixteenBeatSpan ? 16.0 : 4.0;
    EXPECT_NEAR (setup.controller->getProgress(), std::fmod (5.0, spanBeats) / spanBeats, 1e-9);
}

// 0 picks code 6 and 1 picks code 8. Any other value here keeps the span chosen before: after 1,
// both 2 and -1 leave 8, and after 1 and 0 a 2 leaves 6.
INSTANTIATE_TEST_SUITE_P (Table, BeatControllerProgressSpan,
                          ::testing::Values (SpanCase { {}, 6 }, SpanCase { { 0 }, 6 }, SpanCase { { 1 }, 8 }, SpanCase { { 1, 2 }, 8 },
                                             SpanCase { { 1, 0, 2 }, 6 }, SpanCase { { 1, -1 }, 8 }));

//==============================================================================
TEST (BeatControllerStartStop, ToggleWhileRunningPostsFalseAndBypassesTheClock)
{
    ControllerRig setup;
    setup.startClock();
    ASSERT_TRUE (setup.rig.clock().isRunning());
    ASSERT_TRUE (setup.controller->getStartStop());

    // The toggle sets the bypass parameter and the controller's state at once, but the clock
    // itself runs on until a block is rendered. Checking isRunning() before the render would
    // therefore fail.
    ASSERT_TRUE (setup.trigger (BeatDeviceController::toggleStartStopControl));
    EXPECT_EQ (setup.rig.processor().getParameterValueById (quelbrane_engine::SessionParameters::bypassClock), 1.0f);
    EXPECT_FALSE (setup.controller->getStartStop());
    setup.rig.render();
    EXPECT_FALSE (setup.rig.clock().isRunning()) << "the bypassed clock stops with the next block";

    ASSERT_TRUE (setup.trigger (BeatDeviceController::toggleStartStopControl));
    EXPECT_EQ (setup.rig.processor().getParameterValueById (quelbrane_engine::SessionParameters::bypassClock), 0.0f);
    quelbrane_testing::pumpFor (40);
    // Compares the whole list, so a repeated or swapped state fails as well as a lacking one.
    EXPECT_EQ (setup.states.of (BeatDeviceController::startStopControl),
               (std::vector<ControlValue> { ControlValue::logic (false), ControlValue::logic (true) }));
}

//==============================================================================
TEST (BeatControllerReset, OnlyAFreeRunningClockIsReset)
{
    // Runs the clock by blocks alone first, which keeps it free running; the seek further down
    // ends that, and the same trigger must then leave the position alone.
    ControllerRig setup;
    setup.startClock();
    setup.rig.renderBlocks (20);
    ASSERT_GT (setup.rig.clock().getPosition(), 0.0);
    ASSERT_TRUE (setup.rig.clock().isFreeRunning());
    // No block is rendered between the trigger and the check, so the position has to be exactly 0.
    ASSERT_TRUE (setup.trigger (BeatDeviceController::resetClockControl));
    EXPECT_EQ (setup.rig.clock().getPosition(), 0.0);

    // A position taken from outside (as the host's play head or Link give it) stays.
    setup.seekBeats (8.0);
    ASSERT_FALSE (setup.rig.clock().isFreeRunning());
    const double seeked = setup.rig.clock().getPosition();
    ASSERT_TRUE (setup.trigger (BeatDeviceController::resetClockControl));
    EXPECT_EQ (setup.rig.clock().getPosition(), seeked);
    quelbrane_testing::pumpFor (30);
    EXPECT_TRUE (setup.states.of (BeatDeviceController::progressControl).empty()) << "a reset posts nothing";
}

//==============================================================================
TEST (BeatControllerBeat, WrapsAfter63)
{
    ControllerRig setup;
    setup.setTempo (120.0);
    setup.startClock();
    // Half a beat before 63. At 500 ms a beat, 63 comes after 250 ms, 0 after 750 and 1 after
    // 1250; the loop ends at about 1400, before beat 2 at 1750, which gives the four states
    // expected below.
    setup.seekBeats (62.5);

    // 120 bpm: a beat is 500 ms, 22,050 samples. Blocks and timers move together.
    const double blockMs = 512.0 * 1000.0 / 44100.0;
    // One sample of the blink per block, judged after the loop, because the moment of beat 0 is
    // known only once it has passed.
    std::vector<std::pair<double, bool>> lit;
    double now = 0.0;
    double beatZeroAt = -1.0;
    // The controller may still show 0 before the seek has reached it, so a 0 counts as the wrap
    // only after 63 has been seen.
    bool seen63 = false;
    while (now < 1400.0)
    {
        setup.rig.render();
        setup.rig.advanceTimers (blockMs);
        now += blockMs;
        seen63 = seen63 || setup.controller->getBeat() == 63;
        if (seen63 && beatZeroAt < 0.0 && setup.controller->getBeat() == 0)
            beatZeroAt = now;
        lit.emplace_back (now, setup.controller->isBlinkLit());
    }
    quelbrane_testing::pumpFor (40);
    const auto beats = setup.states.of (BeatDeviceController::beatControl);
    EXPECT_EQ (beats, (std::vector<ControlValue> { ControlValue::integer (62), ControlValue::integer (63), ControlValue::integer (0),
                                                   ControlValue::integer (1) }));

    // Lit from the beat for two 100 ms ticks, then dark until the next beat.
    ASSERT_GT (beatZeroAt, 0.0);
    for (const auto& [time, on] : lit)
    {
        // Times are known only to a block, about 11.6 ms. The stretches near the switch at 200 ms
        // and near the next beat at 500 ms are therefore left unjudged, as is everything before
        // beat 0.
        const double sinceBeat = time - beatZeroAt;
        if (sinceBeat >= 0.0 && sinceBeat < 190.0)
        {
            EXPECT_TRUE (on) << sinceBeat;
        }
        else if (sinceBeat >= 210.0 && sinceBeat < 450.0)
        {
            EXPECT_FALSE (on) << sinceBeat;
        }
    }
}

//==============================================================================
class BeatControllerBlink : public ::testing::TestWithParam<double>
{
};

/** The lengths of the lit and dark stretches the blink shows over ms milliseconds, in
    1 ms steps of the timers; the stretch running at the start and the one cut at the end
    are left out. Every wait of the blink timer is checked to be at least 1 ms. */
struct BeatBlinkStretches
{
    std::vector<int> lit, dark;
};

// Steps the timers and notes the length of each stretch when the light changes. The timers move,
// so a second call goes on from where the first one ended.
BeatBlinkStretches blinkStretchesOver (ControllerRig& setup, double ms)
{
    BeatBlinkStretches stretches;
    bool wasLit = setup.controller->isBlinkLit();
    int length = 0;
    bool counting = false;
    for (double t = 0.0; t < ms; t += 1.0)
    {
        // 0 means that no wait is running; any other value has to be a real wait of 1 ms or more.
        EXPECT_GE (setup.controller->getBlinkIntervalMs(), 0) << t;
        if (setup.controller->getBlinkIntervalMs() != 0)
        {
            EXPECT_GE (setup.controller->getBlinkIntervalMs(), 1) << t;
        }
        setup.rig.advanceTimers (1.0);
        // Counted before the light is read, so the step that shows a change belongs to the stretch
        // it ends: a light that is on for 100 steps is noted as 100.
        ++length;
        const bool on = setup.controller->isBlinkLit();
        if (on == wasLit)
            continue;
        // wasLit still tells of the stretch that has just ended. At the first change nothing is
        // noted, since that stretch began before the count did.
        if (counting)
            (wasLit ? stretches.lit : stretches.dark).push_back (length);
        counting = true;
        length = 0;
        wasLit = on;
    }
    return stretches;
}

// Stops the clock on a beat, within one and just before the next, and expects the same steady
// blink afterwards at each tempo.
TEST_P (BeatControllerBlink, AfterTheStopItIsLitForATickAndDarkForTheRestOfABeat)
{
    const double bpm = GetParam();
    for (const double phase : { 0.0, 0.3, 0.99 })
    {
        SCOPED_TRACE (phase);
        ControllerRig setup;
        setup.setTempo (bpm);
        setup.startClock();
        setup.seekBeats (4.0 + phase);
        setup.deliver();
        setup.controller->runClock (false);

        const double beatMs = 60000.0 / bpm;
        // Long enough for two full stretches of each kind. At 999 bpm four beats are only about
        // 240 ms, hardly more than two rounds of 100 ms lit and 1 ms dark, hence the extra 600 ms.
        const auto stretches = blinkStretchesOver (setup, 4.0 * beatMs + 600.0);
        ASSERT_GE (stretches.lit.size(), 2u) << "the blink goes on after the stop";
        ASSERT_GE (stretches.dark.size(), 2u);
        // Above 600 bpm the beat is shorter than the lit tick: the dark wait is 1 ms.
        const int darkMs = BeatDeviceController::blinkIntervalMs (beatMs - BeatDeviceController::blinkOnMs);
        for (const int lit : stretches.lit)
            EXPECT_EQ (lit, BeatDeviceController::blinkOnMs);
        // The dark stretch after the stop's own blink may be a tick of the running blink.
        for (std::size_t i = 1; i < stretches.dark.size(); ++i)
            EXPECT_EQ (stretches.dark[i], darkMs) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Tempi, BeatControllerBlink, ::testing::Values (60.0, 120.0, 600.0, 601.0, 999.0));

// Follows the light millisecond by millisecond after a stop between two beats, to show that the
// blink keeps the rhythm the clock had.
TEST (BeatControllerBlinkAfterStop, PadsLightWhenTheNextBeatWouldHaveCome)
{
    ControllerRig setup;
    setup.setTempo (120.0);
    setup.startClock();
    // 300 ms after beat 0 (13,230 samples), then the position reaches the controller.
    setup.seekBeats (0.6);
    setup.deliver();
    setup.controller->runClock (false);

    // Element i is the light after the step to from + 1 + i, which is why the message below adds
    // 1.
    const auto litAt = [&] (double from, double to) {
        std::vector<bool> seen;
        for (double t = from; t < to; t += 1.0)
        {
            setup.rig.advanceTimers (1.0);
            seen.push_back (setup.controller->isBlinkLit());
        }
        return seen;
    };
    double now = 0.0;
    // Each call goes on where the last one ended, so the calls must stand in rising order of time.
    const auto expectPhase = [&] (double until, bool on) {
        const auto seen = litAt (now, until);
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ (seen[i], on) << "at +" << (now + 1.0 + static_cast<double> (i)) << " ms";
        now = until;
    };
    // Stopped 300 ms into a 500 ms beat, the light stays dark up to +199, comes on at +200 for 100
    // ms, and comes on again at +700 and +1200.
    expectPhase (199.0, false);
    expectPhase (299.0, true);
    expectPhase (699.0, false);
    expectPhase (799.0, true);
    expectPhase (1199.0, false);
    expectPhase (1299.0, true);
}

TEST (BeatControllerBlinkAfterStop, AtTheTempoTheClockStartedWithTheNextBeatLightsOnTime)
{
    // No tempo change at all: the controller knows the clock's first tempo (120 bpm).
    ControllerRig setup;
    // Makes sure that the tempo is the clock's own first one. The rig's setTempo is left out on
    // purpose, since it would tell the controller the very thing this test wants it to know
    // already.
    ASSERT_EQ (setup.rig.clock().getTempo(), 120.0);
    setup.startClock();
    setup.seekBeats (0.6);
    setup.deliver();
    setup.controller->runClock (false);

    // The milliseconds at which the light goes from dark to lit, counted from the stop.
    std::vector<int> litAt;
    bool wasLit = setup.controller->isBlinkLit();
    for (int t = 1; t <= 1300; ++t)
    {
        setup.rig.advanceTimers (1.0);
        const bool on = setup.controller->isBlinkLit();
        if (on && ! wasLit)
            litAt.push_back (t);
        wasLit = on;
        // Either no wait or one of at least 100 ms, so a string of very short waits between the
        // blinks fails here even when the light looks right.
        ASSERT_TRUE (setup.controller->getBlinkIntervalMs() == 0 || setup.controller->getBlinkIntervalMs() >= 100) << t;
    }
    // 300 ms into a 500 ms beat: on 200 ms later, then every 500 ms.
    EXPECT_EQ (litAt, (std::vector<int> { 200, 700, 1200 }));
}

TEST (BeatControllerBlinkAfterStop, ATempoOfZeroLeavesThePadsDarkAndTheTimerStill)
{
    ControllerRig setup;
    setup.startClock();
    // Stopped right on a beat: the beat's own blink is running when the tempo goes.
    setup.seekBeats (1.0);
    setup.deliver();
    ASSERT_TRUE (setup.controller->isBlinkLit());
    setup.controller->runClock (false);
    // The session's own way to set a tempo, which lets 0 through; the tempo command would raise it
    // to 20.
    setup.controller->setTempo (0.0);
    setup.deliver();

    // 600 ms is longer than the 500 ms beat of the old tempo, so a blink still planned from that
    // tempo would have come and left its wait running.
    for (int t = 0; t < 600; ++t)
        setup.rig.advanceTimers (1.0);
    EXPECT_FALSE (setup.controller->isBlinkLit());
    EXPECT_EQ (setup.controller->getBlinkIntervalMs(), 0) << "no wait is left running";
}

/** Hears the clock's running changes and asks, from another thread, whether the session
    processor's callback lock was free at that moment (a block could render). */
struct BeatClockLockProbe final : clocks::BeatClockListener
{
    explicit BeatClockLockProbe (juce::CriticalSection& lock) : callbackLock (lock) {}

    void beatClockRunningChanged (clocks::BeatClock&) override
    {
        ++calls;
        // The lock has to be tried from another thread: a juce::CriticalSection can be entered
        // again by the thread that holds it, so a try on the calling thread would succeed in
        // either case. The join keeps the callback waiting until the answer is counted.
        std::thread ([this] {
            if (callbackLock.tryEnter())
            {
                callbackLock.exit();
                ++lockFree;
            }
        }).join();
    }

    juce::CriticalSection& callbackLock;
    int calls = 0;
    std::atomic<int> lockFree { 0 };
};

// A listener called with the lock held would keep blocks from rendering for as long as it took, so
// both changes must be told with the lock free.
TEST (BeatControllerStartStop, ClockListenersHearAStartAndAStopWithTheCallbackLockFree)
{
    ControllerRig setup;
    BeatClockLockProbe probe (setup.rig.processor().getCallbackLock());
    setup.rig.clock().addListener (&probe);

    setup.controller->runClock (true);
    ASSERT_TRUE (setup.rig.clock().isRunning());
    setup.controller->runClock (false);
    ASSERT_FALSE (setup.rig.clock().isRunning());
    // Both heard on the message thread by the time the calls return.
    EXPECT_EQ (probe.calls, 2);
    EXPECT_EQ (probe.lockFree.load(), 2);
    // Lets timers and messages run once more; a second telling by that way would raise the count
    // above 2.
    setup.deliver();
    EXPECT_EQ (probe.calls, 2) << "told once each";
    setup.rig.clock().removeListener (&probe);
}

//==============================================================================
/** Records progress calls with the listener's tag. */
struct BeatProgressLog final : BeatDeviceController::Listener
{
    // The log is shared between listeners, so it shows the order in which they are called as well
    // as what they hear.
    BeatProgressLog (std::vector<std::string>& sharedLog, std::string listenerTag) : log (sharedLog), tag (std::move (listenerTag)) {}
    void progressChanged (BeatDeviceController&, double beat, double sixteen) override
    {
        // Four decimals on both sides of the comparison, so the text matches without depending on
        // the last bits of the doubles.
        log.push_back (tag + " " + juce::String (beat, 4).toStdString() + " " + juce::String (sixteen, 4).toStdString());
    }
    std::vector<std::string>& log;
    const std::string tag;
};

TEST (BeatControllerProgress, ListenersHearBothPhases)
{
    ControllerRig setup;
    std::vector<std::string> log;
    BeatProgressLog first (log, "first"), second (log, "second");
    setup.startClock();
    // Adds the first listener twice and a null one once. The expected log has one line for each
    // real listener, the second ahead of the first, so the repeat and the null add no call.
    setup.controller->addListener (&first);
    setup.controller->addListener (&second);
    setup.controller->addListener (&first);
    setup.controller->addListener (nullptr);
    // 5.25 gives each figure its own value: 0.25 within the beat, 5.25 / 16 = 0.328125 within
    // sixteen beats, and 1.25 / 4 = 0.3125 for the posted progress, which uses the default span of
    // four beats.
    setup.seekBeats (5.25);

    // Called directly, so the listeners have been told when it returns; the posted state still
    // needs the message loop.
    setup.controller->updateProgress();
    const auto expectedBeat = juce::String (0.25, 4).toStdString();
    const auto expectedSixteen = juce::String (5.25 / 16.0, 4).toStdString();
    EXPECT_EQ (log, (std::vector<std::string> { "second " + expectedBeat + " " + expectedSixteen,
                                                "first " + expectedBeat + " " + expectedSixteen }));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! setup.states.of (BeatDeviceController::progressControl).empty(); }));
    EXPECT_NEAR (setup.states.of (BeatDeviceController::progressControl).back().getNormal(), 1.25 / 4.0, 1e-9);

    // One removal is enough although this listener was added twice: only the second one's line
    // follows.
    setup.controller->removeListener (&first);
    log.clear();
    setup.controller->updateProgress();
    EXPECT_EQ (log.size(), 1u);

    // The session's beat device tells the controller as the clock moves through the bar.
    log.clear();
    // The blocks move the clock and the timer step then makes the beat device report it.
    // updateProgress() is not called here, so an entry in the log proves that the two are
    // connected.
    setup.rig.renderBlocks (10);
    setup.rig.advanceTimers (quelbrane_engine::SessionBeatDevice::timerIntervalMs);
    EXPECT_FALSE (log.empty());
    setup.controller->removeListener (&second);
}
} // namespace beat_controller_test

namespace beat_controller_test
{
//==============================================================================
TEST (BeatControllerThreads, NudgesFromTwoThreadsWhileBlocksRenderAllCount)
{
    // Counts single steps from two threads at once, so a step lost between reading and writing the
    // tempo shows in the sum.
    ControllerRig setup;
    setup.startClock();
    auto& controller = *setup.controller;
    controller.setBpm (100.0);

    constexpr int nudgesPerThread = 300;
    // A starting gate: the nudging threads wait until all three have counted themselves in, so
    // their loops overlap with each other and with the rendering.
    std::atomic<int> ready { 0 };
    std::atomic<bool> stop { false };
    const auto nudge = [&] (bool up) {
        ++ready;
        while (ready.load() < 3)
            std::this_thread::yield();
        for (int i = 0; i < nudgesPerThread; ++i)
            up ? controller.incrementBpm() : controller.decrementBpm();
    };
    std::thread render ([&] {
        ++ready;
        while (! stop.load())
            setup.rig.render();
    });
    std::thread upwards (nudge, true);
    std::thread alsoUpwards (nudge, true);
    upwards.join();
    alsoUpwards.join();
    // Set only after both nudging threads have ended, so blocks render through all of their steps.
    stop = true;
    render.join();

    // 100 + 2 * 300 * 0.1 = 160. One lost step would leave it 0.1 too low, far more than the
    // tolerance for rounding, and 160 is well below the upper limit of 999, so the limit cannot
    // hide anything.
    EXPECT_NEAR (setup.rig.clock().getTempo(), 100.0 + 2 * nudgesPerThread * BeatDeviceController::bpmStep, 1e-6);
}

//==============================================================================
TEST (BeatControllerThreads, ControlThreadsTheRenderThreadAndTheMessageThreadShareTheController)
{
    // Mixes setters, triggers and readers from several threads. Values in between depend on the
    // scheduling, so only what must hold at the end is checked.
    ControllerRig setup;
    setup.startClock();
    auto& controller = *setup.controller;

    std::atomic<bool> go { false };
    std::atomic<bool> stop { false };
    std::atomic<bool> secondDone { false };
    std::vector<std::thread> threads;
    // Two controller threads (as MIDI input and a remote client would send them); the
    // first sets the tempo last, once the second has finished.
    threads.emplace_back ([&] {
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < 200; ++i)
        {
            controller.setBpm (60.0 + i);
            controller.incrementBpm();
            // On for even i and off for odd, so the last round, 199, switches it off.
            controller.setAudioInputBpm (i % 2 == 0);
            juce::ignoreUnused (controller.getBeat(), controller.getProgress(), controller.getStartStop());
        }
        // The second thread also changes the tempo, so 133 may be set only when it has finished;
        // otherwise a late step down could leave 132.9.
        while (! secondDone.load())
            std::this_thread::yield();
        controller.setBpm (133.0);
    });
    threads.emplace_back ([&] {
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < 200; ++i)
        {
            controller.decrementBpm();
            controller.tapTempo();
            controller.resetClockIfFree();
            juce::ignoreUnused (controller.getBpm(), controller.isAudioInputBpm(), controller.getProgressSpan());
        }
        secondDone = true;
    });
    // The render thread.
    threads.emplace_back ([&] {
        while (! go.load())
            std::this_thread::yield();
        while (! stop.load())
            setup.rig.render();
    });
    // Releases the three waiting threads together, once all of them have been created.
    go = true;
    // The message thread: the clock's notifications, the blink and the settings.
    for (int i = 0; i < 100; ++i)
    {
        setup.rig.advanceTimers (11.0);
        // Switches between the two spans. The last round writes 99 % 2 = 1, the sixteen-beat span
        // expected at the end.
        setup.rig.settingsManager->setValue (quelbrane_engine::engine_settings::masterClockNumBeats, settings::PropertyValue (i % 2));
    }
    // The two command threads end by themselves; the render loop ends only on the flag, so it is
    // set after they are joined and before the third join.
    threads[0].join();
    threads[1].join();
    stop = true;
    threads[2].join();

    // The last tempo set wins, on the clock and in the last "BPM" posted; the analysis
    // was switched off by the nudges (i = 199 left it off).
    EXPECT_NEAR (setup.rig.clock().getTempo(), 133.0, 1e-9);
    setup.deliver();
    // The number of posts is left open, as it depends on the scheduling; only the last one has a
    // known value.
    const auto bpms = setup.states.of (BeatDeviceController::bpmControl);
    ASSERT_FALSE (bpms.empty());
    EXPECT_NEAR (bpms.back().getReal(), 133.0, 1e-9);
    EXPECT_FALSE (controller.isAudioInputBpm());
    // The beat depends on how many blocks were rendered, so only its range, 0 to 63, can be
    // checked.
    EXPECT_GE (controller.getBeat(), 0);
    EXPECT_LT (controller.getBeat(), 64);
    EXPECT_EQ (controller.getProgressSpan(), BeatDeviceController::sixteenBeatSpan);
}
} // namespace beat_controller_test
