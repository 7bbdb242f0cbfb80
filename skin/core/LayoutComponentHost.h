#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace sorvane
{
class LayoutComponent;
class ScriptHost;

/** What a layout component asks of the page that holds it: the layout manager's indexes,
    style classes and layout pass, and the script manager's key handler. The layout manager
    installs itself with `setCurrent` while it lives; without a host a component keeps to
    itself (nothing is registered, styles stay as they are, nothing is laid out).

    Threads: message thread only, installation included. */
class LayoutComponentHost
{
public:
    virtual ~LayoutComponentHost() = default;

    /** Indexes the component by id, classes and addresses; resolveNow rebinds its control
        addresses at once. */
    virtual void registerComponent (LayoutComponent& component, bool resolveNow) = 0;
    /** Takes the component (and with withChildren its layout-component subtree) out of
        every index. */
    virtual void unregisterComponent (LayoutComponent& component, bool withChildren) = 0;
    /** Applies the component's style classes again, with its subtree. */
    virtual void reapplyStyles (LayoutComponent& component) = 0;
    /** Lays the tree out again from the component (null: the root) at the time given in
        milliseconds of the system tick: placed at once when immediate, else animated. */
    virtual void updateLayout (LayoutComponent* from, bool immediate, juce::uint32 timeMs) = 0;
    /** Running animations of the component end at once, at their targets. */
    virtual void finishAnimations (LayoutComponent&) {}
    /** How far the children of a scrolling component reach, as the layout pass measures
        them; no answer leaves the component to take the union of its children's bounds. */
    virtual std::optional<juce::Rectangle<int>> measureContent (const LayoutComponent&) { return std::nullopt; }
    /** The script manager's key handler, told of modifier-key changes; null without one. */
    virtual juce::KeyListener* getKeyHandler() = 0;
    /** The script manager that runs the page's scripts; null without one. */
    virtual ScriptHost* getScriptHost() const { return nullptr; }

    /** The host of the loaded page; null when there is none. */
    static LayoutComponentHost* getCurrent() noexcept;
    /** Installs the host (null removes it). */
    static void setCurrent (LayoutComponentHost* host) noexcept;
};
} // namespace sorvane
