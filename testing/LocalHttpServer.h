#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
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
        endlessBody        // status 200 and a body that does not end, sent a little at a time until the client goes
    };

    /** One scripted answer: how, the status, and for `Answer::status` a body. */
    struct Reply
    {
        Answer how = Answer::status;
        int statusCode = 200;
        juce::String body;
        /** When not empty, sent as the body instead of `body` (for binary bodies). */
        juce::MemoryBlock bytes;
    };

    /** A connection that opened with a TLS handshake is recorded with this method and closed. */
    static constexpr const char* tlsHandshakeMethod = "TLS";

    struct Request
    {
        juce::String method, path, body;
        juce::StringPairArray headers;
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

    /** Waits (bounded) until this many requests have come; the requests so far. */
    std::vector<Request> waitForRequests (size_t count);
    std::vector<Request> getRequests();

private:
    void run();
    void serve (juce::StreamingSocket& connection);
    void sendEndlessBody (juce::StreamingSocket& connection);

    static constexpr char tlsHandshakeRecord = 0x16;

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> shouldExit { false };
    std::atomic<bool> released { false };
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Request> requests;
    std::deque<Reply> queuedReplies;
    Answer answer = Answer::status;
    int statusCode = 200;
    std::thread thread;
};
} // namespace quelbrane_testing
