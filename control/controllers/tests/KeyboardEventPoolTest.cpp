#include "control/controllers/KeyboardEventPool.h"

#include "control/chips/KeyboardEventSource.h"
#include "control/events/tests/StandInKeyboard.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace control
{
namespace keyboard_event_pool_tests
{
using juce::KeyPress;
using juce::ModifierKeys;

/** One push on the pool's output, with what a circuit read from it at that moment. */
struct Push
{
    KeyboardEvent event;
    // Copied during the push, because the next push changes what the source's output reads.
    bool readsDown;
};

/** A pool connected to a keyboard circuit's event source, on a keyboard the test
    holds keys of; every push is recorded with whether the source read it as down. */
class KeyboardEventPoolTest : public ::testing::Test, private mapping::ChipPinListener
{
protected:
    KeyboardEventPoolTest()
    {
        // Listening on the source's output, behind the connection, means that a recorded push has
        // really gone through the circuit.
        EXPECT_TRUE (pool.getOutputPin()->connect (source->getInputPin ("input")));
        source->getOutput()->addListener (this);
    }

    // Runs while the source member still exists, so the source is not left with a pointer to a
    // fixture that has gone.
    ~KeyboardEventPoolTest() override { source->getOutput()->removeListener (this); }

    void press (int keyCode, int modifiers = 0)
    {
        // The key has to be down before the pool is called. A repeated press must be consumed as
        // well, though it adds no push.
        keyboard.hold (keyCode, modifiers);
        EXPECT_FALSE (pool.keyStateChanged (true, nullptr)) << "a key going down releases nothing";
        EXPECT_TRUE (pool.keyPressed (KeyPress (keyCode, ModifierKeys (modifiers), 0), nullptr));
    }

    bool release (int keyCode)
    {
        keyboard.let (keyCode);
        // Whether the pool consumed the change is left to the caller to check.
        return pool.keyStateChanged (false, nullptr);
    }

    void pinChanged (mapping::ChipPin*) override { pushes.push_back ({ source->getInputEvent(), source->getOutput()->getValue() }); }

    // Declared first, so it is in place before the pool is made and outlives it.
    control_testing::StandInKeyboard keyboard;
    KeyboardEventPool pool;
    core::Ref<KeyboardEventSource> source { new KeyboardEventSource() };
    std::vector<Push> pushes;
};

// The expected events carry no text character, just like the key presses that `press` sends.
const KeyboardEvent keyS (KeyPress ('S'));
const KeyboardEvent shiftS (KeyPress ('S', ModifierKeys::shiftModifier, 0));
const KeyboardEvent keyA (KeyPress ('A'));

TEST_F (KeyboardEventPoolTest, HasOneOutputPinAndNoInputs)
{
    EXPECT_TRUE (pool.getInputPins().empty());
    ASSERT_EQ (pool.getOutputPins().size(), 1u);
    EXPECT_EQ (pool.getOutputPin ("output"), pool.getOutputPin());
}

TEST_F (KeyboardEventPoolTest, AutoRepeatOfAHeldKeyIsPushedOnce)
{
    press ('S');
    press ('S');
    press ('S');

    ASSERT_EQ (pushes.size(), 1u);
    EXPECT_EQ (pushes[0].event, keyS);
    EXPECT_TRUE (pushes[0].readsDown);
    EXPECT_TRUE (pool.isHeld ('S'));
}

TEST_F (KeyboardEventPoolTest, PressAndReleaseCarryTheSameEventAndReadDownThenUp)
{
    press ('S');
    ASSERT_TRUE (release ('S'));

    ASSERT_EQ (pushes.size(), 2u);
    EXPECT_EQ (pushes[0].event.getKey(), 'S');
    EXPECT_EQ (pushes[1].event.getKey(), 'S');
    EXPECT_TRUE (pushes[0].readsDown);
    EXPECT_FALSE (pushes[1].readsDown);
    EXPECT_EQ (pool.getNumHeldKeys(), 0);
}

TEST_F (KeyboardEventPoolTest, ShiftPressedWhileSIsHeldPushesNothingAndTheReleaseKeepsThePressModifiers)
{
    press ('S');
    // Held keys are told apart by key code and not by modifiers, so this counts as another repeat
    // of S.
    press ('S', ModifierKeys::shiftModifier);
    ASSERT_EQ (pushes.size(), 1u) << "the repeats arrive as shift + S, but S is held";

    ASSERT_TRUE (release ('S'));
    ASSERT_EQ (pushes.size(), 2u);
    EXPECT_EQ (pushes[1].event.getKey(), 'S') << "the event of the press, without shift";
    EXPECT_FALSE (pushes[1].readsDown);
}

TEST_F (KeyboardEventPoolTest, ShiftReleasedFirstPushesNothingUntilSGoesUp)
{
    press ('S', ModifierKeys::shiftModifier);
    // Drops shift alone; S stays in the keyboard's set of keys that are down, so the state change
    // finds nothing to release.
    keyboard.modifiers = ModifierKeys();
    EXPECT_FALSE (pool.keyStateChanged (false, nullptr));
    ASSERT_EQ (pushes.size(), 1u);

    ASSERT_TRUE (release ('S'));
    ASSERT_EQ (pushes.size(), 2u);
    EXPECT_EQ (pushes[1].event, shiftS);
    EXPECT_FALSE (pushes[1].readsDown);
}

TEST_F (KeyboardEventPoolTest, LetterCaseDoesNotMakeASecondKey)
{
    EXPECT_TRUE (pool.keyPressed (KeyPress ('s'), nullptr));
    EXPECT_TRUE (pool.keyPressed (KeyPress ('S', ModifierKeys::shiftModifier, 'S'), nullptr));
    EXPECT_EQ (pool.getNumHeldKeys(), 1);
    ASSERT_EQ (pushes.size(), 1u);
    EXPECT_EQ (pushes[0].event.getKey(), 'S');
    EXPECT_TRUE (pool.isHeld ('s'));
}

TEST_F (KeyboardEventPoolTest, AStateChangeWithEveryKeyStillDownPushesNothing)
{
    EXPECT_FALSE (pool.keyStateChanged (true, nullptr));
    press ('S');
    // The false argument alone releases nothing; S is still down on the keyboard.
    EXPECT_FALSE (pool.keyStateChanged (false, nullptr));
    EXPECT_EQ (pushes.size(), 1u);
}

TEST_F (KeyboardEventPoolTest, KeysReleasedTogetherAreAllReleasedInKeyCodeOrder)
{
    press ('S');
    press ('A');
    keyboard.down.clear();

    ASSERT_TRUE (pool.keyStateChanged (false, nullptr));
    ASSERT_EQ (pushes.size(), 4u);
    // S was pressed first, but 'A' (65) sorts before 'S' (83), so A is released first. One state
    // change releases both, and the next finds none left.
    EXPECT_EQ (pushes[2].event, keyA);
    EXPECT_EQ (pushes[3].event, keyS);
    EXPECT_FALSE (pushes[2].readsDown);
    EXPECT_FALSE (pushes[3].readsDown);
    EXPECT_FALSE (pool.keyStateChanged (false, nullptr));
}

TEST_F (KeyboardEventPoolTest, ReleasingAllKeysReleasesEachHeldKeyOnceThoughTheKeyboardStillHoldsIt)
{
    press ('S');
    press ('A');
    pool.releaseAllKeys();
    // The first call emptied the pool, so this one adds nothing: two presses and two releases make
    // four pushes.
    pool.releaseAllKeys();

    ASSERT_EQ (pushes.size(), 4u);
    EXPECT_EQ (pushes[2].event, keyA);
    EXPECT_EQ (pushes[3].event, keyS);
    EXPECT_FALSE (pushes[2].readsDown) << "the key-up went elsewhere; the circuit must let go";
    EXPECT_FALSE (pushes[3].readsDown);
    EXPECT_EQ (pool.getNumHeldKeys(), 0);
    EXPECT_TRUE (keyS.isCurrentlyDown()) << "only during the release does the key read up";

    press ('S');
    ASSERT_EQ (pushes.size(), 5u);
    EXPECT_TRUE (pushes[4].readsDown);
}

/** Asks from another thread, at each push, whether the circuit lock is free. */
struct LockProbe : mapping::ChipPinListener
{
    explicit LockProbe (mapping::CircuitLock& l) : lock (l) {}

    void pinChanged (mapping::ChipPin*) override
    {
        // The pushing thread may already own the lock and could be let in again, so only another
        // thread can tell. It tries without waiting, since the pushing thread is blocked in `join`
        // and could not release the lock.
        std::thread other ([this] {
            const auto free = lock.tryEnter();
            if (free)
                lock.exit();
            freeDuringPush.push_back (free);
        });
        other.join();
    }

    mapping::CircuitLock& lock;
    std::vector<bool> freeDuringPush;
};

TEST_F (KeyboardEventPoolTest, PushesRunUnderTheSharedCircuitLock)
{
    core::Ref<mapping::CircuitLock> circuitLock (new mapping::CircuitLock());
    pool.setCircuitLock (circuitLock);
    LockProbe probe (*circuitLock);
    pool.getOutputPin()->addListener (&probe);

    // Covers each way to push: two presses, a release through a state change and one through
    // `releaseAllKeys`. Four times false means that the lock was taken at every push.
    press ('S');
    press ('A');
    ASSERT_TRUE (release ('S'));
    pool.releaseAllKeys();

    // The probe is a local, so it has to leave the pin before the test returns.
    pool.getOutputPin()->removeListener (&probe);
    EXPECT_EQ (probe.freeDuringPush, (std::vector<bool> { false, false, false, false }));
}

TEST_F (KeyboardEventPoolTest, APoolWithoutConnectionTracksKeysButConsumesNone)
{
    KeyboardEventPool quiet;
    EXPECT_FALSE (quiet.keyPressed (KeyPress ('S'), nullptr)) << "nothing listens, so the window keeps the key";
    EXPECT_TRUE (quiet.isHeld ('S'));
    // The keyboard never held S, so this state change finds it up and lets it go.
    EXPECT_TRUE (quiet.keyStateChanged (false, nullptr));
    EXPECT_FALSE (quiet.isHeld ('S'));
}
TEST_F (KeyboardEventPoolTest, AKeypadDigitThatArrivesAsTheMainRowDigitIsFiledAsTheKeypadKey)
{
    // X gives keypad 2 (Num Lock on) the key code of the main row's 2; the key
    // that is down tells them apart.
    keyboard.hold (KeyPress::numberPad2);
    ASSERT_TRUE (pool.keyPressed (KeyPress ('2', ModifierKeys(), '2'), nullptr));
    // Both keys are down now, and the identical key press has to be filed as the main row's 2.
    keyboard.hold ('2');
    ASSERT_TRUE (pool.keyPressed (KeyPress ('2', ModifierKeys(), '2'), nullptr));

    ASSERT_EQ (pushes.size(), 2u);
    EXPECT_EQ (pushes[0].event.getKeyPress().getKeyCode(), KeyPress::numberPad2);
    EXPECT_EQ (pushes[0].event.getKeyPress().getTextDescription(), "numpad 2");
    EXPECT_TRUE (pushes[0].readsDown);
    EXPECT_EQ (pushes[1].event.getKeyPress().getKeyCode(), '2');
    EXPECT_TRUE (pushes[1].readsDown);

    keyboard.let (KeyPress::numberPad2);
    ASSERT_TRUE (pool.keyStateChanged (false, nullptr));
    ASSERT_EQ (pushes.size(), 3u);
    EXPECT_EQ (pushes[2].event.getKeyPress().getKeyCode(), KeyPress::numberPad2);
    EXPECT_FALSE (pushes[2].readsDown);
    EXPECT_TRUE (pool.isHeld ('2'));
}

} // namespace keyboard_event_pool_tests
} // namespace control
