#pragma once

#include "skin/scripting/DebuggerServer.h"

#include <juce_core/juce_core.h>

#include <v8-inspector.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace sorvane
{
/** The debugger agent of the script engine: V8's inspector, reached by a DevTools client
    over the loopback endpoint of `DebuggerServer`, one inspector session per connection.

        ScriptDebugger debugger (*isolate, "Program 1.0", hooks);    // script thread
        if (debugger.start (9222))
            debugger.contextCreated (context, "page");

    Threads: made, used and deleted on the script thread, inside its isolate. The server's
    thread only queues what clients send and calls `Hooks::scheduleProcessing`; the owner
    then calls `processMessages` on the script thread, which hands each message to its
    session. What the inspector answers (on the script thread) goes back through the server's
    queue. While a breakpoint holds the script, `runMessageLoopOnPause` keeps processing
    messages on the script thread until a client resumes or `Hooks::shouldLeavePause` says
    the debugger is going; then every pause is skipped from there on. */
class ScriptDebugger : private v8_inspector::V8InspectorClient,
                       private DebuggerServer::Listener
{
public:
    struct Hooks
    {
        /** Server thread: messages wait; `processMessages` should run on the script thread. */
        std::function<void()> scheduleProcessing;
        /** Script thread: a breakpoint holds the script, and lets it go again. */
        std::function<void()> pauseStarted, pauseEnded;
        /** Any thread's decision, read on the script thread: the debugger is about to go,
            so a held script goes on and no breakpoint holds it again. */
        std::function<bool()> shouldLeavePause;
    };

    ScriptDebugger (v8::Isolate& isolate, const juce::String& title, Hooks hooks);
    ~ScriptDebugger() override;

    /** Listens on 127.0.0.1 at `port` (0: any free port); false when it cannot. */
    bool start (int port);
    int getPort() const noexcept { return server->getPort(); }

    /** The page's context, registered before scripts run in it and withdrawn before it
        goes; debugging commands without a context id run in it. */
    void contextCreated (v8::Local<v8::Context> context, const juce::String& name);
    void contextDestroyed (v8::Local<v8::Context> context);

    /** Script thread: opens, feeds and closes sessions as the clients asked, in order. */
    void processMessages();

private:
    class Session;
    struct Event
    {
        enum Kind { opened, message, closed } kind = opened;
        int connectionId = 0;
        std::string text;
    };

    // DebuggerServer::Listener (server thread)
    void connectionOpened (int connectionId) override;
    void messageReceived (int connectionId, std::string message) override;
    void connectionClosed (int connectionId) override;
    void queue (Event event);

    // V8InspectorClient (script thread)
    void runMessageLoopOnPause (int contextGroupId) override;
    void quitMessageLoopOnPause() override;
    v8::Local<v8::Context> ensureDefaultContextInGroup (int contextGroupId) override;
    double currentTimeMS() override;

    void handle (Event& event);
    void leaveEveryPause();

    static constexpr int contextGroupId = 1;

    v8::Isolate& isolate;
    const Hooks hooks;
    std::unique_ptr<v8_inspector::V8Inspector> inspector;
    v8::Global<v8::Context> defaultContext;

    // Script thread only. Sessions whose client left while a message was being dispatched
    // (a pause inside it) wait in `retired` until no dispatch is under way.
    std::map<int, std::unique_ptr<Session>> sessions;
    std::vector<std::unique_ptr<Session>> retired;
    int dispatchDepth = 0;
    bool paused = false;
    bool quitPause = false;

    // Server thread -> script thread: events in arrival order, under the lock; `arrived`
    // wakes a paused script thread's loop.
    std::mutex inboxLock;
    std::deque<Event> inbox;
    juce::WaitableEvent arrived;

    // Last, so it goes first: no server thread calls into a half-deleted debugger.
    std::unique_ptr<DebuggerServer> server;

    JUCE_DECLARE_NON_COPYABLE (ScriptDebugger)
};
} // namespace sorvane
