// Reaches JUCE's X connection, so it is built with the X headers, outside the
// unity build and the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "foundation/platform/WindowEventDrain.h"
#include "testing/MessagePump.h"

// Before the X headers, whose None and Bool macros would rewrite its names.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
/** A desktop window that counts the keys it hears. With nothing focused, JUCE
    gives a window's keys to the window itself. */
struct KeyCountingWindow : juce::DocumentWindow
{
    KeyCountingWindow() : DocumentWindow ("drain", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        setSize (200, 100);
        setTopLeftPosition (60, 60);
        setVisible (true);
    }

    ~KeyCountingWindow() override { removeFromDesktop(); }

    bool keyPressed (const juce::KeyPress&) override
    {
        ++keys;
        return true;
    }

    int keys = 0;
};

class WindowEventDrainDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        window = std::make_unique<KeyCountingWindow>();
        ASSERT_NE (window->getPeer(), nullptr);
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    /** Sends the window a press and a release of "a" through JUCE's own
        connection, then waits for the server's answer to a later request. The
        keys arrive before the answer, so the X library reads them into its queue
        on the way and the socket is left with nothing to wake the loop: the
        state a repaint or a focus check leaves behind. */
    void leaveAKeyInTheQueue()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto& x = *juce::X11Symbols::getInstance();
        const auto handle = (::Window) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent event {};
        event.xkey.window = handle;
        event.xkey.root = x.xRootWindow (display, x.xDefaultScreen (display));
        event.xkey.keycode = x.xKeysymToKeycode (display, XK_a);
        event.xkey.same_screen = True;
        for (const int type : { 2 /* KeyPress, a name JUCE's header takes back */, KeyRelease })
        {
            event.xkey.type = type;
            // No event mask: the event goes to the client that made the window.
            x.xSendEvent (display, handle, False, NoEventMask, &event);
        }
        x.xSync (display, False);
    }

    std::unique_ptr<KeyCountingWindow> window;
};
} // namespace

TEST_F (WindowEventDrainDesktopTest, AnEventLeftInTheLibrarysQueueIsHandedToTheWindow)
{
    leaveAKeyInTheQueue();
    ASSERT_GT (core::WindowEventDrain::countWaitingEvents(), 0);
    EXPECT_EQ (window->keys, 0);

    EXPECT_TRUE (core::WindowEventDrain::dispatchWaitingEvents());
    EXPECT_EQ (window->keys, 1);
    EXPECT_EQ (core::WindowEventDrain::countWaitingEvents(), 0);
    EXPECT_FALSE (core::WindowEventDrain::dispatchWaitingEvents()) << "nothing waits any more";
    EXPECT_EQ (window->keys, 1);
}

TEST_F (WindowEventDrainDesktopTest, WhileADrainExistsTheMessageLoopHandsWaitingEventsOver)
{
    const core::WindowEventDrain drain;
    leaveAKeyInTheQueue();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return window->keys > 0; }));
    EXPECT_EQ (window->keys, 1);
}

TEST_F (WindowEventDrainDesktopTest, ADrainKeepsHandingEventsOverWhenAnotherGoes)
{
    auto first = std::make_unique<core::WindowEventDrain>();
    const core::WindowEventDrain second;
    first.reset();

    leaveAKeyInTheQueue();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return window->keys > 0; }));
    EXPECT_EQ (window->keys, 1);
}
