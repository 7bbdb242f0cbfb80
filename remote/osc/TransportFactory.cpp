#include "remote/osc/OscTransport.h"
#include "remote/osc/TransportTcp.h"
#include "remote/osc/TransportUdp.h"

namespace osc
{
TransportPair makeTransport (const juce::String& serviceType, TransportReceiverOwner& owner, const juce::String& companionHost,
                             int udpPort, int tcpPort)
{
    TransportPair pair;
    if (serviceType == tcpClientServiceType)
    {
        // One object plays both sides; the two pointers share it, so it is deleted once.
        auto transport = std::make_shared<TransportTcp> (owner, companionHost);
        pair.sender = transport;
        pair.receiver = transport;
        pair.localPort = tcpPort;
    }
    else if (serviceType == udpClientServiceType)
    {
        pair.sender = std::make_shared<TransportUdpSender>();
        pair.receiver = std::make_shared<TransportUdpReceiver> (owner, companionHost);
        pair.localPort = udpPort;
    }
    return pair;
}
} // namespace osc
