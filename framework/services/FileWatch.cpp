#include "framework/services/FileWatch.h"

#include <mutex>

namespace fileWatch
{
namespace
{
// Guards the process's share; a copy is taken under it, so no fast path without it.
std::recursive_mutex lock;
std::shared_ptr<efsw::FileWatcher> watcher;
bool creating = false; // a creation that asks for the watcher gets none
} // namespace

std::shared_ptr<efsw::FileWatcher> getWatcher()
{
    const std::lock_guard guard (lock);
    if (watcher == nullptr && ! creating)
    {
        creating = true;
        auto created = std::make_shared<efsw::FileWatcher>();
        creating = false;
        watcher = std::move (created);
    }
    return watcher;
}

efsw::WatchID addWatch (const juce::String& folder, efsw::FileWatchListener* listener)
{
    return getWatcher()->addWatch (folder.toStdString(), listener, false);
}

bool removeWatch (efsw::WatchID watchId)
{
    return getWatcher()->removeWatch (watchId);
}

void start()
{
    getWatcher()->watch();
}

void shutdown()
{
    std::shared_ptr<efsw::FileWatcher> released;
    {
        const std::lock_guard guard (lock);
        released = std::move (watcher);
    }
    // Deleted here, outside the lock, when nobody else holds it: its thread may be
    // in a listener that asks for the watcher.
}
} // namespace fileWatch
