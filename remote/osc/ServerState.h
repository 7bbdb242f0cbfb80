#pragma once

#include "remote/osc/RemoteClient.h"

#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

namespace osc
{
/** A received message with the id of the client that sent it. */
struct ReceivedEntry
{
    juce::OSCMessage message;
    int clientId;
};

/** A message waiting to be sent, with the name and value its echo check uses; client id -1
    is every client. */
struct OutgoingEntry
{
    juce::String name;
    juce::OSCMessage message;
    juce::var value;
    int clientId;
};

/** Two FIFOs used as a double buffer: producers append to the filling one under the lock,
    the server thread swaps them under the lock and drains the other without it. The filling
    one is bounded; an entry that does not fit is dropped and counted. */
template <typename Entry>
struct DoubleBufferedQueue
{
    explicit DoubleBufferedQueue (size_t capacity) : maxEntries (capacity) {}

    bool append (Entry&& entry)
    {
        const juce::ScopedLock sl (lock);
        if (fifos[filling].size() >= maxEntries)
        {
            ++dropped;
            return false;
        }
        fifos[filling].push_back (std::move (entry));
        return true;
    }

    /** The FIFO the server thread drains now; only it touches the drained FIFO. */
    std::deque<Entry>& swap()
    {
        const juce::ScopedLock sl (lock);
        filling = 1 - filling;
        return fifos[1 - filling];
    }

    void clear()
    {
        const juce::ScopedLock sl (lock);
        fifos[0].clear();
        fifos[1].clear();
    }

    juce::CriticalSection lock;
    std::deque<Entry> fifos[2];
    int filling = 0;
    const size_t maxEntries;
    std::atomic<int64_t> dropped { 0 };
};

struct StringHash
{
    size_t operator() (const juce::String& text) const noexcept { return (size_t) text.hash(); }
};

struct Server::State
{
    std::atomic<control::AliasTranslator*> translator { nullptr };
    std::atomic<bool> started { false };
    std::atomic<bool> startRequested { false };
    control::ControlCenter* centre = nullptr;

    juce::CriticalSection clientsLock;
    std::vector<std::unique_ptr<RemoteClient>> clients;
    std::vector<std::shared_ptr<RemoteDiscovery>> discoveries;

    juce::CriticalSection listenersLock;
    juce::Array<ServerListener*> listeners;

    juce::CriticalSection neededCommandsLock;
    juce::StringArray neededCommands;

    // Guards the needed data sources and the subscribed table.
    juce::CriticalSection dataSourceLock;
    juce::StringArray neededDataSources;
    std::unordered_map<juce::String, sorvane::DataSourceBase*, StringHash> subscribed { 101 };

    // Per client, by the name itself: a hash key would let two names share one entry and
    // suppress each other's values.
    juce::CriticalSection lastValuesLock;
    std::map<int, std::map<juce::String, juce::var>> lastValues;

    juce::CriticalSection tablesLock;
    juce::StringPairArray commandValues;
    juce::StringPairArray analysisResults;

    DoubleBufferedQueue<ReceivedEntry> received { (size_t) maxQueuedReceived };
    DoubleBufferedQueue<OutgoingEntry> outgoing { (size_t) maxQueuedOutgoing };

    juce::CriticalSection factoriesLock;
    TransportFactory transportFactory;
    DiscoveryFactory discoveryFactory;
    int udpPort = defaultUdpPort;
    int tcpPort = defaultTcpPort;
};
} // namespace osc
