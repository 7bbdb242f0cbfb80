/*
 * Carries DevTools protocol text between client connections and V8's inspector. The server's
 * thread puts connection events into a locked inbox; on the script thread processMessages takes
 * them out one by one, and handle opens a session, dispatches a message to it or closes it.
 * Answers leave through the session's channel, turned into UTF-8. A message may itself stop a
 * script, and the pause loop then calls processMessages again from inside that dispatch, so the
 * session handling here has to stand being re-entered.
 */
#include "skin/scripting/ScriptDebugger.h"

#include <v8.h>

#include <algorithm>

namespace sorvane
{
namespace script_debugger_detail
{
// The inspector speaks Latin-1 or UTF-16; clients speak UTF-8.
std::string toUtf8 (const v8_inspector::StringView& view)
{
    if (! view.is8Bit())
    {
        // The view has a length and no terminator, so the end is passed as a second pointer.
        const auto* start = reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (view.characters16());
        return juce::String (juce::CharPointer_UTF16 (start), juce::CharPointer_UTF16 (start + view.length())).toStdString();
    }
    std::string text;
    text.reserve (view.length());
    for (size_t i = 0; i < view.length(); ++i)
    {
        const auto c = view.characters8()[i];
        if (c < 0x80)
        {
            text.push_back (static_cast<char> (c));
        }
        else
        {
            // Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough: 0xE9
            // gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            text.push_back (static_cast<char> (0xC0 | (c >> 6)));
            text.push_back (static_cast<char> (0x80 | (c & 0x3F)));
        }
    }
    return text;
}

/** A client's UTF-8 text as the inspector reads it: the bytes themselves when they are
    ASCII, else UTF-16 kept alive by this object. */
class InspectorText
{
public:
    explicit InspectorText (const std::string& utf8) : bytes (utf8)
    {
        // Where char is signed, a byte from 0x80 up is negative and would pass as ASCII without
        // the cast.
        ascii = std::all_of (bytes.begin(), bytes.end(), [] (char c) { return static_cast<unsigned char> (c) < 0x80; });
        if (! ascii)
        {
            const auto text = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = static_cast<uint32_t> (p.getAndAdvance());
                if (c >= 0x10000)
                {
                    // Code points past 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is
                    // 0xF600, whose upper bits 0x3D give 0xD83D and lower ten bits 0x200 give
                    // 0xDE00.
                    wide.push_back (static_cast<uint16_t> (0xD800 + ((c - 0x10000) >> 10)));
                    wide.push_back (static_cast<uint16_t> (0xDC00 + ((c - 0x10000) & 0x3FF)));
                }
                else
                {
                    wide.push_back (static_cast<uint16_t> (c));
                }
            }
        }
    }

    v8_inspector::StringView view() const
    {
        if (ascii)
            return { reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size() };
        return { wide.data(), wide.size() };
    }

private:
    // A reference, not a copy: the string must outlive this object, and the object must outlive
    // the views it hands out.
    const std::string& bytes;
    bool ascii = true;
    std::vector<uint16_t> wide;
};
} // namespace script_debugger_detail

using script_debugger_detail::InspectorText;
using script_debugger_detail::toUtf8;

//==============================================================================
/** One client's inspector session; its channel sends what the inspector says to that
    client's connection. Script thread. */
class ScriptDebugger::Session : public v8_inspector::V8Inspector::Channel
{
public:
    Session (v8_inspector::V8Inspector& inspector, DebuggerServer& s, int id)
        : server (s), connectionId (id),
          session (inspector.connect (contextGroupId, this, v8_inspector::StringView()))
    {
    }

    v8_inspector::V8InspectorSession& get() { return *session; }

private:
    void sendResponse (int, std::unique_ptr<v8_inspector::StringBuffer> message) override
    {
        server.send (connectionId, toUtf8 (message->string()));
    }

    void sendNotification (std::unique_ptr<v8_inspector::StringBuffer> message) override
    {
        server.send (connectionId, toUtf8 (message->string()));
    }

    void flushProtocolNotifications() override {}

    // The session is declared last, so the server and id are already set when connect receives
    // this object as its channel.
    DebuggerServer& server;
    const int connectionId;
    std::unique_ptr<v8_inspector::V8InspectorSession> session;
};

//==============================================================================
ScriptDebugger::ScriptDebugger (v8::Isolate& i, const juce::String& title, Hooks h)
    : isolate (i), hooks (std::move (h)), inspector (v8_inspector::V8Inspector::create (&isolate, this)),
      server (std::make_unique<DebuggerServer> (static_cast<DebuggerServer::Listener&> (*this), title))
{
}

ScriptDebugger::~ScriptDebugger()
{
    // The server's thread ends first, so nothing more arrives; then the sessions go before
    // the inspector they belong to.
    server.reset();
    const v8::HandleScope handles (&isolate);
    sessions.clear();
    retired.clear();
    defaultContext.Reset();
    inspector.reset();
}

bool ScriptDebugger::start (int port)
{
    return server->start (port);
}

void ScriptDebugger::contextCreated (v8::Local<v8::Context> context, const juce::String& name)
{
    const auto utf8 = name.toStdString();
    // The info holds only views, so this text and the name stay in locals until contextCreated has
    // returned.
    const std::string auxData = "{\"isDefault\":true}";
    v8_inspector::V8ContextInfo info (context, contextGroupId,
                                      { reinterpret_cast<const uint8_t*> (utf8.data()), utf8.size() });
    info.auxData = { reinterpret_cast<const uint8_t*> (auxData.data()), auxData.size() };
    inspector->contextCreated (info);
    defaultContext.Reset (&isolate, context);
}

void ScriptDebugger::contextDestroyed (v8::Local<v8::Context> context)
{
    inspector->contextDestroyed (context);
    // A newer context may already have taken the default's place; withdrawing the older one must
    // not clear it.
    if (defaultContext == context)
        defaultContext.Reset();
}

//==============================================================================
void ScriptDebugger::connectionOpened (int connectionId) { queue ({ Event::opened, connectionId, {} }); }
void ScriptDebugger::messageReceived (int connectionId, std::string message) { queue ({ Event::message, connectionId, std::move (message) }); }
void ScriptDebugger::connectionClosed (int connectionId) { queue ({ Event::closed, connectionId, {} }); }

void ScriptDebugger::queue (Event event)
{
    {
        const std::lock_guard<std::mutex> guard (inboxLock);
        inbox.push_back (std::move (event));
    }
    // Two wake-ups: the event reaches a script thread waiting in the pause loop, the hook one that
    // is not paused. Both come after the lock is released, so a hook that takes events at once
    // cannot block on it.
    arrived.signal();
    if (hooks.scheduleProcessing)
        hooks.scheduleProcessing();
}

void ScriptDebugger::processMessages()
{
    const v8::HandleScope handles (&isolate);
    for (;;)
    {
        // One at a time: a dispatch may pause and come back here for the next ones.
        Event event;
        {
            const std::lock_guard<std::mutex> guard (inboxLock);
            if (inbox.empty())
                break;
            event = std::move (inbox.front());
            inbox.pop_front();
        }
        // The inbox lock is free again here; a pause inside this call comes back to
        // processMessages and takes it anew.
        handle (event);
    }
    // A nested call from a pause inside a dispatch sees a depth above zero and leaves the retired
    // sessions alone, since one of them may still be on the call stack.
    if (dispatchDepth == 0)
        retired.clear();
}

void ScriptDebugger::handle (Event& event)
{
    const auto found = sessions.find (event.connectionId);
    switch (event.kind)
    {
        case Event::opened:
            sessions[event.connectionId] = std::make_unique<Session> (*inspector, *server, event.connectionId);
            break;

        case Event::message:
            if (found != sessions.end())
            {
                const InspectorText text (event.text);
                // A nested close may erase this map entry while the dispatch runs, so the iterator
                // must not be used afterwards.
                ++dispatchDepth;
                found->second->get().dispatchProtocolMessage (text.view());
                --dispatchDepth;
            }
            break;

        case Event::closed:
            if (found != sessions.end())
            {
                // A script held by this client alone must not stay held for no one.
                auto session = std::move (found->second);
                sessions.erase (found);
                // Skipping comes before resuming, or the released script could stop at its next
                // breakpoint for a client that has left.
                session->get().setSkipAllPauses (true);
                session->get().resume();
                if (dispatchDepth > 0)
                    retired.push_back (std::move (session));
            }
            break;
    }
}

//==============================================================================
void ScriptDebugger::runMessageLoopOnPause (int)
{
    const auto leaving = [this] { return hooks.shouldLeavePause && hooks.shouldLeavePause(); };
    // A pause asked for inside a pause returns at once, and the outer loop goes on serving
    // clients.
    if (paused)
        return;
    // Checked before pauseStarted, so the two pause hooks are called as a pair or not at all.
    if (leaving())
        return leaveEveryPause();

    paused = true;
    quitPause = false;
    if (hooks.pauseStarted)
        hooks.pauseStarted();
    while (! quitPause)
    {
        if (leaving())
        {
            leaveEveryPause();
            break;
        }
        // This may set quitPause, hence the second check before waiting. A signal given before the
        // wait stays set, so a message arriving in between ends the wait at once.
        processMessages();
        // Bounded, so a debugger that is going is noticed even when no client writes.
        if (! quitPause)
            arrived.wait (50);
    }
    paused = false;
    if (hooks.pauseEnded)
        hooks.pauseEnded();
}

void ScriptDebugger::quitMessageLoopOnPause()
{
    quitPause = true;
}

void ScriptDebugger::leaveEveryPause()
{
    for (auto& entry : sessions)
    {
        entry.second->get().setSkipAllPauses (true);
        entry.second->get().resume();
    }
    // Set here as well, so the loop ends even when there is no session to resume.
    quitPause = true;
}

v8::Local<v8::Context> ScriptDebugger::ensureDefaultContextInGroup (int)
{
    return defaultContext.IsEmpty() ? v8::Local<v8::Context>() : defaultContext.Get (&isolate);
}

double ScriptDebugger::currentTimeMS()
{
    return static_cast<double> (juce::Time::currentTimeMillis());
}
} // namespace sorvane
