#pragma once

#include "remote/osc/OscTransport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace osc
{
/** Sends a UDP companion its messages, one datagram per message in the OSC 1.0 encoding.

    `open` remembers the companion's address; the sends go out from a socket of their own
    (any free local port). Created and used by one client: open, close and send run on the
    server thread, `isConnected` on any thread. */
class TransportUdpSender final : public TransportSender
{
public:
    TransportUdpSender();
    ~TransportUdpSender() override;

    /** False, and not connected, for an empty host, a port outside 1..65535 or a socket
        the system refused. */
    bool open (const juce::String& host, int port) override;
    /** Forgets the companion; true when it was open. */
    bool close() override;
    bool isConnected() override;
    /** False when not open, when the message does not encode (too large, an argument of
        another type) or when the system did not take the whole datagram. */
    bool send (const juce::OSCMessage& message) override;

private:
    std::mutex lock;
    std::unique_ptr<juce::DatagramSocket> socket;
    juce::String host;
    int port = 0;
    juce::MemoryBlock encoded;
    std::atomic<bool> connected { false };

    JUCE_DECLARE_NON_COPYABLE (TransportUdpSender)
};

/** Receives a UDP companion's datagrams on a local port (any local address).

    Its own thread reads the socket and hands each message that came from the companion's
    host to the owner's `messageReceived`, on that thread: the owner's queue is bounded,
    so a flooding companion loses its own packets and nothing piles up here. Bundles and
    packets that do not decode are dropped; datagrams from any other address are dropped
    and counted. Open and close run on the owner's thread (the server thread); `close`
    and the destructor stop and join the reading thread, which looks at its stop flag at
    least every 100 ms. */
class TransportUdpReceiver final : public TransportReceiver, private juce::Thread
{
public:
    /** `companionHost` is the companion's dotted IPv4 address, compared as text with each
        datagram's sender. */
    TransportUdpReceiver (TransportReceiverOwner& owner, const juce::String& companionHost);
    ~TransportUdpReceiver() override;

    bool open (int port) override;
    /** Stops reading and releases the port; true when it was open. */
    bool close() override;
    /** True from a successful `open` until `close`. */
    bool isConnected() override;
    int getLocalPort() const override;
    int64_t getRefusedCount() const override;

private:
    void run() override;
    void handleDatagram (const void* data, size_t size, const juce::String& senderHost);
    bool closeLocked();

    TransportReceiverOwner& owner;
    const juce::String companionHost;
    std::mutex lifecycleLock;
    // Created by open before the thread starts and released by close after it stopped,
    // so the reading thread never sees it change.
    std::unique_ptr<juce::DatagramSocket> socket;
    juce::HeapBlock<char> buffer;
    std::atomic<bool> connected { false };
    std::atomic<int> localPort { -1 };
    std::atomic<int64_t> refused { 0 };

    JUCE_DECLARE_NON_COPYABLE (TransportUdpReceiver)
};
} // namespace osc
