/*
 * Ties one companion to its sending and receiving transports, which the given factory makes.
 * Outgoing messages go through the sender; what the receiver reports comes back through the owner
 * callbacks and is passed to the server. Without a factory or a transport the client still exists,
 * but connect and send answer false.
 */
#include "remote/osc/RemoteClient.h"

#include <atomic>

namespace osc
{
namespace
{
// Incremented before use, so the first client gets id 1; atomic, so clients made on different
// threads get different ids.
std::atomic<int> lastClientId { 0 };
}

Server::RemoteClient::RemoteClient (Server& owner, const juce::String& companionHost, int port, const juce::String& name,
                                    const juce::String& type, const TransportFactory& makeTransport, int udpPort, int tcpPort)
    : server (owner), resolvedPort (port), host (companionHost), serviceName (name), serviceType (type), id (++lastClientId)
{
    if (makeTransport != nullptr)
    {
        auto pair = makeTransport (type, *this, companionHost, udpPort, tcpPort);
        receiver = std::move (pair.receiver);
        sender = std::move (pair.sender);
        localPort = pair.localPort;
    }
}

Server::RemoteClient::~RemoteClient()
{
    // The transports' threads end in their own destructors, so no message reaches this
    // client once it is gone.
    sender.reset();
    // With TCP both pointers share one object, which is destroyed here and not at the sender's
    // reset.
    receiver.reset();
}

bool Server::RemoteClient::connect()
{
    if (receiver == nullptr || sender == nullptr)
        return false;
    if (! receiver->open (localPort))
        return false;
    if (! sender->open (host, resolvedPort))
    {
        // Closes the receiver opened above, so a failed connect doesn't keep the local port bound.
        disconnect();
        return false;
    }
    return true;
}

bool Server::RemoteClient::disconnect()
{
    // Both closes run before the results are combined; a single && expression would skip the
    // receiver when the sender fails.
    const bool senderClosed = sender == nullptr || sender->close();
    const bool receiverClosed = receiver == nullptr || receiver->close();
    return senderClosed && receiverClosed;
}

bool Server::RemoteClient::isConnected()
{
    return sender != nullptr && receiver != nullptr && sender->isConnected() && receiver->isConnected();
}

bool Server::RemoteClient::send (const juce::OSCMessage& message)
{
    if (sender == nullptr || ! sender->isConnected())
        return false;
    return sender->send (message);
}

juce::String Server::RemoteClient::getDescription() const
{
    return serviceName + "(" + host + ":" + juce::String (resolvedPort) + ") - " + serviceType;
}

int64_t Server::RemoteClient::getRefusedCount() const
{
    return receiver != nullptr ? receiver->getRefusedCount() : 0;
}

void Server::RemoteClient::messageReceived (const juce::OSCMessage& message)
{
    // The id tells the server which client the queued message came from.
    server.queueReceived (message, id);
}

void Server::RemoteClient::connected()
{
    server.sendFullStatus (id);
}

void Server::RemoteClient::closed()
{
    server.removeClient (host, resolvedPort);
}
} // namespace osc
