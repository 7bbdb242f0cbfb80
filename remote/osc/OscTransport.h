#pragma once

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <memory>

namespace osc
{
/** The sending side of a companion's transport. Sends run on the server's thread. */
class TransportSender
{
public:
    virtual ~TransportSender() = default;
    virtual bool open (const juce::String& host, int port) = 0;
    virtual bool close() = 0;
    virtual bool isConnected() = 0;
    virtual bool send (const juce::OSCMessage& message) = 0;
};

/** The receiving side: bound to a local port, it hands what the companion sends to its
    owner. Packets from any other address than the companion's are dropped and counted. */
class TransportReceiver
{
public:
    virtual ~TransportReceiver() = default;
    /** Port 0 binds a free port (tests); getLocalPort tells which. */
    virtual bool open (int port) = 0;
    virtual bool close() = 0;
    virtual bool isConnected() = 0;
    virtual int getLocalPort() const = 0;
    /** Packets and connections refused because they came from another address. */
    virtual int64_t getRefusedCount() const = 0;
};

/** What a receiver reports to (the server's remote client). `messageReceived` is called
    on the receiver's own thread and must only queue. */
class TransportReceiverOwner
{
public:
    virtual ~TransportReceiverOwner() = default;
    virtual void messageReceived (const juce::OSCMessage& message) = 0;
    virtual void connected() = 0;
    virtual void closed() = 0;
};

/** A client's transport: two objects (UDP) or one object seen from both sides (TCP, the
    two pointers then share one owner, so it is deleted once). `localPort` is the port the
    receiver opens, -1 for a service type without transport. */
struct TransportPair
{
    std::shared_ptr<TransportSender> sender;
    std::shared_ptr<TransportReceiver> receiver;
    int localPort = -1;
};

/** The service types companions advertise, as browsing reports them. */
constexpr const char* tcpClientServiceType = "_TarnweldVortaRemoteClient._tcp.";
constexpr const char* udpClientServiceType = "_TarnweldVortaRemoteClient._udp.";

/** The transport for a companion's service type: TCP for the TCP type, UDP for the UDP
    type, none otherwise. Only packets and connections from `companionHost` (a dotted IPv4
    address) reach `owner`. */
TransportPair makeTransport (const juce::String& serviceType, TransportReceiverOwner& owner, const juce::String& companionHost,
                             int udpPort, int tcpPort);
} // namespace osc
