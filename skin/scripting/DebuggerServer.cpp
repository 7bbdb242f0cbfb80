/*
 * Runs an HTTP and WebSocket endpoint for debugger clients on a single poll loop. Each turn of run
 * moves queued frames into the connections' buffers, polls, then accepts, reads and writes, and
 * last removes the connections marked as gone. Received bytes collect in input until a request
 * head is complete; answerRequest then either replies and closes or upgrades the connection, after
 * which readFrames hands whole messages to the listener. Replies are only appended to output and
 * leave when poll reports room. Other threads reach the loop through the outgoing queue and the
 * wake pipe.
 */
#include "skin/scripting/DebuggerServer.h"

#include "skin/scripting/DebuggerWire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sorvane
{
namespace wire = debugger_wire;

// One client's state, which starts as HTTP and may turn into a WebSocket once, never back.
struct DebuggerServer::Connection
{
    int socket = -1;
    int id = 0;
    // Bytes received but not yet parsed, and bytes queued but not yet taken by the socket.
    std::string input, output;
    // Decides how input is parsed, whether queued frames are accepted, and whether the listener
    // hears of the close.
    bool webSocket = false;
    // Once set, nothing more is read; the socket closes when `output` is written.
    bool closing = false;
    // Only a mark: the socket is closed and the entry erased at the end of the loop's turn, so
    // indices stay valid until then.
    bool gone = false;
    // A fragmented message being put together.
    bool assembling = false;
    std::string message;
};

// The target id is a fresh random UUID for each server object, so a WebSocket address from an
// earlier server doesn't match.
DebuggerServer::DebuggerServer (Listener& l, const juce::String& t)
    : juce::Thread ("DebuggerServer"), listener (l), title (t),
      targetId (juce::Uuid().toDashedString())
{
}

DebuggerServer::~DebuggerServer()
{
    signalThreadShouldExit();
    wakeUp();
    // The loop sees the flag as soon as its poll returns, which the wake byte makes at once.
    stopThread (5000);
    // The thread has ended, so its connections can be touched here. The listener gets no
    // connectionClosed for those still open.
    for (auto& connection : connections)
        ::close (connection->socket);
    for (int fd : { listenSocket, wakeRead, wakeWrite })
        if (fd >= 0)
            ::close (fd);
}

// A failure part way leaves the descriptors opened so far in their members, and the destructor
// closes them.
bool DebuggerServer::start (int port)
{
    int pipeEnds[2];
    // Non-blocking on both ends: the loop drains the pipe until a read fails, and a sender must
    // not stall on a full pipe.
    if (::pipe2 (pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];

    listenSocket = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenSocket < 0)
        return false;
    // Lets a restarted program bind the port while old connections still linger in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt (listenSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<uint16_t> (port));
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (::bind (listenSocket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenSocket, 8) != 0)
        return false;

    // With port 0 the system picks the port, so the real one is read back. It is stored before the
    // thread starts because the Host check and the discovery list use it.
    socklen_t length = sizeof (address);
    if (::getsockname (listenSocket, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return false;
    boundPort = ntohs (address.sin_port);
    return startThread();
}

// The frame is queued before the wake byte is written, so a loop that wakes for the byte finds the
// frame. Whether the connection still exists is decided later, in takeOutgoing.
void DebuggerServer::send (int connectionId, std::string message)
{
    {
        const std::lock_guard<std::mutex> guard (outgoingLock);
        outgoing.emplace_back (connectionId, wire::serverFrame (wire::text, message));
    }
    wakeUp();
}

void DebuggerServer::wakeUp()
{
    // Still -1 when start was never called, and the destructor calls this in that case too.
    if (wakeWrite >= 0)
    {
        const char byte = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] const auto written = ::write (wakeWrite, &byte, 1);
    }
}

void DebuggerServer::takeOutgoing()
{
    // Swapped out so the lock is held only briefly. No lock is held during listener callbacks, so
    // they may call send themselves.
    std::vector<std::pair<int, std::string>> taken;
    {
        const std::lock_guard<std::mutex> guard (outgoingLock);
        taken.swap (outgoing);
    }
    // Frames keep their queue order. One whose connection is unknown, not upgraded or already
    // closing matches nothing and is dropped.
    for (auto& [id, frame] : taken)
        for (auto& connection : connections)
            if (connection->id == id && connection->webSocket && ! connection->closing)
                connection->output += frame;
}

//==============================================================================
void DebuggerServer::run()
{
    std::vector<pollfd> polled;
    while (! threadShouldExit())
    {
        // Comes before the poll list is built, so new output asks for POLLOUT in this same turn. A
        // frame queued just after this leaves a byte in the pipe, and the poll returns at once.
        takeOutgoing();

        polled.clear();
        polled.push_back ({ wakeRead, POLLIN, 0 });
        const bool roomForMore = connections.size() < maxConnections;
        // poll skips a negative descriptor, so a full server leaves new clients waiting in the
        // listen backlog while the slots stay fixed: 0 the pipe, 1 the listener, i + 2 connection
        // i.
        polled.push_back ({ roomForMore ? listenSocket : -1, POLLIN, 0 });
        for (auto& connection : connections)
        {
            short events = connection->closing ? 0 : POLLIN;
            if (! connection->output.empty())
                events |= POLLOUT;
            polled.push_back ({ connection->socket, events, 0 });
        }

        // Bounded, though the wake pipe ends it sooner whenever there is work.
        if (::poll (polled.data(), polled.size(), 1000) < 0 && errno != EINTR)
            break;

        if ((polled[0].revents & POLLIN) != 0)
        {
            char drain[256];
            while (::read (wakeRead, drain, sizeof (drain)) > 0) {}
        }
        if (roomForMore && (polled[1].revents & POLLIN) != 0)
            acceptConnection();

        // A connection accepted in this turn has no poll entry yet. With two connections polled
        // has 4 entries; a third has i = 2, and 2 + 2 < 4 fails, so it waits for the next turn.
        for (size_t i = 0; i < connections.size() && i + 2 < polled.size(); ++i)
        {
            auto& connection = *connections[i];
            const auto events = polled[i + 2].revents;
            if ((events & POLLIN) != 0)
                readFrom (connection);
            if ((events & POLLOUT) != 0 && ! connection.gone)
                writeTo (connection);
            // A hang-up that comes with POLLIN may still have unread data, so reading goes on
            // until recv reports the end.
            if ((events & (POLLERR | POLLNVAL)) != 0 || ((events & POLLHUP) != 0 && (events & POLLIN) == 0))
                connection.gone = true;
            if (connection.closing && connection.output.empty())
                connection.gone = true;
        }

        for (auto it = connections.begin(); it != connections.end();)
        {
            if (! (*it)->gone)
            {
                ++it;
                continue;
            }
            ::close ((*it)->socket);
            // Only upgraded connections were announced with connectionOpened, so only they are
            // reported closed.
            if ((*it)->webSocket)
                listener.connectionClosed ((*it)->id);
            it = connections.erase (it);
        }
    }
}

void DebuggerServer::acceptConnection()
{
    const int socket = ::accept4 (listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0)
        return;
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->id = nextConnectionId++;
    connections.push_back (std::move (connection));
}

void DebuggerServer::readFrom (Connection& connection)
{
    char buffer[16384];
    // One read per turn, so a busy client can't hold up the others; poll reports what is left
    // again.
    const auto got = ::recv (connection.socket, buffer, sizeof (buffer), 0);
    if (got <= 0)
    {
        // Zero means the peer closed its side. EAGAIN and EINTR just mean trying again on a later
        // turn.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            connection.gone = true;
        return;
    }
    connection.input.append (buffer, static_cast<size_t> (got));

    if (connection.webSocket)
    {
        readFrames (connection);
        return;
    }
    // The head may arrive in pieces, so the search covers all input so far. An end found past the
    // limit falls through to the 431 reply, as does a long head with no end.
    const auto headEnd = connection.input.find ("\r\n\r\n");
    if (headEnd != std::string::npos && headEnd <= maxRequestHeadBytes)
        answerRequest (connection, headEnd);
    else if (connection.input.size() > maxRequestHeadBytes)
        respond (connection, 431, "Request Header Fields Too Large", {});
}

void DebuggerServer::writeTo (Connection& connection)
{
    // May take only part of the output; the rest stays for the next POLLOUT. MSG_NOSIGNAL turns a
    // write to a vanished peer into an error instead of a SIGPIPE that would end the process.
    const auto sent = ::send (connection.socket, connection.output.data(), connection.output.size(), MSG_NOSIGNAL);
    if (sent > 0)
        connection.output.erase (0, static_cast<size_t> (sent));
    else if (sent < 0 && errno != EAGAIN && errno != EINTR)
        connection.gone = true;
}

//==============================================================================
void DebuggerServer::answerRequest (Connection& connection, size_t headEnd)
{
    wire::RequestHead request;
    const bool parsed = wire::parseRequestHead (connection.input.substr (0, headEnd), request);
    // Removes the head and its blank line. What follows stays in input, since a client's first
    // frames may come in the same read.
    connection.input.erase (0, headEnd + 4);
    if (! parsed)
        return respond (connection, 400, "Bad Request", {});
    // A web page that names this port under another host (DNS rebinding) gets nothing.
    if (! isLoopbackHost (request.headers["host"]))
        return respond (connection, 403, "Forbidden", {});
    if (request.method != "GET")
        return respond (connection, 405, "Method Not Allowed", {});

    // The query is cut off before matching: "/json?x=1" is treated as "/json".
    const auto path = request.target.substr (0, request.target.find ('?'));
    auto upgrade = juce::String (request.headers["upgrade"]).toLowerCase();
    if (upgrade.isNotEmpty())
    {
        // The key is 16 bytes in Base64, which makes 24 characters.
        const auto key = request.headers["sec-websocket-key"];
        const bool valid = upgrade == "websocket"
                        && juce::String (request.headers["connection"]).containsIgnoreCase ("upgrade")
                        && request.headers["sec-websocket-version"] == "13" && key.size() == 24;
        if (path != "/" + targetId.toStdString())
            return respond (connection, 404, "Not Found", {});
        if (! valid)
            return respond (connection, 400, "Bad Request", {});

        connection.output += "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: "
                           + wire::acceptKeyFor (key) + "\r\n\r\n";
        // Set after the 101 reply is in output, so frames taken from the queue later follow the
        // handshake.
        connection.webSocket = true;
        listener.connectionOpened (connection.id);
        // Handles frames already buffered behind the request; poll would not report those again.
        readFrames (connection);
        return;
    }

    if (path == "/json" || path == "/json/list")
        return respond (connection, 200, "OK", discoveryList());
    if (path == "/json/version")
    {
        auto version = std::make_unique<juce::DynamicObject>();
        version->setProperty ("Browser", title);
        version->setProperty ("Protocol-Version", "1.3");
        return respond (connection, 200, "OK", juce::JSON::toString (juce::var (version.release())).toStdString());
    }
    respond (connection, 404, "Not Found", {});
}

// Queues a complete reply and ends the exchange: nothing more is read, and the socket closes once
// output is empty. The length counts the body's bytes.
void DebuggerServer::respond (Connection& connection, int status, const juce::String& reason, const std::string& body)
{
    connection.output += ("HTTP/1.1 " + juce::String (status) + " " + reason
                          + "\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: "
                          + juce::String (static_cast<int64_t> (body.size())) + "\r\nConnection: close\r\n\r\n")
                             .toStdString()
                       + body;
    connection.closing = true;
    connection.input.clear();
}

std::string DebuggerServer::discoveryList() const
{
    const auto address = "127.0.0.1:" + juce::String (getPort()) + "/" + targetId;
    auto target = std::make_unique<juce::DynamicObject>();
    target->setProperty ("description", "script engine");
    target->setProperty ("devtoolsFrontendUrl", "devtools://devtools/bundled/js_app.html?experiments=true&v8only=true&ws=" + address);
    target->setProperty ("id", targetId);
    target->setProperty ("title", title);
    target->setProperty ("type", "node");
    target->setProperty ("url", "file://");
    target->setProperty ("webSocketDebuggerUrl", "ws://" + address);
    juce::Array<juce::var> list;
    list.add (juce::var (target.release()));
    return juce::JSON::toString (juce::var (list)).toStdString();
}

// Compares the whole value, with or without the port, so "localhost.example" doesn't pass.
bool DebuggerServer::isLoopbackHost (const std::string& host) const
{
    const auto port = ":" + std::to_string (getPort());
    for (const char* name : { "127.0.0.1", "localhost", "[::1]" })
        if (host == name || host == name + port)
            return true;
    return false;
}

//==============================================================================
void DebuggerServer::readFrames (Connection& connection)
{
    // One read can hold several frames or part of one, so this goes on until the rest is
    // incomplete or the connection is closing.
    while (! connection.closing)
    {
        wire::Frame frame;
        size_t used = 0;
        const auto status = wire::readClientFrame (reinterpret_cast<const uint8_t*> (connection.input.data()),
                                                   connection.input.size(), maxMessageBytes, frame, used);
        if (status == wire::FrameStatus::incomplete)
            return;
        if (status == wire::FrameStatus::tooLarge)
            return closeWebSocket (connection, 1009);
        if (status == wire::FrameStatus::malformed)
            return closeWebSocket (connection, 1002);
        connection.input.erase (0, used);

        switch (frame.opcode)
        {
            case wire::text:
            case wire::binary:
            case wire::continuation:
            {
                const bool starts = frame.opcode != wire::continuation;
                // A text or binary frame must not arrive inside an unfinished message, nor a
                // continuation outside one; in both cases the two flags are equal.
                if (starts == connection.assembling)
                    return closeWebSocket (connection, 1002);
                // readClientFrame limits a single frame; this limits the sum of a message's
                // fragments.
                if (connection.message.size() + frame.payload.size() > maxMessageBytes)
                    return closeWebSocket (connection, 1009);
                connection.message += frame.payload;
                connection.assembling = ! frame.final;
                // The exchange leaves message empty for the next one. A ping between fragments
                // touches neither message nor assembling.
                if (frame.final)
                    listener.messageReceived (connection.id, std::exchange (connection.message, {}));
                break;
            }
            case wire::ping:
                connection.output += wire::serverFrame (wire::pong, frame.payload);
                break;
            case wire::close:
                // Echoes only the two-byte status code and drops the reason text.
                connection.output += wire::serverFrame (wire::close, frame.payload.substr (0, 2));
                connection.closing = true;
                break;
            default:
                break;
        }
    }
}

// The code goes out high byte first: 1009 is 0x03F1, so the payload is 0x03, 0xF1. Unparsed input
// is dropped, since the frame boundaries can no longer be relied on.
void DebuggerServer::closeWebSocket (Connection& connection, uint16_t code)
{
    const std::string payload { static_cast<char> (code >> 8), static_cast<char> (code & 0xFF) };
    connection.output += wire::serverFrame (wire::close, payload);
    connection.closing = true;
    connection.input.clear();
}
} // namespace sorvane
