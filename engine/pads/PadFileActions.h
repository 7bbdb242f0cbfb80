#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** What a pad asks of the desktop for its media files: show a file in the system's file
    browser, or open it with the program the system associates with it. Only the local
    user interface reaches these (the pad refuses the controls that would ask for them
    when they come through the control chain, from mappings, skins, scripts or remote
    clients alike).

    The desktop's own form (xdg-open) is used unless a test installs a double with
    ScopedPadFileActions. Message thread. */
class PadFileActions
{
public:
    virtual ~PadFileActions() = default;
    virtual void reveal (const juce::File& file) = 0;
    virtual void openWithAssociatedProgram (const juce::File& file) = 0;

    /** The double installed by the innermost ScopedPadFileActions, else the desktop's. */
    static PadFileActions& getCurrent();

    /** Whether the desktop's form may hand this file on. JUCE gives the system's opener a
        shell command with the path inside double quotes, where '"', '$', '`' and '\' still
        act (a folder or file name from an outside pack could run a command), and it runs
        an executable file instead of opening it. So the path must be absolute and free of
        those characters and of control characters, and, to be opened, must not be an
        executable file (a File has "." and ".." resolved already). The desktop's form
        refuses anything else (and logs it). */
    static bool canHandToDesktop (const juce::File& file, bool toOpen);
};

/** Installs a PadFileActions double for as long as it lives (tests). Message thread. */
class ScopedPadFileActions
{
public:
    explicit ScopedPadFileActions (PadFileActions& actions);
    ~ScopedPadFileActions();
    ScopedPadFileActions (const ScopedPadFileActions&) = delete;
    ScopedPadFileActions& operator= (const ScopedPadFileActions&) = delete;

private:
    PadFileActions* const previous;
};
} // namespace quelbrane_engine
