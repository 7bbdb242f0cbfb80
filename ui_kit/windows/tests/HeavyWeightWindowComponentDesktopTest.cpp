/*
 * Tests a component that keeps a native X child window lined up with itself, along with its
 * listeners, resize locker and drop target. The fixture puts the component in a content window on
 * the desktop, and a probe with its own X connection reads what the server holds, so the checks
 * don't rest on the component's own account. Much of the work is asynchronous: a check either
 * pumps the message loop until a condition holds or, on purpose, looks before the loop has run.
 * Drags come from a separate XDND client.
 */
#include "ui_kit/windows/HeavyWeightNativeWindow.h"
#include "ui_kit/windows/HeavyWeightWindowComponent.h"

#include "testing/MessagePump.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

// Last: Xlib's macros would change the names above.
#include "ui_kit/windows/tests/XdndSourceClient.h"

using kit_testing::hasDisplay;
using kit_testing::XdndSourceClient;
using quelbrane_testing::pumpUntil;

namespace heavyweight_desktop_test
{
/** What the test asks of the X server about a window, on a connection of its own. */
struct XProbe
{
    // The display is null when no X server can be reached; SetUp() skips the test then, since the
    // methods below use it unchecked.
    XProbe() : display (XOpenDisplay (nullptr)) {}
    ~XProbe()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // JUCE hands out native handles as void pointers, while X names a window by an integer, so the
    // cast goes through an integer as wide as a pointer.
    static Window id (void* handle) { return (Window) (juce::pointer_sized_uint) handle; }

    juce::Rectangle<int> geometry (void* handle) const
    {
        Window root;
        int x = 0, y = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        // X gives the position relative to the parent window, so a child's result can be compared
        // with bounds inside the content.
        XGetGeometry (display, id (handle), &root, &x, &y, &w, &h, &border, &depth);
        return { x, y, (int) w, (int) h };
    }

    Window parentOf (void* handle) const
    {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        // The server's list of children is allocated by Xlib and has to be freed here, though only
        // the parent is of interest. When the query fails, parent stays None.
        XQueryTree (display, id (handle), &root, &parent, &children, &count);
        if (children != nullptr)
            XFree (children);
        return parent;
    }

    bool isViewable (void* handle) const
    {
        // Zeroed first, so a failed query reads as not viewable.
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, id (handle), &attributes);
        // Viewable means that the window and its ancestors are all mapped, so a mapped child of a
        // hidden window doesn't count.
        return attributes.map_state == IsViewable;
    }

    bool isXdndAware (void* handle) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty (display, id (handle), XInternAtom (display, "XdndAware", False), 0, 1, False, AnyPropertyType,
                            &type, &format, &count, &remaining, &data);
        if (data != nullptr)
            XFree (data);
        // X reports the type None for a property that doesn't exist; the value itself is not
        // looked at.
        return type != None;
    }

    juce::Point<int> onScreen (void* handle, juce::Point<int> inside) const
    {
        int x = 0, y = 0;
        Window child;
        // The root window's coordinates are what a drag source works with, so points inside a
        // window are translated to them.
        XTranslateCoordinates (display, id (handle), DefaultRootWindow (display), inside.x, inside.y, &x, &y, &child);
        return { x, y };
    }

    void press (void* handle, juce::Point<int> at, bool down) const
    {
        XEvent e {};
        e.xbutton.type = down ? ButtonPress : ButtonRelease;
        e.xbutton.window = id (handle);
        e.xbutton.x = at.x;
        e.xbutton.y = at.y;
        e.xbutton.button = Button1;
        e.xbutton.same_screen = True;
        // Sends the event straight to the window, without moving the real pointer or depending on
        // what lies above the window.
        XSendEvent (display, id (handle), False, down ? ButtonPressMask : ButtonReleaseMask, &e);
        // Xlib buffers requests, so without the flush the event could stay in this connection
        // while the test waits for it.
        XFlush (display);
    }

    ::Display* display;
};

/** A window's content that takes file drops and tells where they came. */
struct DropRecorder : juce::Component, juce::FileDragAndDropTarget
{
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragEnter (const juce::StringArray& f, int, int) override { entered = f; }
    void filesDropped (const juce::StringArray& f, int x, int y) override
    {
        dropped = f;
        dropPosition = { x, y };
        // Counted, so that a test can tell one drop from several and wait for the first.
        ++drops;
    }
    juce::StringArray entered, dropped;
    juce::Point<int> dropPosition;
    int drops = 0;
};

struct ScaledContent : DropRecorder
{
    // Makes the content's window use 1.5 physical pixels for each logical one.
    float getDesktopScaleFactor() const override { return 1.5f; }
};

struct Recorder : kelt::HeavyWeightListener
{
    void heavyWeightBoundsChanged (void* child, int x, int y, int w, int h) override
    {
        // The last values show where the child went, and the counter shows how often the listener
        // was told.
        lastChild = child;
        bounds = { x, y, w, h };
        ++boundsCalls;
    }
    void heavyWeightVisibilityChanged (void*, bool showing) override { visibility.add (showing); }
    void* lastChild = nullptr;
    juce::Rectangle<int> bounds;
    int boundsCalls = 0;
    juce::Array<bool> visibility;
};

struct Heavy : kelt::HeavyWeightWindowComponent
{
    Heavy() : kelt::HeavyWeightWindowComponent (false) {}
    // Null handles are recorded too, so a failed creation leaves an entry as well.
    void nativeWindowCreated (void* handle) override { created.add (handle); }
    juce::Array<void*> created;
};

struct MouseRecorder : juce::MouseListener
{
    void mouseDown (const juce::MouseEvent& e) override
    {
        downs.add (e.getPosition());
        leftDown = e.mods.isLeftButtonDown();
    }
    void mouseUp (const juce::MouseEvent& e) override { ups.add (e.getPosition()); }
    juce::Array<juce::Point<int>> downs, ups;
    bool leftDown = false;
};

class HeavyWeightOnDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay() || probe.display == nullptr)
            GTEST_SKIP() << "no display";
    }

    /** Puts the content on the desktop at (100, 100) with the component at (10, 20, 100, 50). */
    void show (DropRecorder& content)
    {
        // May be called again with the same content, as the test of components without area does
        // in its loop.
        content.setBounds (100, 100, 400, 300);
        content.addAndMakeVisible (heavy);
        heavy.setBounds (10, 20, 100, 50);
        content.addToDesktop (0);
        content.setVisible (true);
    }

    void* childOnDesktop()
    {
        show (content);
        EXPECT_TRUE (heavy.createNativeWindow());
        auto* child = heavy.getNativeWindowHandle();
        // Mapping takes effect at the server some time after the request, so callers get the child
        // only once it can be seen.
        EXPECT_TRUE (pumpUntil ([&] { return child != nullptr && probe.isViewable (child); }));
        return child;
    }

    XdndSourceClient::Result dragOnto (void* window, juce::Point<int> inside, juce::StringArray files,
                                       const juce::String& type = "text/uri-list")
    {
        XdndSourceClient client;
        EXPECT_TRUE (client.isOpen());
        const auto at = probe.onScreen (window, inside);
        // The second position is one pixel further on each axis, and the drop happens there:
        // inside (5, 6) ends at (6, 7).
        client.start ({ XProbe::id (window), { at, at + juce::Point<int> (1, 1) }, files, type, true });
        EXPECT_TRUE (pumpUntil ([&] { return client.isDone(); }, 8000));
        return client.getResult();
    }

    XProbe probe;
    DropRecorder content;
    // Declared last and so destroyed first, while the content that holds it and the probe still
    // exist.
    Heavy heavy;
};

TEST_F (HeavyWeightOnDesktop, TheChildIsAnXWindowOfThePeerOverTheComponent)
{
    EXPECT_EQ (heavy.getNativeWindowHandle(), nullptr);
    auto* child = childOnDesktop();
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (heavy.created, juce::Array<void*> ({ child }));
    EXPECT_EQ (probe.parentOf (child), XProbe::id (content.getPeer()->getNativeHandle()));
    // The content fills its window at scale 1, so the child's place in the peer equals the
    // component's bounds.
    EXPECT_EQ (probe.geometry (child), juce::Rectangle<int> (10, 20, 100, 50));
}

TEST_F (HeavyWeightOnDesktop, WithoutAWindowNoChildIsMadeAndTheComponentPaintsBlack)
{
    // The content is never put on the desktop here, so there is no peer to make a child in.
    content.addAndMakeVisible (heavy);
    heavy.setBounds (0, 0, 20, 10);
    EXPECT_FALSE (heavy.createNativeWindow());
    // The hook runs even when creation fails, with a null handle.
    EXPECT_EQ (heavy.created, juce::Array<void*> ({ nullptr }));

    auto image = heavy.createComponentSnapshot (heavy.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::black);
}

TEST_F (HeavyWeightOnDesktop, AScaledWindowScalesTheChild)
{
    ScaledContent scaled;
    show (scaled);
    ASSERT_TRUE (heavy.createNativeWindow());
    // The component's (10, 20, 100, 50) times 1.5 is (15, 30, 150, 75) at the server, while
    // getLastBounds() below stays in unscaled units.
    EXPECT_EQ (probe.geometry (heavy.getNativeWindowHandle()), juce::Rectangle<int> (15, 30, 150, 75));
    EXPECT_EQ (heavy.getContext().nativeWindow->getLastBounds(), juce::Rectangle<int> (10, 20, 100, 50));
}

TEST_F (HeavyWeightOnDesktop, AComponentWithoutAreaNeverMovesItsChild)
{
    // Tries no width and no height in turn, since either one alone leaves the component without
    // area.
    for (auto size : { juce::Point<int> (0, 50), juce::Point<int> (100, 0) })
    {
        show (content);
        heavy.setBounds (10, 20, size.x, size.y);
        ASSERT_TRUE (heavy.createNativeWindow());
        heavy.setTopLeftPosition (30, 40);
        EXPECT_EQ (heavy.getContext().nativeWindow->getLastBounds(), juce::Rectangle<int>());
        // The child stays at its initial place and size of one pixel, even after the component has
        // moved.
        EXPECT_EQ (probe.geometry (heavy.getNativeWindowHandle()), juce::Rectangle<int> (0, 0, 1, 1));
    }
}

TEST_F (HeavyWeightOnDesktop, MovingTheComponentMovesTheChildAndTellsTheListeners)
{
    Recorder recorder;
    heavy.addHeavyWeightListener (&recorder);
    // Added twice on purpose: if the second call counted, the change below would give four calls
    // instead of two.
    heavy.addHeavyWeightListener (&recorder);
    auto* child = childOnDesktop();
    // Creating the child already causes calls, so the test counts from here.
    const int before = recorder.boundsCalls;

    heavy.setBounds (60, 70, 80, 40);
    EXPECT_EQ (probe.geometry (child), juce::Rectangle<int> (60, 70, 80, 40));
    EXPECT_EQ (recorder.bounds, juce::Rectangle<int> (60, 70, 80, 40));
    EXPECT_EQ (recorder.lastChild, child);
    EXPECT_EQ (recorder.boundsCalls - before, 2);  // moved and resized, the listener once each

    heavy.removeHeavyWeightListener (&recorder);
    // One removal is enough after the double add, so this move must leave the count as it was.
    heavy.setTopLeftPosition (0, 0);
    EXPECT_EQ (recorder.boundsCalls - before, 2);
}

TEST_F (HeavyWeightOnDesktop, HidingTheComponentHidesTheChild)
{
    Recorder recorder;
    heavy.addHeavyWeightListener (&recorder);
    auto* child = childOnDesktop();
    // Drops what was reported while the window came up, so the list holds just the hide and the
    // show below.
    recorder.visibility.clear();

    heavy.setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return ! probe.isViewable (child); }));
    heavy.setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return probe.isViewable (child); }));
    EXPECT_EQ (recorder.visibility, juce::Array<bool> ({ false, true }));
}

TEST_F (HeavyWeightOnDesktop, BoundsFromAWorkerWaitForTheMessageThread)
{
    // Without an area the component itself never places the child, so only the worker does.
    show (content);
    heavy.setSize (0, 0);
    ASSERT_TRUE (heavy.createNativeWindow());
    auto* child = heavy.getNativeWindowHandle();
    auto& window = *heavy.getContext().nativeWindow;
    const juce::Rectangle<int> target (5, 6, 70, 30);

    std::thread worker ([&] { window.setBounds (target); });
    // The join proves that setBounds() has returned, and the message loop hasn't run since, so the
    // checks that follow see the child before the change is applied.
    worker.join();
    EXPECT_EQ (window.getLastBounds(), juce::Rectangle<int>());
    EXPECT_EQ (probe.geometry (child), juce::Rectangle<int> (0, 0, 1, 1));

    EXPECT_TRUE (pumpUntil ([&] { return window.getLastBounds() == target; }));
    EXPECT_EQ (probe.geometry (child), target);

    ASSERT_TRUE (pumpUntil ([&] { return probe.isViewable (child); }));
    // Hiding follows the same rule: the child is still viewable after the worker ends, until the
    // loop runs.
    std::thread hider ([&] { window.setVisible (false); });
    hider.join();
    EXPECT_TRUE (probe.isViewable (child));
    EXPECT_TRUE (pumpUntil ([&] { return ! probe.isViewable (child); }));
}

TEST_F (HeavyWeightOnDesktop, ANewChildReplacesTheOldOne)
{
    auto* first = childOnDesktop();
    ASSERT_TRUE (heavy.createNativeWindow());
    auto* second = heavy.getNativeWindowHandle();
    // The old handle is used below only as a number to ask the server about.
    EXPECT_NE (second, first);
    EXPECT_EQ (heavy.created, juce::Array<void*> ({ first, second }));
    EXPECT_EQ (probe.parentOf (first), (Window) None);  // destroyed: the query fails
}

TEST_F (HeavyWeightOnDesktop, MovingToAnotherWindowReparentsTheChildAtThePaint)
{
    auto* child = childOnDesktop();
    DropRecorder other;
    other.setBounds (150, 150, 300, 200);
    other.addToDesktop (0);
    other.setVisible (true);

    // Adding the component to another parent takes it out of the first content, while the native
    // child stays with its old window until the loop has run.
    other.addAndMakeVisible (heavy);
    heavy.setBounds (30, 30, 100, 50);
    const auto otherWindow = XProbe::id (other.getPeer()->getNativeHandle());
    EXPECT_TRUE (pumpUntil ([&] { return probe.parentOf (child) == otherWindow; }));
    // Waited for separately, because the new parent can show at the server before the new position
    // does.
    EXPECT_TRUE (pumpUntil ([&] { return probe.geometry (child) == juce::Rectangle<int> (30, 30, 100, 50); }));
}

TEST_F (HeavyWeightOnDesktop, AfterAMoveToAnotherWindowDropsGoToThatWindow)
{
    auto* child = childOnDesktop();
    // Enabled while the child still belongs to the first window, so the test covers a drop target
    // that has to follow the move.
    heavy.setDropTargetEnabled (true);
    DropRecorder other;
    other.setBounds (150, 150, 300, 200);
    other.addToDesktop (0);
    other.setVisible (true);
    other.addAndMakeVisible (heavy);
    heavy.setBounds (30, 30, 100, 50);
    const auto otherWindow = XProbe::id (other.getPeer()->getNativeHandle());
    ASSERT_TRUE (pumpUntil ([&] { return probe.parentOf (child) == otherWindow; }));

    const auto result = dragOnto (child, { 5, 6 }, { "/tmp/x.wav" });
    EXPECT_TRUE (result.finished);
    ASSERT_TRUE (pumpUntil ([&] { return other.drops == 1; }));
    // The component is at (30, 30) in the other window, and the drag's last position in the child
    // is (5, 6) + (1, 1).
    EXPECT_EQ (other.dropPosition, juce::Point<int> (30 + 6, 30 + 7));
    EXPECT_EQ (content.drops, 0);
}

TEST_F (HeavyWeightOnDesktop, MouseInputOnTheChildReachesTheComponent)
{
    MouseRecorder mouse;
    heavy.addMouseListener (&mouse, false);
    auto* child = childOnDesktop();

    // The child covers the component exactly, so the point sent to the child must arrive unchanged
    // as the component's (7, 9).
    probe.press (child, { 7, 9 }, true);
    // The press has to be handled before the release is sent, which keeps the two waits
    // independent.
    EXPECT_TRUE (pumpUntil ([&] { return mouse.downs.size() == 1; }));
    probe.press (child, { 7, 9 }, false);
    EXPECT_TRUE (pumpUntil ([&] { return mouse.ups.size() == 1; }));
    EXPECT_EQ (mouse.downs[0], juce::Point<int> (7, 9));
    EXPECT_TRUE (mouse.leftDown);
    heavy.removeMouseListener (&mouse);
}

//==============================================================================
struct LockerForTest : kelt::HeavyWeightWindowComponentResizeLocker
{
    bool canUpdateBounds() override
    {
        // Counts refusals as well, so a test can watch the component ask again.
        ++asked;
        return ready;
    }
    std::atomic<int> asked { 0 };
    bool ready = false;
};

TEST_F (HeavyWeightOnDesktop, AnUnreadyLockerMakesTheComponentRetryUntilItIsReady)
{
    LockerForTest locker;
    // Set before the child is made, so the first placement already meets a locker that isn't
    // ready.
    heavy.setResizeLocker (&locker);
    childOnDesktop();
    EXPECT_TRUE (locker.boundsCommitted);
    EXPECT_TRUE (heavy.isTimerRunning());

    const int asked = locker.asked;
    // Two more questions after the first look show that the timer repeats and doesn't fire just
    // once.
    EXPECT_TRUE (pumpUntil ([&] { return locker.asked >= asked + 2; }));  // every 200 ms
    locker.ready = true;
    // The flag is already true from the refused attempts, so it is cleared to see it set again.
    locker.boundsCommitted = false;
    // Once the locker says yes, the component stops its timer by itself.
    EXPECT_TRUE (pumpUntil ([&] { return ! heavy.isTimerRunning(); }));
    EXPECT_TRUE (locker.boundsCommitted);

    heavy.minimisationStateChanged (true);
    EXPECT_TRUE (locker.minimised);
    // The locker is a local of this test and goes before the fixture's component, so it is taken
    // off first.
    heavy.setResizeLocker (nullptr);
}

//==============================================================================
TEST_F (HeavyWeightOnDesktop, WithoutAChildTheDropTargetStaysOff)
{
    // Shows the component without createNativeWindow(), so there is a window but no child to
    // register.
    show (content);
    heavy.setDropTargetEnabled (true);
    EXPECT_FALSE (heavy.isDropTargetEnabled());
    EXPECT_EQ (heavy.getDropTarget(), nullptr);
}

TEST_F (HeavyWeightOnDesktop, TheDropTargetMakesTheChildXdndAware)
{
    auto* child = childOnDesktop();
    // Checked before enabling, so the property seen afterwards has to come from the drop target.
    EXPECT_FALSE (probe.isXdndAware (child));
    heavy.setDropTargetEnabled (true);
    EXPECT_TRUE (heavy.isDropTargetEnabled());
    EXPECT_TRUE (probe.isXdndAware (child));
    heavy.setDropTargetEnabled (false);
    EXPECT_FALSE (probe.isXdndAware (child));
    EXPECT_EQ (heavy.getDropTarget(), nullptr);
}

TEST_F (HeavyWeightOnDesktop, FilesDroppedOnTheChildReachTheWindowsFileTargets)
{
    auto* child = childOnDesktop();
    heavy.setDropTargetEnabled (true);
    // The space in the first name checks that a path escaped in the URI list comes back as it was.
    const juce::StringArray files { "/tmp/one take.wav", "/tmp/two.wav" };

    const auto result = dragOnto (child, { 5, 6 }, files);
    EXPECT_TRUE (result.targetAware);
    EXPECT_FALSE (result.timedOut);
    // One reply for each of the two positions that dragOnto() sends.
    EXPECT_GE (result.statusReplies, 2);
    EXPECT_TRUE (result.accepted);
    EXPECT_TRUE (result.copyAction);
    EXPECT_TRUE (result.finished);
    EXPECT_TRUE (result.finishedAccepted);
    EXPECT_GE (result.selectionRequests, 2);  // read at the enter and again at the drop

    ASSERT_NE (heavy.getDropTarget(), nullptr);
    EXPECT_EQ (heavy.getDropTarget()->getFiles(), files);
    ASSERT_TRUE (pumpUntil ([&] { return content.drops == 1; }));  // the peer delivers drops asynchronously
    EXPECT_EQ (content.entered, files);
    EXPECT_EQ (content.dropped, files);
    // The component's (10, 20) plus the last position (6, 7) gives (16, 27).
    EXPECT_EQ (content.dropPosition, juce::Point<int> (10 + 6, 20 + 7));  // the last position, in the content
}

TEST_F (HeavyWeightOnDesktop, ADragOfNoFileListIsADragOfNoFilesStillAnsweredWithCopy)
{
    auto* child = childOnDesktop();
    heavy.setDropTargetEnabled (true);

    // The source offers only plain text, so there is no file list to read although the drag itself
    // is carried through.
    const auto result = dragOnto (child, { 5, 6 }, { "/tmp/x.wav" }, "text/plain");
    EXPECT_TRUE (result.accepted);
    EXPECT_TRUE (result.copyAction);
    EXPECT_TRUE (result.finished);
    EXPECT_TRUE (heavy.getDropTarget()->getFiles().isEmpty());
    // Accepting the drag is not enough for a drop: with an empty list the content is never told.
    EXPECT_EQ (content.drops, 0);
}

TEST_F (HeavyWeightOnDesktop, WithTheDropTargetOffTheChildTakesNoDrag)
{
    auto* child = childOnDesktop();
    heavy.setDropTargetEnabled (true);
    // Switched on first, so the test covers taking the registration back and not just a child that
    // never had one.
    heavy.setDropTargetEnabled (false);

    const auto result = dragOnto (child, { 5, 6 }, { "/tmp/x.wav" });
    EXPECT_FALSE (result.targetAware);
    EXPECT_EQ (content.drops, 0);
}

TEST_F (HeavyWeightOnDesktop, TheDropTargetStaysOnForANewChild)
{
    childOnDesktop();
    heavy.setDropTargetEnabled (true);
    // The replacement is a different X window without the old one's properties, so the component
    // has to register it anew.
    ASSERT_TRUE (heavy.createNativeWindow());
    EXPECT_TRUE (heavy.isDropTargetEnabled());
    EXPECT_TRUE (probe.isXdndAware (heavy.getNativeWindowHandle()));
}
} // namespace heavyweight_desktop_test
