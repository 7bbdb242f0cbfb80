#include "remote/osc/TransportTcp.h"

#include "remote/osc/OscCodec.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace osc
{
namespace
{
// How long the accept and connection threads wait for input before they look at their
// stop flag: it bounds every close and deletion.
constexpr int tcpPollIntervalMs = 100;
constexpr int tcpStopTimeoutMs = 2000;

void setConnectionOptions (int handle)
{
    const int on = 1;
    ::setsockopt (handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof (on));
    ::setsockopt (handle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof (on));
    // A companion that stops reading holds a send up for at most this long.
    const timeval sendTimeout { 10, 0 };
    ::setsockopt (handle, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof (sendTimeout));
}
} // namespace

//==============================================================================
TcpInterprocessConnection::TcpInterprocessConnection (TransportTcp& owningTransport, std::unique_ptr<juce::StreamingSocket> accepted,
                                                      uint64_t connectionId)
    : juce::Thread ("OSC::TcpConnection"), transport (owningTransport), socket (std::move (accepted)), id (connectionId)
{
    setConnectionOptions (socket->getRawSocketHandle());
}

TcpInterprocessConnection::~TcpInterprocessConnection()
{
    stopThread (tcpStopTimeoutMs);
}

void TcpInterprocessConnection::start()
{
    if (! startThread())
        lose();
}

bool TcpInterprocessConnection::sendFrame (const void* data, size_t size)
{
    if (! alive)
        return false;

    // Written here rather than through StreamingSocket::write, which sends once and lets
    // a closed peer raise SIGPIPE.
    const auto handle = socket->getRawSocketHandle();
    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;
    while (written < size)
    {
        const auto result = ::send (handle, bytes + written, size - written, MSG_NOSIGNAL);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
        {
            lose();
            return false;
        }
        written += (size_t) result;
    }
    return true;
}

void TcpInterprocessConnection::lose()
{
    if (alive.exchange (false))
    {
        // The peer learns at once; the handle itself stays open until the message thread
        // deletes us, so neither thread can find it reused.
        ::shutdown (socket->getRawSocketHandle(), SHUT_RDWR);
        signalThreadShouldExit();
        triggerAsyncUpdate();
    }
}

bool TcpInterprocessConnection::readFully (void* destination, size_t size)
{
    auto* bytes = static_cast<char*> (destination);
    size_t received = 0;
    while (received < size)
    {
        if (threadShouldExit())
            return false;
        const auto ready = socket->waitUntilReady (true, tcpPollIntervalMs);
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        // The socket stays blocking for the sends' time-out; the wait above said that
        // this read returns at once.
        const auto result = ::recv (socket->getRawSocketHandle(), bytes + received, size - received, 0);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        received += (size_t) result;
    }
    return true;
}

void TcpInterprocessConnection::run()
{
    uint8_t header[tcpFrameHeaderSize];
    while (readFully (header, sizeof (header)))
    {
        const auto magic = juce::ByteOrder::littleEndianInt (header);
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (header + 4);
        // Checked before anything is allocated: a peer cannot make the program reserve
        // the 4 GiB a length field can announce.
        if (magic != tcpFrameMagic || length > maxPacketSize)
            break;

        payload.ensureSize (length);
        if (! readFully (payload.getData(), length))
            break;

        juce::OSCMessage message { juce::OSCAddressPattern ("/") };
        if (length > 0 && decodePacket (payload.getData(), length, message) == PacketKind::message)
            transport.messageReceived (message);
    }

    // A stop asked for by the transport needs no clean-up message: it deletes us itself.
    if (! threadShouldExit())
        lose();
    alive = false;
}

void TcpInterprocessConnection::triggerAsyncUpdate()
{
    // A plain AsyncUpdater would be delivered to a connection that another thread is
    // deleting; the posted call holds only the shared target and the id.
    juce::MessageManager::callAsync ([target = transport.cleanUpTarget, connectionId = id] {
        const std::lock_guard<std::mutex> guard (target->lock);
        if (target->transport != nullptr)
            target->transport->removeConnection (connectionId);
    });
}

//==============================================================================
TransportTcp::TransportTcp (TransportReceiverOwner& receiverOwner, const juce::String& host)
    : juce::Thread ("OSC::TcpListener"), owner (receiverOwner), companionHost (host)
{
    cleanUpTarget->transport = this;
}

TransportTcp::~TransportTcp()
{
    {
        const std::lock_guard<std::mutex> guard (cleanUpTarget->lock);
        cleanUpTarget->transport = nullptr;
    }
    closeReceiving();
}

bool TransportTcp::open (const juce::String&, int)
{
    return true;
}

bool TransportTcp::closeSending()
{
    return true;
}

bool TransportTcp::isSendingConnected()
{
    return listening;
}

bool TransportTcp::open (int port)
{
    const std::lock_guard<std::mutex> guard (lifecycleLock);
    closeLocked();

    auto created = std::make_unique<juce::StreamingSocket>();
    if (port < 0 || port > 65535 || ! created->createListener (port, {}))
        return false;

    // Non-blocking, so that a connection reset between the wait and the accept cannot hold
    // the accept thread; accepted sockets do not inherit it.
    const auto flags = ::fcntl (created->getRawSocketHandle(), F_GETFL, 0);
    ::fcntl (created->getRawSocketHandle(), F_SETFL, flags | O_NONBLOCK);
    localPort = created->getBoundPort();
    listener = std::move (created);
    if (! startThread())
    {
        listener.reset();
        localPort = -1;
        return false;
    }
    listening = true;
    return true;
}

bool TransportTcp::closeReceiving()
{
    const std::lock_guard<std::mutex> guard (lifecycleLock);
    closeLocked();
    return true;
}

void TransportTcp::closeLocked()
{
    listening = false;
    stopThread (tcpStopTimeoutMs);
    listener.reset();
    localPort = -1;

    // Taken out under the lock, deleted outside it: a connection's deletion waits for its
    // thread, which must not find the lock held while it finishes.
    juce::OwnedArray<TcpInterprocessConnection> closing;
    {
        const juce::ScopedLock lock (connectionsLock);
        closing.swapWith (connections);
    }
    closing.clear();
}

bool TransportTcp::isReceivingConnected()
{
    const juce::ScopedLock lock (connectionsLock);
    if (! listening)
        return false;
    for (auto* connection : connections)
        if (connection->isAlive())
            return true;
    return false;
}

bool TransportTcp::send (const juce::OSCMessage& message)
{
    const juce::ScopedLock lock (connectionsLock);
    if (connections.isEmpty())
        return false;

    if (! encodeMessage (message, packet))
        return false;

    frame.setSize (tcpFrameHeaderSize + packet.getSize());
    auto* bytes = static_cast<uint8_t*> (frame.getData());
    const auto magic = juce::ByteOrder::swapIfBigEndian (tcpFrameMagic);
    const auto length = juce::ByteOrder::swapIfBigEndian ((uint32_t) packet.getSize());
    std::memcpy (bytes, &magic, 4);
    std::memcpy (bytes + 4, &length, 4);
    std::memcpy (bytes + tcpFrameHeaderSize, packet.getData(), packet.getSize());

    bool anyTookIt = false;
    for (auto* connection : connections)
        anyTookIt = connection->sendFrame (frame.getData(), frame.getSize()) || anyTookIt;
    return anyTookIt;
}

int TransportTcp::getLocalPort() const
{
    return localPort;
}

int64_t TransportTcp::getRefusedCount() const
{
    return refused;
}

int TransportTcp::getNumConnections()
{
    const juce::ScopedLock lock (connectionsLock);
    return connections.size();
}

void TransportTcp::run()
{
    while (! threadShouldExit())
    {
        const auto ready = listener->waitUntilReady (true, tcpPollIntervalMs);
        if (ready < 0)
        {
            wait (tcpPollIntervalMs);
            continue;
        }
        if (ready == 0)
            continue;

        std::unique_ptr<juce::StreamingSocket> socket (listener->waitForNextConnection());
        if (socket != nullptr)
            accept (std::move (socket));
    }
}

void TransportTcp::accept (std::unique_ptr<juce::StreamingSocket> socket)
{
    // Only the companion discovery resolved or the user paired is served.
    if (socket->getHostName() != companionHost)
    {
        ++refused;
        return;
    }

    TcpInterprocessConnection* connection = nullptr;
    {
        const juce::ScopedLock lock (connectionsLock);
        connection = connections.add (new TcpInterprocessConnection (*this, std::move (socket), nextConnectionId++));
    }
    connection->start();
}

void TransportTcp::messageReceived (const juce::OSCMessage& message)
{
    owner.messageReceived (message);
}

void TransportTcp::removeConnection (uint64_t connectionId)
{
    // Deleted outside the lock: the deletion waits for the connection's thread to end.
    std::unique_ptr<TcpInterprocessConnection> removed;
    {
        const juce::ScopedLock lock (connectionsLock);
        for (int i = 0; i < connections.size() && removed == nullptr; ++i)
            if (connections.getUnchecked (i)->getId() == connectionId)
                removed.reset (connections.removeAndReturn (i));
    }
}
} // namespace osc
