#pragma once

#include "remote/osc/Server.h"

namespace osc
{
/** One companion service the server serves: its Bonjour identity and the transport that
    carries its messages. Owned by the server's clients list; connected and disconnected
    under the clients lock (by `sortClients`), sent to on the server thread.

    What its receiver hears from the companion goes to the server's received queue with
    this client's id; ids come from one process-wide counter (1, 2, ...). */
class Server::RemoteClient : public TransportReceiverOwner
{
public:
    RemoteClient (Server& server, const juce::String& host, int resolvedPort, const juce::String& serviceName,
                  const juce::String& serviceType, const TransportFactory& makeTransport, int udpPort, int tcpPort);
    ~RemoteClient() override;

    /** Opens the receiver on the local port, then the sender towards the companion. */
    bool connect();
    /** Closes the sender, then the receiver; true when both did. */
    bool disconnect();
    bool isConnected();
    /** False when the sender is not connected. */
    bool send (const juce::OSCMessage& message);
    /** "name (host:port) - type". */
    juce::String getDescription() const;

    int getId() const noexcept { return id; }
    const juce::String& getHost() const noexcept { return host; }
    int getResolvedPort() const noexcept { return resolvedPort; }
    const juce::String& getServiceType() const noexcept { return serviceType; }
    int getLocalPort() const noexcept { return localPort; }
    /** The port the receiver is bound to (the local port, or the one a port 0 gave). */
    int getBoundPort() const { return receiver != nullptr ? receiver->getLocalPort() : -1; }
    /** What the receiver refused for coming from another address. */
    int64_t getRefusedCount() const;

    // TransportReceiverOwner: the receiver's thread.
    void messageReceived (const juce::OSCMessage& message) override;
    void connected() override;
    void closed() override;

private:
    Server& server;
    const int resolvedPort;
    const juce::String host;
    const juce::String serviceName;
    const juce::String serviceType;
    // For TCP both point at one object; the shared owner deletes it once.
    std::shared_ptr<TransportReceiver> receiver;
    std::shared_ptr<TransportSender> sender;
    int localPort = -1;
    const int id;

    JUCE_DECLARE_NON_COPYABLE (RemoteClient)
};
} // namespace osc
