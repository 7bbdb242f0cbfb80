#pragma once

#include <juce_core/juce_core.h>

#include <set>

namespace control_testing
{
/** Presses and releases keys through the X server's test extension, so a window
    receives them exactly as from a keyboard: the key events, the server's key
    state and the focus rules all take part. Loaded at run time (as JUCE loads X
    itself), so the tests need no X headers, whose macros clash with JUCE names.
    Keys still down are released when it goes. */
class XTestKeyboard
{
public:
    static constexpr unsigned long keysymS = 0x73;
    static constexpr unsigned long keysymShiftL = 0xffe1;

    XTestKeyboard()
    {
        if (! x11.open ("libX11.so.6") || ! xtest.open ("libXtst.so.6"))
            return;

        openDisplay = (OpenDisplay) x11.getFunction ("XOpenDisplay");
        closeDisplay = (CloseDisplay) x11.getFunction ("XCloseDisplay");
        keysymToKeycode = (KeysymToKeycode) x11.getFunction ("XKeysymToKeycode");
        flush = (Flush) x11.getFunction ("XFlush");
        setInputFocus = (SetInputFocus) x11.getFunction ("XSetInputFocus");
        fakeKeyEvent = (FakeKeyEvent) xtest.getFunction ("XTestFakeKeyEvent");

        if (openDisplay != nullptr && closeDisplay != nullptr && keysymToKeycode != nullptr && flush != nullptr
            && setInputFocus != nullptr && fakeKeyEvent != nullptr)
            display = openDisplay (nullptr);
    }

    ~XTestKeyboard()
    {
        if (display == nullptr)
            return;
        for (auto keysym : std::set<unsigned long> (held))
            release (keysym);
        closeDisplay (display);
    }

    bool isAvailable() const noexcept { return display != nullptr; }

    void press (unsigned long keysym) { send (keysym, true); }
    void release (unsigned long keysym) { send (keysym, false); }

    /** Takes the keyboard focus away from every window, as when the user switches
        to another program. */
    void focusNoWindow()
    {
        setInputFocus (display, 0 /* None */, 0 /* RevertToNone */, 0 /* CurrentTime */);
        flush (display);
    }

private:
    struct Display;
    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using KeysymToKeycode = unsigned char (*) (Display*, unsigned long);
    using Flush = int (*) (Display*);
    using SetInputFocus = int (*) (Display*, unsigned long, int, unsigned long);
    using FakeKeyEvent = int (*) (Display*, unsigned int, int, unsigned long);

    void send (unsigned long keysym, bool down)
    {
        fakeKeyEvent (display, keysymToKeycode (display, keysym), down ? 1 : 0, 0);
        flush (display);
        if (down)
            held.insert (keysym);
        else
            held.erase (keysym);
    }

    juce::DynamicLibrary x11, xtest;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    Flush flush = nullptr;
    SetInputFocus setInputFocus = nullptr;
    FakeKeyEvent fakeKeyEvent = nullptr;
    Display* display = nullptr;
    std::set<unsigned long> held;
};

/** Moves the pointer and presses its buttons through the X server's test
    extension, so a window receives clicks exactly as from a mouse, and asks
    windows to close as a window manager does. Loaded at run time like
    `XTestKeyboard`. A button still down is released when it goes. */
class XTestPointer
{
public:
    static constexpr unsigned int leftButton = 1;

    XTestPointer()
    {
        if (! x11.open ("libX11.so.6") || ! xtest.open ("libXtst.so.6"))
            return;

        openDisplay = (OpenDisplay) x11.getFunction ("XOpenDisplay");
        closeDisplay = (CloseDisplay) x11.getFunction ("XCloseDisplay");
        flush = (Flush) x11.getFunction ("XFlush");
        internAtom = (InternAtom) x11.getFunction ("XInternAtom");
        sendEvent = (SendEvent) x11.getFunction ("XSendEvent");
        fakeMotionEvent = (FakeMotionEvent) xtest.getFunction ("XTestFakeMotionEvent");
        fakeButtonEvent = (FakeButtonEvent) xtest.getFunction ("XTestFakeButtonEvent");

        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && internAtom != nullptr && sendEvent != nullptr
            && fakeMotionEvent != nullptr && fakeButtonEvent != nullptr)
            display = openDisplay (nullptr);
    }

    ~XTestPointer()
    {
        if (display == nullptr)
            return;
        for (auto button : std::set<unsigned int> (held))
            release (button);
        closeDisplay (display);
    }

    XTestPointer (const XTestPointer&) = delete;
    XTestPointer& operator= (const XTestPointer&) = delete;

    bool isAvailable() const noexcept { return display != nullptr; }

    /** Makes the atoms of the window manager's close request known to the X
        server. JUCE looks them up only once, when it opens the display, and only
        if they exist: on a server without a window manager (Xvfb) nobody has
        made them, and JUCE would ignore every close request. So this runs
        before main, from a static (XTestWindows.h). False without a display. */
    static bool makeWindowManagerAtoms()
    {
        static const AtomKeeper keeper;
        return keeper.made;
    }

    /** Moves the pointer to a point of the screen, in the server's pixels. */
    void moveTo (int x, int y)
    {
        fakeMotionEvent (display, -1 /* the pointer's screen */, x, y, 0);
        flush (display);
    }

    void press (unsigned int button = leftButton) { send (button, true); }
    void release (unsigned int button = leftButton) { send (button, false); }

    /** Moves the pointer there, then presses and releases the button. */
    void clickAt (int x, int y, unsigned int button = leftButton)
    {
        moveTo (x, y);
        press (button);
        release (button);
    }

    /** Asks a top-level window to close (WM_DELETE_WINDOW), as a window manager
        does when the user closes the window from its frame. The window is its X
        id, which JUCE gives as the peer's native handle. */
    void askToClose (unsigned long window)
    {
        ClientMessage message {};
        message.type = 33; // ClientMessage
        message.window = window;
        message.messageType = internAtom (display, "WM_PROTOCOLS", 0);
        message.format = 32;
        message.data[0] = (long) internAtom (display, "WM_DELETE_WINDOW", 0);
        message.data[1] = 0; // CurrentTime
        sendEvent (display, window, 0, 0 /* NoEventMask: to the window's own client */, &message);
        flush (display);
    }

private:
    struct Display;

    /** Xlib's client message event, padded to the size of its event union. */
    struct ClientMessage
    {
        int type;
        unsigned long serial;
        int sendEvent;
        Display* display;
        unsigned long window;
        unsigned long messageType;
        int format;
        long data[5];
        long padding[12];
    };
    static_assert (sizeof (ClientMessage) >= 24 * sizeof (long), "an XEvent is 24 longs");

    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using Flush = int (*) (Display*);
    using InternAtom = unsigned long (*) (Display*, const char*, int);
    using SendEvent = int (*) (Display*, unsigned long, int, long, ClientMessage*);
    using FakeMotionEvent = int (*) (Display*, int, int, int, unsigned long);
    using FakeButtonEvent = int (*) (Display*, unsigned int, int, unsigned long);

    /** A connection that makes the atoms and stays open until the process ends:
        a server without clients resets and forgets its atoms. */
    struct AtomKeeper
    {
        AtomKeeper()
        {
            if (! library.open ("libX11.so.6"))
                return;
            const auto initThreads = (int (*)()) library.getFunction ("XInitThreads");
            const auto open = (OpenDisplay) library.getFunction ("XOpenDisplay");
            const auto intern = (InternAtom) library.getFunction ("XInternAtom");
            close = (CloseDisplay) library.getFunction ("XCloseDisplay");
            if (initThreads == nullptr || open == nullptr || intern == nullptr || close == nullptr)
                return;

            // JUCE makes Xlib thread-safe later; that must come before any other call.
            initThreads();
            connection = open (nullptr);
            // Each call is a round trip: the atoms exist once it returns.
            made = connection != nullptr && intern (connection, "WM_PROTOCOLS", 0) != 0
                   && intern (connection, "WM_DELETE_WINDOW", 0) != 0;
        }

        ~AtomKeeper()
        {
            if (connection != nullptr)
                close (connection);
        }

        juce::DynamicLibrary library;
        CloseDisplay close = nullptr;
        Display* connection = nullptr;
        bool made = false;
    };

    void send (unsigned int button, bool down)
    {
        fakeButtonEvent (display, button, down ? 1 : 0, 0);
        flush (display);
        if (down)
            held.insert (button);
        else
            held.erase (button);
    }

    juce::DynamicLibrary x11, xtest;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    Flush flush = nullptr;
    InternAtom internAtom = nullptr;
    SendEvent sendEvent = nullptr;
    FakeMotionEvent fakeMotionEvent = nullptr;
    FakeButtonEvent fakeButtonEvent = nullptr;
    Display* display = nullptr;
    std::set<unsigned int> held;
};
} // namespace control_testing
