#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** The deployment settings of the pack catalogue and its archives: the catalogue server's
    base address (empty by default: no catalogue) and the archive password.

    Only https addresses are taken, and http for the loopback host (local test servers):
    `isAcceptableAddress` is the one rule for the base address and every address the
    catalogue hands out. Any thread. */
struct StoreSettings
{
    static constexpr const char* defaultArchivePassword = "Xk7tRb2Qe9";

    static void setCatalogueAddress (const juce::String& address);
    /** The base address, without a trailing "/"; empty when none or not acceptable. */
    static juce::String getCatalogueAddress();

    static void setArchivePassword (const juce::String& password);
    static juce::String getArchivePassword();

    /** https with a host, or http to 127.0.0.1, localhost or [::1]. */
    static bool isAcceptableAddress (const juce::String& address);
};
} // namespace quelbrane_engine
