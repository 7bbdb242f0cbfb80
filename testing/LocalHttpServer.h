#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quelbrane_testing
{
/** A small HTTP server on 127.0.0.1 at a port the system picks, for tests that
    send requests. It records each request and answers as told. */
class LocalHttpServer
{
public:
    enum class Answer
    {
        status,            // a status line with `statusCode` and an empty body
        closeWithoutReply, // no status at all
        holdUntilReleased, // keeps the connection open until `release`, then answers as set by then
        endlessBody,       // status 200 and a body that does not end, sent a little at a time until the client goes
        resource           // `body` served as a file: a "Range: bytes=N-" request gets 206 and the rest from N
    };

    /** One scripted answer: how, the status, and for `Answer::status` a body. */
    struct Reply
    {
        Answer how = Answer::status;
        int statusCode = 200;
        juce::String body;
        // For Answer::resource: faults of real servers.
        bool honourRange = true;        // false: every request gets 200 and the whole body
        bool announceLength = true;     // false: no Content-Length, the body ends with the connection
        int64_t announcedLength = -1;   // when >= 0, the Content-Length sent instead of the true one
        int64_t cutAfter = -1;          // when >= 0, the connection closes after this many body bytes
        /** When not empty, sent (or served as the resource) instead of `body`: binary bodies. */
        juce::MemoryBlock bytes;
        /** Extra response header lines ("Location: /next", "Content-Type: text/plain"),
            sent after the status line and a leading Server line. For `Answer::status` and
            `Answer::resource`. */
        juce::StringArray headers;
        /** When > 0, the server sends nothing for this long after reading the request:
            a slow or stalled server. */
        int delayMs = 0;

        /** A connection closed without any answer. */
        static Reply closing()
        {
            Reply reply;
            reply.how = Answer::closeWithoutReply;
            return reply;
        }

        /** A plain answer: the status line and the body. */
        static Reply status (int code, const juce::String& text)
        {
            Reply reply;
            reply.statusCode = code;
            reply.body = text;
            return reply;
        }

        /** A redirect to `location` with the given 3xx status. */
        static Reply redirect (const juce::String& location, int code = 302)
        {
            auto reply = status (code, {});
            reply.headers.add ("Location: " + location);
            return reply;
        }

        /** `bytes` served as a resource (ranges honoured unless told otherwise). */
        static Reply resource (const juce::MemoryBlock& data)
        {
            Reply reply;
            reply.how = Answer::resource;
            reply.bytes = data;
            return reply;
        }
    };

    /** A connection that opened with a TLS handshake is recorded with this method and closed. */
    static constexpr const char* tlsHandshakeMethod = "TLS";

    struct Request
    {
        /** `path` is the request line's target as sent, with its query; `target` is the
            same text, and `pathOnly()` the part before any "?". */
        juce::String method, path, target, body;
        juce::StringPairArray headers;
        /** The body exactly as received (binary bodies, byte-exact checks). */
        juce::MemoryBlock bodyBytes;
        /** The header block as received, one line each, in order (repeated headers show twice). */
        juce::StringArray headerLines;
        juce::String pathOnly() const { return target.upToFirstOccurrenceOf ("?", false, false); }
        /** The form fields of the body, in order. */
        juce::StringPairArray form() const;
    };

    LocalHttpServer();
    ~LocalHttpServer();

    juce::String getAddress() const { return "http://127.0.0.1:" + juce::String (port); }

    void answerWith (Answer a, int statusCode = 200);
    void release();
    /** The next requests get these answers, one each, in order; later ones get
        the standing answer of `answerWith`. */
    void queueReplies (std::vector<Reply> replies);
    /** When set, every request is answered by the handler (called on the server's thread),
        ahead of queued and standing answers: tests serve a whole fake service by routing
        on method and path. An empty function goes back to the scripted answers. */
    void setHandler (std::function<Reply (const Request&)> handler);

    /** Waits (bounded) until this many requests have come; the requests so far. */
    std::vector<Request> waitForRequests (size_t count);
    std::vector<Request> getRequests();

private:
    void run();
    void serve (juce::StreamingSocket& connection);
    void sendEndlessBody (juce::StreamingSocket& connection);
    void sendResource (juce::StreamingSocket& connection, const Request& request, const Reply& reply);
    bool sendAll (juce::StreamingSocket& connection, const char* bytes, size_t size);
    void waitBeforeAnswer (int delayMs);

    static constexpr char tlsHandshakeRecord = 0x16;

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> shouldExit { false };
    std::atomic<bool> released { false };
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Request> requests;
    std::deque<Reply> queuedReplies;
    std::function<Reply (const Request&)> handler;
    Answer answer = Answer::status;
    int statusCode = 200;
    std::thread thread;
};
} // namespace quelbrane_testing
