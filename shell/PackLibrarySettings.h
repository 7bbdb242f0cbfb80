#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_program
{
/** The pack library's deployment settings: the catalogue server's base address
    ("catalogueAddress"; none when absent, and only what the catalogue accepts is used)
    and the pack archives' password ("archivePassword"; the library's default when absent
    or empty). Like the services' credentials they come from whoever ships the program, in
    a small file beside it: one "key=value" line each (keys in any case; blank lines and
    lines starting with "#" skipped; other keys ignored). The password is never logged or
    shown. A beta program reads the beta catalogue.

    Read and applied once at start-up, on the message thread, before the catalogue is used. */
namespace pack_library_settings
{
static constexpr const char* catalogueAddressKey = "catalogueAddress";
static constexpr const char* archivePasswordKey = "archivePassword";
static constexpr juce::int64 maximumFileSize = 16 * 1024;

struct Values
{
    juce::String catalogueAddress;
    juce::String archivePassword;
};

Values parse (const juce::String& text);
/** The file named by "QUELBRANE_PACK_LIBRARY_SETTINGS" when set, else "pack-library.conf"
    beside the executable. */
juce::File getDeploymentFile();
/** The file's values; none when it is missing, too large or unreadable. */
Values readFrom (const juce::File& file);

/** Sets the catalogue address, the archive password (when given) and the beta flag. */
void apply (const Values& values, bool betaProgram);
/** `apply` with the deployment file's values. */
void applyDeployment (bool betaProgram);
} // namespace pack_library_settings
} // namespace quelbrane_program
