/*
 * Keeps the catalogue's base address for the whole process and decides which addresses are
 * acceptable. The setter only tidies the text; the rule is applied on reading, so a refused
 * address is stored but reads back as empty.
 */
#include "packs/store/StoreSettings.h"

#include <mutex>

namespace quelbrane_engine
{
namespace
{
struct Values
{
    std::mutex lock;
    juce::String catalogueAddress;
};

Values& values()
{
    static Values v;
    return v;
}
} // namespace

void StoreSettings::setCatalogueAddress (const juce::String& address)
{
    auto& v = values();
    std::lock_guard<std::mutex> held (v.lock);
    v.catalogueAddress = address.trim();
    // Callers append paths that begin with "/", so every trailing slash goes, not just one.
    while (v.catalogueAddress.endsWithChar ('/'))
        v.catalogueAddress = v.catalogueAddress.dropLastCharacters (1);
}

juce::String StoreSettings::getCatalogueAddress()
{
    auto& v = values();
    std::lock_guard<std::mutex> held (v.lock);
    return isAcceptableAddress (v.catalogueAddress) ? v.catalogueAddress : juce::String();
}

bool StoreSettings::isAcceptableAddress (const juce::String& address)
{
    if (address.containsAnyOf (" \t\r\n\\"))
        return false;

    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    if (! address.contains ("://"))
        return false;

    auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    auto hostAndPort = rest.upToFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);
    if (hostAndPort.isEmpty() || hostAndPort.containsChar ('@'))
        return false;

    juce::String host;
    // An IPv6 host has colons of its own, so it is cut at the bracket: "[::1]:80" gives "[::1]".
    if (hostAndPort.startsWithChar ('['))
        host = hostAndPort.upToFirstOccurrenceOf ("]", true, false);
    else
        host = hostAndPort.upToFirstOccurrenceOf (":", false, false);

    if (host.isEmpty())
        return false;
    if (scheme == "https")
        return true;
    if (scheme == "http")
    {
        const auto h = host.toLowerCase();
        // The whole host must match; a longer name that merely starts with the loopback address is
        // refused.
        return h == "127.0.0.1" || h == "localhost" || h == "[::1]";
    }
    return false;
}
} // namespace quelbrane_engine
