#include "foundation/core/RetiredObjects.h"

#include <algorithm>
#include <mutex>

namespace core
{
RetiredObjects::~RetiredObjects()
{
    // The owner has stopped rendering the context, so nothing here is in use any more.
    std::vector<std::unique_ptr<Retired>> all;
    {
        const std::lock_guard<CheckedMutex> guard (lock);
        all.swap (waiting);
    }
}

void RetiredObjects::add (std::unique_ptr<Retired> retired)
{
    jassert (! isRealtimeThread());
    const std::lock_guard<CheckedMutex> guard (lock);
    waiting.push_back (std::move (retired));
}

int RetiredObjects::collect()
{
    jassert (! isRealtimeThread());
    std::vector<std::unique_ptr<Retired>> done;
    int remaining = 0;
    {
        const std::lock_guard<CheckedMutex> guard (lock);
        const auto firstDone = std::stable_partition (waiting.begin(), waiting.end(),
                                                      [this] (const auto& r) { return ! epoch.hasMovedPast (r->ticket); });
        std::move (firstDone, waiting.end(), std::back_inserter (done));
        waiting.erase (firstDone, waiting.end());
        remaining = static_cast<int> (waiting.size());
    }
    // Deleted outside the lock: a deleter may be slow (a source that stops a reader) or
    // may retire something in turn.
    done.clear();
    return remaining;
}

int RetiredObjects::getNumWaiting() const
{
    const std::lock_guard<CheckedMutex> guard (lock);
    return static_cast<int> (waiting.size());
}
} // namespace core
