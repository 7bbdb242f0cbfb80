/*
 * Checks which modifier condition a decorator gives to an event. The fixture lays out two modifier
 * channels as bits of one condition word; the tests switch modifiers on the decorator, send events
 * through deliver and compare the word each event received. The central rule is that a press made
 * under a condition is recorded, and the matching release takes the recorded condition, not the
 * one in force by then. The channel layout is set through free functions and not on the decorator,
 * so the fixture resets it around each test.
 */
#include "control/mappings/EventMapping.h"
#include "control/mappings/EventModifierDecorator.h"
#include "control/mappings/tests/MappingSetTestSupport.h"
#include "control/values/ControlValue.h"

#include <gtest/gtest.h>

#include <thread>

namespace control
{
namespace event_modifier_decorator_tests
{
using mapping_testing::TestEvent;

/** Presses and releases as a controller kind would tell them: for these test
    events by their kind, as a MIDI decorator does by note on and note off. */
class TestDecorator : public EventModifierDecorator
{
public:
    // The three answers come from one kind, so a press is never also a release, and an event of
    // kind other is neither.
    bool isPressOrRelease (const Event& event) const override { return kindOf (event) != TestEvent::other; }
    bool isPress (const Event& event) const override { return kindOf (event) == TestEvent::press; }
    bool isRelease (const Event& event) const override { return kindOf (event) == TestEvent::release; }
    void applyCondition (Event& event, const ModifierCondition& condition) const override
    {
        // Stores the condition as its plain word, which lets the tests compare numbers.
        static_cast<TestEvent&> (event).setCondition (condition.getWord());
    }

private:
    // The cast is unchecked, as is the one in applyCondition, so this decorator may be given
    // TestEvent objects only.
    static TestEvent::Kind kindOf (const Event& event) { return static_cast<const TestEvent&> (event).getKind(); }
};

// Channel numbers, not bits. With the layout from SetUp, shift contributes 0x1 and a layer value n
// contributes n << 1, so shift together with layer 3 gives 0x1 + 0x6 = 0x7.
constexpr int shift = 1, layer = 2;

/** Channel 1 a logic modifier (bit 0), channel 2 a selector (bits 1 to 3). */
class EventModifierDecoratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Channels 1 to 10 are emptied first, so the bit positions the tests count on don't depend
        // on a layout set up earlier in the same program.
        for (int n = 1; n <= 10; ++n)
            setModifierChannelType (n, ModifierChannelType::None);
        ASSERT_TRUE (setModifierChannelType (shift, ModifierChannelType::Logic));
        ASSERT_TRUE (setModifierChannelType (layer, ModifierChannelType::Selector));
    }

    void TearDown() override
    {
        // Leaves no modifier channels behind for tests that run afterwards.
        for (int n = 1; n <= 10; ++n)
            setModifierChannelType (n, ModifierChannelType::None);
    }

    /** Decorates an event of the key and kind; the condition it got, or -1 for none. */
    int64_t deliver (int32_t key, TestEvent::Kind kind)
    {
        TestEvent event (key, kind);
        const bool decorated = decorator.decorate (event);
        // Ties the return value to the event itself: true has to mean that a condition was
        // applied, false that the event was left alone.
        EXPECT_EQ (decorated, event.hasCondition());
        // Widened to 64 bits so that -1 can't coincide with a 32-bit condition word.
        return decorated ? (int64_t) event.getCondition() : -1;
    }

    TestDecorator decorator;
};

constexpr auto press = TestEvent::press, release = TestEvent::release, other = TestEvent::other;

TEST_F (EventModifierDecoratorTest, AReleaseCarriesTheConditionOfItsPress)
{
    decorator.setLogicModifier (Channel<Mod> (shift), true);
    EXPECT_EQ (deliver (60, press), 0x1);
    decorator.setLogicModifier (Channel<Mod> (shift), false);
    EXPECT_EQ (decorator.getCondition().getWord(), 0u);
    EXPECT_EQ (deliver (60, release), 0x1) << "the press's condition, though the modifier is off now";
    EXPECT_EQ (decorator.getNumHeldPresses(), 0);
    // Without a record the release falls back to the condition in force, which is empty here, so
    // the event stays undecorated.
    EXPECT_EQ (deliver (60, release), -1) << "the record went with the first release";
}

// A press under an empty condition leaves no record, so its release is treated by the modifiers
// set since: layer 5 gives 5 << 1 = 10.
TEST_F (EventModifierDecoratorTest, APressWithoutModifiersLeavesItsReleaseToTheConditionThen)
{
    EXPECT_EQ (deliver (60, press), -1);
    EXPECT_EQ (decorator.getNumHeldPresses(), 0);
    decorator.setSelectorModifier (Channel<Mod> (layer), 5);
    EXPECT_EQ (deliver (60, release), 5 << 1);
}

TEST_F (EventModifierDecoratorTest, HeldPressesAreMatchedByKeyFirstRecordFirst)
{
    decorator.setLogicModifier (Channel<Mod> (shift), true);
    EXPECT_EQ (deliver (60, press), 0x1);
    // Shift is still on, so layer 3 adds 6 to bit 0 and the presses that follow are recorded with
    // 7, while the first press of key 60 keeps its 1.
    decorator.setSelectorModifier (Channel<Mod> (layer), 3);
    EXPECT_EQ (deliver (61, press), 0x7);
    EXPECT_EQ (deliver (60, press), 0x7);
    // Both modifiers go off before the releases, so a condition seen below can only come from a
    // record.
    decorator.setLogicModifier (Channel<Mod> (shift), false);
    decorator.setSelectorModifier (Channel<Mod> (layer), 0);
    EXPECT_EQ (decorator.getNumHeldPresses(), 3);

    // Key 61 was pressed second and is released first, which shows that records are matched by key
    // and not by position.
    EXPECT_EQ (deliver (61, release), 0x7);
    // Key 60 has two records, 0x1 and 0x7; they are used up in the order in which they were made.
    EXPECT_EQ (deliver (60, release), 0x1) << "the first press of the key";
    EXPECT_EQ (deliver (60, release), 0x7);
    EXPECT_EQ (decorator.getNumHeldPresses(), 0);
}

TEST_F (EventModifierDecoratorTest, OtherEventsGetTheConditionInForce)
{
    EXPECT_EQ (deliver (7, other), -1);
    decorator.setLogicModifier (Channel<Mod> (shift), true);
    EXPECT_EQ (deliver (7, other), 0x1);
    EXPECT_EQ (decorator.getNumHeldPresses(), 0) << "only presses are remembered";
}

TEST_F (EventModifierDecoratorTest, ExcludedEventsAndADisabledDecoratorTouchNothing)
{
    EventMapping modifierKeys;
    modifierKeys.addEvent (std::make_unique<TestEvent> (20));
    modifierKeys.addEvent (std::make_unique<TestEvent> (21));
    decorator.setExcludedEvents (modifierKeys);
    // Emptying the mapping after handing it over shows that the exclusions don't depend on the
    // caller's events staying alive.
    modifierKeys.clear();
    decorator.setLogicModifier (Channel<Mod> (shift), true);

    // Shift is on throughout, so 0x1 is what a key gets unless it is excluded. Key 22 is pressed
    // and released again, which leaves no held press for the count below.
    const struct
    {
        int32_t key;
        TestEvent::Kind kind;
        int64_t expected;
    } excludedCases[] = { { 20, press, -1 }, { 20, release, -1 }, { 21, other, -1 }, { 22, press, 0x1 }, { 22, release, 0x1 } };
    for (const auto& c : excludedCases)
        EXPECT_EQ (deliver (c.key, c.kind), c.expected) << c.key << "/" << c.kind;
    EXPECT_EQ (decorator.getNumHeldPresses(), 0) << "an excluded press is not remembered";

    decorator.setEnabled (false);
    EXPECT_FALSE (decorator.isEnabled());
    EXPECT_EQ (deliver (30, press), -1);
    EXPECT_EQ (deliver (30, other), -1);
    // A press while disabled must not be recorded either.
    EXPECT_EQ (decorator.getNumHeldPresses(), 0);
    decorator.setEnabled (true);
    // The shift set before the decorator was disabled is still in force once it is enabled again.
    EXPECT_EQ (deliver (30, other), 0x1);

    // A mapping without events clears the exclusions, because a new list takes the place of the
    // old one and is not added to it.
    decorator.setExcludedEvents (EventMapping());
    EXPECT_EQ (deliver (20, other), 0x1) << "the exclusions were replaced";
}

TEST_F (EventModifierDecoratorTest, ModifierChangesFollowTheChannelLayout)
{
    // A change counts only if the kind of value suits the channel; otherwise the word stays 0. The
    // selector has three bits, so 0 to 7 fit and 8 is refused, while 6 gives 6 << 1 = 12.
    const struct
    {
        const char* name;
        int channel;
        ControlValue value;
        uint32_t expected;
    } cases[] = {
        { "logic on a logic channel", shift, ControlValue::logic (true), 0x1 },
        { "integer on a selector channel", layer, ControlValue::integer (6), 6u << 1 },
        { "modifier number on a selector channel", layer, ControlValue::modifier (2), 2u << 1 },
        { "logic on a selector channel", layer, ControlValue::logic (true), 0 },
        { "integer on a logic channel", shift, ControlValue::integer (1), 0 },
        { "selector value out of range", layer, ControlValue::integer (8), 0 },
        { "normal value", shift, ControlValue::normal (1.0), 0 },
        { "trigger", shift, ControlValue::trigger(), 0 },
        { "channel outside the layout", 3, ControlValue::logic (true), 0 },
    };
    for (const auto& c : cases)
    {
        // A new decorator for each row, so bits set by one row can't show up in the next.
        TestDecorator fresh;
        fresh.modifierChanged (Channel<Mod> ((uint8_t) c.channel), c.value);
        EXPECT_EQ (fresh.getCondition().getWord(), c.expected) << c.name;
    }
}

// Each channel has a single writing thread, so the final word is known however the threads
// interleave. If one thread's write could undo the other's bits, the word at the end could differ.
TEST_F (EventModifierDecoratorTest, ModifierChangesFromOtherThreadsAreNeverLost)
{
    // Two control threads change different channels while the input thread decorates.
    constexpr int rounds = 2000;
    // Holds the threads back until the three of them exist, so that their loops overlap instead of
    // running one after another.
    std::atomic<bool> go { false };
    std::thread shiftThread ([&] {
        while (! go.load()) {}
        for (int i = 0; i < rounds; ++i)
            decorator.setLogicModifier (Channel<Mod> (shift), i % 2 == 0);
    });
    std::thread layerThread ([&] {
        while (! go.load()) {}
        for (int i = 0; i < rounds; ++i)
            decorator.setSelectorModifier (Channel<Mod> (layer), i % 8);
    });
    std::thread inputThread ([&] {
        while (! go.load()) {}
        // Alternates press and release of one key, so held presses are being recorded and removed
        // while the modifiers change.
        for (int i = 0; i < rounds; ++i)
        {
            TestEvent event (60, i % 2 == 0 ? press : release);
            decorator.decorate (event);
        }
    });
    go = true;
    // The joins come before the final check, and before the decorator and go, which the threads
    // use by reference, cease to exist.
    shiftThread.join();
    layerThread.join();
    inputThread.join();
    // The last values each thread set: shift off (rounds - 1 is odd), layer 7.
    EXPECT_EQ (decorator.getCondition().getWord(), 7u << 1);
}
} // namespace event_modifier_decorator_tests
} // namespace control
