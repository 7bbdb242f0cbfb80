/*
 * Sends real key events through the X server to a focused window and checks what reaches a
 * keyboard circuit. The window passes its keys to the KeyboardEventPool, the pool's output pin
 * feeds a KeyboardEventSource, and the fixture listens to that source and records every change as
 * a Push. The tests then wait for an exact number of pushes, mostly one for down and one for up,
 * and cover modifiers, lost focus and the keypad. Key and modifier states belong to the server and
 * to JUCE, not to a test, so each test lets go of the keys it pressed.
 */
#include "control/controllers/KeyboardEventPool.h"

#include "control/chips/KeyboardEventSource.h"
#include "control/controllers/tests/XTestKeyboard.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

namespace control
{
namespace keyboard_event_pool_desktop_tests
{
using control_testing::XTestKeyboard;
using quelbrane_testing::pumpUntil;

bool hasDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

/** A desktop window whose content takes the keyboard focus, as the main window's does. */
struct KeyWindow
{
    explicit KeyWindow (int x)
    {
        content.setWantsKeyboardFocus (true);
        content.setSize (200, 100);
        window.setUsingNativeTitleBar (true);
        // The window only borrows the content, which is a member of this struct. The `true` makes
        // the window fit itself to the content's size, so that size is set first.
        window.setContentNonOwned (&content, true);
        // Callers choose x so that windows lie side by side: the first starts at 60 with a content
        // 200 wide, the second at 320.
        window.setTopLeftPosition (x, 60);
        window.setVisible (true);
    }

    ~KeyWindow() { window.removeFromDesktop(); }

    /** The X server gives the focus only once the window is mapped. */
    bool takeFocus()
    {
        return pumpUntil ([this] {
            // Asked again on each turn of the wait, since a request made before the window is
            // mapped can come to nothing.
            if (! content.hasKeyboardFocus (false))
                content.grabKeyboardFocus();
            return content.hasKeyboardFocus (false);
        });
    }

    juce::DocumentWindow window { "keys", juce::Colours::black, 0, true };
    juce::Component content;
};

// What the source showed at the moment its output changed: the key of its input event, and whether
// the output read as down.
struct Push
{
    int32_t key;
    bool readsDown;
};

/** The main window with the pool as its key listener, the pool feeding a keyboard
    circuit's event source, and real keys from the X server. */
class KeyboardEventPoolDesktopTest : public ::testing::Test, private mapping::ChipPinListener
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
        if (! keyboard.isAvailable())
            GTEST_SKIP() << "no X test extension";

        // The window, listener and pins are all in place before the focus is taken, so the first
        // key of a test already finds the whole path.
        mainWindow = std::make_unique<KeyWindow> (60);
        mainWindow->window.addKeyListener (&pool);
        ASSERT_TRUE (pool.getOutputPin()->connect (source->getInputPin ("input")));
        source->getOutput()->addListener (this);
        ASSERT_TRUE (mainWindow->takeFocus());
    }

    void TearDown() override
    {
        source->getOutput()->removeListener (this);
        // TearDown also runs after SetUp has skipped the test, and there is no window then.
        if (mainWindow != nullptr)
            mainWindow->window.removeKeyListener (&pool);
    }

    // Copies the values at once, because the source shows only its latest event and a later key
    // would replace them.
    void pinChanged (mapping::ChipPin*) override { pushes.push_back ({ source->getInputEvent().getKey(), source->getOutput()->getValue() }); }

    // Waits for at least `count` pushes but succeeds only with exactly that many, so waitForPushes
    // (2) fails if three have come. A surplus push that arrives after the wait is caught by the
    // next check.
    bool waitForPushes (size_t count)
    {
        return pumpUntil ([&] { return pushes.size() >= count; }) && pushes.size() == count;
    }

    /** Waits until JUCE has seen the key go up or down. */
    static bool waitForKeyState (int keyCode, bool down)
    {
        return pumpUntil ([=] { return juce::KeyPress::isKeyCurrentlyDown (keyCode) == down; });
    }

    XTestKeyboard keyboard;
    KeyboardEventPool pool;
    core::Ref<KeyboardEventSource> source { new KeyboardEventSource() };
    std::unique_ptr<KeyWindow> mainWindow;
    std::vector<Push> pushes;
};

// Sits above the key codes, so it can be added to one: shift with S is 16777216 + 83 = 16777299.
constexpr int32_t shiftFlag = 1 << 24;

TEST_F (KeyboardEventPoolDesktopTest, AKeyIsPushedDownOnPressAndUpOnRelease)
{
    keyboard.press (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForPushes (1));
    EXPECT_EQ (pushes[0].key, 'S') << "the lower-case letter files as S";
    EXPECT_TRUE (pushes[0].readsDown);
    EXPECT_TRUE (pool.isHeld ('S'));

    keyboard.release (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForPushes (2));
    EXPECT_EQ (pushes[1].key, 'S');
    EXPECT_FALSE (pushes[1].readsDown);
    EXPECT_EQ (pool.getNumHeldKeys(), 0);
}

TEST_F (KeyboardEventPoolDesktopTest, ShiftLetGoFirstKeepsTheCombinationHeldUntilTheKeyGoesUp)
{
    keyboard.press (XTestKeyboard::keysymShiftL);
    keyboard.press (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForPushes (1));
    EXPECT_EQ (pushes[0].key, shiftFlag + 'S');
    EXPECT_TRUE (pushes[0].readsDown);

    // By the time S goes up, shift is no longer down. The release must still carry the combination
    // that was pressed, or the circuit would hear of a plain S going up and keep shift + S down.
    keyboard.release (XTestKeyboard::keysymShiftL);
    ASSERT_TRUE (pumpUntil ([] { return ! juce::ModifierKeys::currentModifiers.isShiftDown(); }));
    EXPECT_EQ (pushes.size(), 1u) << "S is still down";

    keyboard.release (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForPushes (2));
    EXPECT_EQ (pushes[1].key, shiftFlag + 'S');
    EXPECT_FALSE (pushes[1].readsDown);
}

TEST_F (KeyboardEventPoolDesktopTest, AHeldKeyIsReleasedWhenAnotherWindowTakesTheFocus)
{
    keyboard.press (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForPushes (1));

    KeyWindow other (320);
    ASSERT_TRUE (other.takeFocus());
    ASSERT_TRUE (waitForPushes (2)) << "the key-up will go to the other window";
    EXPECT_EQ (pushes[1].key, 'S');
    EXPECT_FALSE (pushes[1].readsDown) << "the circuit lets go although the key is still down";
    EXPECT_TRUE (juce::KeyPress::isKeyCurrentlyDown ('S'));
    EXPECT_EQ (pool.getNumHeldKeys(), 0);

    // The circuit has already let go, so the real key-up must not push a second release; the count
    // stays at 2.
    keyboard.release (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForKeyState ('S', false));
    EXPECT_EQ (pushes.size(), 2u);
}

TEST_F (KeyboardEventPoolDesktopTest, AHeldKeyIsReleasedWhenTheApplicationLosesTheKeyboard)
{
    keyboard.press (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForPushes (1));

    keyboard.focusNoWindow();
    ASSERT_TRUE (waitForPushes (2));
    EXPECT_EQ (pushes[1].key, 'S');
    EXPECT_FALSE (pushes[1].readsDown);
    EXPECT_EQ (pool.getNumHeldKeys(), 0);

    // Let go while no window of ours listens, then come back: nothing is stuck.
    keyboard.release (XTestKeyboard::keysymS);
    ASSERT_TRUE (mainWindow->takeFocus());
    // A pool that still took S for held would treat this as a repeat; a third push that reads down
    // shows that it starts afresh.
    keyboard.press (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForPushes (3));
    EXPECT_TRUE (pushes[2].readsDown);
    keyboard.release (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForPushes (4));
    EXPECT_FALSE (pushes[3].readsDown);
}

TEST_F (KeyboardEventPoolDesktopTest, FocusMovingWithinTheWindowKeepsTheKeyHeld)
{
    juce::Component child;
    child.setWantsKeyboardFocus (true);
    child.setBounds (10, 10, 50, 20);
    mainWindow->content.addAndMakeVisible (child);

    keyboard.press (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForPushes (1));
    child.grabKeyboardFocus();
    ASSERT_TRUE (child.hasKeyboardFocus (false));
    // Lets whatever the focus change posted run first, so that a mistaken release would be counted
    // below.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (pushes.size(), 1u) << "the keys still come to the window";
    EXPECT_TRUE (pool.isHeld ('S'));

    keyboard.release (XTestKeyboard::keysymS);
    ASSERT_TRUE (waitForPushes (2));
    EXPECT_FALSE (pushes[1].readsDown);
    mainWindow->content.removeChildComponent (&child);
}
TEST_F (KeyboardEventPoolDesktopTest, ShiftAndADigitArriveAsTheShiftedCharacterWithShift)
{
    // The built-in layouts store shifted digits this way ("shift + !" on a US keyboard).
    constexpr unsigned long keysymOne = 0x31;
    keyboard.press (XTestKeyboard::keysymShiftL);
    keyboard.press (keysymOne);
    ASSERT_TRUE (waitForPushes (1));
    // The key is filed under the character that shift produces, not under '1': 16777216 + 33 =
    // 16777249. The digit goes up first here, while shift is still down.
    EXPECT_EQ (pushes[0].key, shiftFlag + '!');
    EXPECT_TRUE (pushes[0].readsDown);

    keyboard.release (keysymOne);
    ASSERT_TRUE (waitForPushes (2));
    EXPECT_EQ (pushes[1].key, shiftFlag + '!');
    EXPECT_FALSE (pushes[1].readsDown);
    keyboard.release (XTestKeyboard::keysymShiftL);
    // JUCE knows the modifier keys only from its windows' key events: a release
    // that went elsewhere (the focus settling after the last test's window) would
    // leave shift down for the tests that follow.
    if (! pumpUntil ([] { return ! juce::ModifierKeys::currentModifiers.isShiftDown(); }, 1000))
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::shiftModifier);
}

TEST_F (KeyboardEventPoolDesktopTest, AKeypadDigitWithNumLockOnIsTheKeypadKeyNotTheMainRowDigit)
{
    constexpr unsigned long keysymNumLock = 0xff7f, keysymKeypad2 = 0xffb2;
    // Num Lock is a state of the X server that outlasts the test, so the same press and release is
    // sent again at the end to put it back.
    const auto toggleNumLock = [this] {
        keyboard.press (keysymNumLock);
        keyboard.release (keysymNumLock);
    };
    toggleNumLock();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    keyboard.press (keysymKeypad2);
    // The results are kept and asserted later, so that a failed wait cannot leave the test with
    // the key down and Num Lock switched.
    const bool pushed = waitForPushes (1);
    keyboard.release (keysymKeypad2);
    const bool released = waitForPushes (2);
    toggleNumLock();

    ASSERT_TRUE (pushed && released);
    // Without Num Lock the keypad's 2 is the down arrow; the switch had no effect then, and there
    // is no digit to check.
    if (pushes[0].key == juce::KeyPress::downKey)
        GTEST_SKIP() << "the X server did not switch Num Lock on";
    EXPECT_EQ (pushes[0].key, juce::KeyPress::numberPad2);
    EXPECT_TRUE (pushes[0].readsDown);
    EXPECT_EQ (pushes[1].key, juce::KeyPress::numberPad2);
    EXPECT_FALSE (pushes[1].readsDown);
}
} // namespace keyboard_event_pool_desktop_tests
} // namespace control
