/*
 * Feeds hand-made inotify bytes to FileEventDecoder and compares the events it delivers. Each case
 * lists reads with their times; encode turns them into the system's layout, decode takes them one
 * after another, and a last expire releases move halves that waited too long. Times are plain
 * numbers passed in, so no test sleeps or touches a real folder. A separate test checks the exact
 * moment at which a waiting half expires.
 */
#include "framework/services/FileEventDecoder.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <cstring>
#include <vector>

namespace
{
using efsw::FileEvent;

/** One raw event as the system writes it: the header, then the name padded with zeros. */
struct Raw
{
    int wd;
    uint32_t mask;
    uint32_t cookie;
    std::string name;
};

std::vector<char> encode (const std::vector<Raw>& events)
{
    std::vector<char> bytes;
    for (auto& e : events)
    {
        // The length covers the name and its closing zero, rounded up to a multiple of 16. For "a"
        // that is (1 + 1 + 15) / 16 * 16 = 16, and for a name of 16 characters it is 32. An empty
        // name gets no bytes at all.
        const uint32_t length = e.name.empty() ? 0 : (uint32_t) ((e.name.size() + 1 + 15) / 16 * 16);
        inotify_event header {};
        header.wd = e.wd;
        header.mask = e.mask;
        header.cookie = e.cookie;
        header.len = length;
        // An offset and not a pointer, because the resize may move the buffer. The resize also
        // fills with zeros, which supplies the terminator and the padding after the name.
        const auto start = bytes.size();
        bytes.resize (start + sizeof (header) + length, 0);
        std::memcpy (bytes.data() + start, &header, sizeof (header));
        std::memcpy (bytes.data() + start + sizeof (header), e.name.data(), e.name.size());
    }
    return bytes;
}

/** One read of the descriptor, at a time in milliseconds. */
struct Read
{
    int64_t atMs;
    std::vector<Raw> events;
};

struct DecodeCase
{
    const char* name;
    std::vector<Read> reads;
    int64_t expireAtMs; // a last look for halves that waited long enough
    std::vector<FileEvent> expected;
};

// Lets a failing test print the name of its case.
std::ostream& operator<< (std::ostream& out, const DecodeCase& c)
{
    return out << c.name;
}

class FileEventDecoderTest : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P (FileEventDecoderTest, TurnsRawEventsIntoActionsInTheirOrder)
{
    // One decoder serves all reads of a case, so a half from one read can meet its partner in the
    // next, and the results gather in one list.
    efsw::FileEventDecoder decoder;
    std::vector<FileEvent> ready;
    for (auto& read : GetParam().reads)
    {
        auto bytes = encode (read.events);
        decoder.decode (bytes.data(), bytes.size(), read.atMs, ready);
    }
    decoder.expire (GetParam().expireAtMs, ready);
    EXPECT_EQ (ready, GetParam().expected);
}

constexpr int wait = efsw::FileEventDecoder::moveWaitMs;

// A shared cookie links the two halves of a move. Within one watch they become a single Moved
// event; across two watches, a Delete and an Add. A half without a partner is delivered as a
// Delete after the wait, or at once when an overflow follows, and events behind it are held back
// to keep the order.
INSTANTIATE_TEST_SUITE_P (
    Cases, FileEventDecoderTest,
    ::testing::Values (
        DecodeCase { "RenameInOneRead",
                     { { 0, { { 1, IN_MOVED_FROM, 7, "a" }, { 1, IN_MOVED_TO, 7, "b" } } } },
                     0,
                     { { 1, "b", efsw::Moved, "a" } } },
        DecodeCase { "RenameSplitOverTwoReads",
                     { { 0, { { 1, IN_CREATE, 0, "x" }, { 1, IN_MOVED_FROM, 7, "a" } } }, { 5, { { 1, IN_MOVED_TO, 7, "b" }, { 1, IN_MODIFY, 0, "b" } } } },
                     5,
                     { { 1, "x", efsw::Add, "" }, { 1, "b", efsw::Moved, "a" }, { 1, "b", efsw::Modified, "" } } },
        DecodeCase { "RenameBetweenTwoWatchesSplitOverTwoReads",
                     { { 0, { { 1, IN_MOVED_FROM, 9, "a" } } }, { 5, { { 2, IN_MOVED_TO, 9, "a" } } } },
                     5,
                     { { 1, "a", efsw::Delete, "" }, { 2, "a", efsw::Add, "" } } },
        DecodeCase { "HalfThatWaitedLongEnoughIsADelete",
                     { { 0, { { 1, IN_MOVED_FROM, 7, "a" } } } },
                     wait + 1,
                     { { 1, "a", efsw::Delete, "" } } },
        DecodeCase { "EventsAfterAWaitingHalfWaitWithIt",
                     { { 0, { { 1, IN_MOVED_FROM, 7, "a" }, { 1, IN_CREATE, 0, "a" } } } },
                     wait + 1,
                     { { 1, "a", efsw::Delete, "" }, { 1, "a", efsw::Add, "" } } },
        DecodeCase { "ArrivalFromOutsideIsAnAdd",
                     { { 0, { { 1, IN_MOVED_TO, 3, "in" } } } },
                     0,
                     { { 1, "in", efsw::Add, "" } } },
        DecodeCase { "OverflowIsARescanOfEveryWatchAfterWhatCameBefore",
                     { { 0, { { 1, IN_CREATE, 0, "x" }, { 1, IN_MOVED_FROM, 7, "a" }, { -1, IN_Q_OVERFLOW, 0, "" } } } },
                     0,
                     { { 1, "x", efsw::Add, "" }, { 1, "a", efsw::Delete, "" }, { -1, "", efsw::Rescan, "" } } },
        DecodeCase { "DroppedWatchIsNoted",
                     { { 0, { { 4, IN_DELETE, 0, "last" }, { 4, IN_IGNORED, 0, "" } } } },
                     0,
                     { { 4, "last", efsw::Delete, "" }, { 4, "", efsw::Delete, "", true } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (FileEventDecoderTiming, WaitingHalfHoldsBackUntilItExpires)
{
    efsw::FileEventDecoder decoder;
    std::vector<FileEvent> ready;
    auto bytes = encode ({ { 1, IN_MOVED_FROM, 7, "a" } });
    decoder.decode (bytes.data(), bytes.size(), 100, ready);
    EXPECT_TRUE (ready.empty());
    // The half arrived at 100, so at 110 it has used 10 ms of its wait.
    EXPECT_EQ (decoder.getMillisecondsUntilExpiry (110), wait - 10);

    // One millisecond early releases nothing, while the full wait does: the limit itself counts as
    // expired.
    decoder.expire (100 + wait - 1, ready);
    EXPECT_TRUE (ready.empty());
    decoder.expire (100 + wait, ready);
    EXPECT_EQ (ready, (std::vector<FileEvent> { { 1, "a", efsw::Delete, "" } }));
    // With no half waiting there is no time to report, and -1 says so.
    EXPECT_EQ (decoder.getMillisecondsUntilExpiry (200), -1);
}
} // namespace
