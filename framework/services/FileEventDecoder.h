#pragma once

#include "framework/services/FileWatcher.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace efsw
{
/** One change to tell a watch's listener of, or a note for the watcher itself. */
struct FileEvent
{
    WatchID watchId;         // -1 with `Rescan`: every watch
    std::string filename;
    Action action;
    std::string oldFilename; // for `Moved`
    bool watchEnded = false; // the system dropped the watch (its folder went): no action

    bool operator== (const FileEvent&) const = default;
};

/** Turns the raw events of an inotify descriptor into the actions listeners hear.

    A rename inside the watched folders comes as two events with one cookie, which
    may be split over two reads; the first half waits up to `moveWaitMs` for the
    other. Events are handed out in the order they happened, so the ones after a
    waiting half wait with it. A queue overflow (events the system had to drop)
    becomes one `Rescan` for every watch. Used by the watcher's thread alone.
*/
class FileEventDecoder
{
public:
    /** How long the first half of a rename waits for the second before it counts as a delete. */
    static constexpr int moveWaitMs = 50;

    /** Decodes the events of one read, received at `nowMs`; appends the events that are ready. */
    void decode (const void* data, size_t size, int64_t nowMs, std::vector<FileEvent>& ready);

    /** Lets first halves that waited long enough count as deletes; appends the events that are ready. */
    void expire (int64_t nowMs, std::vector<FileEvent>& ready);

    /** Milliseconds until the next waiting half expires; -1 when none waits. */
    int getMillisecondsUntilExpiry (int64_t nowMs) const;

private:
    struct Entry
    {
        FileEvent event;
        bool waitingForPair = false;
        uint32_t cookie = 0;
        int64_t since = 0;
    };

    void takeReady (std::vector<FileEvent>& ready);

    std::deque<Entry> entries;
};
} // namespace efsw
