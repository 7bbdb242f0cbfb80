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
} // namespace control_testing
