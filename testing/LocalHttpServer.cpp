#include "testing/LocalHttpServer.h"

#include <cerrno>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

namespace quelbrane_testing
{
// Pairs are split before unescaping, so an escaped "&" or "=" stays inside its value. "+" becomes
// a space before the escapes are resolved: "a+b%2Bc" reads "a b+c". A pair without "=" is a name
// with an empty value, and of a repeated name the last value stays.
juce::StringPairArray LocalHttpServer::Request::form() const
{
    juce::StringPairArray fields (false);
    for (auto& pair : juce::StringArray::fromTokens (body, "&", ""))
        fields.set (juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false).replace ("+", " ")),
                    juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false).replace ("+", " ")));
    return fields;
}

LocalHttpServer::LocalHttpServer()
{
    // Port 0 lets the system choose a free port, so the real number can be asked for only after
    // this call. The thread starts last, because run uses the listener at once.
    EXPECT_TRUE (listener.createListener (0, "127.0.0.1"));
    port = listener.getBoundPort();
    thread = std::thread ([this] { run(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // Both flags are set before the join: shouldExit ends the loops that read and send, released
    // ends the wait of a held request. Without them the join could wait for ever.
    shouldExit = true;
    released = true;
    listener.close();
    thread.join();
}

void LocalHttpServer::answerWith (Answer a, int code)
{
    std::lock_guard guard (lock);
    answer = a;
    statusCode = code;
}

// Call answerWith first: a held request reads the standing answer only once it is released, and is
// closed without a reply if that still says hold.
void LocalHttpServer::release()
{
    released = true;
}

// Adds to the end of the queue, and each request takes one from the front. While a handler is set
// the queue is left untouched.
void LocalHttpServer::queueReplies (std::vector<Reply> replies)
{
    std::lock_guard guard (lock);
    queuedReplies.insert (queuedReplies.end(), replies.begin(), replies.end());
}

// Gives up after 20 seconds and returns what has arrived by then, so the caller must check the
// size of the result.
std::vector<LocalHttpServer::Request> LocalHttpServer::waitForRequests (size_t count)
{
    std::unique_lock guard (lock);
    arrived.wait_for (guard, std::chrono::seconds (20), [&] { return requests.size() >= count; });
    return requests;
}

std::vector<LocalHttpServer::Request> LocalHttpServer::getRequests()
{
    std::lock_guard guard (lock);
    return requests;
}

void LocalHttpServer::run()
{
    while (! shouldExit)
    {
        // Short waits, so that the destructor's request to stop is seen quickly.
        if (listener.waitUntilReady (true, 100) <= 0)
            continue;
        // serve runs on this same thread, so the next client isn't accepted until this one has
        // been answered.
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection != nullptr)
            serve (*connection);
    }
}

// serve works on a copy taken under the lock, so a call already under way finishes with the old
// handler even after this returns.
void LocalHttpServer::setHandler (std::function<Reply (const Request&)> newHandler)
{
    std::lock_guard guard (lock);
    handler = std::move (newHandler);
}

// Reads until the header block and the announced body are there, then records, then answers. A
// client that closes before that leaves no record.
void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    juce::MemoryBlock received;
    int headerEnd = -1;
    int contentLength = 0;
    bool continueSent = false;
    char buffer[4096];
    // The header block is found in the raw bytes: a binary body is no valid text.
    auto findHeaderEnd = [&received]
    {
        // Returns the offset of the blank line's first byte, or -1 while it hasn't arrived. "GET /
        // HTTP/1.1" followed by the blank line gives 14, and the body starts at 18. Everything
        // received is searched again each time, since the four bytes may be split between two
        // reads.
        const auto* data = static_cast<const char*> (received.getData());
        for (size_t i = 0; i + 3 < received.getSize(); ++i)
            if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n')
                return (int) i;
        return -1;
    };
    while (! shouldExit)
    {
        if (connection.waitUntilReady (true, 100) <= 0)
            continue;
        auto n = connection.read (buffer, sizeof (buffer), false);
        if (n <= 0)
            return;
        received.append (buffer, (size_t) n);
        if (received[0] == tlsHandshakeRecord)
        {
            // A TLS client: recorded, and refused at once rather than left waiting.
            Request request;
            request.method = tlsHandshakeMethod;
            {
                std::lock_guard guard (lock);
                requests.push_back (request);
            }
            arrived.notify_all();
            connection.close();
            return;
        }
        // Runs once, when the end of the headers first shows up. Without a Content-Length the
        // length stays 0 and the request is complete here.
        if (headerEnd < 0 && (headerEnd = findHeaderEnd()) >= 0)
            for (auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (static_cast<const char*> (received.getData()), headerEnd)))
            {
                if (line.startsWithIgnoreCase ("Content-Length:"))
                    contentLength = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
                // A client that waits for leave to send its body gets it at once.
                if (line.startsWithIgnoreCase ("Expect:") && line.containsIgnoreCase ("100-continue") && ! continueSent)
                {
                    const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
                    continueSent = sendAll (connection, goOn.data(), goOn.size());
                }
            }
        // The 4 is the length of the "\r\n\r\n" that ends the headers.
        if (headerEnd >= 0 && (int) received.getSize() >= headerEnd + 4 + contentLength)
            break;
    }
    if (headerEnd < 0)
        return;

    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (static_cast<const char*> (received.getData()), headerEnd));
    Request request;
    request.method = lines[0].upToFirstOccurrenceOf (" ", false, false);
    // Still contains the query: "POST /token?x=1 HTTP/1.1" gives "/token?x=1".
    request.path = lines[0].fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
    request.target = request.path;
    for (int i = 1; i < lines.size(); ++i)
    {
        // headerLines keeps each line as it came, whereas `headers` holds one value per name, the
        // last one. The split is at the first colon, so a port in a Host value survives.
        request.headerLines.add (lines[i]);
        request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(), lines[i].fromFirstOccurrenceOf (":", false, false).trim());
    }
    const auto bodyStart = (size_t) headerEnd + 4;
    // Drops bytes beyond the announced length, and takes just what is there when a shutdown ended
    // the reading early.
    request.bodyBytes.append (static_cast<const char*> (received.getData()) + bodyStart,
                              std::min ((size_t) contentLength, received.getSize() - bodyStart));
    request.body = request.bodyBytes.toString();

    Answer how;
    int code;
    juce::String body;
    Reply scripted;
    juce::MemoryBlock bytes;
    std::function<Reply (const Request&)> handlerNow;
    bool scriptedAnswer = false;
    {
        // Recording and choosing happen under one lock and before anything is sent, so a client
        // that has its answer can count on its request being in the record.
        std::lock_guard guard (lock);
        requests.push_back (request);
        how = answer;
        code = statusCode;
        handlerNow = handler;
        if (handlerNow == nullptr && ! queuedReplies.empty())
        {
            scripted = queuedReplies.front();
            queuedReplies.pop_front();
            scriptedAnswer = true;
        }
    }
    // Comes before the answer, so that a test can wait for a request that is being held.
    arrived.notify_all();
    // Called without the lock, so the handler may use members that take it, such as getRequests.
    if (handlerNow != nullptr)
    {
        scripted = handlerNow (request);
        scriptedAnswer = true;
    }
    if (scriptedAnswer)
    {
        how = scripted.how;
        code = scripted.statusCode;
        body = scripted.body;
        bytes = scripted.bytes;
    }
    waitBeforeAnswer (scripted.delayMs);

    if (how == Answer::holdUntilReleased)
    {
        while (! released)
            connection.waitUntilReady (true, 50);
        // A released request gets the answer set by then.
        std::lock_guard guard (lock);
        // Taken from the standing answer even if the hold came from a scripted reply.
        how = answer == Answer::holdUntilReleased ? Answer::closeWithoutReply : answer;
        code = statusCode;
    }
    // Answer::closeWithoutReply matches none of these branches and falls through to the close at
    // the end.
    if (how == Answer::endlessBody)
        sendEndlessBody (connection);
    if (how == Answer::resource)
        sendResource (connection, request, scripted);
    if (how == Answer::status)
    {
        // The reply's bytes win over its text. The length sent is counted in bytes, so "é" counts
        // as 2.
        if (bytes.isEmpty())
            bytes.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
        juce::String head = "HTTP/1.1 " + juce::String (code) + " Status\r\n";
        if (! scripted.headers.isEmpty())
        {
            // Led by a header nobody reads: JUCE's curl stream loses the first line after the status.
            head << "Server: LocalHttpServer\r\n";
            for (auto& line : scripted.headers)
                head << line << "\r\n";
        }
        head << "Content-Length: " << juce::String ((int) bytes.getSize()) << "\r\nConnection: close\r\n\r\n";
        if (sendAll (connection, head.toRawUTF8(), head.getNumBytesAsUTF8()))
            sendAll (connection, static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    connection.close();
}

// A delay of 25 ms is slept as 10, 10 and 5; zero or less returns at once.
void LocalHttpServer::waitBeforeAnswer (int delayMs)
{
    // In short steps, so that the destructor is not held up by a long delay.
    for (int waited = 0; waited < delayMs && ! shouldExit; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (std::min (10, delayMs - waited)));
}

// Returns true once everything has been handed to the socket. False means that the client is gone,
// that it took nothing for 5 seconds, or that the server is stopping.
bool LocalHttpServer::sendAll (juce::StreamingSocket& connection, const char* bytes, size_t size)
{
    // MSG_NOSIGNAL: a client that went away ends the reply instead of the process.
    while (size > 0)
    {
        const auto sent = ::send (connection.getRawSocketHandle(), bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            // The accepted socket does not block: a full send buffer means wait, not a cut.
            if (connection.waitUntilReady (false, 5000) <= 0 || shouldExit)
                return false;
            continue;
        }
        if (sent <= 0)
            return false;
        // send may take only part of the data, so the loop goes on with the rest.
        bytes += sent;
        size -= (size_t) sent;
    }
    return true;
}

void LocalHttpServer::sendEndlessBody (juce::StreamingSocket& connection)
{
    // No length: the body runs until the connection closes. The pace keeps a client
    // that reads it all from filling the memory within a test's time.
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    const std::string chunk (16 * 1024, 'x');
    bool sending = ::send (connection.getRawSocketHandle(), head.data(), head.size(), MSG_NOSIGNAL) == (ssize_t) head.size();
    while (sending && ! shouldExit)
    {
        // MSG_NOSIGNAL: a client that went away ends the loop instead of the process.
        sending = ::send (connection.getRawSocketHandle(), chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
        char closed;
        // recv returning 0 means the client has closed. The wait of up to 10 ms also sets the
        // pace: 16 KiB per round is about 1.6 MB a second.
        if (connection.waitUntilReady (true, 10) > 0 && ::recv (connection.getRawSocketHandle(), &closed, 1, MSG_DONTWAIT) == 0)
            sending = false;
    }
}

// Sends the whole data, or its tail when the client resumes a download. With 10 bytes and "Range:
// bytes=4-", the answer is 206 with "bytes 4-9/10" and a length of 6.
void LocalHttpServer::sendResource (juce::StreamingSocket& connection, const Request& request, const Reply& reply)
{
    const std::string data = reply.bytes.isEmpty() ? std::string (reply.body.toRawUTF8(), reply.body.getNumBytesAsUTF8())
                                                   : std::string (static_cast<const char*> (reply.bytes.getData()), reply.bytes.getSize());
    const auto total = (int64_t) data.size();
    int64_t first = 0;
    const auto range = request.headers.getValue ("Range", {});
    // Only the open form "bytes=N-" counts as a range; "bytes=0-99" gets the whole data with 200.
    const bool ranged = reply.honourRange && range.startsWith ("bytes=") && range.endsWithChar ('-');
    // The limit keeps the start within the data, so the pointer and length used for sending below
    // stay valid.
    if (ranged)
        first = juce::jlimit<int64_t> (0, total, range.substring (6).dropLastCharacters (1).getLargeIntValue());

    std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    // Led by a header nobody reads, as real servers lead with Date or Server: JUCE's
    // curl stream loses the first header line after the status.
    head += "Server: LocalHttpServer\r\n";
    for (auto& line : reply.headers)
        head += line.toStdString() + "\r\n";
    if (ranged)
        head += "Content-Range: bytes " + std::to_string (first) + "-" + std::to_string (total - 1) + "/" + std::to_string (total) + "\r\n";
    // An announcedLength of 0 or more is sent in place of the true length. With announceLength
    // off, the client learns the end of the body only from the close.
    if (reply.announceLength)
        head += "Content-Length: " + std::to_string (reply.announcedLength >= 0 ? reply.announcedLength : total - first) + "\r\n";
    head += "Connection: close\r\n\r\n";

    auto length = total - first;
    // Shortens what is sent but not what was announced: 10 bytes with cutAfter 5 announce 10 and
    // send 5, and the close in serve then leaves the client short.
    if (reply.cutAfter >= 0)
        length = std::min (length, reply.cutAfter);
    if (sendAll (connection, head.data(), head.size()))
        sendAll (connection, data.data() + first, (size_t) length);
}
} // namespace quelbrane_testing
