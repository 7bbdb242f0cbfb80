#include "framework/services/FileWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace efsw
{
namespace
{
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
}

FileWatcher::FileWatcher()
{
    inotifyFd = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    if (pipe2 (wakeFds, O_NONBLOCK | O_CLOEXEC) != 0)
        wakeFds[0] = wakeFds[1] = -1;
}

FileWatcher::~FileWatcher()
{
    shouldExit = true;
    if (wakeFds[1] >= 0)
    {
        const char byte = 0;
        [[maybe_unused]] auto written = ::write (wakeFds[1], &byte, 1);
    }
    if (thread.joinable())
        thread.join();

    for (int fd : { inotifyFd, wakeFds[0], wakeFds[1] })
        if (fd >= 0)
            ::close (fd);
}

WatchID FileWatcher::addWatch (const std::string& directory, FileWatchListener* listener, bool recursive)
{
    if (recursive || listener == nullptr || inotifyFd < 0)
        return Errors::Unspecified;
    if (::access (directory.c_str(), F_OK) != 0)
        return Errors::FileNotFound;
    if (::access (directory.c_str(), R_OK) != 0)
        return Errors::FileNotReadable;

    std::lock_guard guard (lock);
    const int wd = inotify_add_watch (inotifyFd, directory.c_str(), watchedEvents);
    if (wd < 0)
        return Errors::Unspecified;
    // inotify hands back the same descriptor for a folder that is watched already.
    if (watches.count (wd) != 0)
        return Errors::FileRepeated;
    watches[wd] = { directory, listener };
    return wd;
}

void FileWatcher::removeWatch (WatchID watchid)
{
    std::lock_guard guard (lock);
    if (watches.erase (watchid) != 0)
        inotify_rm_watch (inotifyFd, (int) watchid);
}

void FileWatcher::removeWatch (const std::string& directory)
{
    std::lock_guard guard (lock);
    for (auto& [id, w] : watches)
        if (w.directory == directory)
        {
            removeWatch (id);
            return;
        }
}

void FileWatcher::watch()
{
    std::lock_guard guard (lock);
    if (! thread.joinable() && inotifyFd >= 0)
        thread = std::thread ([this] { run(); });
}

void FileWatcher::run()
{
    while (! shouldExit)
    {
        pollfd fds[2] = { { inotifyFd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };
        // The wake pipe ends the wait at once on destruction; the time-out only
        // bounds the wait should the pipe be missing.
        if (::poll (fds, wakeFds[0] >= 0 ? 2 : 1, 1000) > 0 && (fds[0].revents & POLLIN) != 0)
            readEvents();
    }
}

void FileWatcher::readEvents()
{
    alignas (inotify_event) char buffer[64 * (sizeof (inotify_event) + NAME_MAX + 1)];
    std::vector<char> pending;
    for (;;)
    {
        auto length = ::read (inotifyFd, buffer, sizeof (buffer));
        if (length <= 0)
            break;
        pending.insert (pending.end(), buffer, buffer + length);
    }

    std::lock_guard guard (lock);
    // A rename within watched folders comes as a pair with one cookie; a half
    // pair is a move across the watched boundary, reported as delete or add.
    struct MoveFrom { uint32_t cookie; int wd; std::string name; };
    std::vector<MoveFrom> movesFrom;

    auto deliver = [this] (int wd, const std::string& name, Action action, const std::string& oldName) {
        auto found = watches.find (wd);
        if (found != watches.end())
            found->second.listener->handleFileAction (wd, found->second.directory, name, action, oldName);
    };

    for (size_t offset = 0; offset + sizeof (inotify_event) <= pending.size();)
    {
        auto* event = reinterpret_cast<const inotify_event*> (pending.data() + offset);
        offset += sizeof (inotify_event) + event->len;
        const std::string name = event->len > 0 ? std::string (event->name) : std::string();

        if ((event->mask & IN_IGNORED) != 0)
        {
            watches.erase (event->wd);
            continue;
        }
        if ((event->mask & IN_CREATE) != 0)
            deliver (event->wd, name, Add, {});
        else if ((event->mask & IN_DELETE) != 0)
            deliver (event->wd, name, Delete, {});
        else if ((event->mask & IN_MODIFY) != 0)
            deliver (event->wd, name, Modified, {});
        else if ((event->mask & IN_MOVED_FROM) != 0)
            movesFrom.push_back ({ event->cookie, event->wd, name });
        else if ((event->mask & IN_MOVED_TO) != 0)
        {
            auto from = std::find_if (movesFrom.begin(), movesFrom.end(), [&] (auto& m) { return m.cookie == event->cookie; });
            if (from == movesFrom.end())
                deliver (event->wd, name, Add, {});
            else if (from->wd == event->wd)
            {
                deliver (event->wd, name, Moved, from->name);
                movesFrom.erase (from);
            }
            else
            {
                deliver (from->wd, from->name, Delete, {});
                deliver (event->wd, name, Add, {});
                movesFrom.erase (from);
            }
        }
    }

    for (auto& m : movesFrom)
        deliver (m.wd, m.name, Delete, {});
}
} // namespace efsw
