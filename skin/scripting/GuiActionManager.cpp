#include "skin/scripting/GuiActionManager.h"

#include "skin/scripting/ScriptArrayBufferAllocator.h"
#include "skin/scripting/ScriptControlDispatch.h"
#include "skin/scripting/ScriptDebugger.h"
#include "skin/scripting/ScriptStateRoad.h"
#include "skin/scripting/WidgetEventRoad.h"

#include "control/centre/ControlCenter.h"
#include "framework/program/Program.h"
#include "skin/widgets/StylableImageSliderComponent.h"

#include "skin/scripting/V8Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <v8.h>

#include <algorithm>
#include <mutex>

namespace sorvane
{
//==============================================================================
/** The V8 state of the manager. Script thread only: made, used and disposed by the jobs. */
struct GuiActionManager::Engine
{
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator;
    v8::Isolate* isolate = nullptr;
    std::unique_ptr<v8::Isolate::Scope> isolateScope;
    v8::Global<v8::ObjectTemplate> globalTemplate;
    v8::Global<v8::Context> context;
    size_t heapBytes = 0;
    // Set by the heap-limit callback, which V8 calls on the script thread during a run.
    bool heapLimitHit = false;
};

/** What a waiting caller gets back from a job. Shared between the job and the waiter, so a
    waiter that gives up leaves nothing dangling: the job finishes into its own copy. */
struct GuiActionManager::Completion
{
    juce::WaitableEvent done { true };
    juce::String result;
    bool succeeded = false;
};

//==============================================================================
/** Stops a script that runs too long. The script thread announces each run (start and end)
    under `lock`; this thread sleeps until the running script's deadline and then asks V8 to
    terminate it, which V8 allows from any thread. Holding `lock` while terminating means the
    run cannot end (and its isolate cannot be disposed) in between. */
class GuiActionManager::Watchdog : private juce::Thread
{
public:
    Watchdog() : juce::Thread ("GuiActionManager::watchdog") { startThread(); }

    ~Watchdog() override
    {
        signalThreadShouldExit();
        wake.signal();
        stopThread (10000);
    }

    /** Script thread: a run in `isolate` starts and may last `limitMs`. */
    void runStarted (v8::Isolate* isolate, int limitMs)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            running = isolate;
            stopped = false;
            if (stopEverything)
            {
                isolate->TerminateExecution();
                stopped = true;
            }
            deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (1, limitMs);
        }
        wake.signal();
    }

    /** Script thread: the run ended; true when this thread asked V8 to stop it. */
    bool runEnded()
    {
        const std::lock_guard<std::mutex> guard (lock);
        running = nullptr;
        paused = false;
        return std::exchange (stopped, false);
    }

    /** Script thread: the run waits for the message thread (a dialog the user answers), so
        its time stops counting until `resumeRun`. */
    void pauseRun()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (running != nullptr && ! stopped && ! paused)
        {
            remainingMs = juce::jmax (1.0, deadline - juce::Time::getMillisecondCounterHiRes());
            paused = true;
        }
    }

    void resumeRun()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (! paused)
                return;
            paused = false;
            deadline = juce::Time::getMillisecondCounterHiRes() + remainingMs;
        }
        wake.signal();
    }

    /** Any thread: stops the current run at once, and every later one as it starts (the
        manager is going away). */
    void stopRunningScripts()
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopEverything = true;
        if (running != nullptr && ! stopped)
        {
            running->TerminateExecution();
            stopped = true;
        }
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            double waitMs = -1.0;
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (running != nullptr && ! stopped && ! paused)
                {
                    const auto now = juce::Time::getMillisecondCounterHiRes();
                    if (now >= deadline)
                    {
                        running->TerminateExecution();
                        stopped = true;
                    }
                    else
                    {
                        waitMs = deadline - now + 1.0;
                    }
                }
            }
            wake.wait (waitMs);
        }
    }

    std::mutex lock;
    v8::Isolate* running = nullptr;
    double deadline = 0.0;
    bool stopped = false;
    bool paused = false;
    double remainingMs = 0.0;
    bool stopEverything = false;
    juce::WaitableEvent wake;
};

//==============================================================================
// The jobs. Each records the script thread's id, does its part on the script thread and
// tells a waiting caller through its completion (when it has one).

namespace gui_action_manager_detail
{
class ManagerJob : public juce::ThreadPoolJob
{
public:
    ManagerJob (const juce::String& name, std::atomic<juce::Thread::ThreadID>& threadIdToSet,
                std::shared_ptr<void> completionToKeep)
        : juce::ThreadPoolJob (name), threadId (threadIdToSet), keep (std::move (completionToKeep))
    {
    }

protected:
    void noteScriptThread() { threadId.store (juce::Thread::getCurrentThreadId()); }

private:
    std::atomic<juce::Thread::ThreadID>& threadId;
    std::shared_ptr<void> keep;
};
} // namespace gui_action_manager_detail

using gui_action_manager_detail::ManagerJob;

// One step of the engine's life on the script thread, for a caller that waits for it.
class GuiActionManager::EngineStepJob : public ManagerJob
{
public:
    EngineStepJob (const char* name, GuiActionManager& m, std::shared_ptr<Completion> c, void (GuiActionManager::*s)())
        : ManagerJob (name, m.scriptThreadId, c), manager (m), completion (std::move (c)), step (s)
    {
    }

    JobStatus runJob() override
    {
        noteScriptThread();
        (manager.*step)();
        completion->succeeded = true;
        completion->done.signal();
        return jobHasFinished;
    }

private:
    GuiActionManager& manager;
    std::shared_ptr<Completion> completion;
    void (GuiActionManager::*step)();
};

class GuiActionManager::InitV8Job : public EngineStepJob
{
public:
    InitV8Job (GuiActionManager& m, std::shared_ptr<Completion> c)
        : EngineStepJob ("InitV8Job", m, std::move (c), &GuiActionManager::initialiseEngine) {}
};

class GuiActionManager::CreateV8ContextJob : public EngineStepJob
{
public:
    CreateV8ContextJob (GuiActionManager& m, std::shared_ptr<Completion> c)
        : EngineStepJob ("CreateV8ContextJob", m, std::move (c), &GuiActionManager::createContext) {}
};

class GuiActionManager::DisposeV8Job : public EngineStepJob
{
public:
    DisposeV8Job (GuiActionManager& m, std::shared_ptr<Completion> c)
        : EngineStepJob ("DisposeV8Job", m, std::move (c), &GuiActionManager::disposeEngine) {}
};

class GuiActionManager::ExecuteV8Job : public ManagerJob
{
public:
    /** Without a completion the run is asynchronous and its result is dropped. */
    ExecuteV8Job (GuiActionManager& m, const juce::String& scriptCode, const juce::String& name,
                  std::shared_ptr<Completion> c)
        : ManagerJob ("ExecuteV8Job", m.scriptThreadId, c), manager (m), code (scriptCode), scriptName (name),
          completion (std::move (c))
    {
    }

    JobStatus runJob() override
    {
        noteScriptThread();
        juce::String result = completion != nullptr ? completion->result : juce::String();
        const bool ran = manager.runScript (code, scriptName, result);
        if (completion != nullptr)
        {
            completion->result = result;
            completion->succeeded = ran;
            completion->done.signal();
        }
        return jobHasFinished;
    }

private:
    GuiActionManager& manager;
    const juce::String code, scriptName;
    std::shared_ptr<Completion> completion;
};

class GuiActionManager::EnableDebuggerJob : public ManagerJob
{
public:
    EnableDebuggerJob (GuiActionManager& m, bool shouldEnable, const juce::String& programTitle)
        : ManagerJob ("EnableDebuggerJob", m.scriptThreadId, nullptr), manager (m), enable (shouldEnable),
          title (programTitle)
    {
    }

    JobStatus runJob() override
    {
        noteScriptThread();
        manager.enableDebugger (enable, title);
        return jobHasFinished;
    }

private:
    GuiActionManager& manager;
    const bool enable;
    const juce::String title;
};

class GuiActionManager::ProcessDebugMessagesJob : public ManagerJob
{
public:
    explicit ProcessDebugMessagesJob (GuiActionManager& m)
        : ManagerJob ("ProcessDebugMessagesJob", m.scriptThreadId, nullptr), manager (m)
    {
    }

    JobStatus runJob() override
    {
        noteScriptThread();
        manager.processDebugMessages();
        return jobHasFinished;
    }

private:
    GuiActionManager& manager;
};

//==============================================================================
GuiActionManager::GuiActionManager()
    : LayoutManagerListener (false),
      watchdog (std::make_unique<Watchdog>()),
      scriptPool (std::make_unique<juce::ThreadPool> (1))
{
    // Widget events run their handler texts asynchronously under "native:" + the event name.
    eventRoad = std::make_unique<WidgetEventRoad> (
        [this] (const juce::String& code, const juce::String& eventName)
        {
            juce::String unused;
            executeScript (code, unused, eventName, 0, false);
        },
        [this] (const juce::String& text, int level) { report (text, level); });

    // Handlers of states, settings, selections and keys run asynchronously under their
    // event's name; a state also moves the sliders bound to its address.
    stateRoad = std::make_unique<ScriptStateRoad> (
        [this] (const juce::String& code, const juce::String& eventName)
        {
            juce::String unused;
            executeScript (code, unused, eventName, 0, false);
        },
        [this] (const juce::String& text, int level) { report (text, level); });
    stateRoad->setSliderStateCallback ([this] (juce::Slider& slider) { eventRoad->sliderValueChanged (&slider, true, false); });
    // A controller that has not taken over yet shows where it stands on the image sliders.
    stateRoad->setGhostValueCallback ([] (juce::Component& widget, double normal)
    {
        if (auto* slider = dynamic_cast<StylableImageSliderComponent*> (&widget))
            slider->showGhostControlValue (normal);
    });
    stateRoad->setControlCenter (control::ControlCenter::getInstanceWithoutCreating());

    // Dispatches kept for the translator go out once handlers waiting for it are resolved,
    // before every state is published again.
    controlDispatch = std::make_unique<ScriptControlDispatch>();
    stateRoad->setTranslatorChangedCallback ([this] { controlDispatch->setAliasTranslator (aliasTranslator); });

    if (juce::MessageManager::existsAndIsCurrentThread())
        displayConfigurationChanged();
}

GuiActionManager::~GuiActionManager()
{
    // The page's components report to the event road, which goes with this object.
    if (auto* layout = LayoutManager::getInstanceWithoutCreating(); layout != nullptr && layout == layoutManager)
    {
        layout->detachScriptHost (*this);
        layout->removeListener (this);
    }
    // No state, setting or key reaches a handler from here on.
    stateRoad.reset();

    shuttingDown = true;
    debuggerLeaving = true;
    {
        const juce::ScopedLock sl (timeoutLock);
        for (const auto& entry : timeouts)
            stopTimer (static_cast<int> (entry.first));
        timeouts.clear();
    }

    // Queued jobs are dropped; the running one is stopped; then the engine goes on its own
    // thread, and the pool's thread ends.
    scriptPool->removeAllJobs (false, 0);
    watchdog->stopRunningScripts();
    disposeAndWait();
    if (! scriptPool->removeAllJobs (true, getLimits().messageThreadWaitMs))
        report (juce::String (waitGaveUpText) + "stopping the script thread", warningLevel);
    scriptPool.reset();
    watchdog.reset();
}

//==============================================================================
int GuiActionManager::executeScript (const juce::String& code, juce::String& result, const juce::String& functionName,
                                     int delayMs, bool synchronous)
{
    if (! contextReady.load() || shuttingDown.load())
        return -1;

    const auto text = code + "\n";

    if (delayMs != 0)
    {
        // Any thread (setTimeout calls this on the script thread): the map is guarded, and
        // MultiTimer takes its own lock to start a timer that fires on the message thread.
        const juce::ScopedLock sl (timeoutLock);
        const auto id = timeoutCounter++;
        timeouts[id] = text;
        const auto timerId = static_cast<int> (static_cast<int64_t> (id));
        startTimer (timerId, delayMs);
        return timerId;
    }

    const auto name = functionName.isEmpty() ? juce::String (nativeScriptName)
                                             : juce::String (nativeScriptName) + ":" + functionName;

    if (synchronous)
        return runScriptSync (text, name, result) ? 0 : -1;

    runScriptAsync (text, name);
    return 1;
}

void GuiActionManager::createContextAndRun (const juce::String& code, const juce::String& scriptName)
{
    if (! contextQueued)
    {
        contextQueued = true;
        auto completion = std::make_shared<Completion>();
        addJobAndWait (new CreateV8ContextJob (*this, completion), completion, "creating the script context");
    }
    runScriptAsync (code, scriptName);
}

bool GuiActionManager::runScriptAsync (const juce::String& code, const juce::String& scriptName)
{
    if (shuttingDown.load())
        return false;
    scriptPool->addJob (new ExecuteV8Job (*this, code, scriptName, nullptr), true);
    return true;
}

bool GuiActionManager::runScriptSync (const juce::String& code, const juce::String& scriptName, juce::String& result)
{
    // From the script thread the job would wait behind the very job that waits for it.
    if (isScriptThread() || shuttingDown.load())
        return false;

    auto completion = std::make_shared<Completion>();
    completion->result = result;
    if (! addJobAndWait (new ExecuteV8Job (*this, code, scriptName, completion), completion, "running " + scriptName))
        return false;
    result = completion->result;
    return true;
}

bool GuiActionManager::addJobAndWait (juce::ThreadPoolJob* job, const std::shared_ptr<Completion>& completion,
                                      const juce::String& what)
{
    // Raised before the job can start: a script that asks for the message thread at once
    // must already see that it waits, or both threads wait for each other until the bounds.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (onMessageThread)
        messageThreadWaiting = true;
    scriptPool->addJob (job, true);
    const auto waitMs = getLimits().messageThreadWaitMs;
    const bool finished = completion->done.wait (waitMs);
    if (onMessageThread)
        messageThreadWaiting = false;

    if (! finished)
        report (waitGaveUpText + what + " (after " + juce::String (waitMs) + " ms)", warningLevel);
    return finished;
}

void GuiActionManager::disposeAndWait()
{
    // The disposal stops the agent, which cannot happen while a breakpoint holds the script.
    debuggerLeaving = true;
    contextReady = false;
    contextQueued = false;
    auto completion = std::make_shared<Completion>();
    addJobAndWait (new DisposeV8Job (*this, completion), completion, "disposing the script engine");
}

void GuiActionManager::clearTimeout (int timeoutId)
{
    const juce::ScopedLock sl (timeoutLock);
    stopTimer (timeoutId);
    timeouts.erase (static_cast<uint64_t> (static_cast<int64_t> (timeoutId)));
}

void GuiActionManager::timerCallback (int timerID)
{
    juce::String text;
    {
        const juce::ScopedLock sl (timeoutLock);
        stopTimer (timerID);
        const auto found = timeouts.find (static_cast<uint64_t> (static_cast<int64_t> (timerID)));
        if (found == timeouts.end())
            return;
        text = found->second;
        timeouts.erase (found);
    }
    if (text.isNotEmpty())
    {
        juce::String unusedResult;
        executeScript (text, unusedResult, "timerCallback", 0, false);
    }
}

//==============================================================================
void GuiActionManager::skinChanged()
{
    disposeAndWait();
    auto completion = std::make_shared<Completion>();
    addJobAndWait (new InitV8Job (*this, completion), completion, "starting the script engine");
}

void GuiActionManager::skinChanged (LayoutManager&, SkinSource*)
{
    skinChanged();
}

void GuiActionManager::clearScriptState()
{
    // No new delayed run from here on; a script running meanwhile may still have added one
    // before it saw that, so the timers go once the engine is disposed, after it ended.
    contextReady = false;
    stateRoad->clearScriptState();
    disposeAndWait();
    const juce::ScopedLock sl (timeoutLock);
    for (const auto& entry : timeouts)
        stopTimer (static_cast<int> (entry.first));
    timeouts.clear();
}

void GuiActionManager::setLayoutManager (LayoutManager* manager, juce::ApplicationCommandManager* commands)
{
    // The manager hears of skin changes from the layout manager that drives it.
    if (layoutManager != nullptr && layoutManager != manager && LayoutManager::getInstanceWithoutCreating() == layoutManager)
        layoutManager->removeListener (this);
    if (manager != nullptr && ! manager->isRegistered (this))
        manager->addListener (this);
    layoutManager = manager;
    commandManager = commands;
}

void GuiActionManager::setAliasTranslator (control::AliasTranslator* translator)
{
    aliasTranslator = translator;
    eventRoad->setAliasTranslator (translator);
    stateRoad->setAliasTranslator (translator);
}

void GuiActionManager::setProgramSettings (settings::SettingsManager* settings)
{
    stateRoad->setSettingsManager (settings);
}

void GuiActionManager::pageComplete()
{
    // The page's handlers hear every control's state and every setting once.
    stateRoad->republishAll();
}

void GuiActionManager::resolvePair (const juce::String& switchId, const juce::String& caseId)
{
    if (layoutManager != nullptr)
        layoutManager->switchTo (switchId, caseId);
}

LayoutComponent::Listener& GuiActionManager::getLayoutComponentListener() { return *eventRoad; }
juce::ComponentListener& GuiActionManager::getComponentListener() { return *eventRoad; }
juce::Button::Listener& GuiActionManager::getButtonListener() { return *eventRoad; }
juce::Slider::Listener& GuiActionManager::getSliderListener() { return *eventRoad; }
juce::TextEditor::Listener& GuiActionManager::getTextEditorListener() { return *eventRoad; }
juce::KeyListener& GuiActionManager::getKeyListener() { return *stateRoad; }

void GuiActionManager::setDebuggerEnabled (bool enable)
{
    if (shuttingDown.load())
        return;
    // A script held at a breakpoint would keep the stop waiting behind it.
    if (! enable)
        debuggerLeaving = true;
    // Read here: the program's texts belong to the message thread.
    auto* program = program::Program::getInstance();
    const auto title = program != nullptr ? program->getNameAndVersion() : juce::String ("Quelbrane");
    scriptPool->addJob (new EnableDebuggerJob (*this, enable, title), true);
}

void GuiActionManager::displayConfigurationChanged()
{
    monitorCount = juce::Desktop::getInstance().getDisplays().displays.size();
}

//==============================================================================
bool GuiActionManager::invokeOnMessageThread (const std::function<void()>& call, const juce::String& what,
                                              int timeoutMs)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        call();
        return true;
    }
    if (messageThreadWaiting.load() || shuttingDown.load())
    {
        report (refusedDuringSyncRunText + what, warningLevel);
        return false;
    }

    // Script thread -> message thread. `claimed` decides once who owns the call: the message
    // thread when it gets there first, or the waiter when it gives up first (the call then
    // never runs). The call captures what it uses, so a waiter that leaves takes nothing
    // from under it.
    struct Handoff
    {
        std::function<void()> call;
        std::atomic<bool> claimed { false };
        juce::WaitableEvent done { true };
    };
    auto handoff = std::make_shared<Handoff>();
    handoff->call = call;

    // Time spent waiting for the message thread (a user reading a dialog) is not the
    // script's own: the watchdog counts only its running.
    struct PausedRun
    {
        explicit PausedRun (Watchdog* w) : watchdog (w)
        {
            if (watchdog != nullptr)
                watchdog->pauseRun();
        }
        ~PausedRun()
        {
            if (watchdog != nullptr)
                watchdog->resumeRun();
        }
        Watchdog* watchdog;
    } paused (isScriptThread() ? watchdog.get() : nullptr);
    const bool posted = juce::MessageManager::callAsync ([handoff] {
        if (! handoff->claimed.exchange (true))
            handoff->call();
        handoff->done.signal();
    });
    if (! posted)
        return false;

    // Waited for in short slices: once the message thread waits for the script thread (a
    // synchronous run, the engine's disposal at the end), this call can never run, and
    // holding on would only keep both threads waiting until the bounds.
    const auto waitMs = timeoutMs >= 0 ? timeoutMs : getLimits().scriptThreadWaitMs;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitMs;
    bool gaveWay = false;
    while (! handoff->done.wait (waitSliceMs))
    {
        gaveWay = messageThreadWaiting.load() || shuttingDown.load();
        if (gaveWay || (waitMs >= 0 && juce::Time::getMillisecondCounterHiRes() >= deadline))
            break;
    }
    if (handoff->done.wait (0))
        return true;
    if (! handoff->claimed.exchange (true))
    {
        if (gaveWay)
            report (refusedDuringSyncRunText + what, warningLevel);
        else
            report (messageThreadBusyText + what + " (after " + juce::String (waitMs) + " ms)", warningLevel);
        return false;
    }
    // The message thread is inside the call already (a dialog waiting for the user): its end
    // is the answer.
    handoff->done.wait (-1);
    return true;
}

bool GuiActionManager::isScriptThread() const noexcept
{
    return scriptThreadId.load() == juce::Thread::getCurrentThreadId();
}

//==============================================================================
void GuiActionManager::setLimits (const Limits& newLimits)
{
    const juce::ScopedLock sl (settingsLock);
    limits = newLimits;
}

GuiActionManager::Limits GuiActionManager::getLimits() const
{
    const juce::ScopedLock sl (settingsLock);
    return limits;
}

void GuiActionManager::setConsoleWriter (ConsoleWriter writer)
{
    const juce::ScopedLock sl (settingsLock);
    consoleWriter = std::move (writer);
}

void GuiActionManager::setGlobalFunctionInstaller (GlobalFunctionInstaller installer)
{
    const juce::ScopedLock sl (settingsLock);
    globalFunctionInstaller = std::move (installer);
}

void GuiActionManager::report (const juce::String& text, int level) const
{
    ConsoleWriter writer;
    {
        const juce::ScopedLock sl (settingsLock);
        writer = consoleWriter;
    }
    if (writer)
        writer (text, level);
    else
        juce::Logger::writeToLog (text);
}

//==============================================================================
// Script thread: the engine.

namespace gui_action_manager_detail
{
juce::String toText (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    if (value.IsEmpty())
        return {};
    const v8::String::Utf8Value utf8 (isolate, value);
    return *utf8 != nullptr ? juce::String::fromUTF8 (*utf8, utf8.length()) : juce::String();
}

bool toV8 (v8::Isolate* isolate, const juce::String& text, v8::Local<v8::String>& out)
{
    return v8::String::NewFromUtf8 (isolate, text.toRawUTF8(), v8::NewStringType::kNormal,
                                    static_cast<int> (text.getNumBytesAsUTF8()))
        .ToLocal (&out);
}
} // namespace gui_action_manager_detail

using gui_action_manager_detail::toText;
using gui_action_manager_detail::toV8;

void GuiActionManager::initialiseEngine()
{
    if (engine != nullptr && engine->isolate != nullptr)
        return;

    initialiseV8();
    auto made = std::make_unique<Engine>();
    made->heapBytes = getLimits().heapBytes;
    // Array buffers live outside the heap: they get a bound of the same size.
    made->allocator = std::make_unique<ScriptArrayBufferAllocator> (made->heapBytes);

    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = made->allocator.get();
    params.constraints.set_max_old_generation_size_in_bytes (made->heapBytes);
    made->isolate = v8::Isolate::New (params);
    // The callback's data is the engine, which outlives the isolate: no removal is needed.
    made->isolate->AddNearHeapLimitCallback (&GuiActionManager::nearHeapLimit, made.get());
    // Once a stopped script's garbage is gone the bound is the configured one again.
    made->isolate->AutomaticallyRestoreInitialHeapLimit (0.5);
    made->isolate->SetCaptureStackTraceForUncaughtExceptions (true, 10);
    // Kept entered on this thread between jobs, as every job runs here.
    made->isolateScope = std::make_unique<v8::Isolate::Scope> (made->isolate);
    engine = std::move (made);
}

void GuiActionManager::createContext()
{
    // A reload disposes the whole engine; the next page then asks for a context first.
    if (engine == nullptr || engine->isolate == nullptr)
        initialiseEngine();

    auto* isolate = engine->isolate;
    const v8::HandleScope handles (isolate);
    auto global = v8::ObjectTemplate::New (isolate);

    GlobalFunctionInstaller installer;
    {
        const juce::ScopedLock sl (settingsLock);
        installer = globalFunctionInstaller;
    }
    if (installer)
        installer (*isolate, global);

    engine->globalTemplate.Reset (isolate, global);
    const auto context = v8::Context::New (isolate, nullptr, global);
    engine->context.Reset (isolate, context);
    if (debugger != nullptr)
        debugger->contextCreated (context, "page");
    contextReady = ! shuttingDown.load();
}

void GuiActionManager::disposeEngine()
{
    contextReady = false;
    if (engine == nullptr)
        return;

    // The inspector goes before its isolate, and forgets the context before that.
    stopDebugger();
    engine->context.Reset();
    engine->globalTemplate.Reset();
    if (engine->isolateScope != nullptr)
    {
        engine->isolateScope.reset();
        engine->isolate->Dispose();
    }
    engine.reset();
}

size_t GuiActionManager::nearHeapLimit (void* data, size_t currentLimit, size_t initialLimit)
{
    // Script thread, inside a garbage collection: stop the script, and give V8 the room it
    // needs to unwind it instead of ending the process.
    auto& owner = *static_cast<Engine*> (data);
    owner.heapLimitHit = true;
    owner.isolate->TerminateExecution();
    return currentLimit + std::max<size_t> (initialLimit / 2, size_t (8) * 1024 * 1024);
}

bool GuiActionManager::runScript (const juce::String& code, const juce::String& scriptName, juce::String& result)
{
    jassert (isScriptThread());
    if (engine == nullptr || engine->isolate == nullptr)
        return false;

    auto* isolate = engine->isolate;
    const v8::Isolate::Scope isolateEntered (isolate);
    const v8::HandleScope handles (isolate);

    v8::Local<v8::String> source, name;
    if (! toV8 (isolate, code, source) || ! toV8 (isolate, scriptName, name))
        return false;
    if (engine->context.IsEmpty())
        return false;

    auto context = engine->context.Get (isolate);
    const v8::Context::Scope contextEntered (context);
    v8::TryCatch tryCatch (isolate);
    v8::ScriptOrigin origin (isolate, name);

    // A stop asked for after the last run ended (a collection near the heap bound between
    // runs) is stale: it must not end this run.
    isolate->CancelTerminateExecution();
    engine->heapLimitHit = false;
    watchdog->runStarted (isolate, getLimits().scriptRunMs);

    v8::Local<v8::Script> script;
    const bool compiled = v8::Script::Compile (context, source, &origin).ToLocal (&script);
    v8::Local<v8::Value> value;
    const bool ran = compiled && script->Run (context).ToLocal (&value);
    const bool stoppedInRun = tryCatch.HasTerminated() || engine->heapLimitHit;

    // Texts of the value and of a thrown object come from their own toString, which is
    // script code too: the watchdog still watches while they are made.
    juce::String valueText;
    const bool hasValue = ran && ! value->IsUndefined();
    if (hasValue)
        valueText = toText (isolate, value);
    if (! ran && ! stoppedInRun)
        reportException (tryCatch, scriptName, ! compiled);
    // Tasks the run left for this thread (finalisation callbacks may be script code) run
    // now, watched as well, instead of piling up until the engine goes.
    if (! tryCatch.HasTerminated())
        runPendingV8Tasks (*isolate);

    const bool stoppedByWatchdog = watchdog->runEnded();
    const bool stoppedForHeap = engine->heapLimitHit;
    const bool terminated = stoppedInRun || stoppedByWatchdog || tryCatch.HasTerminated();
    if (stoppedByWatchdog || stoppedForHeap)
    {
        // The request to terminate may have come as the script finished: it must not stop
        // the next one.
        isolate->CancelTerminateExecution();
    }

    if (terminated || stoppedForHeap)
    {
        if (shuttingDown.load())
            return false;
        if (stoppedForHeap)
            report (heapStoppedText + juce::String (" (") + scriptName + ")", errorLevel);
        else if (stoppedByWatchdog)
            report (scriptStoppedText + juce::String (getLimits().scriptRunMs) + " ms (" + scriptName + ")",
                    errorLevel);
        if (stoppedForHeap)
            recoverFromHeapStop();
        if (stoppedByWatchdog || stoppedForHeap || ! ran)
            return false;
    }

    if (! ran)
        return false;
    if (hasValue)
        result = valueText;
    return true;
}

void GuiActionManager::recoverFromHeapStop()
{
    auto* isolate = engine->isolate;
    isolate->LowMemoryNotification();
    v8::HeapStatistics heap;
    isolate->GetHeapStatistics (&heap);
    // A page whose globals still hold half the bound after a full collection would be
    // stopped again by its next script, so the context goes.
    if (heap.used_heap_size() <= engine->heapBytes / 2)
        return;

    // The page keeps what it allocated (globals): without a fresh context every later script
    // would hit the bound at once.
    report (contextResetText, errorLevel);
    const v8::HandleScope handles (isolate);
    if (debugger != nullptr)
        debugger->contextDestroyed (engine->context.Get (isolate));
    engine->context.Reset();
    isolate->LowMemoryNotification();
    const auto context = v8::Context::New (isolate, nullptr, engine->globalTemplate.Get (isolate));
    engine->context.Reset (isolate, context);
    if (debugger != nullptr)
        debugger->contextCreated (context, "page");

    // The collections above may have met the bound again and asked for a stop no script is
    // there to take.
    isolate->CancelTerminateExecution();
    engine->heapLimitHit = false;
}

void GuiActionManager::reportException (v8::TryCatch& tryCatch, const juce::String& scriptName, bool compiling)
{
    auto* isolate = engine->isolate;
    const auto exception = toText (isolate, tryCatch.Exception());
    const auto message = tryCatch.Message();

    juce::String resourceName = scriptName, sourceLine;
    int line = 0;
    if (! message.IsEmpty())
    {
        auto context = isolate->GetCurrentContext();
        resourceName = toText (isolate, message->GetScriptResourceName());
        line = message->GetLineNumber (context).FromMaybe (0);
        v8::Local<v8::String> text;
        if (message->GetSourceLine (context).ToLocal (&text))
            sourceLine = toText (isolate, text);
    }

    if (compiling)
        report (scriptErrorPrefix + exception + "\n", errorLevel);
    else
        report (exception, errorLevel);

    report ("Filename: " + resourceName + "\n Line: " + juce::String (line) + "\n Exception: " + exception
                + "\n Source:" + sourceLine + "\n ",
            errorLevel);

    if (! compiling && ! message.IsEmpty())
    {
        const auto stack = formatCallStack (*isolate, message->GetStackTrace());
        if (stack.isNotEmpty())
            report (callStackHeader + stack, errorLevel);
    }
}

//==============================================================================
// Script thread: the debugger agent.

void GuiActionManager::enableDebugger (bool enable, const juce::String& title)
{
    if (! enable)
        return stopDebugger();
    if (debugger != nullptr || shuttingDown.load())
        return;

    debuggerLeaving = false;
    if (engine == nullptr || engine->isolate == nullptr)
        initialiseEngine();
    auto* isolate = engine->isolate;
    const v8::HandleScope handles (isolate);

    ScriptDebugger::Hooks hooks;
    // Server thread: the pool is thread-safe, and outlives the agent (the agent goes in a
    // job on the pool's own thread, before the pool is deleted).
    hooks.scheduleProcessing = [this] {
        if (! shuttingDown.load())
            scriptPool->addJob (new ProcessDebugMessagesJob (*this), true);
    };
    // A script held at a breakpoint waits for the developer, not for itself.
    hooks.pauseStarted = [this] { watchdog->pauseRun(); };
    hooks.pauseEnded = [this] { watchdog->resumeRun(); };
    hooks.shouldLeavePause = [this] { return debuggerLeaving.load(); };

    const int port = debuggerPort.load();
    auto made = std::make_unique<ScriptDebugger> (*isolate, title, std::move (hooks));
    if (! made->start (port))
    {
        report (debuggerPortRefusedText + juce::String (port), warningLevel);
        return;
    }
    if (! engine->context.IsEmpty())
        made->contextCreated (engine->context.Get (isolate), "page");
    debuggerListeningPort = made->getPort();
    debugger = std::move (made);
    report (debuggerOpenedText + juce::String (debuggerListeningPort.load()) + debuggerOpenedEnd, debuggerLevel);
}

void GuiActionManager::stopDebugger()
{
    if (debugger == nullptr)
        return;
    const v8::HandleScope handles (engine->isolate);
    if (! engine->context.IsEmpty())
        debugger->contextDestroyed (engine->context.Get (engine->isolate));
    debugger.reset();
    debuggerListeningPort = 0;
    report (debuggerClosedText, debuggerLevel);
}

void GuiActionManager::processDebugMessages()
{
    if (debugger == nullptr || engine == nullptr || engine->isolate == nullptr)
        return;

    // What a client evaluates is a script like any other: the watchdog bounds it.
    auto* isolate = engine->isolate;
    isolate->CancelTerminateExecution();
    watchdog->runStarted (isolate, getLimits().scriptRunMs);
    debugger->processMessages();
    if (! watchdog->runEnded())
        return;
    isolate->CancelTerminateExecution();
    if (! shuttingDown.load())
        report (scriptStoppedText + juce::String (getLimits().scriptRunMs) + " ms (debugger)", errorLevel);
}

juce::String GuiActionManager::formatCallStack (v8::Isolate& isolate, v8::Local<v8::StackTrace> stack)
{
    juce::String text;
    if (stack.IsEmpty())
        return text;
    for (int i = 0; i < stack->GetFrameCount(); ++i)
    {
        const auto frame = stack->GetFrame (&isolate, static_cast<uint32_t> (i));
        text << " " << i << " " << toText (&isolate, frame->GetFunctionName()) << "("
             << toText (&isolate, frame->GetScriptName()) << ":" << frame->GetLineNumber() << "/"
             << frame->GetColumn() << ")\n";
    }
    return text;
}

juce::String GuiActionManager::getCallStackText (int maxFrames) const
{
    jassert (isScriptThread());
    if (engine == nullptr || engine->isolate == nullptr)
        return {};
    auto* isolate = engine->isolate;
    const v8::HandleScope handles (isolate);
    return formatCallStack (*isolate, v8::StackTrace::CurrentStackTrace (isolate, juce::jmax (0, maxFrames)));
}
} // namespace sorvane
