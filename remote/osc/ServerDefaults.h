#pragma once

#include "remote/osc/Server.h"

namespace osc
{
/** What a new server uses until a test replaces it: the transports of `makeTransport`, and
    the Bonjour discoveries. */
Server::TransportFactory defaultTransportFactory();
Server::DiscoveryFactory defaultDiscoveryFactory();
} // namespace osc
