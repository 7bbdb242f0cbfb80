#pragma once

#include "remote/osc/OscTransport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace osc
{
class TransportTcp;

/** What the clean-up a lost connection posts to the message thread reaches: the transport
    while it lives. Shared with the posted calls, so a transport deleted on any thread is
    never reached by one that runs later; the lock makes the deletion wait only for a
    clean-up already running. */
struct TcpCleanUpTarget
{
    std::mutex lock;
    TransportTcp* transport = nullptr;
};

/** The wire frame of one OSC packet on a TCP connection, in both directions: the magic
    and the payload length, both unsigned 32-bit little-endian, then the packet. */
constexpr uint32_t tcpFrameMagic = 0xF2B49E2Cu;
constexpr size_t tcpFrameHeaderSize = 8;

/** One connection a TCP companion opened to the program.

    Its own thread reads frames. A frame with another magic, or one that announces more
    than maxPacketSize bytes, drops the connection before anything is allocated for it; a
    message goes to the transport's owner on this thread; a bundle or a payload that does
    not decode is dropped and the connection stays. When the connection is lost it posts
    its asynchronous update, and on the message thread the transport takes it out of its
    list (by id, so a later connection at the same address is never taken for it) and
    deletes it. Its thread never waits for the message thread, so deleting it anywhere
    returns within the thread's 100 ms polling interval.

    The name is kept from the JUCE interprocess connection it stands in for; it reads and
    writes the same frame itself over a `juce::StreamingSocket`, because JUCE's class
    allocates whatever length a peer announces before reading it. */
class TcpInterprocessConnection final : private juce::Thread
{
public:
    /** Sets TCP_NODELAY, SO_KEEPALIVE and a 10 s send time-out on the accepted socket. */
    TcpInterprocessConnection (TransportTcp& transport, std::unique_ptr<juce::StreamingSocket> socket, uint64_t id);
    ~TcpInterprocessConnection() override;

    /** Starts reading. The accept thread calls it once the connection is in the list. */
    void start();
    /** Writes one whole frame; called under the transport's connections lock. A failed
        or partial write loses the connection, since the peer's framing is broken. */
    bool sendFrame (const void* frame, size_t size);
    /** False once the peer closed, the framing broke or a write failed. */
    bool isAlive() const noexcept { return alive; }
    uint64_t getId() const noexcept { return id; }

private:
    void run() override;
    /** Posts the removal to the message thread. */
    void triggerAsyncUpdate();
    /** False when the connection is lost or the thread is asked to stop. */
    bool readFully (void* destination, size_t size);
    void lose();

    TransportTcp& transport;
    std::unique_ptr<juce::StreamingSocket> socket;
    const uint64_t id;
    juce::MemoryBlock payload;
    std::atomic<bool> alive { true };

    JUCE_DECLARE_NON_COPYABLE (TcpInterprocessConnection)
};

/** The two faces of the TCP transport answer `close` and `isConnected` differently, so
    each interface is implemented through a side of its own. */
class TcpSendingSide : public TransportSender
{
public:
    bool close() final { return closeSending(); }
    bool isConnected() final { return isSendingConnected(); }

protected:
    virtual bool closeSending() = 0;
    virtual bool isSendingConnected() = 0;
};

class TcpReceivingSide : public TransportReceiver
{
public:
    bool close() final { return closeReceiving(); }
    bool isConnected() final { return isReceivingConnected(); }

protected:
    virtual bool closeReceiving() = 0;
    virtual bool isReceivingConnected() = 0;
};

/** The transport of a TCP companion: sender and receiver in one object. The companion
    connects to the program, so the receiving side listens on the local port (any local
    address) with a thread of its own that accepts connections; a connection from another
    address than the companion's is closed at once and counted. Every message sent goes
    as one frame on each live connection.

    The connection list is guarded by the connections lock, taken by the accept thread
    (adding), the message thread (removing a lost connection), `isConnected` and `send`
    (the server thread). Open and close run on the server thread; it may be deleted on
    any thread. */
class TransportTcp final : public TcpSendingSide, public TcpReceivingSide, private juce::Thread
{
public:
    TransportTcp (TransportReceiverOwner& owner, const juce::String& companionHost);
    ~TransportTcp() override;

    /** Sending side: true; the companion connects to the program, not the reverse. */
    bool open (const juce::String& host, int port) override;
    /** Receiving side: starts listening; false when the port cannot be bound. */
    bool open (int port) override;
    /** Under the connections lock: the message, encoded once, goes as one frame on every
        live connection; true when at least one took it, false with none. */
    bool send (const juce::OSCMessage& message) override;

    int getLocalPort() const override;
    int64_t getRefusedCount() const override;
    /** The connections in the list, live or lost but not yet removed (tests). */
    int getNumConnections();

private:
    friend class TcpInterprocessConnection;

    /** Sending side: true. */
    bool closeSending() override;
    /** Sending side: listening. */
    bool isSendingConnected() override;
    /** Receiving side: stops listening and closes every connection; true. */
    bool closeReceiving() override;
    /** Receiving side: listening and at least one connection alive. */
    bool isReceivingConnected() override;

    void closeLocked();
    void run() override;
    void accept (std::unique_ptr<juce::StreamingSocket> socket);
    void messageReceived (const juce::OSCMessage& message);
    /** Message thread: takes a lost connection out of the list and deletes it. */
    void removeConnection (uint64_t connectionId);

    TransportReceiverOwner& owner;
    const juce::String companionHost;
    std::mutex lifecycleLock;
    // Created by open before the accept thread starts, released after it stopped.
    std::unique_ptr<juce::StreamingSocket> listener;
    juce::CriticalSection connectionsLock;
    juce::OwnedArray<TcpInterprocessConnection> connections;
    uint64_t nextConnectionId = 1;
    juce::MemoryBlock packet, frame;
    const std::shared_ptr<TcpCleanUpTarget> cleanUpTarget = std::make_shared<TcpCleanUpTarget>();
    std::atomic<bool> listening { false };
    std::atomic<int> localPort { -1 };
    std::atomic<int64_t> refused { 0 };

    JUCE_DECLARE_NON_COPYABLE (TransportTcp)
};
} // namespace osc
