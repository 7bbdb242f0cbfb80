/*
 * Turns raw inotify records into an ordered queue of file events and hands out those that are
 * settled. Decoding appends to the queue, and a rename's second half looks there for its first by
 * cookie. Both decoding and expiry end by releasing entries from the front, up to the first one
 * still waiting for its pair.
 */
#include "framework/services/FileEventDecoder.h"

#include <sys/inotify.h>

#include <algorithm>
#include <cstring>

namespace efsw
{
void FileEventDecoder::decode (const void* data, size_t size, int64_t nowMs, std::vector<FileEvent>& ready)
{
    const auto* bytes = static_cast<const char*> (data);
    for (size_t offset = 0; offset + sizeof (inotify_event) <= size;)
    {
        inotify_event event;
        // Copied out because the byte buffer promises no alignment for the struct.
        std::memcpy (&event, bytes + offset, sizeof (event));
        const char* nameStart = bytes + offset + sizeof (inotify_event);
        offset += sizeof (inotify_event) + event.len;
        if (offset > size)
            break;
        // The kernel pads names with zero bytes, so event.len can exceed the real length.
        const std::string name = event.len > 0 ? std::string (nameStart, strnlen (nameStart, event.len)) : std::string();

        if ((event.mask & IN_Q_OVERFLOW) != 0)
        {
            // Whatever was lost may have been the other halves: the waiting ones
            // count as deletes, and the rescan puts every listener right.
            for (auto& e : entries)
                e.waitingForPair = false;
            entries.push_back ({ { -1, {}, Rescan, {} } });
        }
        else if ((event.mask & IN_IGNORED) != 0)
            entries.push_back ({ { event.wd, {}, Delete, {}, true } });
        else if ((event.mask & IN_CREATE) != 0)
            entries.push_back ({ { event.wd, name, Add, {} } });
        else if ((event.mask & IN_DELETE) != 0)
            entries.push_back ({ { event.wd, name, Delete, {} } });
        else if ((event.mask & IN_MODIFY) != 0)
            entries.push_back ({ { event.wd, name, Modified, {} } });
        else if ((event.mask & IN_MOVED_FROM) != 0)
            entries.push_back ({ { event.wd, name, Delete, {} }, true, event.cookie, nowMs });
        else if ((event.mask & IN_MOVED_TO) != 0)
        {
            // The cookie by value: clang refuses to capture a struct with a flexible array member.
            auto from = std::find_if (entries.begin(), entries.end(), [cookie = event.cookie] (const Entry& e) {
                return e.waitingForPair && e.cookie == cookie;
            });
            if (from == entries.end())
                entries.push_back ({ { event.wd, name, Add, {} } });
            else if (from->event.watchId == event.wd)
            {
                // The first half's entry becomes the move, keeping its place in the order. The new
                // event is built before the assignment, so the old name is still there to copy.
                from->event = { event.wd, name, Moved, from->event.filename };
                from->waitingForPair = false;
            }
            else
            {
                from->waitingForPair = false; // a delete where it left, an add where it arrived
                entries.push_back ({ { event.wd, name, Add, {} } });
            }
        }
    }
    // Expiry comes after the whole read, so a second half in this read still finds its first,
    // however late.
    expire (nowMs, ready);
}

void FileEventDecoder::expire (int64_t nowMs, std::vector<FileEvent>& ready)
{
    for (auto& e : entries)
        if (e.waitingForPair && nowMs - e.since >= moveWaitMs)
            e.waitingForPair = false; // moved out of the watched folders: it left them
    takeReady (ready);
}

int FileEventDecoder::getMillisecondsUntilExpiry (int64_t nowMs) const
{
    int64_t soonest = -1;
    for (auto& e : entries)
        if (e.waitingForPair)
        {
            // With since 1000 and now 1030, 20 ms are left. An overdue half gives 0, as a negative
            // value would read as none waiting.
            const int64_t left = std::max<int64_t> (0, e.since + moveWaitMs - nowMs);
            soonest = soonest < 0 ? left : std::min (soonest, left);
        }
    return (int) soonest;
}

void FileEventDecoder::takeReady (std::vector<FileEvent>& ready)
{
    // A waiting front entry holds back even settled ones behind it, which keeps events in order.
    while (! entries.empty() && ! entries.front().waitingForPair)
    {
        ready.push_back (std::move (entries.front().event));
        entries.pop_front();
    }
}
} // namespace efsw
