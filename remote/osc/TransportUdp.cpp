#include "remote/osc/TransportUdp.h"

#include "remote/osc/OscCodec.h"

#include <sys/socket.h>

namespace osc
{
namespace
{
// An IPv4 datagram carries at most 65,507 bytes, so this holds any of them whole.
constexpr int datagramBufferSize = 65536;
// How long the reading thread waits for a datagram before it looks at its stop flag.
constexpr int udpPollIntervalMs = 100;
constexpr int udpStopTimeoutMs = 2000;
} // namespace

//==============================================================================
TransportUdpSender::TransportUdpSender() = default;

TransportUdpSender::~TransportUdpSender() = default;

bool TransportUdpSender::open (const juce::String& newHost, int newPort)
{
    const std::lock_guard<std::mutex> guard (lock);
    connected = false;
    socket.reset();
    if (newHost.isEmpty() || newPort <= 0 || newPort > 65535)
        return false;

    auto created = std::make_unique<juce::DatagramSocket> (false);
    if (created->getRawSocketHandle() < 0)
        return false;

    socket = std::move (created);
    host = newHost;
    port = newPort;
    connected = true;
    return true;
}

bool TransportUdpSender::close()
{
    const std::lock_guard<std::mutex> guard (lock);
    const bool wasOpen = socket != nullptr;
    socket.reset();
    connected = false;
    return wasOpen;
}

bool TransportUdpSender::isConnected()
{
    return connected;
}

bool TransportUdpSender::send (const juce::OSCMessage& message)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (socket == nullptr || ! encodeMessage (message, encoded))
        return false;
    const auto size = (int) encoded.getSize();
    return socket->write (host, port, encoded.getData(), size) == size;
}

//==============================================================================
TransportUdpReceiver::TransportUdpReceiver (TransportReceiverOwner& receiverOwner, const juce::String& host)
    : juce::Thread ("OSC::UdpReceiver"), owner (receiverOwner), companionHost (host)
{
}

TransportUdpReceiver::~TransportUdpReceiver()
{
    const std::lock_guard<std::mutex> guard (lifecycleLock);
    closeLocked();
}

bool TransportUdpReceiver::open (int port)
{
    const std::lock_guard<std::mutex> guard (lifecycleLock);
    closeLocked();

    auto created = std::make_unique<juce::DatagramSocket> (false);
    // JUCE makes datagram sockets reusable, which would let two sockets share the port
    // and split the companion's packets between them; a port in use must fail instead.
    const int off = 0;
    ::setsockopt (created->getRawSocketHandle(), SOL_SOCKET, SO_REUSEADDR, &off, sizeof (off));
    if (port < 0 || port > 65535 || ! created->bindToPort (port))
        return false;

    if (buffer == nullptr)
        buffer.malloc (datagramBufferSize);
    localPort = created->getBoundPort();
    socket = std::move (created);
    if (! startThread())
    {
        socket.reset();
        localPort = -1;
        return false;
    }
    connected = true;
    return true;
}

bool TransportUdpReceiver::close()
{
    const std::lock_guard<std::mutex> guard (lifecycleLock);
    return closeLocked();
}

bool TransportUdpReceiver::closeLocked()
{
    connected = false;
    if (socket == nullptr)
        return false;
    stopThread (udpStopTimeoutMs);
    socket.reset();
    localPort = -1;
    return true;
}

bool TransportUdpReceiver::isConnected()
{
    return connected;
}

int TransportUdpReceiver::getLocalPort() const
{
    return localPort;
}

int64_t TransportUdpReceiver::getRefusedCount() const
{
    return refused;
}

void TransportUdpReceiver::run()
{
    juce::String sender;
    int senderPort = 0;
    while (! threadShouldExit())
    {
        const auto ready = socket->waitUntilReady (true, udpPollIntervalMs);
        if (ready < 0)
        {
            // A pending socket error (an ICMP answer to an earlier datagram) is cleared by
            // the check; wait a little so that a lasting one cannot spin the thread.
            wait (udpPollIntervalMs);
            continue;
        }
        if (ready == 0)
            continue;

        const auto size = socket->read (buffer.get(), datagramBufferSize, false, sender, senderPort);
        if (size > 0)
            handleDatagram (buffer.get(), (size_t) size, sender);
    }
}

void TransportUdpReceiver::handleDatagram (const void* data, size_t size, const juce::String& senderHost)
{
    if (senderHost != companionHost)
    {
        ++refused;
        return;
    }

    juce::OSCMessage message { juce::OSCAddressPattern ("/") };
    if (decodePacket (data, size, message) == PacketKind::message)
        owner.messageReceived (message);
}
} // namespace osc
