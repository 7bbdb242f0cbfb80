#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** The deployment setting of the pack catalogue: the catalogue server's base address
    (empty by default: no catalogue). The archive password is the archives' own setting
    (`setArchivePassword` in packs/jobs/PackArchive.h).

    Only https addresses are taken, and http for the loopback host (local test servers):
    `isAcceptableAddress` is the one rule for the base address and every address the
    catalogue hands out. Any thread. */
struct StoreSettings
{
    static void setCatalogueAddress (const juce::String& address);
    /** The base address, without a trailing "/"; empty when none or not acceptable. */
    static juce::String getCatalogueAddress();

    /** https with a host, or http to 127.0.0.1, localhost or [::1]. */
    static bool isAcceptableAddress (const juce::String& address);
};
} // namespace quelbrane_engine
