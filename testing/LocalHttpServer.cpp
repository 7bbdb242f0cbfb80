#include "testing/LocalHttpServer.h"

#include <cerrno>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>

namespace quelbrane_testing
{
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
    EXPECT_TRUE (listener.createListener (0, "127.0.0.1"));
    port = listener.getBoundPort();
    thread = std::thread ([this] { run(); });
}

LocalHttpServer::~LocalHttpServer()
{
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

void LocalHttpServer::release()
{
    released = true;
}

void LocalHttpServer::queueReplies (std::vector<Reply> replies)
{
    std::lock_guard guard (lock);
    queuedReplies.insert (queuedReplies.end(), replies.begin(), replies.end());
}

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
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection != nullptr)
            serve (*connection);
    }
}

void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    juce::MemoryBlock received;
    int headerEnd = -1;
    int contentLength = 0;
    char buffer[4096];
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
        auto text = received.toString();
        if (headerEnd < 0 && (headerEnd = text.indexOf ("\r\n\r\n")) >= 0)
            for (auto& line : juce::StringArray::fromLines (text.substring (0, headerEnd)))
                if (line.startsWithIgnoreCase ("Content-Length:"))
                    contentLength = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
        if (headerEnd >= 0 && (int) received.getSize() >= headerEnd + 4 + contentLength)
            break;
    }
    if (headerEnd < 0)
        return;

    auto text = received.toString();
    auto lines = juce::StringArray::fromLines (text.substring (0, headerEnd));
    Request request;
    request.method = lines[0].upToFirstOccurrenceOf (" ", false, false);
    request.path = lines[0].fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
    for (int i = 1; i < lines.size(); ++i)
        request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(), lines[i].fromFirstOccurrenceOf (":", false, false).trim());
    request.body = text.substring (headerEnd + 4);

    Answer how;
    int code;
    juce::String body;
    Reply scripted;
    juce::MemoryBlock bytes;
    {
        std::lock_guard guard (lock);
        requests.push_back (request);
        how = answer;
        code = statusCode;
        if (! queuedReplies.empty())
        {
            scripted = queuedReplies.front();
            how = scripted.how;
            code = scripted.statusCode;
            body = scripted.body;
            bytes = scripted.bytes;
            queuedReplies.pop_front();
        }
    }
    arrived.notify_all();

    if (how == Answer::holdUntilReleased)
    {
        while (! released)
            connection.waitUntilReady (true, 50);
        // A released request gets the answer set by then.
        std::lock_guard guard (lock);
        how = answer == Answer::holdUntilReleased ? Answer::closeWithoutReply : answer;
        code = statusCode;
    }
    if (how == Answer::endlessBody)
        sendEndlessBody (connection);
    if (how == Answer::resource)
        sendResource (connection, request, scripted);
    if (how == Answer::status)
    {
        if (bytes.isEmpty())
            bytes.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
        const juce::String head = "HTTP/1.1 " + juce::String (code) + " Status\r\nContent-Length: "
                                  + juce::String ((int) bytes.getSize()) + "\r\nConnection: close\r\n\r\n";
        connection.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
        connection.write (bytes.getData(), (int) bytes.getSize());
    }
    connection.close();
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
        if (connection.waitUntilReady (true, 10) > 0 && ::recv (connection.getRawSocketHandle(), &closed, 1, MSG_DONTWAIT) == 0)
            sending = false;
    }
}

void LocalHttpServer::sendResource (juce::StreamingSocket& connection, const Request& request, const Reply& reply)
{
    const std::string data = reply.bytes.isEmpty() ? std::string (reply.body.toRawUTF8(), reply.body.getNumBytesAsUTF8())
                                                   : std::string (static_cast<const char*> (reply.bytes.getData()), reply.bytes.getSize());
    const auto total = (int64_t) data.size();
    int64_t first = 0;
    const auto range = request.headers.getValue ("Range", {});
    const bool ranged = reply.honourRange && range.startsWith ("bytes=") && range.endsWithChar ('-');
    if (ranged)
        first = juce::jlimit<int64_t> (0, total, range.substring (6).dropLastCharacters (1).getLargeIntValue());

    std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    // Led by a header nobody reads, as real servers lead with Date or Server: JUCE's
    // curl stream loses the first header line after the status.
    head += "Server: LocalHttpServer\r\n";
    if (ranged)
        head += "Content-Range: bytes " + std::to_string (first) + "-" + std::to_string (total - 1) + "/" + std::to_string (total) + "\r\n";
    if (reply.announceLength)
        head += "Content-Length: " + std::to_string (reply.announcedLength >= 0 ? reply.announcedLength : total - first) + "\r\n";
    head += "Connection: close\r\n\r\n";

    auto sendAll = [&] (const char* bytes, size_t size)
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
            bytes += sent;
            size -= (size_t) sent;
        }
        return true;
    };
    auto length = total - first;
    if (reply.cutAfter >= 0)
        length = std::min (length, reply.cutAfter);
    if (sendAll (head.data(), head.size()))
        sendAll (data.data() + first, (size_t) length);
}
} // namespace quelbrane_testing
