#pragma once

#include "control/centre/ControlCenter.h"
#include "control/centre/StateChangeListener.h"
#include "remote/osc/OscTransport.h"
#include "skin/core/DataSourceListener.h"

#include <juce_osc/juce_osc.h>

#include <functional>
#include <memory>

namespace control
{
class AliasTranslator;
}

namespace sorvane
{
class DataSourceBase;
}

namespace osc
{
/** The remote-control server: companion applications found by discovery drive the
    instrument's controls and follow its states and data sources over OSC.

    Process-wide (`getInstance`). It starts only once it has an address translator and a
    caller asked for `start`; until then it hears every state and sends nothing.

    Threads: see each operation. Its own thread "OSC::Server" handles what clients sent and
    sends what is queued for them; both queues are bounded, so a flooding client loses its
    own packets and never holds up the state thread or the audio. */
class Server : public control::StateChangeListener,
               public control::ControlCenter::TakeOverListener,
               public sorvane::DataSourceListener,
               private juce::Thread,
               private juce::AsyncUpdater
{
public:
    /** Follows the server (the engine's remote-control listener). Any thread that changes
        the server calls it; every operation has an empty default. */
    class ServerListener
    {
    public:
        virtual ~ServerListener() = default;
        virtual void serverStarted() {}
        virtual void serverStopped() {}
        virtual void clientCountChanged (int /*count*/) {}
    };

    class RemoteClient;
    class RemoteDiscovery;

    /** The local ports a connected client's receiver opens. */
    static constexpr int defaultUdpPort = 9002;
    static constexpr int defaultTcpPort = 9004;

    /** How many entries each filling queue takes; what does not fit is dropped and counted,
        so a flooding client costs bounded memory and never holds up the state thread. */
    static constexpr int maxQueuedReceived = 4096;
    static constexpr int maxQueuedOutgoing = 16384;

    /** Makes a client's transport (`osc::makeTransport` unless a test replaces it). */
    using TransportFactory = std::function<TransportPair (const juce::String& serviceType, TransportReceiverOwner& owner,
                                                          const juce::String& companionHost, int udpPort, int tcpPort)>;
    /** Makes one kind of discovery at `start` (tests replace it so that nothing browses). */
    using DiscoveryFactory = std::function<std::shared_ptr<RemoteDiscovery> (Server& server, const juce::String& clientType,
                                                                             const juce::String& serverType, int port)>;

    //==============================================================================
    // Process-wide access (under one lock)

    static Server& getInstance();
    static Server* getInstanceWithoutCreating();
    /** Gets or creates the server and installs the translator; performs a start that was
        asked for before. Message thread. */
    static void setAddressTranslator (control::AliasTranslator* translator);
    /** Message thread, at shutdown. */
    static void deleteInstance();

    //==============================================================================
    /** False without a translator (the start is then remembered) or when it runs. Message
        thread. */
    bool start();
    void stop();
    bool isStarted() const noexcept;

    void addListener (ServerListener* listener);
    void removeListener (ServerListener* listener);

    //==============================================================================
    // Clients: the companions discovery resolved, or that the user paired by hand. Only
    // they are served, and only from their own address.

    bool addClient (const juce::String& host, int port, const juce::String& name, const juce::String& type);
    bool removeClient (const juce::String& host, int port);
    bool hasClient (const juce::String& host, int port);
    int getNumClients();
    juce::StringArray getClientDescriptions();

    //==============================================================================
    // Protocol

    /** Any thread (the transports' threads): queues a copy for the server thread. */
    void queueReceived (const juce::OSCMessage& message, int clientId);
    /** Server thread: performs one received message; false while it cannot yet (no
        translator), so it stays queued. */
    bool handleMessage (const juce::OSCMessage& message, int clientId);

    void sendToClient (const juce::String& name, const juce::String& text, int clientId);
    void sendCommandValue (const juce::String& name, const juce::String& text, int clientId);
    void sendAnalysisResult (const juce::String& key, const juce::String& text, int clientId);
    void sendDataSource (sorvane::DataSourceBase& source, int clientId);
    void sendFullStatus (int clientId);
    void sendCommandStatus();
    /** Any thread: queues for the server thread; clientId -1 means every client. */
    void queueMessage (const juce::String& name, const juce::OSCMessage& message, const juce::var& value, int clientId);
    /** Server thread. */
    void sendToClients (const juce::String& name, const juce::OSCMessage& message, const juce::var& value, int clientId);

    //==============================================================================
    // Seams for tests and counters

    /** The local ports clients open from now on; 0 binds free ones. */
    void setLocalPorts (int udpPort, int tcpPort);
    /** The port the client's receiver is bound to; -1 without such a client or receiver. */
    int getClientLocalPort (const juce::String& host, int port);
    /** Received messages dropped because the received queue was full. */
    int64_t getDroppedReceivedCount() const noexcept;
    /** Outgoing messages dropped because the outgoing queue was full. */
    int64_t getDroppedOutgoingCount() const noexcept;
    /** Replaces how clients added from now on get their transport. */
    void setTransportFactory (TransportFactory factory);
    /** Replaces how the next `start` makes its discoveries. */
    void setDiscoveryFactory (DiscoveryFactory factory);
    /** Packets and connections the clients' transports refused for their address. */
    int64_t getRefusedCount();

    // control::StateChangeListener
    void controlStateChanged (const control::ControlState& state) override;
    // control::ControlCenter::TakeOverListener
    void takeOverStateChanged (const control::ControlAddress&, const control::ControlValue&, const control::ControlValue&) override {}
    // sorvane::DataSourceListener
    void dataSourceChanged (sorvane::DataSourceBase& source) override;
    void dataSourceSelectionChanged (sorvane::DataSourceBase& source) override;
    void dataSourceAvailabilityChanged (sorvane::DataSourceBase& source) override;
    void dataSourceEntryRemoved (sorvane::DataSourceBase& source, int index) override;
    void dataSourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& newSource) override;
    void dataSourceDeleted (sorvane::DataSourceBase& source) override;

private:
    Server();
    ~Server() override;

    void run() override;
    void handleAsyncUpdate() override;

    /** Keeps exactly one client connected: the first one, in the order of transport kinds,
        that connects. Takes the clients lock. */
    void sortClients();
    /** Follows the needed data sources afresh. Takes the data-source lock. */
    void resubscribe();
    /** Under the data-source lock: whether the source's address is needed. */
    bool isNeededDataSource (const sorvane::DataSourceBase& source);
    void setNeededCommands (const juce::StringArray& names);
    void setNeededDataSources (const juce::StringArray& addresses);
    /** False when no subscribed source has the address. */
    bool selectDataSourceItem (const juce::String& address, int index);
    void storeLastValue (int clientId, const juce::String& name, const juce::var& value);
    juce::Array<ServerListener*> getListeners();
    /** Asks the thread to end and waits for it (1000 ms, then for as long as a blocked
        send takes: a thread is never killed). */
    void stopServerThread();

    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (Server)
};
} // namespace osc
