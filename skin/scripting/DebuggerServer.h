#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>
#include <vector>

namespace sorvane
{
/** The script debugger's network end: a DevTools endpoint on 127.0.0.1 only, never another
    interface, since whoever reaches it runs script in the program.

    It answers the discovery requests GET /json, /json/list (one target) and /json/version,
    and upgrades a request for ws://127.0.0.1:port/<target id> to a WebSocket whose text
    messages go to the listener. Pings are answered, a message over `maxMessageBytes`, an
    unmasked or otherwise broken frame closes its connection, and a request head over
    `maxRequestHeadBytes` or from a page whose Host is not loopback is refused.

    Threads: all sockets are read and written on the server's own thread. `start`, the
    destructor and `getTargetId` belong to the owner's thread; `send` and `getPort` may be
    called from any thread. The destructor stops the thread (its poll wakes at once) and
    closes every socket. */
class DebuggerServer : private juce::Thread
{
public:
    /** What the connections bring, called on the server's thread. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void connectionOpened (int connectionId) = 0;
        virtual void messageReceived (int connectionId, std::string message) = 0;
        virtual void connectionClosed (int connectionId) = 0;
    };

    static constexpr size_t maxMessageBytes = size_t (4) * 1024 * 1024;
    static constexpr size_t maxRequestHeadBytes = 16 * 1024;
    static constexpr size_t maxConnections = 16;

    /** `title` names the target in the discovery list. */
    DebuggerServer (Listener& listener, const juce::String& title);
    ~DebuggerServer() override;

    /** Listens on 127.0.0.1 at `port` (0: any free port) and starts the thread. False when
        the port cannot be had. */
    bool start (int port);

    /** The port listened on; 0 before a successful start. */
    int getPort() const noexcept { return boundPort.load(); }
    const juce::String& getTargetId() const noexcept { return targetId; }

    /** Queues a text message for a WebSocket connection (dropped when it has gone). */
    void send (int connectionId, std::string message);

private:
    struct Connection;

    void run() override;
    void wakeUp();
    void takeOutgoing();
    void acceptConnection();
    void readFrom (Connection& connection);
    void writeTo (Connection& connection);
    void answerRequest (Connection& connection, size_t headEnd);
    void readFrames (Connection& connection);
    void respond (Connection& connection, int status, const juce::String& reason, const std::string& body);
    void closeWebSocket (Connection& connection, uint16_t code);
    std::string discoveryList() const;
    bool isLoopbackHost (const std::string& host) const;

    Listener& listener;
    const juce::String title;
    const juce::String targetId;
    std::atomic<int> boundPort { 0 };
    int listenSocket = -1;
    int wakeRead = -1, wakeWrite = -1;
    int nextConnectionId = 1;

    // Server thread only.
    std::vector<std::unique_ptr<Connection>> connections;

    // Any thread -> server thread: frames to send, taken under the lock by the server's
    // thread at each turn of its loop; the wake pipe ends its poll.
    std::mutex outgoingLock;
    std::vector<std::pair<int, std::string>> outgoing;

    JUCE_DECLARE_NON_COPYABLE (DebuggerServer)
};
} // namespace sorvane
