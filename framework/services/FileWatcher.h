#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

/** A file-system watcher with the interface of the efsw library, built on inotify.

    Watches are non-recursive: a watched folder reports its own entries only, so a
    change inside a sub-folder is not seen (the sub-folder's own creation and
    deletion are). Events are delivered on the watcher's own thread, which `watch`
    starts and the destructor stops; listeners that touch the user interface post
    to the message thread.
*/
namespace efsw
{
using WatchID = long;

enum Action
{
    Add = 1,
    Delete = 2,
    Modified = 3,
    Moved = 4
};

namespace Errors
{
enum Error
{
    FileNotFound = -1,
    FileRepeated = -2,
    FileOutOfScope = -3,
    FileNotReadable = -4,
    FileRemote = -5,
    Unspecified = -6
};
}

class FileWatchListener
{
public:
    virtual ~FileWatchListener() = default;

    /** `filename` is relative to `dir`; for `Moved` it is the new name and
        `oldFilename` the previous one. Called on the watcher's thread. */
    virtual void handleFileAction (WatchID watchid, const std::string& dir, const std::string& filename,
                                   Action action, std::string oldFilename = "") = 0;
};

class FileWatcher
{
public:
    FileWatcher();
    ~FileWatcher();

    FileWatcher (const FileWatcher&) = delete;
    FileWatcher& operator= (const FileWatcher&) = delete;

    /** A non-negative id, or one of `Errors`. Only non-recursive watches exist:
        `recursive` set gives `Errors::Unspecified`. Any thread. */
    WatchID addWatch (const std::string& directory, FileWatchListener* watcher, bool recursive = false);

    /** After it returns, the watch's listener is not called again. Any thread but the watcher's own. */
    void removeWatch (WatchID watchid);
    void removeWatch (const std::string& directory);

    /** Starts the watcher's thread; later calls do nothing. */
    void watch();

private:
    struct Watch
    {
        std::string directory;
        FileWatchListener* listener;
    };

    void run();
    void readEvents();

    int inotifyFd = -1;
    int wakeFds[2] = { -1, -1 };
    std::atomic<bool> shouldExit { false };
    std::thread thread;
    // Held while events are delivered, so removeWatch waits out a running call.
    std::recursive_mutex lock;
    std::map<WatchID, Watch> watches;
};
} // namespace efsw
