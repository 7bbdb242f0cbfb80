/*
 * Keeps companion applications in step with the instrument's controls and data sources over OSC.
 * Transport threads put incoming messages into one queue, while state, data-source and text
 * changes go into another; the server thread empties both, received messages first. Clients sit in
 * one list, from which sortClients picks the one to keep connected whenever the list changes. What
 * a client was last sent is remembered by name, so an unchanged value is not sent twice until
 * sendCommandStatus forgets it. A translator must be installed before start takes effect. Clients,
 * remembered values, tables, data sources, factories and listeners each have their own lock.
 */
#include "remote/osc/Server.h"

#include "control/aliases/AliasTranslator.h"
#include "remote/osc/OscCodec.h"
#include "remote/osc/RemoteClient.h"
#include "remote/osc/ServerDefaults.h"
#include "remote/osc/ServerState.h"
#include "skin/core/DataSourceRegistry.h"

#include <algorithm>

namespace osc
{
namespace
{
// The process-wide access: one lock, and a flag for an instance being made.
juce::CriticalSection& singletonLock()
{
    // A function-local static is built on first use, so the lock exists even for a caller that
    // runs during static initialisation.
    static juce::CriticalSection lock;
    return lock;
}

// Atomic because getInstance and getInstanceWithoutCreating read it without taking the lock;
// changes to it are made under the lock.
std::atomic<Server*> instance { nullptr };
// Plain bool: it is read and written only with singletonLock held.
bool creatingInstance = false;

constexpr int threadStopWaitMs = 1000;
constexpr int retryIntervalMs = 10;

/** The order in which clients are tried: the lower kind first. */
int transportKind (const juce::String& serviceType)
{
    if (serviceType == "peertalk")
        return 1;
    if (serviceType == udpClientServiceType)
        return 2;
    if (serviceType == tcpClientServiceType)
        return 3;
    // An unknown type ranks with UDP, so it is tried after "peertalk" and before TCP.
    return 2;
}
} // namespace

//==============================================================================
Server& Server::getInstance()
{
    // The usual path takes no lock. The acquire here pairs with the release store below, so a
    // thread that sees the pointer also sees the fully constructed server.
    if (auto* existing = instance.load (std::memory_order_acquire))
        return *existing;

    const juce::ScopedLock sl (singletonLock());
    // Looked up again, since another thread may have made the server while this one waited for the
    // lock.
    if (auto* existing = instance.load())
        return *existing;

    // Making the server must not ask for it again: that would make a second one.
    jassert (! creatingInstance);
    // The lock is re-entrant, so it would not stop a nested call on this same thread; the flag is
    // what lets the assertion notice one.
    creatingInstance = true;
    auto* made = new Server();
    creatingInstance = false;
    instance.store (made, std::memory_order_release);
    return *made;
}

Server* Server::getInstanceWithoutCreating()
{
    return instance.load (std::memory_order_acquire);
}

void Server::setAddressTranslator (control::AliasTranslator* translator)
{
    // Held across getInstance and start, which works because a juce::CriticalSection may be
    // entered again by the thread that owns it.
    const juce::ScopedLock sl (singletonLock());
    auto& server = getInstance();
    // Stored before the remembered request is taken, because start looks for the translator first.
    // If the translator is null, start finds none and sets the request again, so it is not lost.
    server.state->translator.store (translator);
    if (server.state->startRequested.exchange (false))
        server.start();
}

void Server::deleteInstance()
{
    Server* old = nullptr;
    {
        const juce::ScopedLock sl (singletonLock());
        // Emptied before the delete, so that getInstanceWithoutCreating no longer hands out a
        // server that is being destroyed.
        old = instance.exchange (nullptr);
    }
    // Outside the lock: the destructor waits for the server thread, which may ask for
    // the instance meanwhile.
    delete old;
}

//==============================================================================
Server::Server() : juce::Thread ("OSC::Server"), state (std::make_unique<State>())
{
    state->transportFactory = defaultTransportFactory();
    state->discoveryFactory = defaultDiscoveryFactory();

    // The control centre is not created from here. Without one at this moment the server never
    // registers for control states.
    state->centre = control::ControlCenter::getInstanceWithoutCreating();
    if (state->centre != nullptr)
    {
        state->centre->addStateChangeListener (this);
        state->centre->addTakeOverListener (this);
    }
}

Server::~Server()
{
    // The remembered pointer is used only if it is still the current centre; a centre that has
    // gone meanwhile must not be touched.
    if (state->centre != nullptr && state->centre == control::ControlCenter::getInstanceWithoutCreating())
    {
        state->centre->removeStateChangeListener (this);
        state->centre->removeTakeOverListener (this);
    }

    {
        // With no needed addresses left, resubscribe just takes this listener off every source and
        // subscribes to nothing new.
        const juce::ScopedLock sl (state->dataSourceLock);
        state->neededDataSources.clear();
    }
    resubscribe();

    // The thread goes before the queues and clients it works on. Cancelling the pending update
    // afterwards also covers one triggered by the last message it handled.
    stopServerThread();
    cancelPendingUpdate();
    state->received.clear();
    state->outgoing.clear();

    // The discoveries first: their threads add and remove clients until they end.
    state->discoveries.clear();
    std::vector<std::unique_ptr<RemoteClient>> clients;
    {
        // The list is swapped out under the lock and the clients are disconnected and destroyed
        // after it is released.
        const juce::ScopedLock sl (state->clientsLock);
        clients.swap (state->clients);
    }
    for (auto& client : clients)
        client->disconnect();
}

void Server::stopServerThread()
{
    // The exit flag must be set before the wake-up. The other way round, the thread could wake,
    // see no request, and go back to a wait without a time limit.
    signalThreadShouldExit();
    notify();
    // Every wait of the thread ends on the exit request, so it ends within the limit
    // unless a send is blocked; a thread is never killed, so then it is waited for.
    if (! waitForThreadToExit (threadStopWaitMs))
        waitForThreadToExit (-1);
}

//==============================================================================
bool Server::start()
{
    // Without a translator control addresses cannot be turned into names, so the request is only
    // noted; setAddressTranslator carries it out later.
    if (state->translator.load() == nullptr)
    {
        state->startRequested = true;
        return false;
    }
    if (isThreadRunning())
        return false;

    startThread();
    // Stays false until the discoveries have been made, so isStarted gives true only at the end of
    // a complete start.
    state->started = false;
    // Clients already in the list get their connection now, before any discovery can add more.
    sortClients();
    for (auto* listener : getListeners())
        listener->serverStarted();

    DiscoveryFactory makeDiscovery;
    {
        // The factory is copied under the lock and called outside it, so making a discovery does
        // not hold up addClient or the setters, which need the same lock.
        const juce::ScopedLock sl (state->factoriesLock);
        makeDiscovery = state->discoveryFactory;
    }
    struct Kind
    {
        const char* clientType;
        const char* serverType;
        int port;
    };
    // One discovery per row: the type clients announce, the type the server announces, and the
    // port.
    static constexpr Kind kinds[] = { { "_TarnweldVortaRemoteClient._tcp", "_TarnweldVortaRemoteServer._tcp", defaultTcpPort },
                                      { "_TarnweldVortaRemoteClient._udp", "_TarnweldVortaRemoteServer._udp", defaultUdpPort },
                                      { "peertalk", "peertalk", -1 } };
    for (const auto& kind : kinds)
        if (makeDiscovery != nullptr)
            if (auto discovery = makeDiscovery (*this, kind.clientType, kind.serverType, kind.port))
                state->discoveries.push_back (std::move (discovery));

    state->started = true;
    return true;
}

void Server::stop()
{
    state->started = false;
    {
        // Disconnecting, emptying the list and reporting 0 happen under one hold of the lock, so
        // no other thread sees a half-emptied list.
        const juce::ScopedLock sl (state->clientsLock);
        for (auto& client : state->clients)
            client->disconnect();
        state->clients.clear();
        for (auto* listener : getListeners())
            listener->clientCountChanged (0);
        sortClients();
    }
    stopServerThread();
    // Cleared only after the thread has ended, because run works through references to the queues
    // it swapped out.
    state->received.clear();
    state->outgoing.clear();
    for (auto* listener : getListeners())
        listener->serverStopped();
    state->discoveries.clear();
}

bool Server::isStarted() const noexcept
{
    return state->started.load();
}

void Server::addListener (ServerListener* listener)
{
    // A null listener is ignored, and one already in the list is not entered twice. Either way a
    // non-null listener is told the current state and client count at once, so it need not ask for
    // them.
    if (listener == nullptr)
        return;
    {
        const juce::ScopedLock sl (state->listenersLock);
        state->listeners.addIfNotAlreadyThere (listener);
    }
    if (state->started.load())
        listener->serverStarted();
    else
        listener->serverStopped();
    listener->clientCountChanged (getNumClients());
}

void Server::removeListener (ServerListener* listener)
{
    const juce::ScopedLock sl (state->listenersLock);
    state->listeners.removeFirstMatchingValue (listener);
}

juce::Array<Server::ServerListener*> Server::getListeners()
{
    // Returns a copy, so the callers' loops run without this lock and a listener may add or remove
    // listeners from within its callback.
    const juce::ScopedLock sl (state->listenersLock);
    return state->listeners;
}

//==============================================================================
bool Server::addClient (const juce::String& host, int port, const juce::String& name, const juce::String& type)
{
    int newId = 0;
    {
        const juce::ScopedLock sl (state->clientsLock);
        // Host and port together identify a client; a second one with another name or type is
        // refused. hasClient takes the clients lock again, which the re-entrant lock allows.
        if (hasClient (host, port))
            return false;

        TransportFactory makeTransport;
        int udpPort = 0, tcpPort = 0;
        {
            // Ports and factory are read together, so a client never gets a mix of old and new
            // ports from setLocalPorts. The factories lock is taken inside the clients lock here;
            // keep that order.
            const juce::ScopedLock fl (state->factoriesLock);
            makeTransport = state->transportFactory;
            udpPort = state->udpPort;
            tcpPort = state->tcpPort;
        }
        state->clients.push_back (std::make_unique<RemoteClient> (*this, host, port, name, type, makeTransport, udpPort, tcpPort));
        newId = state->clients.back()->getId();
        const int count = (int) state->clients.size();
        for (auto* listener : getListeners())
            listener->clientCountChanged (count);
        // The newcomer may take over the connection if its kind ranks lower, or be left
        // unconnected behind the present client.
        sortClients();
    }
    // Called after the clients lock is released, since it takes the tables and data-source locks.
    // It only queues: if the new client is not connected when the server thread gets there,
    // sendToClients passes it over.
    sendFullStatus (newId);
    return true;
}

bool Server::removeClient (const juce::String& host, int port)
{
    const juce::ScopedLock sl (state->clientsLock);
    auto& clients = state->clients;
    const auto found = std::find_if (clients.begin(), clients.end(), [&] (const auto& client) {
        return client->getResolvedPort() == port && client->getHost() == host;
    });
    if (found == clients.end())
        return false;

    (*found)->disconnect();
    clients.erase (found);
    const int count = (int) clients.size();
    for (auto* listener : getListeners())
        listener->clientCountChanged (count);
    // If the removed client was the connected one, this connects the next that will accept.
    sortClients();
    return true;
}

bool Server::hasClient (const juce::String& host, int port)
{
    const juce::ScopedLock sl (state->clientsLock);
    return std::any_of (state->clients.begin(), state->clients.end(), [&] (const auto& client) {
        return client->getResolvedPort() == port && client->getHost() == host;
    });
}

int Server::getNumClients()
{
    const juce::ScopedLock sl (state->clientsLock);
    return (int) state->clients.size();
}

juce::StringArray Server::getClientDescriptions()
{
    const juce::ScopedLock sl (state->clientsLock);
    juce::StringArray descriptions;
    for (const auto& client : state->clients)
        descriptions.add (client->getDescription());
    return descriptions;
}

void Server::sortClients()
{
    // Picks by kind first, then by connection. The client list itself keeps its order of arrival;
    // only the pointers below are sorted.
    const juce::ScopedLock sl (state->clientsLock);

    // Negative: the client being inserted goes before the other one.
    auto compare = [] (RemoteClient& inserted, RemoteClient& other) {
        const int a = transportKind (inserted.getServiceType());
        const int b = transportKind (other.getServiceType());
        if (a != b)
            return a < b ? -1 : 1;
        // Within one kind, 0 places a client after the other, so a connected client stays ahead of
        // one added later. When neither is connected, -1 places the later one first, so the newest
        // is tried first.
        return inserted.isConnected() || other.isConnected() ? 0 : -1;
    };

    std::vector<RemoteClient*> sorted;
    sorted.reserve (state->clients.size());
    for (const auto& client : state->clients)
    {
        // After the last element that compares equal, by bisection.
        size_t low = 0, high = sorted.size();
        // Example: a connected UDP client is in sorted and a "peertalk" one comes next. low is 0
        // and high is 1, so middle is 0; kind 1 against 2 gives -1, high becomes 0 and the
        // newcomer goes in front. If it connects below, the UDP client is disconnected.
        while (low < high)
        {
            const size_t middle = (low + high) / 2;
            if (compare (*client, *sorted[middle]) < 0)
                high = middle;
            else
                low = middle + 1;
        }
        sorted.insert (sorted.begin() + (std::ptrdiff_t) low, client.get());
    }

    bool chosen = false;
    for (auto* client : sorted)
    {
        if (chosen)
        {
            client->disconnect();
            continue;
        }
        // A client that is already connected is kept without reconnecting, and one that fails to
        // connect passes the turn to the next. If all fail, none is connected until the next call.
        if (client->isConnected() || client->connect())
            chosen = true;
    }
}

//==============================================================================
void Server::queueReceived (const juce::OSCMessage& message, int clientId)
{
    if (state->received.append ({ message, clientId }))
        notify();
}

void Server::queueMessage (const juce::String& name, const juce::OSCMessage& message, const juce::var& value, int clientId)
{
    // The value travels beside the message so that sendToClients can compare it with the last one
    // sent without reading the OSC arguments.
    if (state->outgoing.append ({ name, message, value, clientId }))
        notify();
}

void Server::run()
{
    while (! threadShouldExit())
    {
        auto& received = state->received.swap();
        while (! received.empty() && ! threadShouldExit())
        {
            // A message leaves the queue only once handled. On false it stays in front and is
            // tried again after 10 ms, which keeps the order of arrival but also holds back later
            // messages and the outgoing queue.
            if (handleMessage (received.front().message, received.front().clientId))
                received.pop_front();
            else
                wait (retryIntervalMs);
        }

        auto& outgoing = state->outgoing.swap();
        while (! outgoing.empty() && ! threadShouldExit())
        {
            // entry refers into the queue, so it must not be popped before the send is over.
            const auto& entry = outgoing.front();
            sendToClients (entry.name, entry.message, entry.value, entry.clientId);
            outgoing.pop_front();
        }

        if (! threadShouldExit())
            wait (-1);
    }
}

void Server::sendToClients (const juce::String& name, const juce::OSCMessage& message, const juce::var& value, int clientId)
{
    // An answer goes out each time it is asked for, and a trigger (no value) each time it
    // fires: neither is a value the client could already hold.
    const bool isAnswer = name == "pong" || value.isVoid();

    const juce::ScopedLock sl (state->clientsLock);
    for (const auto& client : state->clients)
    {
        // -1 addresses every client, any other number just the client with that id.
        if (clientId != -1 && client->getId() != clientId)
            continue;
        if (! client->isConnected())
            continue;
        if (! isAnswer)
        {
            // Example: 0.5 goes out under a name and is remembered; a second 0.5 under that name
            // is skipped, then 0.6 goes out. The values are kept per client id. The lock is
            // released before the send, so a slow send does not block storeLastValue.
            const juce::ScopedLock lv (state->lastValuesLock);
            auto& values = state->lastValues[client->getId()];
            const auto found = values.find (name);
            if (found != values.end() && found->second == value)
                continue;
        }
        // Remembered only after a successful send; after a failed one the same value is still sent
        // when it is next queued.
        if (client->send (message))
        {
            const juce::ScopedLock lv (state->lastValuesLock);
            state->lastValues[client->getId()][name] = value;
        }
    }
}

void Server::storeLastValue (int clientId, const juce::String& name, const juce::var& value)
{
    // Marks a value as already held by the client, so sendToClients skips that same value when it
    // is next queued for it.
    const juce::ScopedLock lv (state->lastValuesLock);
    state->lastValues[clientId][name] = value;
}

//==============================================================================
void Server::controlStateChanged (const control::ControlState& controlState)
{
    // Without a translator the change is dropped, not kept for later.
    auto* translator = state->translator.load();
    if (translator == nullptr)
        return;

    const auto name = translator->addressToText (controlState.getAddress());
    {
        // Only names set through setNeededCommands are sent. The filter comes before a message is
        // built, so unneeded changes cost little.
        const juce::ScopedLock sl (state->neededCommandsLock);
        if (! state->neededCommands.contains (name))
            return;
    }

    auto message = makeMessage (name);
    if (! message.has_value())
        return;

    const auto& value = controlState.getValue();
    juce::var sent;
    switch (value.getType())
    {
        case control::ControlValue::Normal:
            message->addFloat32 ((float) value.getNormal());
            // Remembered after rounding to float, as sent. Two values that differ only beyond
            // float precision therefore compare equal, and the second is not sent.
            sent = (double) (float) value.getNormal();
            break;
        case control::ControlValue::Logic:
            message->addInt32 (value.getLogic() ? 1 : 0);
            sent = value.getLogic();
            break;
        case control::ControlValue::Integer:
            message->addInt32 (value.getInteger());
            sent = value.getInteger();
            break;
        case control::ControlValue::String:
            message->addString (value.getString());
            sent = value.getString();
            break;
        case control::ControlValue::Real:
            message->addFloat32 ((float) value.getReal());
            sent = (double) (float) value.getReal();
            break;
        case control::ControlValue::Trigger:
            // A trigger has no argument and leaves sent void, which makes sendToClients send it
            // each time.
            break;
        default:
            return;
    }
    queueMessage (name, *message, sent, -1);
}

void Server::sendToClient (const juce::String& name, const juce::String& text, int clientId)
{
    // A name for which no message can be made is dropped silently.
    auto message = makeMessage (name);
    if (! message.has_value())
        return;
    message->addString (text);
    queueMessage (name, *message, text, clientId);
}

void Server::sendCommandValue (const juce::String& name, const juce::String& text, int clientId)
{
    {
        // Kept by name, a newer text replacing the older, so that sendFullStatus can repeat it to
        // a client that joins later. This holds even when the text is sent to one client only.
        const juce::ScopedLock sl (state->tablesLock);
        state->commandValues.set (name, text);
    }
    sendToClient (name, text, clientId);
}

void Server::sendAnalysisResult (const juce::String& key, const juce::String& text, int clientId)
{
    // The result is framed by a flag: for key "A", loadingAnalysisResultA is "true", then
    // AnalysisResultA carries the text, then the flag is "false". If the same text is sent again,
    // the two flags still go out because they alternate, while the unchanged result is skipped.
    sendToClient ("loadingAnalysisResult" + key, "true", clientId);
    {
        const juce::ScopedLock sl (state->tablesLock);
        state->analysisResults.set (key, text);
    }
    sendToClient ("AnalysisResult" + key, text, clientId);
    sendToClient ("loadingAnalysisResult" + key, "false", clientId);
}

void Server::sendDataSource (sorvane::DataSourceBase& source, int clientId)
{
    // Only a source that is a sorvane::DataSource can be written as XML; other kinds are passed
    // over.
    if (auto* plain = dynamic_cast<sorvane::DataSource*> (&source))
        sendToClient (source.getName(), plain->writeXml (false, false), clientId);
}

void Server::sendCommandStatus()
{
    {
        // Forgetting what every client holds must come before publishing, or unchanged values
        // would be skipped as already sent.
        const juce::ScopedLock lv (state->lastValuesLock);
        for (auto& [id, values] : state->lastValues)
            values.clear();
    }
    // The publishing is moved to the message thread; several requests before it runs are merged
    // into one.
    triggerAsyncUpdate();
}

void Server::handleAsyncUpdate()
{
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->publishAllStates();
}

void Server::sendFullStatus (int clientId)
{
    // Clears the remembered values of all clients, not just this one, so the others can receive
    // the republished states again too.
    sendCommandStatus();

    juce::StringPairArray commandValues, analysisResults;
    {
        // Works on copies, so the tables lock is not held while queuing, and sendCommandValue and
        // sendAnalysisResult can write to the tables during the loops.
        const juce::ScopedLock sl (state->tablesLock);
        commandValues = state->commandValues;
        analysisResults = state->analysisResults;
    }
    for (int i = 0; i < commandValues.size(); ++i)
        sendCommandValue (commandValues.getAllKeys()[i], commandValues.getAllValues()[i], clientId);

    {
        // Held for the whole loop: dataSourceDeleted needs the same lock, so a source cannot drop
        // out of the map while it is being written.
        const juce::ScopedLock sl (state->dataSourceLock);
        for (auto& [address, source] : state->subscribed)
            sendDataSource (*source, clientId);
    }

    for (int i = 0; i < analysisResults.size(); ++i)
        sendAnalysisResult (analysisResults.getAllKeys()[i], analysisResults.getAllValues()[i], clientId);
}

//==============================================================================
void Server::setNeededCommands (const juce::StringArray& names)
{
    const juce::ScopedLock sl (state->neededCommandsLock);
    state->neededCommands = names;
}

void Server::setNeededDataSources (const juce::StringArray& addresses)
{
    {
        const juce::ScopedLock sl (state->dataSourceLock);
        state->neededDataSources = addresses;
    }
    // resubscribe reads the new list under the lock it takes itself.
    resubscribe();
}

bool Server::selectDataSourceItem (const juce::String& address, int index)
{
    const juce::ScopedLock sl (state->dataSourceLock);
    const auto found = state->subscribed.find (address);
    if (found == state->subscribed.end())
        return false;
    found->second->setSelected (index, true, true);
    return true;
}

void Server::resubscribe()
{
    const juce::ScopedLock sl (state->dataSourceLock);
    // Every old subscription is dropped first, so an address that stays needed is not listened to
    // twice.
    for (auto& [address, source] : state->subscribed)
        source->removeListener (*this);
    state->subscribed.clear();

    if (state->neededDataSources.isEmpty())
        return;
    auto& registry = sorvane::DataSourceRegistry::getInstance();
    for (const auto& address : state->neededDataSources)
    {
        // The map is keyed by the source's own name, which is also what the replaced and deleted
        // callbacks look up.
        auto& source = registry.getDataSource (address);
        // Entered before the immediate notice, so that a selection asked for from the
        // notice already finds the source.
        state->subscribed[source.getName()] = &source;
        source.addListener (*this, true);
    }
}

bool Server::isNeededDataSource (const sorvane::DataSourceBase& source)
{
    const juce::ScopedLock sl (state->dataSourceLock);
    return state->neededDataSources.contains (source.getName());
}

void Server::dataSourceChanged (sorvane::DataSourceBase& source)
{
    // The whole source goes to every client. The selection, availability and entry callbacks end
    // here too, and sendToClients skips the text if nothing in it has changed.
    if (isNeededDataSource (source))
        sendDataSource (source, -1);
}

void Server::dataSourceSelectionChanged (sorvane::DataSourceBase& source)
{
    dataSourceChanged (source);
}

void Server::dataSourceAvailabilityChanged (sorvane::DataSourceBase& source)
{
    dataSourceChanged (source);
}

void Server::dataSourceEntryRemoved (sorvane::DataSourceBase& source, int)
{
    dataSourceChanged (source);
}

void Server::dataSourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& newSource)
{
    const juce::ScopedLock sl (state->dataSourceLock);
    if (! state->neededDataSources.contains (oldSource.getName()))
        return;
    // The new source is stored under the old one's name, so selectDataSourceItem reaches it by the
    // address already in use.
    state->subscribed[oldSource.getName()] = &newSource;
}

void Server::dataSourceDeleted (sorvane::DataSourceBase& source)
{
    const juce::ScopedLock sl (state->dataSourceLock);
    if (! state->neededDataSources.contains (source.getName()))
        return;
    // Removes the pointer before it can dangle. The address stays in the needed list, so the next
    // resubscribe asks the registry for it again.
    state->subscribed.erase (source.getName());
}

//==============================================================================
void Server::setLocalPorts (int udpPort, int tcpPort)
{
    // Read by addClient, so clients already in the list keep the ports they were made with.
    const juce::ScopedLock sl (state->factoriesLock);
    state->udpPort = udpPort;
    state->tcpPort = tcpPort;
}

int Server::getClientLocalPort (const juce::String& host, int port)
{
    const juce::ScopedLock sl (state->clientsLock);
    for (const auto& client : state->clients)
        if (client->getResolvedPort() == port && client->getHost() == host)
            return client->getBoundPort();
    return -1;
}

int64_t Server::getDroppedReceivedCount() const noexcept
{
    return state->received.dropped.load();
}

int64_t Server::getDroppedOutgoingCount() const noexcept
{
    return state->outgoing.dropped.load();
}

int64_t Server::getRefusedCount()
{
    const juce::ScopedLock sl (state->clientsLock);
    // Sums over the clients now in the list; the count of a removed client goes with it, so the
    // total can fall.
    int64_t refused = 0;
    for (const auto& client : state->clients)
        refused += client->getRefusedCount();
    return refused;
}

void Server::setTransportFactory (TransportFactory factory)
{
    const juce::ScopedLock sl (state->factoriesLock);
    state->transportFactory = std::move (factory);
}

void Server::setDiscoveryFactory (DiscoveryFactory factory)
{
    // start copies the factory under this lock, so a change made during a start applies either to
    // all of its discoveries or to none.
    const juce::ScopedLock sl (state->factoriesLock);
    state->discoveryFactory = std::move (factory);
}
} // namespace osc
