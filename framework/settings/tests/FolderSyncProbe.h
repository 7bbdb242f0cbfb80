#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace settings_testing
{
/** Watches the process's fsync calls on folders while it exists: the test
    binary puts its own fsync in front of the C library's, which passes every
    call on and reports each one made on a folder. One probe at a time. */
class FolderSyncProbe
{
public:
    /** `onFolderSync` runs on the syncing thread, before the sync, with the folder's identity. */
    explicit FolderSyncProbe (std::function<void (juce::uint64 device, juce::uint64 inode)> onFolderSync);
    ~FolderSyncProbe();

    /** The identity `onFolderSync` reports for a folder. */
    static bool identify (const juce::File& folder, juce::uint64& device, juce::uint64& inode);
};
} // namespace settings_testing
