/*
 * Stores control entries in a growing vector and finds them through sorted indexes that hold entry
 * numbers. An addition sorts its address in at once but only queues its category and context keys,
 * then restarts a timer whose callback launches the merging thread. Category and context queries
 * merge the queue themselves before they search, so the thread only saves them work. One lock
 * covers the vector, the indexes and the queues, and functions ending in `Locked` expect the
 * caller to hold it.
 */
#include "control/centre/OldControlRegistry.h"

#include <algorithm>

namespace control
{
namespace
{
// Sorting and merging compare two keys, while `equal_range` compares a key with a plain string in
// both directions, hence the three overloads.
struct KeyLess
{
    template <typename Pair>
    bool operator() (const Pair& a, const Pair& b) const { return a.key < b.key; }
    template <typename Pair>
    bool operator() (const Pair& a, const juce::String& key) const { return a.key < key; }
    template <typename Pair>
    bool operator() (const juce::String& key, const Pair& b) const { return key < b.key; }
};
} // namespace

OldControlRegistry::OldControlRegistry() : juce::Thread ("OldControlRegistry: catalog")
{
}

OldControlRegistry::~OldControlRegistry()
{
    // The timer goes first, so that no later callback starts the thread again while it is being
    // waited for.
    stopTimer();
    // The thread makes one merge and ends on its own: wait for it, never kill it.
    stopThread (-1);
}

void OldControlRegistry::add (const ControlEntry& entry)
{
    {
        const std::lock_guard<std::mutex> lock (catalogueLock);
        // Read before the append, so it is the index the new entry is about to get.
        const auto n = (int32_t) entries.size();
        entries.push_back (entry);

        const auto& address = entry.description.address;
        const auto position = std::lower_bound (addressIndex.begin(), addressIndex.end(), address,
                                                [] (const AddressKey& a, const ControlAddress& b) { return a.address < b; });
        addressIndex.insert (position, AddressKey { n, address });

        pendingCategories.push_back ({ n, entry.description.category });
        pendingContexts.push_back ({ n, entry.description.context });
    }

    // Without a message loop no timer fires; the queries still merge on demand.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (mergeDelayMs);
}

int OldControlRegistry::size() const
{
    const std::lock_guard<std::mutex> lock (catalogueLock);
    return (int) entries.size();
}

ControlEntry OldControlRegistry::getEntry (int entryNumber) const
{
    const std::lock_guard<std::mutex> lock (catalogueLock);
    jassert (entryNumber >= 0 && entryNumber < (int) entries.size());
    // `jassert` does nothing in a release build; there a bad number gets a default entry.
    if (entryNumber < 0 || entryNumber >= (int) entries.size())
        return {};
    return entries[(size_t) entryNumber];
}

std::optional<ControlEntry> OldControlRegistry::findByAddress (const ControlAddress& address) const
{
    const std::lock_guard<std::mutex> lock (catalogueLock);
    // Lower-bound insertion puts the newest of equal addresses first.
    const auto found = std::lower_bound (addressIndex.begin(), addressIndex.end(), address,
                                         [] (const AddressKey& a, const ControlAddress& b) { return a.address < b; });
    // The search stops at the first address that is not less than the wanted one, so a greater
    // address there means that none is equal.
    if (found == addressIndex.end() || address < found->address)
        return std::nullopt;
    return entries[(size_t) found->entry];
}

// Call with the lock held and after `mergeLocked`, or entries whose keys are still pending would
// be missed.
int OldControlRegistry::findAllLocked (const std::vector<TextKey>& index, const juce::String& key, std::vector<ControlEntry>& out) const
{
    const auto range = std::equal_range (index.begin(), index.end(), key, KeyLess());
    if (range.first == range.second)
        return 0;
    out.clear();
    for (auto i = range.first; i != range.second; ++i)
        out.push_back (entries[(size_t) i->entry]);
    return (int) out.size();
}

int OldControlRegistry::findAllByCategory (const juce::String& category, std::vector<ControlEntry>& out)
{
    const std::lock_guard<std::mutex> lock (catalogueLock);
    // Merging and searching under the same lock leaves no gap in which another thread could add an
    // entry that the answer lacks.
    mergeLocked();
    return findAllLocked (categoryIndex, category, out);
}

bool OldControlRegistry::findByCategory (const juce::String& category, ControlEntry& entry, int k)
{
    const std::lock_guard<std::mutex> lock (catalogueLock);
    mergeLocked();
    const auto range = std::equal_range (categoryIndex.begin(), categoryIndex.end(), category, KeyLess());
    // Three matches accept k from 0 to 2; equal keys lie in order of addition, so k = 0 is the
    // oldest entry.
    if (k < 0 || k >= (int) std::distance (range.first, range.second))
        return false;
    entry = entries[(size_t) (range.first + k)->entry];
    return true;
}

int OldControlRegistry::findAllByContext (const juce::String& context, std::vector<ControlEntry>& out)
{
    const std::lock_guard<std::mutex> lock (catalogueLock);
    mergeLocked();
    return findAllLocked (contextIndex, context, out);
}

void OldControlRegistry::merge()
{
    const std::lock_guard<std::mutex> lock (catalogueLock);
    mergeLocked();
}

bool OldControlRegistry::hasPendingKeys() const
{
    const std::lock_guard<std::mutex> lock (catalogueLock);
    return ! pendingCategories.empty() || ! pendingContexts.empty();
}

// The mutex is not recursive: a caller that already holds it must use this function, because
// `merge` would lock it a second time.
void OldControlRegistry::mergeLocked()
{
    for (auto* lists : { &pendingCategories, &pendingContexts })
    {
        auto& pending = *lists;
        if (pending.empty())
            continue;
        auto& index = lists == &pendingCategories ? categoryIndex : contextIndex;

        // One sort per batch; a stable merge places each new key after every
        // indexed key that is not greater, as an upper-bound insertion would.
        std::stable_sort (pending.begin(), pending.end(), KeyLess());
        // Kept as an offset because the insertion may reallocate the vector and invalidate its
        // iterators. For example, index a0 b1 with pending b2 a3 sorts the batch to a3 b2 and
        // merges to a0 a3 b1 b2.
        const auto oldSize = (std::ptrdiff_t) index.size();
        index.insert (index.end(), std::make_move_iterator (pending.begin()), std::make_move_iterator (pending.end()));
        std::inplace_merge (index.begin(), index.begin() + oldSize, index.end(), KeyLess());
        pending.clear();
    }
}

void OldControlRegistry::run()
{
    merge();
    // Counted after the merge, so whoever sees the new number finds that batch already in the
    // indexes.
    ++threadMerges;
}

void OldControlRegistry::timerCallback()
{
    // JUCE timers repeat until stopped; this makes it a single shot for each burst of additions.
    stopTimer();
    if (! isThreadRunning())
        startThread();
}
} // namespace control
