#include "remote/osc/Discovery.h"

#include "framework/program/Program.h"
#include "remote/osc/DnsSd.h"

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace osc
{
namespace
{
constexpr const char* peertalkType = "peertalk";
constexpr int browseIntervalMs = 1000;
constexpr int stopTimeoutMs = 10000;
/** How long a resolve may take before the service is reported unresolved. dns_sd answers a
    resolve within its own time-out; the bound keeps a silent one from holding the thread past
    `stopBrowsing`'s wait. */
constexpr int resolveTimeoutMs = 5000;
constexpr int resolveSliceMs = 100;

struct TxtEntry
{
    const char* key;
    juce::String value;
};

/** The companion learns which program and computer it found. The user's full name is left
    out: the record is broadcast to the whole network and the companion needs none of it. */
std::vector<TxtEntry> makeTxtEntries()
{
    juce::String name, version, fullVersion;
    if (const auto* program = program::Program::getInstance())
    {
        name = program->getName();
        version = program->getVersion().toString (false, false);
        fullVersion = program->getVersion().toString (true, false);
    }
    return { { "name", name },
             { "version", version },
             { "fullVersion", fullVersion },
             { "computerName", juce::SystemStats::getComputerName() },
             { "operatingSystemName", juce::SystemStats::getOperatingSystemName() } };
}

juce::MemoryBlock buildTxtRecord()
{
    dnssd::TxtRecordRef record {};
    dnssd::txtRecordCreate (&record, 0, nullptr);
    for (const auto& entry : makeTxtEntries())
    {
        // A TXT entry's value length is one byte; a longer value is cut there rather than
        // written with a wrapped count.
        const auto utf8 = entry.value.toUTF8();
        const auto size = (uint8_t) juce::jmin<size_t> (std::strlen (utf8.getAddress()), 255);
        if (dnssd::txtRecordSetValue (&record, entry.key, size, utf8.getAddress()) != dnssd::noError)
            break;
    }
    juce::MemoryBlock bytes;
    if (const auto* data = dnssd::txtRecordGetBytesPtr (&record))
        bytes.append (data, dnssd::txtRecordGetLength (&record));
    dnssd::txtRecordDeallocate (&record);
    return bytes;
}

/** Waits until the reference's socket has a result to read, for at most `timeoutMs`, giving
    up early when `shouldStop` answers true. */
bool waitForResult (dnssd::ServiceRef ref, int timeoutMs, const std::function<bool()>& shouldStop)
{
    const int fd = dnssd::refSockFD (ref);
    if (fd < 0)
        return false;
    for (int waited = 0; waited < timeoutMs; waited += resolveSliceMs)
    {
        pollfd p { fd, POLLIN, 0 };
        if (poll (&p, 1, resolveSliceMs) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            return true;
        if (shouldStop())
            return false;
    }
    return false;
}

bool isReadable (int fd)
{
    if (fd < 0)
        return false;
    pollfd p { fd, POLLIN, 0 };
    return poll (&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

struct Resolution
{
    juce::String host;
    int port = 0;
};

juce::String lookUpIPv4 (const juce::String& hostName)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo (hostName.toRawUTF8(), nullptr, &hints, &found) != 0 || found == nullptr)
        return {};

    juce::String dotted;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*> (found->ai_addr);
    if (inet_ntop (AF_INET, &address->sin_addr, text, sizeof (text)) != nullptr)
        dotted = text;
    freeaddrinfo (found);
    return dotted;
}

void resolveReply (dnssd::ServiceRef, dnssd::Flags, uint32_t, dnssd::ErrorType errorCode, const char*,
                   const char* hostTarget, uint16_t port, uint16_t, const unsigned char*, void* context)
{
    if (errorCode != dnssd::noError || hostTarget == nullptr)
        return;
    auto& resolution = *static_cast<Resolution*> (context);
    auto hostName = juce::String::fromUTF8 (hostTarget);
    if (hostName.endsWithChar ('.'))
        hostName = hostName.dropLastCharacters (1);

    const auto host = lookUpIPv4 (hostName);
    if (host.isEmpty())
        return;
    resolution.host = host;
    resolution.port = ntohs (port);
}
} // namespace

//==============================================================================
struct Discovery::State
{
    explicit State (Listener& l) : listener (l) {}

    Listener& listener;

    // Registration: the owner's thread and the discovery thread (inside serviceFound) both
    // register and withdraw, so these are kept under `registrationLock`.
    juce::CriticalSection registrationLock;
    dnssd::ServiceRef registration = nullptr;
    juce::String registeredType;

    // Browsing: set by the owner before the thread starts and cleared after it ended; the
    // browse reference is made by the thread and released by the owner once it ended.
    dnssd::ServiceRef browsing = nullptr;
    juce::String browsedType;
    juce::String domain { "local" };

    juce::MemoryBlock txtRecord;
};

//==============================================================================
Discovery::Discovery (Listener& listener)
    : juce::Thread ("OSC::Discovery"), state (std::make_unique<State> (listener))
{
    state->txtRecord = buildTxtRecord();
}

Discovery::~Discovery()
{
    unregister();
    stopBrowsing();
    // The thread may have advertised again between the two calls above; nothing may outlive
    // the discovery.
    unregister();
}

const juce::MemoryBlock& Discovery::getTxtRecord() const noexcept
{
    return state->txtRecord;
}

void Discovery::browse (const juce::String& type, const juce::String& domain)
{
    if (state->browsedType.isNotEmpty())
        return;
    state->browsedType = type;
    state->domain = domain;
    if (type == peertalkType)
        return;
    startThread();
}

void Discovery::registerService (int port, const juce::String& type)
{
    const juce::ScopedLock sl (state->registrationLock);
    if (state->registeredType.isNotEmpty())
        return;
    state->registeredType = type;
    if (type == peertalkType || state->registration != nullptr)
        return;

    // The outcome is not reported: without dns_sd, or when the daemon refuses, the program
    // simply stays unadvertised.
    dnssd::ServiceRef ref = nullptr;
    const auto instanceName = juce::SystemStats::getComputerName();
    const auto error = dnssd::registerService (
        &ref, 0, dnssd::anyInterface, instanceName.toRawUTF8(), type.toRawUTF8(), "local", nullptr,
        htons ((uint16_t) port), (uint16_t) state->txtRecord.getSize(), state->txtRecord.getData(),
        [] (dnssd::ServiceRef, dnssd::Flags, dnssd::ErrorType, const char*, const char*, const char*, void*) {}, nullptr);
    if (error == dnssd::noError)
        state->registration = ref;
}

void Discovery::unregister()
{
    const juce::ScopedLock sl (state->registrationLock);
    if (state->registeredType != peertalkType && state->registration != nullptr)
    {
        dnssd::refDeallocate (state->registration);
        state->registration = nullptr;
    }
    state->registeredType = {};
}

void Discovery::stopBrowsing()
{
    if (state->browsedType != peertalkType)
    {
        // Never killed: a thread that does not end in time keeps its browse reference.
        signalThreadShouldExit();
        notify();
        if (waitForThreadToExit (stopTimeoutMs) && state->browsing != nullptr)
        {
            dnssd::refDeallocate (state->browsing);
            state->browsing = nullptr;
        }
    }
    state->browsedType = {};
}

void Discovery::run()
{
    struct Context
    {
        Discovery& discovery;
        State& state;
    } context { *this, *state };

    // Discovery thread: each service that appeared or went away, resolved at once.
    auto onBrowseReply = [] (dnssd::ServiceRef, dnssd::Flags flags, uint32_t interfaceIndex, dnssd::ErrorType errorCode,
                             const char* serviceName, const char* regType, const char* replyDomain, void* opaque) {
        if (errorCode != dnssd::noError || serviceName == nullptr || regType == nullptr || replyDomain == nullptr)
            return;
        auto& c = *static_cast<Context*> (opaque);

        Resolution resolution;
        dnssd::ServiceRef resolving = nullptr;
        if (dnssd::resolve (&resolving, 0, interfaceIndex, serviceName, regType, replyDomain, resolveReply, &resolution)
            == dnssd::noError)
        {
            if (waitForResult (resolving, resolveTimeoutMs, [&c] { return c.discovery.threadShouldExit(); }))
                dnssd::processResult (resolving);
            dnssd::refDeallocate (resolving);
        }

        if ((flags & dnssd::flagAdd) != 0)
            c.state.listener.serviceFound (resolution.host, resolution.port, juce::String::fromUTF8 (serviceName),
                                           juce::String::fromUTF8 (regType));
        else
            c.state.listener.serviceLost (resolution.host, resolution.port);
    };

    dnssd::ServiceRef ref = nullptr;
    if (dnssd::browse (&ref, 0, dnssd::anyInterface, state->browsedType.toRawUTF8(), state->domain.toRawUTF8(),
                       onBrowseReply, &context)
            != dnssd::noError
        || ref == nullptr)
        return;
    state->browsing = ref;

    while (! threadShouldExit())
    {
        // A processing error ends browsing for this kind until the server starts again.
        if (isReadable (dnssd::refSockFD (ref)) && dnssd::processResult (ref) != dnssd::noError)
            return;
        wait (browseIntervalMs);
    }
}

//==============================================================================
Server::RemoteDiscovery::RemoteDiscovery (Server& s, const juce::String& clientTypeToBrowse,
                                          const juce::String& serverTypeToAdvertise, int portToAdvertise)
    : server (s), discovery (std::make_unique<Discovery> (*this)), clientType (clientTypeToBrowse),
      serverType (serverTypeToAdvertise), port (portToAdvertise)
{
    discovery->browse (clientType, "local");
}

Server::RemoteDiscovery::~RemoteDiscovery()
{
    discovery->unregister();
    discovery->stopBrowsing();
    discovery.reset();
}

void Server::RemoteDiscovery::serviceFound (const juce::String& host, int foundPort, const juce::String& name,
                                            const juce::String& type)
{
    if (server.addClient (host, foundPort, name, type))
        discovery->registerService (port, serverType);
}

void Server::RemoteDiscovery::serviceLost (const juce::String& host, int lostPort)
{
    server.removeClient (host, lostPort);
    discovery->unregister();
}
} // namespace osc
