/*
 * Exercises the mapper that sends a control command to registered engine objects by the family and
 * instance in its address. Test doubles note each launch in a shared ReachLog, so a test can
 * compare which targets were reached and in what order. DeviceMapperRig registers a small session
 * in a fixed order that several tests rely on. The tests cover routing, queries, chains of
 * forwarding objects, and dispatch from several threads while the mapper is closed or extended.
 * Objects are registered by reference, so the doubles have to stay alive while commands can still
 * reach them.
 */
#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "control/modifiers/Modifiers.h"
#include "engine/session/DeviceMapper.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace device_mapper_test
{
using control::ControlAddress;
using control::ControlCommand;
using control::ControlFamily;
using control::ControlInstance;
using control::ControlNumber;
using control::ControlSubIndex;

// The two controls each TargetDouble registers under these numbers: an input that can be triggered
// and an output that can be read.
constexpr int launchNumber = 1;
constexpr int levelNumber = 2;
// For an action this stands for all registered instances of the family, while descriptions and
// enabled queries take the lowest one.
constexpr std::uint8_t anyInstance = 0xFF;
// Resolved through gridView, and in these tests just for the focused pads: view 0 gives instance 1
// and view 1 gives instance 2.
constexpr std::uint8_t currentInstance = 0xFE;

struct Reach
{
    int family;
    int instance;
    // Lets EXPECT_EQ compare whole vectors of reaches, which checks the order as well as the
    // content.
    bool operator== (const Reach& other) const { return family == other.family && instance == other.instance; }
};

/** Which targets a command reached, in order; any thread. */
class ReachLog
{
public:
    // Locked because the thread tests launch targets from several senders at once.
    void add (Reach reach)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        reaches.push_back (reach);
    }
    // Returns a copy made under the lock, so the caller can compare it while other threads go on
    // adding.
    std::vector<Reach> get()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return reaches;
    }

private:
    std::mutex mutex;
    std::vector<Reach> reaches;
};

/** An engine object: a launch trigger that notes who was reached, a level output. */
class TargetDouble : public control::Controlled
{
public:
    TargetDouble (ReachLog& reachLog, int familyByte, int instanceByte, const juce::String& name)
        : log (reachLog), family (familyByte), instance (instanceByte)
    {
        setControlIdentity (ControlFamily ((std::uint8_t) family), ControlInstance ((std::uint8_t) instance), name);
        // Launch is registered before level. The walk over all descriptions expects each object's
        // controls in this order.
        registerControl (new control::TriggerMethodInputControl<TargetDouble> (*this, &TargetDouble::launch), ControlNumber (launchNumber),
                         "Launch", name + " launch", control::In, false);
        registerControl (new control::RealMethodOutputControl<TargetDouble> (*this, &TargetDouble::getLevel), ControlNumber (levelNumber),
                         "Level", name + " level", control::Out, false);
    }

    // Runs on whichever thread dispatched the command, hence the locked log and the atomic
    // counter.
    void launch()
    {
        log.add ({ family, instance });
        ++launches;
    }
    // Derived from the instance so that a read value tells which target answered: instance 3 gives
    // 0.3.
    double getLevel() const { return instance / 10.0; }

    // Held by reference, so the log must outlive the target.
    ReachLog& log;
    const int family, instance;
    std::atomic<int> launches { 0 };
};

/** A controllable that owns nothing itself and hands every command on to another family
    through the mapper, as forwarding objects (the focused pad) do. */
class ForwardingDouble : public control::Controlled
{
public:
    ForwardingDouble (quelbrane_engine::DeviceMapper& owner, int targetFamily) : mapper (owner), target (targetFamily) {}

    bool handleAction (const ControlCommand& command, const control::Modifiers& modifiers) override
    {
        // Counts the nested calls of this one object. The matching decrement follows the forwarded
        // call, so the count returns to zero once a chain has unwound.
        const int depth = ++currentDepth;
        deepest = std::max (deepest.load(), depth);
        ++calls;
        auto address = command.getAddress();
        // Only the family changes. Instance, sub-index and control number stay as they came, so a
        // command for (20, 1) goes on as (21, 1).
        address.setFamily (ControlFamily ((std::uint8_t) target));
        auto forwarded = command;
        forwarded.setAddress (address);
        // Calls the mapper again on the same stack before returning, which is what lets a ring of
        // these objects nest.
        const bool done = mapper.handleAction (forwarded, modifiers);
        --currentDepth;
        return done;
    }

    quelbrane_engine::DeviceMapper& mapper;
    const int target;
    std::atomic<int> calls { 0 };
    std::atomic<int> currentDepth { 0 };
    std::atomic<int> deepest { 0 };
};

// Builds an address with sub-index 0. The instance may also be one of the two sentinels above, as
// both fit the byte it is cast to.
ControlAddress ctl (int family, int instance, int number = launchNumber)
{
    return ControlAddress (ControlFamily ((std::uint8_t) family), ControlInstance ((std::uint8_t) instance), ControlSubIndex (0),
                           ControlNumber ((std::uint16_t) number));
}

ControlCommand trigger (const ControlAddress& address)
{
    return ControlCommand (address, control::ControlAction::trigger());
}

/** The engine's families as the session registers them (a 3 x 3 grid here): the session
    (1), three columns (2), two focused pads (5), three pad columns of three pads (6..8). */
class DeviceMapperRig
{
public:
    // Registers 15 targets: the session at index 0 of targets, the columns at 1 to 3, then the
    // focused pads and the nine pads. Tests pick targets by these positions, so a new one belongs
    // at the end.
    DeviceMapperRig()
    {
        add (1, 1, "Session");
        for (int c = 1; c <= 3; ++c)
            add (2, c, "Column");
        add (5, 1, "FocusedPad");
        add (5, 2, "FocusedPad");
        for (int c = 0; c < 3; ++c)
            for (int r = 1; r <= 3; ++r)
                add (6 + c, r, "PadColumn" + juce::String (c + 1));
    }

    // Each target sits behind its own pointer because the mapper keeps referring to it, and
    // growing the vector must not move it.
    TargetDouble& add (int family, int instance, const juce::String& name)
    {
        targets.push_back (std::make_unique<TargetDouble> (log, family, instance, name));
        mapper.addControlled (*targets.back(), (std::uint8_t) family, (std::uint8_t) instance);
        return *targets.back();
    }

    // Also counts targets whose identity was registered again later, so a launch that went to the
    // replaced object would show up here.
    int totalLaunches() const
    {
        int n = 0;
        for (const auto& t : targets)
            n += t->launches.load();
        return n;
    }

    // Declared before the mapper, which is constructed with it. Tests change the value afterwards
    // and expect the next lookup to follow.
    std::atomic<int> gridView { 0 };
    quelbrane_engine::DeviceMapper mapper { gridView };
    // Declared before targets, so it is destroyed after the objects that refer to it.
    ReachLog log;
    std::vector<std::unique_ptr<TargetDouble>> targets;
    const control::Modifiers noModifiers;
};

//==============================================================================
struct RoutingCase
{
    const char* name;
    ControlAddress address;
    // The view set before the command is sent. It matters for addresses with the current instance
    // sentinel.
    int gridView;
    bool expected;
    // The targets expected in order of arrival. It is empty where the command must be refused.
    std::vector<Reach> reached;
};

void PrintTo (const RoutingCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceMapperRouting : public ::testing::TestWithParam<RoutingCase>
{
};

// Both entry points must route alike, so each row runs once through handleAction and once through
// performAction.
TEST_P (DeviceMapperRouting, HandleAndPerformReachTheTargetsByFamilyAndInstance)
{
    const auto& c = GetParam();
    for (const bool perform : { false, true })
    {
        // Built anew for each pass, otherwise the second pass would still find the reaches of the
        // first in the log.
        DeviceMapperRig rig;
        rig.gridView = c.gridView;
        const auto command = trigger (c.address);
        const bool result = perform ? rig.mapper.performAction (command, rig.noModifiers) : rig.mapper.handleAction (command, rig.noModifiers);
        EXPECT_EQ (result, c.expected) << (perform ? "perform" : "handle");
        EXPECT_EQ (rig.log.get(), c.reached) << (perform ? "perform" : "handle");
    }
}

// Covers exact addresses, both instance sentinels and the ways a lookup can fail, such as a
// registered target without control 77. The generator at the end turns spaces and commas into
// underscores because GoogleTest does not accept them in names: "current focused pad, loop grid
// shown" becomes current_focused_pad__loop_grid_shown.
INSTANTIATE_TEST_SUITE_P (
    Table, DeviceMapperRouting,
    ::testing::Values (
        RoutingCase { "another space", ControlAddress (control::Channel<control::Mod> (1)), 0, false, {} },
        RoutingCase { "unregistered family", ctl (40, 1), 0, false, {} },
        RoutingCase { "exact instance", ctl (7, 2), 0, true, { { 7, 2 } } },
        RoutingCase { "unregistered instance", ctl (2, 9), 0, false, {} },
        RoutingCase { "every pad of a column in row order", ctl (6, anyInstance), 0, true, { { 6, 1 }, { 6, 2 }, { 6, 3 } } },
        RoutingCase { "every column", ctl (2, anyInstance), 0, true, { { 2, 1 }, { 2, 2 }, { 2, 3 } } },
        RoutingCase { "current focused pad, loop grid shown", ctl (5, currentInstance), 0, true, { { 5, 1 } } },
        RoutingCase { "current focused pad, drum grid shown", ctl (5, currentInstance), 1, true, { { 5, 2 } } },
        RoutingCase { "current instance of another family", ctl (2, currentInstance), 1, false, {} },
        RoutingCase { "a control the target does not have", ctl (7, 2, 77), 0, false, {} }),
    [] (const ::testing::TestParamInfo<RoutingCase>& info) { return juce::String (info.param.name).replaceCharacter (' ', '_').replaceCharacter (',', '_').toStdString(); });

//==============================================================================
TEST (DeviceMapperQueries, DescriptionsResolveAnyInstanceToTheLowestAndCurrentToTheShownGrid)
{
    DeviceMapperRig rig;
    control::ControlDescription description;

    ASSERT_TRUE (rig.mapper.findControlDescription (ctl (2, anyInstance), description));
    EXPECT_EQ (description.address, ctl (2, 1));
    EXPECT_EQ (description.description, "Column launch");

    // A description is more lenient than an action: instance 7 of the columns is not registered
    // and is described by column 1, whereas an action for the missing instance 9 is refused in the
    // routing table.
    ASSERT_TRUE (rig.mapper.findControlDescription (ctl (2, 7), description));
    EXPECT_EQ (description.address, ctl (2, 1)) << "an unregistered instance is described by the lowest";

    rig.gridView = 1;
    ASSERT_TRUE (rig.mapper.findControlDescription (ctl (5, currentInstance), description));
    EXPECT_EQ (description.address, ctl (5, 2));

    EXPECT_FALSE (rig.mapper.findControlDescription (ctl (40, 1), description));
    EXPECT_FALSE (rig.mapper.findControlDescription (ControlAddress (control::Channel<control::Mod> (1)), description));
}

// A value needs one definite source, so an address that could stand for several controls gets no
// answer.
TEST (DeviceMapperQueries, ValueQueriesWithAnySentinelAreRefused)
{
    DeviceMapperRig rig;
    control::ControlValue value;

    ASSERT_TRUE (rig.mapper.getControlValue (ctl (7, 3, levelNumber), value));
    EXPECT_DOUBLE_EQ (value.getReal(), 0.3);

    // The first five addresses carry a sentinel in the instance, family, sub-index or number. The
    // last two are definite but unregistered, and unlike a description they do not fall back to
    // the lowest instance.
    for (const auto& address : { ctl (7, anyInstance, levelNumber), ctl (5, currentInstance, levelNumber),
                                 ControlAddress (ControlFamily::Any, ControlInstance (1), ControlSubIndex (0), ControlNumber (levelNumber)),
                                 ControlAddress (ControlFamily (7), ControlInstance (1), ControlSubIndex::Any, ControlNumber (levelNumber)),
                                 ControlAddress (ControlFamily (7), ControlInstance (1), ControlSubIndex (0), ControlNumber::Any),
                                 ctl (7, 9, levelNumber), ctl (40, 1, levelNumber) })
        EXPECT_FALSE (rig.mapper.getControlValue (address, value)) << address.toString();
}

TEST (DeviceMapperQueries, EnabledResolvesOnlyTheInstanceSentinels)
{
    DeviceMapperRig rig;
    EXPECT_TRUE (rig.mapper.isEnabled (ctl (6, 2)));
    EXPECT_TRUE (rig.mapper.isEnabled (ctl (6, anyInstance)));
    EXPECT_TRUE (rig.mapper.isEnabled (ctl (5, currentInstance)));
    // The current instance has a meaning for the focused pads but not for the columns, so nothing
    // is found to be enabled.
    EXPECT_FALSE (rig.mapper.isEnabled (ctl (2, currentInstance)));
    EXPECT_FALSE (rig.mapper.isEnabled (ctl (2, 9)));
    EXPECT_FALSE (rig.mapper.isEnabled (ctl (40, 1)));
    // The instance here is definite and registered. The open control number alone makes the answer
    // false.
    EXPECT_FALSE (rig.mapper.isEnabled (ControlAddress (ControlFamily (6), ControlInstance (1), ControlSubIndex (0), ControlNumber::Any)));

    // Index 1 is the first column, because the rig adds the session before it.
    rig.targets[1]->setEnabled (false);
    EXPECT_FALSE (rig.mapper.isEnabled (ctl (2, 1)));
    EXPECT_FALSE (rig.mapper.isEnabled (ctl (2, anyInstance))) << "the lowest column answers for the family";
}

// Registration appends and does not remove: the older object keeps its entry and its controls in
// the walk, while lookups by family and instance find the newer one.
TEST (DeviceMapperQueries, RegisteringAnIdentityAgainReplacesTheTargetButKeepsBothEntries)
{
    DeviceMapperRig rig;
    const int entriesBefore = rig.mapper.getNumEntries();
    const int controlsBefore = rig.mapper.getNumControls();

    auto& replacement = rig.add (7, 2, "PadColumn2");
    EXPECT_EQ (rig.mapper.getNumEntries(), entriesBefore + 1);
    // Each double brings two controls, launch and level.
    EXPECT_EQ (rig.mapper.getNumControls(), controlsBefore + 2);
    EXPECT_EQ (rig.mapper.getControlled (7, 2), &replacement);

    EXPECT_TRUE (rig.mapper.handleAction (trigger (ctl (7, 2)), rig.noModifiers));
    EXPECT_EQ (replacement.launches.load(), 1);
    // The sum includes the object registered first under (7, 2), so a total of 1 shows that it was
    // not launched as well.
    EXPECT_EQ (rig.totalLaunches(), 1);
}

// Registration also links the object to the mapper, which lets a command that an object does not
// own travel on.
TEST (DeviceMapperQueries, AddedControlledObjectsPassWhatTheyDoNotOwnBackToTheMapper)
{
    DeviceMapperRig rig;
    for (const auto& target : rig.targets)
        EXPECT_EQ (target->getNextControllable(), &rig.mapper);
}

// The walk treats the controls of all entries as one list. With two controls per target, index 3
// is the level of targets[1], the first column.
TEST (DeviceMapperQueries, ControlDescriptionsAreWalkedAcrossEntriesInRegistrationOrder)
{
    DeviceMapperRig rig;
    ASSERT_EQ (rig.mapper.getNumControls(), 2 * static_cast<int> (rig.targets.size()));

    int index = 0;
    for (const auto& target : rig.targets)
    {
        for (int own = 0; own < 2; ++own, ++index)
        {
            control::ControlDescription description;
            ASSERT_TRUE (rig.mapper.getControlDescription (index, description)) << index;
            EXPECT_EQ (description.address, ctl (target->family, target->instance, own == 0 ? launchNumber : levelNumber)) << index;
        }
    }
    control::ControlDescription past;
    // The loop has left index one past the last control, so this checks the upper bound and the
    // next line the lower one.
    EXPECT_FALSE (rig.mapper.getControlDescription (index, past));
    EXPECT_FALSE (rig.mapper.getControlDescription (-1, past));
}

//==============================================================================
TEST (DeviceMapperChain, ARingOfForwardingObjectsIsRefusedAtTheChainLimit)
{
    std::atomic<int> gridView { 0 };
    quelbrane_engine::DeviceMapper mapper { gridView };
    ForwardingDouble first (mapper, 21), second (mapper, 22), third (mapper, 20);
    mapper.addControlled (first, 20, 1);
    mapper.addControlled (second, 21, 1);
    mapper.addControlled (third, 22, 1);
    const control::Modifiers noModifiers;

    EXPECT_FALSE (mapper.handleAction (trigger (ctl (20, 1)), noModifiers));
    const int calls = first.calls + second.calls + third.calls;
    // The handlers together run exactly as often as the limit allows, and then the refusal travels
    // back through all the nested calls as false.
    EXPECT_EQ (calls, control::Controlled::chainLimit);
    // The nesting is shared evenly among three objects, and the added 1 covers a limit that does
    // not divide by three: a limit of 10 would give depths of 4, 3 and 3.
    EXPECT_LE (std::max ({ first.deepest.load(), second.deepest.load(), third.deepest.load() }), control::Controlled::chainLimit / 3 + 1);

    // The guard is per thread and unwinds: the mapper still serves the next command.
    ReachLog log;
    TargetDouble pad (log, 6, 1, "PadColumn1");
    mapper.addControlled (pad, 6, 1);
    EXPECT_TRUE (mapper.handleAction (trigger (ctl (6, 1)), noModifiers));
    EXPECT_EQ (pad.launches.load(), 1);
}

// Builds the whole chain: the centre hands a command to the session, the session to the mapper,
// and the mapper hands on what it has no target for to the editor.
TEST (DeviceMapperChain, CommandsFromTheCentreFanOutAndUnownedOnesReachTheMainEditor)
{
    auto centre = std::make_unique<control::ControlCenter>();
    DeviceMapperRig rig;
    ReachLog editorLog;
    TargetDouble editor (editorLog, 40, 1, "Editor");
    TargetDouble& session = *rig.targets.front();
    session.setNextControllable (&rig.mapper);
    rig.mapper.setNextControllable (&editor);
    centre->setRootControllable (&session);

    const control::Modifiers noModifiers;
    EXPECT_TRUE (centre->performAction (trigger (ctl (8, anyInstance)), noModifiers));
    EXPECT_EQ (rig.log.get(), (std::vector<Reach> { { 8, 1 }, { 8, 2 }, { 8, 3 } }));

    rig.gridView = 1;
    EXPECT_TRUE (centre->performAction (trigger (ctl (5, currentInstance)), noModifiers));
    EXPECT_EQ (rig.log.get().back(), (Reach { 5, 2 }));

    // Family 40 is not in the rig, so the command passes through the mapper to the editor. Family
    // 41 belongs to nobody, and the refusal comes back to the centre.
    EXPECT_TRUE (centre->performAction (trigger (ctl (40, 1)), noModifiers));
    EXPECT_EQ (editor.launches.load(), 1);
    EXPECT_FALSE (centre->performAction (trigger (ctl (41, 1)), noModifiers));

    // The centre was declared first and would otherwise be destroyed last, after the session it
    // has as its root. It is detached and destroyed here while the whole chain still exists.
    centre->setRootControllable (nullptr);
    centre.reset();
}

//==============================================================================
TEST (DeviceMapperThreads, NoDispatchReachesATargetAfterCloseReturns)
{
    DeviceMapperRig rig;
    // Set after close has returned, so a launch that reads true ran later than close allows.
    std::atomic<bool> closedReturned { false };
    std::atomic<int> reachedAfterClose { 0 };
    std::atomic<bool> stop { false };
    std::atomic<int> refused { 0 };

    // Counts every launch that happens once close has returned; the targets stay alive.
    class AfterCloseWatch : public control::Controlled
    {
    public:
        AfterCloseWatch (std::atomic<bool>& closedFlag, std::atomic<int>& counter) : closed (closedFlag), after (counter)
        {
            setControlIdentity (ControlFamily (9), ControlInstance (1), "Watch");
            registerControl (new control::TriggerMethodInputControl<AfterCloseWatch> (*this, &AfterCloseWatch::launch),
                             ControlNumber (launchNumber), "Launch", "", control::In, false);
        }
        void launch()
        {
            if (closed.load())
                ++after;
            // Stretches the launch a little, which makes it likelier that close meets one still
            // under way.
            std::this_thread::yield();
        }
        std::atomic<bool>& closed;
        std::atomic<int>& after;
    };
    AfterCloseWatch watch (closedReturned, reachedAfterClose);
    // Family 9 is not used by the rig, so the senders reach this object and no other.
    rig.mapper.addControlled (watch, 9, 1);

    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back ([&, t] {
            const control::Modifiers mods;
            while (! stop.load())
            {
                // Even senders use the exact instance and odd ones the sentinel, so both ways of
                // finding a target run against close.
                const auto address = t % 2 == 0 ? ctl (9, 1) : ctl (9, anyInstance);
                if (! rig.mapper.handleAction (trigger (address), mods))
                    ++refused;
            }
        });

    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_TRUE (rig.mapper.close());
    closedReturned = true;
    // Keeps the senders going for a while after close, since a late launch could be seen only
    // during this time.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    stop = true;
    // The threads hold references to the locals of this test, so they must have ended before those
    // go out of scope.
    for (auto& s : senders)
        s.join();

    EXPECT_EQ (reachedAfterClose.load(), 0);
    // Shows that commands were still sent and turned away, so the zero above does not come from
    // idle senders.
    EXPECT_GT (refused.load(), 0);
    EXPECT_TRUE (rig.mapper.isClosed());
}
} // namespace device_mapper_test

namespace device_mapper_test
{
// Additions must not disturb lookups that are running: a sender may find a late object or miss it,
// but must not meet one half registered.
TEST (DeviceMapperThreads, ObjectsAddedWhileOtherThreadsDispatchAreSeenWhole)
{
    DeviceMapperRig rig;
    std::atomic<bool> stop { false };
    std::atomic<int> handled { 0 }, rounds { 0 };
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back ([&, t] {
            const control::Modifiers mods;
            while (! stop.load())
            {
                // Senders 0 and 2 ask for family 30, which has no members at first. Senders 1 and
                // 3 reach pads 2 and 1 of family 6, so commands succeed before the first addition.
                const auto address = t % 2 == 0 ? ctl (30, anyInstance) : ctl (6, 1 + t % 3);
                if (rig.mapper.handleAction (trigger (address), mods))
                    ++handled;
                control::ControlDescription description;
                // The results are ignored because they depend on how many objects have been added
                // so far. What counts is that these reads run alongside the additions.
                rig.mapper.findControlDescription (ctl (30, anyInstance), description);
                rig.mapper.getNumControls();
                ++rounds;
            }
        });

    // Joining after the mapper is in use, as the plug-in's MIDI device does: the senders
    // are dispatching before the first addition and go on for a while after the last.
    EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return handled.load() > 0; }));
    // Done on the test's own thread while the senders run. They use the mapper and not
    // rig.targets, so that vector may grow without a lock.
    for (int i = 1; i <= 40; ++i)
        rig.add (30, i, "Late");
    // Taken after the last addition, so the 400 further rounds run with all the late objects in
    // place.
    const int roundsAfterAdding = rounds.load();
    EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return rounds.load() > roundsAfterAdding + 400; }));
    stop = true;
    for (auto& s : senders)
        s.join();

    EXPECT_GT (handled.load(), 0);
    // Read after the senders have been joined, so the difference comes from the single command
    // that follows.
    const auto before = rig.log.get().size();
    EXPECT_TRUE (rig.mapper.handleAction (trigger (ctl (30, anyInstance)), rig.noModifiers));
    EXPECT_EQ (rig.log.get().size(), before + 40) << "every late object is reached";
}
} // namespace device_mapper_test
