#pragma once

#include "remote/osc/Server.h"

#include <juce_core/juce_core.h>

namespace osc
{
/** Watches one kind of companion service on the local network through dns_sd (loaded at
    run time; without it every call fails, and nothing is found or advertised), and
    advertises the program's own service once a companion of that kind was added. Browsing
    and the callbacks run on its thread "OSC::Discovery". */
class Discovery : private juce::Thread
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void serviceFound (const juce::String& host, int port, const juce::String& name, const juce::String& type) = 0;
        virtual void serviceLost (const juce::String& host, int port) = 0;
    };

    explicit Discovery (Listener& listener);
    ~Discovery() override;

    void browse (const juce::String& type, const juce::String& domain);
    void registerService (int port, const juce::String& type);
    void unregister();
    void stopBrowsing();

    /** Whether the browsing thread runs (it ends at once without dns_sd, or after a
        processing error). */
    bool isBrowsing() const noexcept { return isThreadRunning(); }

    /** The TXT record the advertisement carries, as dns_sd built it (empty without it). */
    const juce::MemoryBlock& getTxtRecord() const noexcept;

private:
    void run() override;

    struct State;
    std::unique_ptr<State> state;
};

/** One kind of companion service: adds a client for each one found and advertises the
    server's own service of that kind; a lost one removes its client and withdraws the
    advertisement. */
class Server::RemoteDiscovery : public Discovery::Listener
{
public:
    RemoteDiscovery (Server& server, const juce::String& clientType, const juce::String& serverType, int port);
    ~RemoteDiscovery() override;

    void serviceFound (const juce::String& host, int port, const juce::String& name, const juce::String& type) override;
    void serviceLost (const juce::String& host, int port) override;

private:
    Server& server;
    std::unique_ptr<Discovery> discovery;
    const juce::String clientType;
    const juce::String serverType;
    const int port;
};
} // namespace osc
