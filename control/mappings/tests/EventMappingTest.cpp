/*
 * Pins down how an EventMapping is ordered, compared, copied, cleared and resolved against a
 * centre. Two helpers build the values: one makes a command whose address varies in its number,
 * the other assembles a whole mapping from keys, commands and a flag, so that a table row can
 * state it in one expression. Ordering and equality are tested apart because they look at
 * different parts: two mappings can be equivalent to an ordered container and still differ under
 * ==. The fixture at the end registers a fake controllable, since the resolved state, the target
 * flag and the target text are looked up through the centre.
 */
#include "control/centre/tests/CentreTestSupport.h"
#include "control/mappings/EventMapping.h"
#include "control/mappings/tests/MappingSetTestSupport.h"

namespace control
{
namespace event_mapping_tests
{
using namespace centre_testing;
using mapping_testing::TestEvent;

// Only the number of the address varies, so two commands with the same action differ exactly when
// their numbers do.
ControlCommand command (int number, const ControlAction& action = {})
{
    return ControlCommand (ctl (3, 1, number), action);
}

/** A mapping with events of the given keys and the given commands. */
EventMapping make (std::initializer_list<int32_t> keys, std::initializer_list<ControlCommand> commands, bool feedback = false)
{
    EventMapping m;
    // The mapping receives each event by unique_ptr, so every key needs a fresh object; the list
    // order of the keys becomes the event order.
    for (auto key : keys)
        m.addEvent (std::make_unique<TestEvent> (key));
    for (const auto& c : commands)
        m.addCommand (c);
    m.setFeedback (feedback);
    return m;
}

// Reduces the events to their keys in list order, because comparing the pointers would tell copies
// apart even when their contents match.
std::vector<int32_t> keysOf (const EventMapping& m)
{
    std::vector<int32_t> keys;
    for (const auto& e : m.getEvents())
        keys.push_back (e->getKey());
    return keys;
}

// Both directions are stored because one comparison can't show equivalence: two mappings are
// equivalent when neither a < b nor b < a holds.
struct OrderCase
{
    const char* name;
    EventMapping a, b;
    bool aBeforeB, bBeforeA;
};

TEST (EventMapping, OrdersByCommandCountThenFirstCommandOnly)
{
    const ControlAction toggle = ControlAction::toggle();
    // In the first row a has one command and b has two, so a comes first although its number 5 is
    // above 1: the count decides before an address is looked at. In the sixth row the counts and
    // first commands agree, so the second numbers 9 and 2 leave both directions false.
    const OrderCase cases[] = {
        { "fewer commands first", make ({ 9 }, { command (5) }), make ({ 1 }, { command (1), command (2) }), true, false },
        { "empty lists are equivalent", make ({ 1 }, {}), make ({ 2, 3 }, {}), false, false },
        { "an empty list comes before one command", make ({}, {}), make ({}, { command (1) }), true, false },
        { "first commands decide by address", make ({}, { command (1) }), make ({}, { command (2) }), true, false },
        { "then by action", make ({}, { command (1) }), make ({}, { command (1, toggle) }), true, false },
        { "later commands take no part", make ({}, { command (1), command (9) }), make ({}, { command (1), command (2) }), false, false },
        { "events take no part", make ({ 1 }, { command (1) }), make ({ 7, 8 }, { command (1) }), false, false },
        { "the flag takes no part", make ({ 1 }, { command (1) }, true), make ({ 1 }, { command (1) }, false), false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.a < c.b, c.aBeforeB) << c.name;
        EXPECT_EQ (c.b < c.a, c.bBeforeA) << c.name;
    }
}

TEST (EventMapping, OrderedContainersKeepOneMappingPerTarget)
{
    std::set<EventMapping> mappings;
    EXPECT_TRUE (mappings.insert (make ({ 1 }, { command (2) })).second);
    // Key 5 instead of 1 makes no difference: with equal counts and equal first commands neither
    // mapping is less, so the set refuses the second as a duplicate.
    EXPECT_FALSE (mappings.insert (make ({ 5 }, { command (2) })).second) << "same first command, same count";
    EXPECT_TRUE (mappings.insert (make ({ 1 }, { command (1) })).second);
    // The first command is number 2 again, but two commands against one make this a separate
    // entry.
    EXPECT_TRUE (mappings.insert (make ({ 1 }, { command (2), command (3) })).second);
    std::vector<int> firstNumbers;
    for (const auto& m : mappings)
        firstNumbers.push_back (m.getFirstCommand().getAddress().getNumber().getValue());
    // The count sorts first: the one-command mappings 1 and 2, then the two-command mapping that
    // also starts with 2.
    EXPECT_EQ (firstNumbers, (std::vector<int> { 1, 2, 2 }));
    // The probe has no events and would not be equal under ==, yet find reaches the stored mapping
    // because it uses the ordering. Key 1 shows that the refused insert left the earlier mapping
    // in place.
    EXPECT_EQ (keysOf (*mappings.find (make ({}, { command (2) }))), (std::vector<int32_t> { 1 }));
}

// Equality is stricter than the ordering: the event keys count, in their order, and so do the
// commands after the first. The feedback flag stays out of both.
TEST (EventMapping, EqualityComparesEventKeysInOrderAndEveryCommand)
{
    const struct
    {
        const char* name;
        EventMapping a, b;
        bool equal;
    } cases[] = {
        { "same keys and commands", make ({ 1, 2 }, { command (1), command (2) }), make ({ 1, 2 }, { command (1), command (2) }), true },
        { "keys in another order", make ({ 1, 2 }, { command (1) }), make ({ 2, 1 }, { command (1) }), false },
        { "one key fewer", make ({ 1, 2 }, { command (1) }), make ({ 1 }, { command (1) }), false },
        { "another later command", make ({ 1 }, { command (1), command (2) }), make ({ 1 }, { command (1), command (3) }), false },
        { "another action", make ({ 1 }, { command (1) }), make ({ 1 }, { command (1, ControlAction::toggle()) }), false },
        { "the flag is not compared", make ({ 1 }, { command (1) }, true), make ({ 1 }, { command (1) }), true },
        { "both empty", make ({}, {}), make ({}, {}), true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.a == c.b, c.equal) << c.name;
        // Checks != beside == so that the two operators stay opposites.
        EXPECT_EQ (c.a != c.b, ! c.equal) << c.name;
    }
}

TEST (EventMapping, CopiesCloneTheEventsAndKeepTheFlag)
{
    auto original = make ({ 4, 5 }, { command (1), command (2) }, true);
    EventMapping copy (original);
    // A default mapping that is assigned to takes the assignment operator, where the line above
    // takes the copy constructor.
    EventMapping assigned;
    assigned = original;
    for (const auto* m : { &copy, &assigned })
    {
        EXPECT_EQ (*m, original);
        // Equality ignores the flag, so the expectation above would pass without it; it needs a
        // check of its own.
        EXPECT_TRUE (m->hasFeedback());
        // Has to stop here on a wrong count, as the loop below indexes two events.
        ASSERT_EQ (m->getNumEvents(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_NE (m->getEvents()[(size_t) i].get(), original.getEvents()[(size_t) i].get()) << "each event is a clone";
    }
    // With the original emptied, the keys read from the copy must come from events the copy owns
    // itself.
    original.clear();
    EXPECT_EQ (keysOf (copy), (std::vector<int32_t> { 4, 5 })) << "the copy outlives the original's events";
}

TEST (EventMapping, ClearEmptiesBothListsAndTheFlag)
{
    auto m = make ({ 1 }, { command (1) }, true);
    m.clear();
    EXPECT_EQ (m.getNumEvents(), 0);
    EXPECT_EQ (m.getNumCommands(), 0);
    EXPECT_FALSE (m.hasFeedback());
    // On an empty mapping the accessors answer with null and a default command instead of reaching
    // into an empty list.
    EXPECT_EQ (m.getEvent(), nullptr);
    EXPECT_EQ (m.getFirstCommand(), ControlCommand());
}

TEST (EventMapping, FirstEventAndCommandAreTheFirstOfTheirLists)
{
    auto m = make ({ 7, 8 }, { command (4, ControlAction::toggle()), command (5) });
    // Asserted, not expected, because the next line dereferences the pointer.
    ASSERT_NE (m.getEvent(), nullptr);
    EXPECT_EQ (m.getEvent()->getKey(), 7);
    EXPECT_EQ (m.getFirstCommand(), command (4, ControlAction::toggle()));
    EXPECT_EQ (m.getNumEvents(), 2);
}

TEST (EventMapping, TargetsModifierLooksAtTheFirstCommandsSpace)
{
    EXPECT_TRUE (make ({}, { ControlCommand (ControlAddress (Channel<Mod> (1))), command (1) }).targetsModifier());
    // The same two commands as above in the other order: the modifier in second place is not
    // looked at.
    EXPECT_FALSE (make ({}, { command (1), ControlCommand (ControlAddress (Channel<Mod> (1))) }).targetsModifier());
    EXPECT_FALSE (make ({}, { ControlCommand (ControlAddress (Channel<Reg> (1))) }).targetsModifier());
    EXPECT_FALSE (make ({}, {}).targetsModifier());
}

// Gives the centre two known controls that differ in what can be resolved; address group 9 in the
// tests is deliberately left unknown to it.
class EventMappingWithCentre : public CentreTest
{
protected:
    void SetUp() override
    {
        auto pad = describe (ctl (3, 1, 1), "Pads", "State");
        pad.context = "Pad";
        pad.description = "Pad state";
        auto notLive = describe (ctl (4, 1, 1), "Decks", "Jog");
        // Known to the centre, but with learnLive off and no description of its own; the table
        // below expects such a target to be unresolved and still to have a text.
        notLive.learnLive = false;
        engine.addControl (pad);
        engine.addControl (notLive);
        registerAll ({ &engine });
        centre->setRootControllable (&engine);
    }

    FakeControllable engine;
};

TEST_F (EventMappingWithCentre, ResolvedTargetFlagAndTextComeFromTheFirstCommand)
{
    // The text is the description where one was set ("Pad state"), otherwise the control's name
    // ("Jog"), and empty for an unknown address. In the fourth row the second command is the
    // resolvable pad, but the unknown first one decides.
    const struct
    {
        EventMapping mapping;
        bool resolved, flag;
        const char* text;
    } cases[] = {
        { make ({}, { ControlCommand (ctl (3, 1, 1)) }), true, true, "Pad state" },
        { make ({}, { ControlCommand (ctl (4, 1, 1)) }), false, false, "Jog" },
        { make ({}, { ControlCommand (ctl (9, 1, 1)) }), false, false, "" },
        { make ({}, { ControlCommand (ctl (9, 1, 1)), ControlCommand (ctl (3, 1, 1)) }), false, false, "" },
        { make ({}, {}), false, false, "" },
    };
    for (const auto& c : cases)
    {
        const auto name = c.mapping.getFirstCommand().toString();
        EXPECT_EQ (c.mapping.isResolved (*centre), c.resolved) << name;
        EXPECT_EQ (c.mapping.getTargetFlag (*centre), c.flag) << name;
        EXPECT_EQ (c.mapping.getTargetText (*centre), c.text) << name;
    }
}
} // namespace event_mapping_tests
} // namespace control
