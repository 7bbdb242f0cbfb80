#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sorvane
{
class LayoutManager;

/** What a layout manager in debug mode asks of the skin engine's debug tools: the layout
    debug window beside the page and the body proxy that holds the page's body in the main
    window, with the tracking overlay over it. The developer tools (skin/scripting) implement
    it and install the function that makes it with `setProvider`; the layout manager sits
    below them and reaches them only through this interface. Without a provider debug mode
    shows the page as usual and has no tools.

    The manager makes one set of tools for each set-up in debug mode and deletes it at the
    next set-up; the tools keep the manager and its command manager (either may be null),
    which outlive them.

    Threads: message thread only, installation included. */
class LayoutDebugTools
{
public:
    using Provider = std::function<std::unique_ptr<LayoutDebugTools> (LayoutManager& inspected,
                                                                      juce::ApplicationCommandManager* commands)>;

    virtual ~LayoutDebugTools() = default;

    /** The tools the provider makes for the manager; null without a provider. */
    static std::unique_ptr<LayoutDebugTools> make (LayoutManager& inspected, juce::ApplicationCommandManager* commands);
    /** Installs the provider (null removes it). */
    static void setProvider (Provider provider);

    /** The inspected manager has loaded a page. */
    virtual void pageLoaded() = 0;
    /** The component the manager shows in the main window in place of the page's body. */
    virtual juce::Component& getBodyProxy() = 0;
    /** The page's body goes into the proxy (not owned); null takes the current one out,
        as the manager does before it deletes a body. */
    virtual void setBody (juce::Component* body) = 0;
    /** Debug tracking on or off: the overlay over the body catches the mouse while on. */
    virtual void setDebugTracking (bool tracking) = 0;
};
} // namespace sorvane
