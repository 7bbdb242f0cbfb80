#pragma once

#include "skin/core/LayoutComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace control
{
class AliasTranslator;
}

namespace sorvane
{
class LayoutManager;

/** What the skin engine and the widgets ask of the skin's script manager: running page
    scripts and handler texts, hearing the events of components and widgets, and being told
    of the page's life. The script manager (skin/scripting) implements it; the engine and the
    widgets sit below it and reach it only through this interface.

    There is one process-wide host once scripting has started. The scripting library installs
    the function that makes (or finds) it with `setProvider`; the layout manager asks for it
    when set up with scripting on. Without a provider there are no scripts: handlers and page
    scripts are not run.

    Threads: message thread, except where the script manager says otherwise. */
class ScriptHost
{
public:
    using Provider = std::function<ScriptHost*()>;

    virtual ~ScriptHost() = default;

    /** The host the provider makes or finds; null without a provider. Message thread. */
    static ScriptHost* getOrCreate();
    /** Installs the provider (null removes it). Message thread. */
    static void setProvider (Provider provider);

    /** Keeps the translator and refreshes the control bindings when it changed. */
    virtual void setAliasTranslator (control::AliasTranslator* translator) = 0;
    /** The layout manager that drives the host, and its command manager (either may be null). */
    virtual void setLayoutManager (LayoutManager* manager, juce::ApplicationCommandManager* commands) = 0;
    /** A page has been loaded and its onLoad texts evaluated. */
    virtual void pageComplete() = 0;
    /** The page's scripts are reloaded: handlers, registrations and the script state go. */
    virtual void resetScripts() = 0;

    /** Runs script text under the source name; -1 when no script context exists. The
        synchronous form waits (bounded) and fills the result with the script's value. */
    virtual int executeScript (const juce::String& code, juce::String& result, const juce::String& sourceName, int delayMs,
                               bool synchronous) = 0;
    /** Makes the script context when missing, then runs the text as it is. */
    virtual void createContextAndRun (const juce::String& code, const juce::String& sourceName) = 0;
    /** True while the message thread waits for a script to end (a synchronous run): a
        script that waited for the message thread then would wait in vain. Any thread. */
    virtual bool isMessageThreadWaiting() const noexcept { return false; }
    /** Shows a switch's case (the tree's switch operation, through the script manager). */
    virtual void resolvePair (const juce::String& switchId, const juce::String& caseId) = 0;

    /** The listeners the host hears widgets and components through. */
    virtual LayoutComponent::Listener& getLayoutComponentListener() = 0;
    virtual juce::ComponentListener& getComponentListener() = 0;
    virtual juce::Button::Listener& getButtonListener() = 0;
    virtual juce::Slider::Listener& getSliderListener() = 0;
    virtual juce::TextEditor::Listener& getTextEditorListener() = 0;
    virtual juce::KeyListener& getKeyListener() = 0;
};
} // namespace sorvane
