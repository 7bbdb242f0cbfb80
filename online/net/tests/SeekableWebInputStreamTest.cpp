/*
 * Checks a web stream that seeks by connecting again with a Range header. The fixture serves a
 * resource whose bytes depend on their position, so a read after a seek shows whether it came from
 * the right place. The tests follow the stream from its first connection, made in the constructor,
 * through seeks that succeed or are refused, and count or inspect the requests the server
 * recorded. Further tests cover reads during seeks, lengths that are huge or unknown, and the same
 * stream opened through `openStream`.
 */
#include "online/net/SeekableWebInputStream.h"

#include "online/net/HttpRequests.h"
#include "testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace remote_media
{
namespace
{
using quelbrane_testing::LocalHttpServer;
using Reply = LocalHttpServer::Reply;

/** A resource whose every byte tells its position: byte i is i * 7 mod 251. */
juce::MemoryBlock resourceBytes (size_t size)
{
    juce::MemoryBlock block (size);
    // The pattern repeats after 251 bytes, so two places look alike only when they lie a multiple
    // of 251 apart. Byte 1000 is 7000 mod 251 = 223, while byte 0 is 0. A longer resource starts
    // with the same bytes as a shorter one.
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) ((i * 7) % 251);
    return block;
}

// Copies the bytes and does not check the range: `from + count` must not exceed the block's size.
juce::MemoryBlock slice (const juce::MemoryBlock& block, size_t from, size_t count)
{
    return juce::MemoryBlock (static_cast<const char*> (block.getData()) + from, count);
}

// Makes a single read and shrinks the block to what arrived, so a short read fails a comparison
// instead of passing with unread bytes. A negative result counts as nothing read.
juce::MemoryBlock readBytes (juce::InputStream& stream, int count)
{
    juce::MemoryBlock block ((size_t) count);
    const auto n = stream.read (block.getData(), count);
    block.setSize ((size_t) juce::jmax (0, n));
    return block;
}

struct ServedResource : ::testing::Test
{
    // Must stay declared before `address`, whose initialiser asks the server for its address.
    LocalHttpServer server;
    const juce::MemoryBlock data = resourceBytes (5000);
    const juce::URL address { server.getAddress() + "/media.ogg" };

    void serve (bool honourRange = true)
    {
        auto reply = Reply::resource (data);
        reply.honourRange = honourRange;
        // The reply is captured by value because the handler goes on answering after `serve` has
        // returned. Calling `serve` again replaces the handler, which tests use to change the
        // server's behaviour midway.
        server.setHandler ([reply] (const LocalHttpServer::Request&) { return reply; });
    }

    // Empty when the request had no Range header, which is how a request for the whole resource is
    // recognised.
    juce::String rangeOf (size_t request) { return server.getRequests().at (request).headers.getValue ("Range", {}); }
};

TEST_F (ServedResource, OpensWithTheWholeLengthAndTheFirstRepliesHeaders)
{
    serve();
    juce::StringPairArray headers;
    SeekableWebInputStream stream (address, {}, &headers, 0);
    EXPECT_TRUE (stream.isConnected());
    EXPECT_EQ (stream.getTotalLength(), 5000);
    EXPECT_EQ (stream.getStatusCode(), 200);
    EXPECT_EQ (headers.getValue ("Content-Length", {}), "5000");
    EXPECT_EQ (stream.getPosition(), 0);
    EXPECT_EQ (readBytes (stream, 100), slice (data, 0, 100));
    EXPECT_TRUE (rangeOf (0).isEmpty());
}

TEST_F (ServedResource, SeekingToTheCurrentPositionMakesNoRequest)
{
    serve();
    SeekableWebInputStream stream (address, {}, nullptr, 0);
    EXPECT_TRUE (stream.setPosition (0));
    readBytes (stream, 300);
    EXPECT_TRUE (stream.setPosition (300));
    // The one request is the constructor's. Both seeks went to where the stream already stood, at
    // 0 and then at 300 after the read.
    EXPECT_EQ (server.getRequests().size(), 1u);
    EXPECT_EQ (readBytes (stream, 10), slice (data, 300, 10));
}

TEST_F (ServedResource, ASeekSendsTheExtraHeadersThenTheRange)
{
    serve();
    const struct
    {
        // Callers may or may not end their header text with a line break; the Range line must
        // follow on a line of its own either way.
        juce::String extraHeaders;
        juce::StringArray expectedLines;
    } cases[] = {
        { "X-Test: 1", { "X-Test: 1", "Range: bytes=1000-" } },
        { "X-Test: 1\r\n", { "X-Test: 1", "Range: bytes=1000-" } },
        { "X-A: a\r\nX-B: b", { "X-A: a", "X-B: b", "Range: bytes=1000-" } },
        { {}, { "Range: bytes=1000-" } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.extraHeaders);
        // The server is shared by all cases and keeps its old requests, so each case counts from
        // here: one request for the constructor and one for the seek.
        const auto before = server.getRequests().size();
        SeekableWebInputStream stream (address, c.extraHeaders, nullptr, 0);
        ASSERT_TRUE (stream.setPosition (1000));
        const auto requests = server.getRequests();
        ASSERT_EQ (requests.size(), before + 2);
        const auto& lines = requests.back().headerLines;
        const auto first = lines.indexOf (c.expectedLines[0]);
        ASSERT_GE (first, 0) << lines.joinIntoString ("|");
        for (int i = 0; i < c.expectedLines.size(); ++i)
            EXPECT_EQ (lines[first + i], c.expectedLines[i]) << "in order, with no empty line between";
        EXPECT_FALSE (requests[before].headers.containsKey ("Range")) << "the first connection asks for the whole resource";
        // An empty line ends the headers in HTTP, so one in the middle would turn the Range line
        // into body data.
        EXPECT_FALSE (lines.contains ({}));
    }
}

TEST_F (ServedResource, AfterASeekPositionsAreWholeResourcePositionsWhetherOrNotTheServerHonoursRanges)
{
    // With ranges the reply starts at byte 1000. Without them it is a 200 that starts at byte 0,
    // and the stream must get past the first 1000 bytes itself to give the same result.
    for (bool honourRange : { true, false })
    {
        SCOPED_TRACE (honourRange ? "206" : "200");
        serve (honourRange);
        SeekableWebInputStream stream (address, {}, nullptr, 0);
        ASSERT_TRUE (stream.setPosition (1000));
        EXPECT_EQ (stream.getPosition(), 1000);
        EXPECT_EQ (readBytes (stream, 10), slice (data, 1000, 10));
        EXPECT_EQ (stream.getPosition(), 1010);
        ASSERT_TRUE (stream.setPosition (20)) << "backwards too";
        EXPECT_EQ (readBytes (stream, 5), slice (data, 20, 5));
        EXPECT_EQ (stream.getPosition(), 25);
        EXPECT_EQ (stream.getTotalLength(), 5000) << "the length never changes";
    }
}

TEST_F (ServedResource, AReadNearTheEndAsksForNoMoreThanTheRemainingLength)
{
    // The reconnection would give more than the resource holds: the first length caps it.
    const auto longer = resourceBytes (8000);
    // The first connection announces 5000 bytes, and the one made by the seek offers a resource of
    // 8000.
    server.setHandler ([&] (const LocalHttpServer::Request& r) {
        if (r.headers.getValue ("Range", {}).isEmpty())
            return Reply::resource (data);
        auto reply = Reply::resource (longer);
        return reply;
    });
    SeekableWebInputStream stream (address, {}, nullptr, 0);
    ASSERT_TRUE (stream.setPosition (4990));
    // Of the 100 bytes asked for, only 5000 - 4990 = 10 may be delivered, although the server has
    // more to give.
    EXPECT_EQ (readBytes (stream, 100), slice (longer, 4990, 10));
    EXPECT_EQ (stream.getPosition(), 5000);
    // At position 5000 nothing remains, so the result is 0. The temporary block lives until the
    // end of the full expression, long enough for the read.
    EXPECT_EQ (stream.read (juce::MemoryBlock (10).getData(), 10), 0);
    EXPECT_TRUE (stream.isExhausted()) << "a reader that loops until the end stops there";
}

/** A reply to the seek's range request that cannot be the resource from the position. */
struct RefusedRange
{
    const char* name;
    std::function<Reply (const juce::MemoryBlock& data)> reply;
};

TEST_F (ServedResource, AReplyThatIsNotTheResourceFromThePositionLeavesTheStreamUnconnected)
{
    // Builds the reply functions for the table. The code and header are captured by value because
    // the returned function is called after this one has ended.
    auto statusWith = [] (int code, juce::String header) {
        return [code, header] (const juce::MemoryBlock& data) {
            auto reply = Reply::status (code, {});
            // Only the first 100 bytes, so the plain 200 case cannot reach position 1000.
            reply.bytes = slice (data, 0, 100);
            if (header.isNotEmpty())
                reply.headers.add (header);
            return reply;
        };
    };
    // The seek goes to 1000, so a 206 is acceptable only if its Content-Range starts there. The
    // cases give a start of 0, no range at all, and `x1000`, which is not a number.
    const RefusedRange cases[] = {
        { "no answer", [] (const juce::MemoryBlock&) { return Reply::closing(); } },
        { "not found", statusWith (404, {}) },
        { "range not satisfiable", statusWith (416, "Content-Range: bytes */5000") },
        { "206 from elsewhere", statusWith (206, "Content-Range: bytes 0-99/5000") },
        { "206 without a range", statusWith (206, {}) },
        { "206 with a broken range", statusWith (206, "Content-Range: bytes x1000-1099/5000") },
        { "200 shorter than the position", statusWith (200, {}) },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setHandler ([&] (const LocalHttpServer::Request& r) {
            // The constructor's request has no Range header and gets the whole resource, so each
            // case starts connected and only the seek meets the bad reply.
            return r.headers.containsKey ("Range") ? c.reply (data) : Reply::resource (data);
        });
        SeekableWebInputStream stream (address, {}, nullptr, 0);
        ASSERT_TRUE (stream.isConnected());
        EXPECT_FALSE (stream.setPosition (1000));
        EXPECT_FALSE (stream.isConnected());
        EXPECT_TRUE (stream.isExhausted());
        EXPECT_EQ (stream.getPosition(), 0);
        EXPECT_EQ (stream.read (juce::MemoryBlock (10).getData(), 10), 0);

        // A later seek that works connects again.
        serve();
        // The unconnected stream already reports position 0, so the shortcut for a seek to the
        // current position must not apply here, or the stream would never connect again.
        ASSERT_TRUE (stream.setPosition (0)) << "position 0 of an unconnected stream is not the current one";
        EXPECT_EQ (readBytes (stream, 10), slice (data, 0, 10));
    }
}

TEST_F (ServedResource, AReadOnAnotherThreadSeesEitherTheOldOrTheNewConnectionWhole)
{
    serve();
    SeekableWebInputStream stream (address, {}, nullptr, 0);
    std::atomic<bool> seeking { true };
    std::atomic<int> bad { 0 };
    std::thread reader ([&] {
        char buffer[16];
        while (seeking)
            if (stream.read (buffer, (int) sizeof (buffer)) > (int) sizeof (buffer))
                ++bad;
    });
    // EXPECT rather than ASSERT: a return from here would destroy a thread that is still joinable,
    // which ends the program.
    for (juce::int64 position : { 4000, 10, 2500, 0, 4990 })
        EXPECT_TRUE (stream.setPosition (position)) << position;
    seeking = false;
    reader.join();
    EXPECT_EQ (bad.load(), 0);
    ASSERT_TRUE (stream.setPosition (1234));
    EXPECT_EQ (readBytes (stream, 8), slice (data, 1234, 8));
}

TEST_F (ServedResource, ANegativePositionIsRefusedWithoutARequest)
{
    serve();
    SeekableWebInputStream stream (address, {}, nullptr, 0);
    EXPECT_FALSE (stream.setPosition (-1));
    EXPECT_EQ (server.getRequests().size(), 1u);
    // Unlike a seek the server refuses, one that is invalid from the start keeps the existing
    // connection.
    EXPECT_TRUE (stream.isConnected());
}

TEST_F (ServedResource, PositionsAndTheLengthCapAreWideEnoughForResourcesOver2GiB)
{
    // Both numbers exceed 2147483647, the largest 32-bit signed value; cut to 32 bits, the
    // position would become -1294967296. They lie 10 apart, so 10 bytes remain after the seek.
    const juce::int64 total = 3000000010LL;
    const juce::int64 position = 3000000000LL;
    server.setHandler ([&] (const LocalHttpServer::Request& r) {
        if (! r.headers.containsKey ("Range"))
        {
            // Announces the whole length; the stream goes away before it is read.
            auto reply = Reply::resource (resourceBytes (4 * 1024 * 1024));
            reply.announcedLength = total;
            return reply;
        }
        EXPECT_EQ (r.headers.getValue ("Range", {}), "bytes=3000000000-");
        // Ten characters, to match the ten bytes from 3000000000 to 3000000009 that the
        // Content-Range names.
        auto reply = Reply::status (206, "0123456789");
        reply.headers.add ("Content-Range: bytes 3000000000-3000000009/3000000010");
        return reply;
    });
    SeekableWebInputStream stream (address, {}, nullptr, 0);
    EXPECT_EQ (stream.getTotalLength(), total);
    ASSERT_TRUE (stream.setPosition (position));
    EXPECT_EQ (stream.getPosition(), position);
    char buffer[100] = {};
    EXPECT_EQ (stream.read (buffer, 100), 10);
    EXPECT_EQ (juce::String (buffer, 10), "0123456789");
    EXPECT_EQ (stream.getPosition(), total);
}

TEST_F (ServedResource, WithoutATotalLengthAReadNeverAsksForMoreThanTheBuffer)
{
    auto reply = Reply::resource (data);
    // Without a length there is no remaining count to cap a read with, so the buffer size is the
    // only limit.
    reply.announceLength = false;
    server.setHandler ([reply] (const LocalHttpServer::Request&) { return reply; });
    SeekableWebInputStream stream (address, {}, nullptr, 0);
    EXPECT_LE (stream.getTotalLength(), 0);
    juce::MemoryBlock all;
    char buffer[64];
    // A read may give less than the 64 bytes asked for, so only the `n` bytes received are
    // appended, and the loop ends at the first result of 0 or less.
    for (int n; (n = stream.read (buffer, (int) sizeof (buffer))) > 0;)
    {
        EXPECT_LE (n, (int) sizeof (buffer));
        all.append (buffer, (size_t) n);
    }
    EXPECT_EQ (all, data);
    // Reading to the end does not rule out a later seek, even when the length was never known.
    ASSERT_TRUE (stream.setPosition (4000));
    EXPECT_EQ (readBytes (stream, 50), slice (data, 4000, 50));
}

TEST_F (ServedResource, TheFirstConnectionThatFailsLeavesAnUnconnectedStream)
{
    server.answerWith (LocalHttpServer::Answer::closeWithoutReply);
    SeekableWebInputStream stream (address, {}, nullptr, 0);
    EXPECT_FALSE (stream.isConnected());
    EXPECT_EQ (stream.getTotalLength(), 0);
    EXPECT_TRUE (stream.isExhausted());
    EXPECT_EQ (stream.getPosition(), 0);
    EXPECT_EQ (stream.read (juce::MemoryBlock (10).getData(), 10), 0);
}

TEST_F (ServedResource, OpenStreamOfKindOneGivesASeekableStreamOrNothing)
{
    serve();
    int status = 0;
    juce::StringPairArray headers;
    auto stream = openStream (address, seekableStream, 0, "X-Key: k", &status, &headers);
    ASSERT_NE (dynamic_cast<SeekableWebInputStream*> (stream.get()), nullptr);
    EXPECT_EQ (status, 200);
    EXPECT_EQ (headers.getValue ("Content-Length", {}), "5000");
    ASSERT_TRUE (stream->setPosition (4000));
    EXPECT_EQ (readBytes (*stream, 4), slice (data, 4000, 4));
    // The last request is the one the seek made, so this shows that the extra header is sent again
    // and not just on the first connection.
    EXPECT_EQ (server.getRequests().back().headers.getValue ("X-Key", {}), "k");

    // The handler has to go first, because it would answer ahead of the scripted answer set next.
    server.setHandler ({});
    server.answerWith (LocalHttpServer::Answer::closeWithoutReply);
    // A failed first connection gives a null pointer here, whereas the constructor used directly
    // leaves an unconnected stream object.
    EXPECT_EQ (openStream (address, seekableStream, 0, {}), nullptr);
}
} // namespace
} // namespace remote_media
