/*
 * Supplies the stock factories as captureless lambdas, so fetching a default builds nothing: a
 * transport pair or a shared discovery comes into being only when the returned function is called.
 */
#include "remote/osc/ServerDefaults.h"

#include "remote/osc/Discovery.h"

namespace osc
{
Server::TransportFactory defaultTransportFactory()
{
    return [] (const juce::String& serviceType, TransportReceiverOwner& owner, const juce::String& companionHost, int udpPort,
               int tcpPort) { return makeTransport (serviceType, owner, companionHost, udpPort, tcpPort); };
}

Server::DiscoveryFactory defaultDiscoveryFactory()
{
    return [] (Server& server, const juce::String& clientType, const juce::String& serverType, int port) {
        return std::make_shared<Server::RemoteDiscovery> (server, clientType, serverType, port);
    };
}
} // namespace osc
