#include "framework/services/FileWatcher.h"

#include "framework/services/CrashHandler.h"
#include "framework/services/FileEventDecoder.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace efsw
{
namespace
{
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
constexpr WatchID noWatch = Errors::Unspecified;

int64_t nowMs()
{
    return (int64_t) juce::Time::getMillisecondCounter();
}
} // namespace

/** Shared by the watcher and its thread, so that a thread still inside a listener
    when the watcher goes finds it there: it then calls no listener again and ends. */
struct FileWatcher::State
{
    struct Watch
    {
        std::string directory;
        FileWatchListener* listener;
    };

    State()
    {
        inotifyFd = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        if (pipe2 (wakeFds, O_NONBLOCK | O_CLOEXEC) != 0)
            wakeFds[0] = wakeFds[1] = -1;
    }

    ~State()
    {
        for (int fd : { inotifyFd, wakeFds[0], wakeFds[1] })
            if (fd >= 0)
                ::close (fd);
    }

    bool isWatcherThread() const { return std::this_thread::get_id() == threadId; }

    /** Waits until no call of the watch's listener is under way (any watch: noWatch). */
    bool waitForCall (std::unique_lock<std::mutex>& guard, WatchID watch)
    {
        auto idle = [&] { return callingWatch == noWatch || (watch != noWatch && callingWatch != watch); };
        if (isWatcherThread())
            return idle();
        return callEnded.wait_for (guard, std::chrono::milliseconds (listenerWaitMs), idle);
    }

    void run()
    {
        juce::Thread::setCurrentThreadName ("FileWatcher");
        crash::prepareThread();
        FileEventDecoder decoder;
        std::vector<char> buffer (64 * (sizeof (inotify_event) + NAME_MAX + 1));
        std::vector<FileEvent> ready;

        while (! shouldExit)
        {
            // The wake pipe ends the wait at once on destruction; without it the
            // time-out bounds the wait. A rename's first half shortens it.
            int timeOut = decoder.getMillisecondsUntilExpiry (nowMs());
            if (timeOut < 0 || (timeOut > 1000 && wakeFds[0] < 0))
                timeOut = wakeFds[0] >= 0 ? -1 : 1000;
            pollfd fds[2] = { { inotifyFd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };
            if (::poll (fds, wakeFds[0] >= 0 ? 2 : 1, timeOut) > 0 && (fds[0].revents & POLLIN) != 0)
            {
                // Each read holds whole events; a rename may still be split over two.
                for (;;)
                {
                    const auto length = ::read (inotifyFd, buffer.data(), buffer.size());
                    if (length <= 0)
                        break;
                    decoder.decode (buffer.data(), (size_t) length, nowMs(), ready);
                }
            }
            decoder.expire (nowMs(), ready);

            for (auto& event : ready)
                deliver (event);
            ready.clear();
        }

        const std::lock_guard guard (lock);
        running = false;
        callEnded.notify_all();
    }

    void deliver (const FileEvent& event)
    {
        std::vector<WatchID> targets;
        {
            const std::lock_guard guard (lock);
            if (event.watchEnded)
            {
                watches.erase (event.watchId);
                return;
            }
            if (event.action == Rescan && event.watchId < 0)
                for (auto& entry : watches)
                    targets.push_back (entry.first);
            else
                targets.push_back (event.watchId);
        }

        for (auto id : targets)
        {
            FileWatchListener* listener = nullptr;
            std::string directory;
            {
                // A watch removed by now is not called: this is the promise of removeWatch.
                const std::lock_guard guard (lock);
                auto found = watches.find (id);
                if (shouldExit || found == watches.end())
                    continue;
                listener = found->second.listener;
                directory = found->second.directory;
                callingWatch = id;
            }
            listener->handleFileAction (id, directory, event.filename, event.action, event.oldFilename);
            {
                const std::lock_guard guard (lock);
                callingWatch = noWatch;
            }
            callEnded.notify_all();
        }
    }

    int inotifyFd = -1;
    int wakeFds[2] = { -1, -1 };
    std::atomic<bool> shouldExit { false };

    // Guards everything below. Never held while a listener is called.
    std::mutex lock;
    std::condition_variable callEnded;
    std::map<WatchID, Watch> watches;
    WatchID callingWatch = noWatch;
    std::thread::id threadId;
    bool running = false;
};

FileWatcher::FileWatcher() : state (std::make_shared<State>()) {}

FileWatcher::~FileWatcher()
{
    std::unique_lock guard (state->lock);
    state->shouldExit = true;
    state->watches.clear();
    if (state->wakeFds[1] >= 0)
    {
        const char byte = 0;
        [[maybe_unused]] auto written = ::write (state->wakeFds[1], &byte, 1);
    }
    // Bounded: a thread held up in a listener ends on its own after that call. A
    // watcher deleted from its own listener does not wait for itself.
    if (state->running && ! state->isWatcherThread())
        state->callEnded.wait_for (guard, std::chrono::milliseconds (listenerWaitMs), [this] { return ! state->running; });
}

WatchID FileWatcher::addWatch (const std::string& directory, FileWatchListener* listener, bool recursive)
{
    if (recursive || listener == nullptr || state->inotifyFd < 0)
        return Errors::Unspecified;
    if (::access (directory.c_str(), F_OK) != 0)
        return Errors::FileNotFound;
    if (::access (directory.c_str(), R_OK) != 0)
        return Errors::FileNotReadable;

    const std::lock_guard guard (state->lock);
    const int wd = inotify_add_watch (state->inotifyFd, directory.c_str(), watchedEvents);
    if (wd < 0)
        return Errors::Unspecified;
    // inotify hands back the same descriptor for a folder that is watched already.
    if (state->watches.count (wd) != 0)
        return Errors::FileRepeated;
    state->watches[wd] = { directory, listener };
    return wd;
}

bool FileWatcher::removeWatch (WatchID watchid)
{
    std::unique_lock guard (state->lock);
    if (state->watches.erase (watchid) != 0)
        inotify_rm_watch (state->inotifyFd, (int) watchid);
    return state->waitForCall (guard, watchid);
}

bool FileWatcher::removeWatch (const std::string& directory)
{
    WatchID id = noWatch;
    {
        const std::lock_guard guard (state->lock);
        for (auto& [watchId, w] : state->watches)
            if (w.directory == directory)
                id = watchId;
    }
    return id == noWatch || removeWatch (id);
}

void FileWatcher::watch()
{
    const std::lock_guard guard (state->lock);
    if (state->running || state->shouldExit || state->inotifyFd < 0)
        return;
    state->running = true;
    std::thread thread ([s = state] { s->run(); });
    state->threadId = thread.get_id();
    // Never joined: the thread holds the state and ends on its own (see the destructor).
    thread.detach();
}
} // namespace efsw
