#include "engine/pads/PadFileActions.h"

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace quelbrane_engine
{
namespace
{
/** The desktop's forms: JUCE hands both to the system's opener, through a shell. */
class DesktopPadFileActions : public PadFileActions
{
public:
    void reveal (const juce::File& file) override
    {
        // The folder is what JUCE hands on (the file's own when it is no folder).
        const auto shown = file.isDirectory() ? file : file.getParentDirectory();
        if (refused (file, false) || refused (shown, false))
            return;
        file.revealToUser();
    }

    void openWithAssociatedProgram (const juce::File& file) override
    {
        if (! refused (file, true))
            file.startAsProcess();
    }

private:
    static bool refused (const juce::File& file, bool toOpen)
    {
        if (canHandToDesktop (file, toOpen))
            return false;
        juce::Logger::writeToLog ("Not handed to the desktop (its path would reach a shell or run): " + file.getFullPathName());
        return true;
    }
};

PadFileActions* installedPadFileActions = nullptr;
} // namespace

bool PadFileActions::canHandToDesktop (const juce::File& file, bool toOpen)
{
    const auto path = file.getFullPathName();
    if (! juce::File::isAbsolutePath (path))
        return false;
    for (const auto character : path)
        if (character < 0x20 || character == 0x7f || character == '"' || character == '$' || character == '`' || character == '\\')
            return false;
#if JUCE_WINDOWS
    juce::ignoreUnused (toOpen);
    return true;
#else
    // An executable file would be run, not opened.
    return ! (toOpen && file.existsAsFile() && access (path.toRawUTF8(), X_OK) == 0);
#endif
}

PadFileActions& PadFileActions::getCurrent()
{
    static DesktopPadFileActions desktop;
    return installedPadFileActions != nullptr ? *installedPadFileActions : desktop;
}

ScopedPadFileActions::ScopedPadFileActions (PadFileActions& actions) : previous (installedPadFileActions)
{
    installedPadFileActions = &actions;
}

ScopedPadFileActions::~ScopedPadFileActions()
{
    installedPadFileActions = previous;
}
} // namespace quelbrane_engine
