#pragma once

#include "control/controllables/ControlEntry.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace control
{
/** An append-only table of control entries with three lookup indexes: by
    address, by category and by context.

    The control centre keeps the catalogue of every control in one (filled on
    its registration thread); each controlled object keeps its own controls in
    one. The address index is kept sorted at every addition; the category and
    context keys are batched in pending lists and merged into their indexes by
    a short-lived thread ("OldControlRegistry: catalog") that a message-thread
    timer starts 500 ms after the last addition, or on demand by the queries
    that need them, so an answer never misses an added entry.

    Any thread may add and look up: the catalogue lock guards the entries, the
    indexes and the pending lists, and lookups copy what they return before
    releasing it. No call leaves the registry while the lock is held.

        OldControlRegistry registry;
        registry.add (ControlEntry (description, control));
        if (auto entry = registry.findByAddress (address)) ...
*/
class OldControlRegistry : private juce::Thread, private juce::Timer
{
public:
    OldControlRegistry();
    /** Stops the merge thread (waiting for its one merge) and the timer. */
    ~OldControlRegistry() override;

    /** Appends a copy; its entry number is the previous size and never changes. */
    void add (const ControlEntry& entry);
    int size() const;
    /** A copy of the entry at that position; the number must be below `size`. */
    ControlEntry getEntry (int entryNumber) const;
    /** The latest entry added with that address, or none. */
    std::optional<ControlEntry> findByAddress (const ControlAddress& address) const;

    /** Replaces the list's content with copies of every entry of the category,
        in index order; returns their count (0, list untouched, when none). */
    int findAllByCategory (const juce::String& category, std::vector<ControlEntry>& entries);
    /** The k-th entry (from 0) of the category; false when there are not k + 1. */
    bool findByCategory (const juce::String& category, ControlEntry& entry, int k);
    /** Like `findAllByCategory`, by context. */
    int findAllByContext (const juce::String& context, std::vector<ControlEntry>& entries);

    /** Folds the pending keys into the category and context indexes. */
    void merge();

    /** How many times the merge thread has run (tests count batches with it). */
    int getNumThreadMerges() const noexcept { return threadMerges.load(); }
    /** Whether keys wait for a merge. */
    bool hasPendingKeys() const;

    static constexpr int mergeDelayMs = 500;

private:
    struct AddressKey
    {
        int32_t entry;
        ControlAddress address;
    };

    struct TextKey
    {
        int32_t entry;
        juce::String key;
    };

    void run() override;
    void timerCallback() override;

    void mergeLocked();
    int findAllLocked (const std::vector<TextKey>& index, const juce::String& key, std::vector<ControlEntry>& out) const;

    std::vector<ControlEntry> entries;
    std::vector<AddressKey> addressIndex;
    std::vector<TextKey> categoryIndex;
    std::vector<TextKey> contextIndex;
    std::vector<TextKey> pendingCategories;
    std::vector<TextKey> pendingContexts;
    mutable std::mutex catalogueLock;
    std::atomic<int> threadMerges { 0 };

    JUCE_DECLARE_NON_COPYABLE (OldControlRegistry)
};
} // namespace control
