#pragma once

#include <memory>
#include <string>

/** A file-system watcher with the interface of the efsw library, built on inotify.

    Watches are non-recursive: a watched folder reports its own entries only, so a
    change inside a sub-folder is not seen (the sub-folder's own creation and
    deletion are). Events are delivered on the watcher's own thread, which `watch`
    starts and the destructor stops; listeners that touch the user interface post
    to the message thread. A rename within the watched folders is one `Moved`;
    when the system lost events, every listener is told to `Rescan`.

    Listeners are called with no lock held, so a listener may wait for another
    thread that is adding or removing watches meanwhile.
*/
namespace efsw
{
using WatchID = long;

enum Action
{
    Add = 1,
    Delete = 2,
    Modified = 3,
    Moved = 4,
    /** Changes were lost (the system's event queue overflowed): read the folder
        anew. `filename` is empty. */
    Rescan = 5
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
    /** The longest `removeWatch` and the destructor wait for a listener call under way. */
    static constexpr int listenerWaitMs = 1000;

    FileWatcher();
    /** Stops the thread. No listener call starts after it returns; one under way is
        waited for as by `removeWatch`. */
    ~FileWatcher();

    FileWatcher (const FileWatcher&) = delete;
    FileWatcher& operator= (const FileWatcher&) = delete;

    /** A non-negative id, or one of `Errors`. Only non-recursive watches exist:
        `recursive` set gives `Errors::Unspecified`. Any thread. */
    WatchID addWatch (const std::string& directory, FileWatchListener* watcher, bool recursive = false);

    /** No call of the watch's listener starts after this returns. A call under way
        is waited for, at most `listenerWaitMs`: true when none is under way any
        more. False means the call still runs (it waits for this thread, or this is
        the listener itself), so the listener must stay alive until it returns. Any thread. */
    bool removeWatch (WatchID watchid);
    bool removeWatch (const std::string& directory);

    /** Starts the watcher's thread; later calls do nothing. */
    void watch();

private:
    struct State;
    std::shared_ptr<State> state;
};
} // namespace efsw
