// A stand-in for the dns_sd library that discovery loads, for the tests: it keeps every
// call, lets the test announce and withdraw services, and answers resolves from a table the
// test fills. Each service reference owns a pipe whose read end is its socket, so the caller
// polls it exactly as it polls the real library's.

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The library's own declarations, as the published interface gives them: an outside
// library shares no header with the program that loads it.
struct ServiceRecord;
using ServiceRef = ServiceRecord*;
using Flags = uint32_t;
using ErrorType = int32_t;

// These values follow the dns_sd interface. The program compares results with its own copy of
// them, so they cannot be changed here alone.
constexpr ErrorType noError = 0;
constexpr ErrorType unknownError = -65537;
constexpr Flags flagAdd = 0x2;

// Opaque to the caller, who provides the storage. The pointer member gives the union a pointer's
// alignment, which builderOf relies on when it keeps a pointer in these bytes.
union TxtRecordRef
{
    char privateData[16];
    char* forceNaturalAlignment;
};

using BrowseReply = void (*) (ServiceRef ref, Flags flags, uint32_t interfaceIndex, ErrorType errorCode,
                              const char* serviceName, const char* regType, const char* replyDomain, void* context);
using ResolveReply = void (*) (ServiceRef ref, Flags flags, uint32_t interfaceIndex, ErrorType errorCode,
                               const char* fullName, const char* hostTarget, uint16_t port, uint16_t txtLength,
                               const unsigned char* txtRecord, void* context);
using RegisterReply = void (*) (ServiceRef ref, Flags flags, ErrorType errorCode, const char* name, const char* regType,
                                const char* domain, void* context);

// What a ServiceRef points to. Only the reply that fits `kind` is set, and a registration has
// neither. The caller owns the record and ends it with DNSServiceRefDeallocate.
struct ServiceRecord
{
    enum class Kind
    {
        browse,
        resolve,
        registration
    };

    Kind kind = Kind::browse;
    std::string type;
    BrowseReply browseReply = nullptr;
    ResolveReply resolveReply = nullptr;
    void* context = nullptr;
    // Read end first, then write end; both are -1 if the pipe could not be made.
    int fds[2] = { -1, -1 };
    // Events not yet delivered, oldest first. post() adds an event together with one byte in the
    // pipe, so the socket stays readable while events wait. Guarded by the world's lock.
    std::deque<std::function<void()>> pending;
};

namespace
{
// A copy of one register call's arguments, kept until the reset even if the reference is
// deallocated earlier. The port is in host byte order.
struct Registration
{
    std::string name, type, domain;
    int port = 0;
    std::vector<unsigned char> txt;
};

// All state shared between the library's entries and the test's functions. `lock` guards it and
// the records' queues, since the program may poll on one thread while the test announces on
// another.
struct World
{
    std::mutex lock;
    // Points to the records without owning them; deallocating a reference takes it out before
    // deleting it.
    std::vector<ServiceRecord*> live;
    // Instance name to host target and port, the port in host byte order. The service type is not
    // part of the key.
    std::map<std::string, std::pair<std::string, int>> resolutions;
    int browseCalls = 0;
    std::vector<Registration> registrations;
    bool failProcessing = false;
};

World& world()
{
    // Built on first use and kept for the whole process, so calls from one test stay visible to
    // the next until fakeDnsSdReset().
    static World w;
    return w;
}

/** Under the world's lock. */
ServiceRecord* makeRecord (ServiceRecord::Kind kind, const char* type, void* context)
{
    auto* record = new ServiceRecord;
    record->kind = kind;
    record->type = type != nullptr ? type : "";
    record->context = context;
    if (pipe2 (record->fds, O_CLOEXEC) != 0)
        record->fds[0] = record->fds[1] = -1;
    world().live.push_back (record);
    return record;
}

/** Under the world's lock. */
void post (ServiceRecord& record, std::function<void()> event)
{
    // The event is queued before its byte is written, so a reader woken by the byte finds it.
    record.pending.push_back (std::move (event));
    const char byte = 1;
    [[maybe_unused]] const auto written = write (record.fds[1], &byte, 1);
}

// Takes the lock itself. Calling it with the lock already held would deadlock, because std::mutex
// is not recursive.
int countLive (ServiceRecord::Kind kind)
{
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    return (int) std::count_if (w.live.begin(), w.live.end(), [kind] (auto* r) { return r->kind == kind; });
}

std::vector<unsigned char>*& builderOf (const TxtRecordRef* record)
{
    // Treats the start of the private bytes as a pointer to a vector and returns that pointer by
    // reference, so that create and deallocate can replace it. The const_cast lets the read-only
    // entries share this function.
    return *reinterpret_cast<std::vector<unsigned char>**> (const_cast<char*> (record->privateData));
}
} // namespace

extern "C"
{
//==============================================================================
// The library's entries

ErrorType DNSServiceBrowse (ServiceRef* ref, Flags, uint32_t, const char* regType, const char*, BrowseReply callBack,
                            void* context)
{
    // Nothing is posted here: a browse hears of the reports made after it started, and earlier
    // ones are not repeated.
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    ++w.browseCalls;
    auto* record = makeRecord (ServiceRecord::Kind::browse, regType, context);
    record->browseReply = callBack;
    *ref = record;
    return noError;
}

ErrorType DNSServiceResolve (ServiceRef* ref, Flags, uint32_t interfaceIndex, const char* name, const char* regType,
                             const char* domain, ResolveReply callBack, void* context)
{
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    auto* record = makeRecord (ServiceRecord::Kind::resolve, regType, context);
    record->resolveReply = callBack;
    *ref = record;

    // Looked up at the time of the call, so a resolution set later does not change an answer
    // already queued.
    const auto found = w.resolutions.find (name);
    // The type is expected to end with a dot, as browsing reports it: "Pad", "_x._tcp." and
    // "local." give "Pad._x._tcp.local.". An unknown name still makes the call succeed; the error
    // comes through the callback.
    const std::string fullName = std::string (name) + "." + regType + domain;
    if (found == w.resolutions.end())
        post (*record, [=] { callBack (record, 0, interfaceIndex, -65554, fullName.c_str(), "", 0, 0, nullptr, context); });
    else
    {
        const auto host = found->second.first;
        // The callback gets the port in network byte order: 9000 is 0x2328 and reads as 0x2823 on
        // a little-endian machine. Host and port are copied, since the event runs after the lock
        // is released and the table may have changed.
        const auto port = htons ((uint16_t) found->second.second);
        post (*record, [=] { callBack (record, 0, interfaceIndex, noError, fullName.c_str(), host.c_str(), port, 0, nullptr, context); });
    }
    return noError;
}

ErrorType DNSServiceRegister (ServiceRef* ref, Flags, uint32_t, const char* name, const char* regType, const char* domain,
                              const char*, uint16_t port, uint16_t txtLength, const void* txtRecord, RegisterReply, void* context)
{
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    auto* record = makeRecord (ServiceRecord::Kind::registration, regType, context);
    const auto* txt = static_cast<const unsigned char*> (txtRecord);
    // The port arrives in network byte order and is stored in host order. The TXT bytes are copied
    // because the caller may free its record after the call; a null record with length 0 gives an
    // empty vector. The reply callback is not called.
    w.registrations.push_back ({ name != nullptr ? name : "", regType != nullptr ? regType : "", domain != nullptr ? domain : "",
                                 ntohs (port), std::vector<unsigned char> (txt, txt + txtLength) });
    *ref = record;
    return noError;
}

int DNSServiceRefSockFD (ServiceRef ref)
{
    return ref != nullptr ? ref->fds[0] : -1;
}

ErrorType DNSServiceProcessResult (ServiceRef ref)
{
    char byte = 0;
    // Takes one byte for one event, so the socket stays readable while more wait. With no byte in
    // the pipe the read blocks, which is why the caller polls first.
    if (ref == nullptr || read (ref->fds[0], &byte, 1) != 1)
        return unknownError;

    std::function<void()> event;
    {
        auto& w = world();
        std::lock_guard<std::mutex> l (w.lock);
        // Fails after the byte is consumed but before an event is taken. Resolves go on working.
        if (w.failProcessing && ref->kind == ServiceRecord::Kind::browse)
            return unknownError;
        if (ref->pending.empty())
            return noError;
        event = std::move (ref->pending.front());
        ref->pending.pop_front();
    }
    // Runs with the lock released, because the callback may call back into these functions, which
    // take it. It may even deallocate `ref`, so the event was moved into a local and `ref` is not
    // touched afterwards.
    event();
    return noError;
}

void DNSServiceRefDeallocate (ServiceRef ref)
{
    if (ref == nullptr)
        return;
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    // Leaves the list under the lock before being deleted, so a report from another thread cannot
    // post to a dead record. Events still queued are dropped with it.
    w.live.erase (std::remove (w.live.begin(), w.live.end(), ref), w.live.end());
    close (ref->fds[0]);
    close (ref->fds[1]);
    delete ref;
}

void TXTRecordCreate (TxtRecordRef* record, uint16_t, void*)
{
    // The caller's buffer and its size are ignored; the bytes live in a vector on the heap until
    // TXTRecordDeallocate.
    builderOf (record) = new std::vector<unsigned char>();
}

ErrorType TXTRecordSetValue (TxtRecordRef* record, const char* key, uint8_t valueSize, const void* value)
{
    auto& bytes = *builderOf (record);
    const auto keyLength = std::strlen (key);
    // An entry is one length byte followed by key, "=" and value, and that byte limits the rest to
    // 255. Key "id" with value "abc" has length 2 + 1 + 3 = 6 and takes 7 bytes. An entry that is
    // too long is refused before anything is added.
    const auto entryLength = keyLength + 1 + valueSize;
    if (entryLength > 255)
        return -65540; // bad parameter, as the library answers
    bytes.push_back ((unsigned char) entryLength);
    bytes.insert (bytes.end(), key, key + keyLength);
    bytes.push_back ('=');
    const auto* v = static_cast<const unsigned char*> (value);
    bytes.insert (bytes.end(), v, v + valueSize);
    return noError;
}

uint16_t TXTRecordGetLength (const TxtRecordRef* record)
{
    // Counts the length byte of each entry as well.
    return (uint16_t) builderOf (record)->size();
}

const void* TXTRecordGetBytesPtr (const TxtRecordRef* record)
{
    // The pointer holds until the next TXTRecordSetValue, which may move the bytes, or until the
    // record is deallocated.
    return builderOf (record)->data();
}

void TXTRecordDeallocate (TxtRecordRef* record)
{
    delete builderOf (record);
    // Cleared so that a second call deletes a null pointer, which does nothing.
    builderOf (record) = nullptr;
}

//==============================================================================
// What the tests drive and read

/** Forgets every call and resolution (references still alive stay so). */
void fakeDnsSdReset()
{
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    w.resolutions.clear();
    w.browseCalls = 0;
    w.registrations.clear();
    w.failProcessing = false;
}

/** Resolves of the instance `name` answer this host target and port. */
void fakeDnsSdSetResolution (const char* name, const char* hostTarget, int port)
{
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    w.resolutions[name] = { hostTarget, port };
}

/** Every browse of `type` hears that the instance `name` appeared (added) or went away, with
    the type as browsing reports it, followed by ".". Answers how many browses heard it. */
int fakeDnsSdReport (const char* type, const char* name, int added)
{
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    int reached = 0;
    for (auto* record : w.live)
        if (record->kind == ServiceRecord::Kind::browse && record->type == type)
        {
            // Copied into the event, which runs after this function has returned and the caller's
            // texts may be gone. A browse of "_x._tcp" is matched exactly and hears "_x._tcp.".
            const std::string instance = name, reportedType = std::string (type) + ".";
            const auto callBack = record->browseReply;
            void* context = record->context;
            const Flags flags = added != 0 ? flagAdd : 0;
            post (*record, [=] { callBack (record, flags, 1, noError, instance.c_str(), reportedType.c_str(), "local.", context); });
            // Counts events queued, not callbacks run. A result of 0 tells the test that no such
            // browse is live yet.
            ++reached;
        }
    return reached;
}

/** From now on, processing a browse's result fails; one more event wakes the browse. */
void fakeDnsSdFailProcessing()
{
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    // Set before the empty events are posted. Their bytes only wake the poll;
    // DNSServiceProcessResult then fails without running them. The flag also holds for browses
    // started later, until the reset.
    w.failProcessing = true;
    for (auto* record : w.live)
        if (record->kind == ServiceRecord::Kind::browse)
            post (*record, [] {});
}

int fakeDnsSdBrowseCalls()
{
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    // Counts browses started since the reset, including those ended since; fakeDnsSdLiveBrowses()
    // gives the ones still open.
    return w.browseCalls;
}

int fakeDnsSdLiveBrowses()
{
    return countLive (ServiceRecord::Kind::browse);
}

int fakeDnsSdLiveRegistrations()
{
    return countLive (ServiceRecord::Kind::registration);
}

int fakeDnsSdRegisterCalls()
{
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    // Includes registrations whose reference has been deallocated, unlike
    // fakeDnsSdLiveRegistrations().
    return (int) w.registrations.size();
}

/** The `index`th registration's texts ("name", "type", "domain"), port and TXT bytes; false
    past the last. `txt` takes up to `capacity` bytes; `txtLength` gets the record's length. */
int fakeDnsSdRegistration (int index, char* name, char* type, char* domain, int textCapacity, int* port,
                           unsigned char* txt, int capacity, int* txtLength)
{
    auto& w = world();
    std::lock_guard<std::mutex> l (w.lock);
    if (index < 0 || index >= (int) w.registrations.size())
        return 0;
    const auto& r = w.registrations[(size_t) index];
    // Texts longer than `textCapacity` are cut but still end in a zero.
    std::snprintf (name, (size_t) textCapacity, "%s", r.name.c_str());
    std::snprintf (type, (size_t) textCapacity, "%s", r.type.c_str());
    std::snprintf (domain, (size_t) textCapacity, "%s", r.domain.c_str());
    *port = r.port;
    *txtLength = (int) r.txt.size();
    // Copies no more than fits. `txtLength` already holds the full length, so the caller can tell
    // that bytes were left out: 40 bytes with a capacity of 32 copy 32 and report 40.
    std::memcpy (txt, r.txt.data(), std::min<size_t> ((size_t) capacity, r.txt.size()));
    return 1;
}
}
