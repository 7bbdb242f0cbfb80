#pragma once

#include "foundation/core/Singleton.h"
#include "remote/osc/Server.h"

#include <atomic>

namespace quelbrane_engine
{
/** The engine's listener of the remote-control server: made by the engine start,
    registered with the server for as long as it lives, and deleted by the shutdown before
    the server. It keeps the number of connected companions the server last reported.

    Process-wide: `getInstance` makes it under the creation lock, `deleteInstance` ends it.
    Message thread, except the notifications, which come on whichever thread changes the
    server. */
class Osc final : public core::Singleton<Osc>, public osc::Server::ServerListener
{
public:
    Osc();
    ~Osc() override;

    /** The client count last reported; 0 until the first report. Any thread. */
    int getClientCount() const noexcept { return clientCount.load (std::memory_order_relaxed); }

    // osc::Server::ServerListener
    void clientCountChanged (int count) override { clientCount.store (count, std::memory_order_relaxed); }

private:
    std::atomic<int> clientCount { 0 };

    JUCE_DECLARE_NON_COPYABLE (Osc)
};
} // namespace quelbrane_engine
