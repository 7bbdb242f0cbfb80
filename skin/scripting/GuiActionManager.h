#pragma once

#include "foundation/core/Singleton.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/ScriptHost.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <v8-forward.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace juce
{
class ApplicationCommandManager;
}

namespace v8
{
class StackTrace;
}

namespace settings
{
class SettingsManager;
}

namespace sorvane
{
/** The host of the skin's JavaScript: one V8 engine on one script thread.

    Every piece of script text in the program runs through `executeScript`: handler texts of
    elements, page scripts, timers and the calls the global script functions make. Jobs run on
    the manager's script thread (a pool of exactly one thread), one after another in the order
    they were added, so asynchronous runs keep their order and a synchronous run sees every job
    queued before it.

        juce::String result;
        auto& scripts = GuiActionManager::getInstance();
        scripts.skinChanged();                                   // a fresh engine
        scripts.createContextAndRun ("var operating_system = 'linux';", "env");
        scripts.executeScript ("1+1", result, {}, 0, true);      // 0, result "2"

    Life of the engine: no engine, then `skinChanged` makes one (still without a context:
    `executeScript` answers -1), then `createContextAndRun` makes the context (the global
    script functions installed by the installer) and scripts run. A skin change and a reload
    dispose the engine (every global of the old page is gone); a skin change makes a fresh one.

    Never stuck: the message thread waits for the script thread only up to
    `Limits::messageThreadWaitMs` (then the console says so and the caller goes on); the script
    thread waits for the message thread only through `invokeOnMessageThread`, also bounded.
    A script that runs longer than `Limits::scriptRunMs` is stopped by a watchdog, and one that
    allocates past `Limits::heapBytes` is stopped too; both are reported on the console and
    later scripts run as before.

    Errors go to the console writer at level 4: a script that does not compile gives
    "Script error:" with the exception text, one that throws gives the exception text; then
    a message with the file name, line, exception and source line; then, for a throw, the
    call stack under "Sorvane Script CallStack:".

    Threads: the public operations are for the message thread unless they say otherwise;
    `executeScript` (asynchronous or delayed), `runScriptAsync`, `clearTimeout`,
    `getMonitorCount` and the console writer may be used from the script thread as well.
    Lifetime: a process-wide singleton; deleting it stops the script thread (queued jobs are
    dropped, a running script is stopped) after the engine is disposed. */
class ScriptControlDispatch;
class ScriptDebugger;
class ScriptStateRoad;
class WidgetEventRoad;

class GuiActionManager : public core::Singleton<GuiActionManager>,
                         public LayoutManagerListener,
                         public ScriptHost,
                         private juce::MultiTimer
{
public:
    /** Bounds that keep the two threads and the engine in check. Set them before the first
        `skinChanged`: the heap bound applies to engines made afterwards. */
    struct Limits
    {
        /** Longest run of one script before the watchdog stops it. */
        int scriptRunMs = 10000;
        /** Longest wait of the message thread for the script thread (skin change, reload,
            context creation, a synchronous run). */
        int messageThreadWaitMs = 15000;
        /** Longest wait of the script thread for the message thread. */
        int scriptThreadWaitMs = 5000;
        /** The engine's heap (its old generation): a script that needs more is stopped. */
        size_t heapBytes = size_t (256) * 1024 * 1024;
    };

    /** Where the manager's reports go: a text and its level (2 debugger notices, 3 warnings,
        4 errors). Called on either thread: it must be safe to call from any thread. */
    using ConsoleWriter = std::function<void (const juce::String& text, int level)>;

    /** Puts the global script functions on the global object template of each new context.
        Called on the script thread, inside the isolate and a handle scope. */
    using GlobalFunctionInstaller = std::function<void (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global)>;

    static constexpr int debuggerLevel = 2;
    static constexpr int warningLevel = 3;
    static constexpr int errorLevel = 4;

    static constexpr const char* scriptErrorPrefix = "Script error:";
    static constexpr const char* nativeScriptName = "native";
    static constexpr const char* scriptStoppedText = "Script stopped: it ran longer than ";
    static constexpr const char* heapStoppedText = "Script stopped: it needed more memory than the script engine may use";
    static constexpr const char* contextResetText = "Script context reset: the page's scripts hold more memory than the script engine may use";
    static constexpr const char* waitGaveUpText = "The script engine did not answer in time: ";
    static constexpr const char* messageThreadBusyText = "The message thread did not answer in time: ";
    static constexpr const char* refusedDuringSyncRunText = "Refused while the message thread waits for a script: ";
    /** How often a script waiting for the message thread looks whether that thread now waits for it. */
    static constexpr int waitSliceMs = 5;
    static constexpr const char* callStackHeader = "Sorvane Script CallStack:\n";
    static constexpr const char* debuggerOpenedText = "\"V8 Standalone VM\" debugger connection opened (port ";
    static constexpr const char* debuggerOpenedEnd = ")...";
    static constexpr const char* debuggerClosedText = "\"V8 Standalone VM\" debugger connection closed.";
    static constexpr const char* debuggerPortRefusedText = "Script debugger: no connection could be opened on port ";
    static constexpr int defaultDebuggerPort = 9222;

    ~GuiActionManager() override;

    //==============================================================================
    // Running scripts

    /** The one way to run script text. Returns -1 when there is no context (nothing runs);
        with a delayMs other than 0, the timeout id (the text runs once when the timer first
        fires, on the message thread's timer, through this same function); otherwise 1 for an
        asynchronous run, 0 for a synchronous run that finished and -1 for one that did not
        finish within the wait bound. A synchronous run fills `result` with the script's
        value when it is not undefined, and leaves it as it was otherwise or after an error.
        The script runs under the name "native", or "native:" + functionName. Synchronous runs
        are for the message thread only; from the script thread they answer -1 at once. */
    int executeScript (const juce::String& code, juce::String& result, const juce::String& functionName = {},
                       int delayMs = 0, bool synchronous = false) override;

    /** Makes sure a context exists (waiting, bounded, for it to be made), then runs `code`
        asynchronously under `scriptName` as it is. The page loader calls it with its prelude. */
    void createContextAndRun (const juce::String& code, const juce::String& scriptName) override;

    /** Queues a run of `code` under `scriptName` and returns at once. Any thread. */
    bool runScriptAsync (const juce::String& code, const juce::String& scriptName);

    /** Queues a run and waits for it, bounded: true when it finished (whether or not the
        script failed), with `result` as `executeScript` says. Message thread. */
    bool runScriptSync (const juce::String& code, const juce::String& scriptName, juce::String& result);

    /** Compiles and runs `code` in the context; false on a compile or run error (reported),
        when stopped, or without a context. Script thread only (the jobs call it). */
    bool runScript (const juce::String& code, const juce::String& scriptName, juce::String& result);

    /** Stops the delayed run with that id, if it has not run yet. Any thread. */
    void clearTimeout (int timeoutId);

    //==============================================================================
    // Life cycle

    /** A page of a new skin is being loaded: the engine is disposed and a fresh one made,
        without a context until the next `createContextAndRun`. */
    void skinChanged();

    /** The reload command: stops every delayed run and disposes the engine's context. */
    void clearScriptState();

    /** Given by the skin engine when scripting starts (either may be null). */
    void setLayoutManager (LayoutManager* manager, juce::ApplicationCommandManager* commands) override;
    LayoutManager* getLayoutManager() const noexcept { return layoutManager; }
    juce::ApplicationCommandManager* getCommandManager() const noexcept { return commandManager; }

    /** The console's "Attach Debugger" toggle: starts or stops, on the script thread, the
        debugger agent that a DevTools client reaches at 127.0.0.1 on the debugger port (it
        never listens on another interface). The console says, at level 2,
        debuggerOpenedText + the port + debuggerOpenedEnd, and later debuggerClosedText;
        a port that cannot be had is a warning. The agent is off until asked for, and a skin
        change, a reload or the manager's end stop it first (saying so). A script held at a
        breakpoint goes on when the agent stops. */
    void setDebuggerEnabled (bool enable);

    /** The port for agents started afterwards (0: any free one). Any thread. */
    void setDebuggerPort (int port) { debuggerPort = port; }

    /** The port the agent listens on; 0 while it is off. Any thread. */
    int getDebuggerPort() const noexcept { return debuggerListeningPort.load(); }

    /** Number of display areas, as counted at construction or at the last
        `displayConfigurationChanged`. Any thread. */
    int getMonitorCount() const noexcept { return monitorCount.load(); }

    /** Counts the display areas again. JUCE tells no one of display changes, so the script
        function getMonitorCount asks for this at each call. Message thread (or while it is
        parked waiting for the script thread). */
    void displayConfigurationChanged();

    //==============================================================================
    // Services for the script functions

    /** Runs `call` on the message thread and waits for it to start at most `timeoutMs`
        (-1: `Limits::scriptThreadWaitMs`), then for it to end: true when it ran. A call that
        has not started by then never runs (false, with a console warning naming `what`), so
        `call` must own what it uses. Refused at once (false, with a warning) while the
        message thread itself waits for the script thread, since neither could go on. From
        the message thread it runs `call` directly. */
    bool invokeOnMessageThread (const std::function<void()>& call, const juce::String& what, int timeoutMs = -1);

    /** True on the script thread. */
    bool isScriptThread() const noexcept;

    /** True while the message thread waits for the script thread. Any thread. */
    bool isMessageThreadWaiting() const noexcept override { return messageThreadWaiting.load(); }

    //==============================================================================
    // What the skin engine and the widgets ask of the script manager

    /** The translator between alias texts and control addresses (null: none). */
    void setAliasTranslator (control::AliasTranslator* translator) override;
    control::AliasTranslator* getAliasTranslator() const noexcept { return aliasTranslator; }
    void pageComplete() override;
    /** The reload command: `clearScriptState`. */
    void resetScripts() override { clearScriptState(); }
    /** Shows the switch's case through the layout manager. */
    void resolvePair (const juce::String& switchId, const juce::String& caseId) override;
    LayoutComponent::Listener& getLayoutComponentListener() override;
    juce::ComponentListener& getComponentListener() override;
    juce::Button::Listener& getButtonListener() override;
    juce::Slider::Listener& getSliderListener() override;
    juce::TextEditor::Listener& getTextEditorListener() override;
    juce::KeyListener& getKeyListener() override;
    /** The road of widget events to handler scripts and control actions. */
    WidgetEventRoad& getEventRoad() noexcept { return *eventRoad; }
    /** The road of control states, settings, data-source selections and keys to the handlers
        scripts register. */
    ScriptStateRoad& getStateRoad() noexcept { return *stateRoad; }
    /** Scripts' actions on controls named by text, kept until the translator exists, and
        their reads of control values. */
    ScriptControlDispatch& getControlDispatch() noexcept { return *controlDispatch; }
    /** The program settings whose changes reach setting handlers (null: none). */
    void setProgramSettings (settings::SettingsManager* settings);

    //==============================================================================
    // Settings

    void setLimits (const Limits& newLimits);
    Limits getLimits() const;
    /** A null writer restores the default (JUCE's logger). */
    void setConsoleWriter (ConsoleWriter writer);
    /** Used for contexts made afterwards. */
    void setGlobalFunctionInstaller (GlobalFunctionInstaller installer);

    /** Reports a text at a level through the console writer. Any thread. */
    void report (const juce::String& text, int level) const;

    /** The call-stack text: for each frame from the innermost (i = 0), " i function(script:line/column)"
        and a line break; empty for an empty stack. Script thread. */
    static juce::String formatCallStack (v8::Isolate& isolate, v8::Local<v8::StackTrace> stack);

    /** The current call stack of the running script, at most `maxFrames` frames. Script thread. */
    juce::String getCallStackText (int maxFrames) const;

private:
    friend class core::Singleton<GuiActionManager>;
    GuiActionManager();

    class EngineStepJob;
    class InitV8Job;
    class CreateV8ContextJob;
    class ExecuteV8Job;
    class DisposeV8Job;
    class EnableDebuggerJob;
    class ProcessDebugMessagesJob;
    struct Engine;
    class Watchdog;
    struct Completion;

    void skinChanged (LayoutManager&, SkinSource*) override;
    void timerCallback (int timerID) override;

    /** Adds a job (deleted by the pool when finished) and, when `completion` is given,
        waits for it up to the message-thread bound; false when it did not finish. */
    bool addJobAndWait (juce::ThreadPoolJob* job, const std::shared_ptr<Completion>& completion, const juce::String& what);
    void disposeAndWait();

    // Script thread: the engine's life.
    void initialiseEngine();
    void createContext();
    void disposeEngine();
    void reportException (v8::TryCatch& tryCatch, const juce::String& scriptName, bool compiling);
    void recoverFromHeapStop();
    void enableDebugger (bool enable, const juce::String& title);
    void stopDebugger();
    void processDebugMessages();
    static size_t nearHeapLimit (void* data, size_t currentLimit, size_t initialLimit);

    std::unique_ptr<Engine> engine;              // script thread only
    std::unique_ptr<ScriptDebugger> debugger;    // script thread only
    std::unique_ptr<Watchdog> watchdog;
    std::unique_ptr<juce::ThreadPool> scriptPool;
    std::atomic<juce::Thread::ThreadID> scriptThreadId { nullptr };

    // Written by the jobs on the script thread, read by `executeScript` on any thread.
    std::atomic<bool> contextReady { false };
    // Message thread: a context job has been queued since the last dispose.
    bool contextQueued = false;
    std::atomic<bool> messageThreadWaiting { false };
    std::atomic<bool> shuttingDown { false };
    // Raised by any thread that is about to stop the agent, so a script held at a breakpoint
    // goes on and the stop can run on the script thread; lowered by the next start.
    std::atomic<bool> debuggerLeaving { false };
    std::atomic<int> debuggerPort { defaultDebuggerPort };
    std::atomic<int> debuggerListeningPort { 0 };

    // The delayed runs: started from either thread, fired and stopped on the message thread.
    juce::CriticalSection timeoutLock;
    uint64_t timeoutCounter = 0;
    std::map<uint64_t, juce::String> timeouts;

    mutable juce::CriticalSection settingsLock;
    Limits limits;
    ConsoleWriter consoleWriter;
    GlobalFunctionInstaller globalFunctionInstaller;

    std::unique_ptr<WidgetEventRoad> eventRoad;
    std::unique_ptr<ScriptStateRoad> stateRoad;
    std::unique_ptr<ScriptControlDispatch> controlDispatch;
    control::AliasTranslator* aliasTranslator = nullptr;

    LayoutManager* layoutManager = nullptr;
    juce::ApplicationCommandManager* commandManager = nullptr;
    std::atomic<int> monitorCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiActionManager)
};
} // namespace sorvane
