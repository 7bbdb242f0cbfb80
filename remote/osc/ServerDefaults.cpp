#include "remote/osc/ServerDefaults.h"

namespace osc
{
Server::TransportFactory defaultTransportFactory()
{
    return {};
}

Server::DiscoveryFactory defaultDiscoveryFactory()
{
    return {};
}
} // namespace osc
