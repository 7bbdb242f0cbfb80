#include "framework/services/FileWatch.h"

#include <atomic>
#include <mutex>

namespace fileWatch
{
namespace
{
std::recursive_mutex lock;
std::atomic<efsw::FileWatcher*> watcher { nullptr };
bool creating = false; // guarded by lock; a creation that asks for the watcher gets none
} // namespace

efsw::FileWatcher* getWatcher()
{
    if (auto* existing = watcher.load (std::memory_order_acquire))
        return existing;

    std::lock_guard guard (lock);
    if (watcher.load() == nullptr && ! creating)
    {
        creating = true;
        auto* created = new efsw::FileWatcher();
        creating = false;
        watcher.store (created, std::memory_order_release);
    }
    return watcher.load();
}

efsw::WatchID addWatch (const juce::String& folder, efsw::FileWatchListener* listener)
{
    return getWatcher()->addWatch (folder.toStdString(), listener, false);
}

void removeWatch (efsw::WatchID watchId)
{
    getWatcher()->removeWatch (watchId);
}

void start()
{
    getWatcher()->watch();
}

void shutdown()
{
    std::lock_guard guard (lock);
    delete watcher.exchange (nullptr);
}
} // namespace fileWatch
