/*
 * Checks the local test server by sending it real HTTP requests through juce::URL. Each test
 * starts its own server, sets up what it answers, calls `fetch` on its address and then compares
 * the returned text, the response headers or the request the server recorded. A handler takes
 * precedence over queued replies, so a test that uses both must remove the handler before the
 * queue is reached.
 */
#include "testing/LocalHttpServer.h"

#include <gtest/gtest.h>

namespace quelbrane_testing
{
namespace
{
// An empty `post` makes a GET. A connection that fails and a reply without a body both come back
// as an empty string.
juce::String fetch (const juce::String& address, const juce::String& post = {}, juce::StringPairArray* headers = nullptr)
{
    auto url = juce::URL (address);
    if (post.isNotEmpty())
        url = url.withPOSTData (post);
    auto stream = url.createInputStream (juce::URL::InputStreamOptions (post.isNotEmpty() ? juce::URL::ParameterHandling::inPostData
                                                                                          : juce::URL::ParameterHandling::inAddress)
                                             .withConnectionTimeoutMs (5000)
                                             .withResponseHeaders (headers));
    return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
}

TEST (LocalHttpServerTest, AHandlerAnswersEveryRequestAheadOfTheScriptedAnswers)
{
    LocalHttpServer server;
    server.queueReplies ({ LocalHttpServer::Reply::status (200, "queued") });
    server.setHandler ([] (const LocalHttpServer::Request& r) {
        return LocalHttpServer::Reply::status (200, r.method + " " + r.pathOnly() + " " + r.target + " " + r.body);
    });
    EXPECT_EQ (fetch (server.getAddress() + "/a/b?x=1"), "GET /a/b /a/b?x=1 ");
    EXPECT_EQ (fetch (server.getAddress() + "/post", "k=v"), "POST /post /post k=v");
    // The two fetches above went to the handler and used up nothing from the queue, so the third
    // one still finds the reply queued at the start.
    server.setHandler ({});
    EXPECT_EQ (fetch (server.getAddress() + "/again"), "queued") << "without the handler the queue answers again";
}

TEST (LocalHttpServerTest, RecordsTheRawBodyAndTheHeaderLinesInOrder)
{
    LocalHttpServer server;
    server.answerWith (LocalHttpServer::Answer::status, 204);
    // Three characters but five bytes in UTF-8: the header expected below is `Content-length: 5`,
    // and a count of characters would give 3.
    const juce::String body = juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9");
    fetch (server.getAddress() + "/up", body);
    const auto request = server.waitForRequests (1).at (0);
    EXPECT_EQ (request.bodyBytes, juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()));
    EXPECT_EQ (request.body, body);
    EXPECT_GE (request.headerLines.size(), 2);
    EXPECT_TRUE (request.headerLines.contains ("Content-length: " + juce::String ((int) body.getNumBytesAsUTF8())));
}

TEST (LocalHttpServerTest, SendsExtraHeaderLinesAndAnswersASlowReplyInTheEnd)
{
    LocalHttpServer server;
    auto reply = LocalHttpServer::Reply::status (200, "late");
    reply.headers.add ("X-One: 1");
    reply.headers.add ("Content-Type: text/plain");
    // Well under the 5000 ms timeout in `fetch`, so the client is still waiting when the reply
    // comes.
    reply.delayMs = 300;
    server.queueReplies ({ reply });
    juce::StringPairArray headers;
    EXPECT_EQ (fetch (server.getAddress() + "/slow", {}, &headers), "late");
    EXPECT_EQ (headers.getValue ("X-One", {}), "1");
    EXPECT_EQ (headers.getValue ("Content-Type", {}), "text/plain");
}
} // namespace
} // namespace quelbrane_testing
