#pragma once

#include <cstdint>

/** The part of the Bonjour client interface (dns_sd) that discovery uses, bound at run time.

    The library is opened (`dlopen`) at the first call and its entries looked up once, under
    one lock; while it is missing every entry answers an error (`serviceNotRunning`, -1, 0 or
    null) and does nothing, so discovery simply finds and advertises nothing. The types follow
    the interface's published signatures; the system's own header is not used, so building
    needs no Bonjour or avahi development files.

    Any thread; each service reference is used by one thread at a time. */
namespace osc::dnssd
{
struct ServiceRecord;
using ServiceRef = ServiceRecord*;
using Flags = uint32_t;
using ErrorType = int32_t;

constexpr ErrorType noError = 0;
constexpr ErrorType unknownError = -65537;
constexpr ErrorType serviceNotRunning = -65563;

/** Set in a browse reply for a service that appeared; clear for one that went away. */
constexpr Flags flagAdd = 0x2;
constexpr uint32_t anyInterface = 0;

/** The interface's opaque TXT record builder, laid out as the library expects it. */
union TxtRecordRef
{
    char privateData[16];
    char* forceNaturalAlignment;
};

using BrowseReply = void (*) (ServiceRef ref, Flags flags, uint32_t interfaceIndex, ErrorType errorCode,
                              const char* serviceName, const char* regType, const char* replyDomain, void* context);
/** `port` is in network byte order. */
using ResolveReply = void (*) (ServiceRef ref, Flags flags, uint32_t interfaceIndex, ErrorType errorCode,
                               const char* fullName, const char* hostTarget, uint16_t port, uint16_t txtLength,
                               const unsigned char* txtRecord, void* context);
using RegisterReply = void (*) (ServiceRef ref, Flags flags, ErrorType errorCode, const char* name, const char* regType,
                                const char* domain, void* context);

/** The library's entries, one type each, named as the library exports them. */
using DNSServiceBrowseFunction = ErrorType (ServiceRef* ref, Flags flags, uint32_t interfaceIndex, const char* regType,
                                            const char* domain, BrowseReply callBack, void* context);
using DNSServiceResolveFunction = ErrorType (ServiceRef* ref, Flags flags, uint32_t interfaceIndex, const char* name,
                                             const char* regType, const char* domain, ResolveReply callBack, void* context);
using DNSServiceRegisterFunction = ErrorType (ServiceRef* ref, Flags flags, uint32_t interfaceIndex, const char* name,
                                              const char* regType, const char* domain, const char* host, uint16_t port,
                                              uint16_t txtLength, const void* txtRecord, RegisterReply callBack,
                                              void* context);
using DNSServiceRefSockFDFunction = int (ServiceRef ref);
using DNSServiceProcessResultFunction = ErrorType (ServiceRef ref);
using DNSServiceRefDeallocateFunction = void (ServiceRef ref);
using TXTRecordCreateFunction = void (TxtRecordRef* record, uint16_t bufferLength, void* buffer);
using TXTRecordSetValueFunction = ErrorType (TxtRecordRef* record, const char* key, uint8_t valueSize, const void* value);
using TXTRecordGetLengthFunction = uint16_t (const TxtRecordRef* record);
using TXTRecordGetBytesPtrFunction = const void* (const TxtRecordRef* record);
using TXTRecordDeallocateFunction = void (TxtRecordRef* record);

/** The file opened by default: avahi's compatibility library. */
constexpr const char* defaultLibraryFile = "libdns_sd.so.1";

/** Names the file the next call opens (null or empty: the default) and forgets the library
    opened before. For tests; only while no service reference is alive. */
void setLibraryFile (const char* file);
/** Loads the library when no call did yet; true when all its entries were found. */
bool isAvailable();

ErrorType browse (ServiceRef* ref, Flags flags, uint32_t interfaceIndex, const char* regType, const char* domain,
                  BrowseReply callBack, void* context);
ErrorType resolve (ServiceRef* ref, Flags flags, uint32_t interfaceIndex, const char* name, const char* regType,
                   const char* domain, ResolveReply callBack, void* context);
ErrorType registerService (ServiceRef* ref, Flags flags, uint32_t interfaceIndex, const char* name, const char* regType,
                           const char* domain, const char* host, uint16_t port, uint16_t txtLength, const void* txtRecord,
                           RegisterReply callBack, void* context);
/** -1 without the library. */
int refSockFD (ServiceRef ref);
ErrorType processResult (ServiceRef ref);
void refDeallocate (ServiceRef ref);
void txtRecordCreate (TxtRecordRef* record, uint16_t bufferLength, void* buffer);
ErrorType txtRecordSetValue (TxtRecordRef* record, const char* key, uint8_t valueSize, const void* value);
/** 0 without the library. */
uint16_t txtRecordGetLength (const TxtRecordRef* record);
/** Null without the library. */
const void* txtRecordGetBytesPtr (const TxtRecordRef* record);
void txtRecordDeallocate (TxtRecordRef* record);
} // namespace osc::dnssd
