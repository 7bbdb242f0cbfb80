/*
 * Binds the Bonjour client functions at run time and forwards calls to them. Each forwarding
 * function takes a copy of the entry table from entries(), which opens the library at the first
 * call, and then calls through that copy. The table is either filled completely or left all null,
 * so one null test on the needed pointer tells whether the library can be used. A failed load is
 * remembered, and only setLibraryFile makes a later call try again.
 */
#include "remote/osc/DnsSd.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace osc::dnssd
{
namespace
{
// All pointers null is the state without a usable library; load never stores a partly filled
// table.
struct Entries
{
    DNSServiceBrowseFunction* browse = nullptr;
    DNSServiceResolveFunction* resolve = nullptr;
    DNSServiceRegisterFunction* registerService = nullptr;
    DNSServiceRefSockFDFunction* refSockFD = nullptr;
    DNSServiceProcessResultFunction* processResult = nullptr;
    DNSServiceRefDeallocateFunction* refDeallocate = nullptr;
    TXTRecordCreateFunction* txtCreate = nullptr;
    TXTRecordSetValueFunction* txtSetValue = nullptr;
    TXTRecordGetLengthFunction* txtGetLength = nullptr;
    TXTRecordGetBytesPtrFunction* txtGetBytesPtr = nullptr;
    TXTRecordDeallocateFunction* txtDeallocate = nullptr;

    bool isComplete() const noexcept
    {
        return browse != nullptr && resolve != nullptr && registerService != nullptr && refSockFD != nullptr
               && processResult != nullptr && refDeallocate != nullptr && txtCreate != nullptr && txtSetValue != nullptr
               && txtGetLength != nullptr && txtGetBytesPtr != nullptr && txtDeallocate != nullptr;
    }
};

// The lock guards the other members. `handle` can be set while `entries` are still null: the
// library opened but lacked a name.
struct Binding
{
    std::mutex lock;
    std::string file = defaultLibraryFile;
    bool attempted = false;
    void* handle = nullptr;
    Entries entries;
};

Binding& binding()
{
    // A function-local static is built once, at first use, even when several threads arrive
    // together. Nothing closes the library at program exit.
    static Binding instance;
    return instance;
}

template <typename Function>
Function* lookUp (void* handle, const char* name)
{
    // The cast is unchecked: a function type that doesn't match the exported name still compiles
    // and fails only when called.
    return reinterpret_cast<Function*> (dlsym (handle, name));
}

// The caller holds the lock.
void load (Binding& b)
{
    // Set before the open, so a failure counts as an attempt too; otherwise every call on a system
    // without the library would search for it again.
    b.attempted = true;
    // RTLD_NOW makes a library with unresolved symbols fail here instead of in the middle of a
    // later call; RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    b.handle = dlopen (b.file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (b.handle == nullptr)
        return;

    Entries e;
    e.browse = lookUp<DNSServiceBrowseFunction> (b.handle, "DNSServiceBrowse");
    e.resolve = lookUp<DNSServiceResolveFunction> (b.handle, "DNSServiceResolve");
    e.registerService = lookUp<DNSServiceRegisterFunction> (b.handle, "DNSServiceRegister");
    e.refSockFD = lookUp<DNSServiceRefSockFDFunction> (b.handle, "DNSServiceRefSockFD");
    e.processResult = lookUp<DNSServiceProcessResultFunction> (b.handle, "DNSServiceProcessResult");
    e.refDeallocate = lookUp<DNSServiceRefDeallocateFunction> (b.handle, "DNSServiceRefDeallocate");
    e.txtCreate = lookUp<TXTRecordCreateFunction> (b.handle, "TXTRecordCreate");
    e.txtSetValue = lookUp<TXTRecordSetValueFunction> (b.handle, "TXTRecordSetValue");
    e.txtGetLength = lookUp<TXTRecordGetLengthFunction> (b.handle, "TXTRecordGetLength");
    e.txtGetBytesPtr = lookUp<TXTRecordGetBytesPtrFunction> (b.handle, "TXTRecordGetBytesPtr");
    e.txtDeallocate = lookUp<TXTRecordDeallocateFunction> (b.handle, "TXTRecordDeallocate");

    // A library that lacks any entry is treated as missing: half a binding could browse
    // without being able to release what it browsed.
    if (e.isComplete())
        b.entries = e;
}

/** The entries, loading them at the first call. The copy is taken under the lock; the
    pointers stay valid for as long as the library stays open, which is until a test names
    another file. */
Entries entries()
{
    auto& b = binding();
    std::lock_guard<std::mutex> l (b.lock);
    // Test and load share one lock scope, so simultaneous first calls load the library once.
    if (! b.attempted)
        load (b);
    return b.entries;
}
} // namespace

void setLibraryFile (const char* file)
{
    auto& b = binding();
    std::lock_guard<std::mutex> l (b.lock);
    // Closing can unmap the code that earlier copies of the table point to, so no other call may
    // be in progress here.
    if (b.handle != nullptr)
        dlclose (b.handle);
    b.handle = nullptr;
    // load leaves the table alone when it fails, so without this reset the pointers of the closed
    // library would survive a switch to a missing file.
    b.entries = {};
    b.attempted = false;
    b.file = (file != nullptr && *file != 0) ? file : defaultLibraryFile;
}

bool isAvailable()
{
    return entries().isComplete();
}

ErrorType browse (ServiceRef* ref, Flags flags, uint32_t interfaceIndex, const char* regType, const char* domain,
                  BrowseReply callBack, void* context)
{
    const auto e = entries();
    // Without the library `*ref` is not written, so the caller must rely on the returned error or
    // on its own initial value.
    return e.browse != nullptr ? e.browse (ref, flags, interfaceIndex, regType, domain, callBack, context) : serviceNotRunning;
}

ErrorType resolve (ServiceRef* ref, Flags flags, uint32_t interfaceIndex, const char* name, const char* regType,
                   const char* domain, ResolveReply callBack, void* context)
{
    const auto e = entries();
    return e.resolve != nullptr ? e.resolve (ref, flags, interfaceIndex, name, regType, domain, callBack, context)
                                : serviceNotRunning;
}

ErrorType registerService (ServiceRef* ref, Flags flags, uint32_t interfaceIndex, const char* name, const char* regType,
                           const char* domain, const char* host, uint16_t port, uint16_t txtLength, const void* txtRecord,
                           RegisterReply callBack, void* context)
{
    const auto e = entries();
    // The port passes through unconverted; DNSServiceRegister takes it in network byte order.
    return e.registerService != nullptr ? e.registerService (ref, flags, interfaceIndex, name, regType, domain, host, port,
                                                             txtLength, txtRecord, callBack, context)
                                        : serviceNotRunning;
}

int refSockFD (ServiceRef ref)
{
    const auto e = entries();
    return e.refSockFD != nullptr ? e.refSockFD (ref) : -1;
}

ErrorType processResult (ServiceRef ref)
{
    // The library runs the reply callbacks inside this call. The lock was already released when
    // entries() returned, so a callback may use these functions again without deadlock, and a slow
    // one doesn't hold up other threads.
    const auto e = entries();
    return e.processResult != nullptr ? e.processResult (ref) : serviceNotRunning;
}

void refDeallocate (ServiceRef ref)
{
    if (const auto e = entries(); e.refDeallocate != nullptr)
        e.refDeallocate (ref);
}

void txtRecordCreate (TxtRecordRef* record, uint16_t bufferLength, void* buffer)
{
    // Without the library the record stays unwritten; the length and bytes functions then answer 0
    // and null without looking at it.
    if (const auto e = entries(); e.txtCreate != nullptr)
        e.txtCreate (record, bufferLength, buffer);
}

ErrorType txtRecordSetValue (TxtRecordRef* record, const char* key, uint8_t valueSize, const void* value)
{
    const auto e = entries();
    return e.txtSetValue != nullptr ? e.txtSetValue (record, key, valueSize, value) : serviceNotRunning;
}

uint16_t txtRecordGetLength (const TxtRecordRef* record)
{
    const auto e = entries();
    return e.txtGetLength != nullptr ? e.txtGetLength (record) : 0;
}

const void* txtRecordGetBytesPtr (const TxtRecordRef* record)
{
    const auto e = entries();
    return e.txtGetBytesPtr != nullptr ? e.txtGetBytesPtr (record) : nullptr;
}

void txtRecordDeallocate (TxtRecordRef* record)
{
    if (const auto e = entries(); e.txtDeallocate != nullptr)
        e.txtDeallocate (record);
}
} // namespace osc::dnssd
