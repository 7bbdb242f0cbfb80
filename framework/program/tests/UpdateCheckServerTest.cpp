/*
 * Runs the update notifier against a local HTTP server and checks the form it posts, its retries,
 * its stop and its use of https. The requests run on the notifier's own thread, so the tests pump
 * the message loop until the presenter's log or the state of the thread changes. Where nothing may
 * be shown, they pump a little longer before they look at the log, so that a late message would
 * still be noticed.
 */
#include "UpdateCheckFixtures.h"
#include "testing/LocalHttpServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using program::UpdateNotifier;
using program::UpdatePresenter;
using quelbrane_testing::LocalHttpServer;
using quelbrane_testing::pumpUntil;
using update_check_testing::ProgramSettings;
using update_check_testing::RecordingPresenter;

namespace
{
// The texts are form-encoded as a reply carries them: "Faster+loops" must come out as "Faster
// loops", and the version 2.1.0.1.2 is shown as "2.1.0 Beta2".
const juce::String offerReply = "<reply><update><version>2.1.0.1.2</version><description>Faster+loops</description>"
                                "<link>https%3A%2F%2Fupdates.example.com%2Fget</link></update></reply>";

/** A notifier that asks the local server, over plain http as only tests may. */
struct LocalCheck
{
    explicit LocalCheck (LocalHttpServer& server, ProgramSettings* settings = nullptr)
        : notifier (settings != nullptr ? &settings->manager : nullptr,
                    server.getAddress().fromFirstOccurrenceOf ("://", false, false),
                    std::make_unique<RecordingPresenter> (log))
    {
        notifier.allowPlainHttpForTesting();
        // No pause between tries, so that the retry tests do not spend their time waiting.
        notifier.setRetryPause (0);
    }

    ~LocalCheck() { notifier.stop (-1); }

    // Declared before the notifier and so destroyed after it, because the presenter inside the
    // notifier writes to this log.
    RecordingPresenter::Log log;
    UpdateNotifier notifier;
};
} // namespace

TEST (UpdateCheckServer, PostsTheFormAndForgetsTheOfferedVersion)
{
    LocalHttpServer server;
    server.queueReplies ({ LocalHttpServer::Reply::status (200, offerReply) });
    ProgramSettings settings;
    LocalCheck check (server, &settings);
    // Set before the start, since the presenter reads the answer at the moment the offer is made.
    check.log.answer = UpdatePresenter::forget;

    ASSERT_TRUE (check.notifier.start ("ABC", "2.0.3.3"));
    auto requests = server.waitForRequests (1);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/request.php");
    EXPECT_TRUE (requests[0].headers["Content-Type"].startsWith ("application/x-www-form-urlencoded"));
    const auto form = requests[0].form();
    // Comparing the whole key list also fails on an additional field or a changed order.
    EXPECT_EQ (form.getAllKeys(), juce::StringArray ({ "action", "applicationId", "version" }));
    EXPECT_EQ (form["action"], "version");
    EXPECT_EQ (form["applicationId"], "ABC");
    EXPECT_EQ (form["version"], "2.0.3.3");

    ASSERT_TRUE (pumpUntil ([&] { return ! check.log.events.empty(); }));
    EXPECT_EQ (check.log.events, std::vector<juce::String> { "offer: 2.1.0 Beta2 update available / Faster loops" });
    // The stored entry is the application identifier directly followed by the version: "ABC" and
    // "2.1.0.1.2" give "ABC2.1.0.1.2".
    EXPECT_EQ (settings.forgotten(), juce::StringArray ("ABC2.1.0.1.2"));
    EXPECT_EQ (check.notifier.getRetries(), 0);
}

TEST (UpdateCheckServer, RetriesOnItsOwnThreadUntilAReplyComes)
{
    LocalHttpServer server;
    // A dropped connection and a status of 500 both count as failed tries, even though the second
    // has a readable error element. Its text "busy" must not be shown; only the third reply
    // reaches the presenter.
    server.queueReplies ({ LocalHttpServer::Reply::closing(),
                           LocalHttpServer::Reply::status (500, "<error>busy</error>"),
                           LocalHttpServer::Reply::status (200, "<r><message>Up+to+date</message></r>") });
    LocalCheck check (server);

    ASSERT_TRUE (check.notifier.start ("ABC", "2.0.3.3"));
    ASSERT_TRUE (pumpUntil ([&] { return ! check.log.events.empty(); }));
    EXPECT_EQ (check.log.events, std::vector<juce::String> { "information: Up to date" });
    EXPECT_EQ (server.getRequests().size(), 3u);
    // The first try is not a retry, so three requests make two retries.
    EXPECT_EQ (check.notifier.getRetries(), 2);
}

TEST (UpdateCheckServer, ThreeFailedTriesShowNothing)
{
    LocalHttpServer server;
    server.answerWith (LocalHttpServer::Answer::closeWithoutReply);
    LocalCheck check (server);

    ASSERT_TRUE (check.notifier.start ("ABC", "2.0.3.3"));
    // A check that fails shows nothing to wait for, so the end of the thread is the signal that
    // the tries are used up.
    ASSERT_TRUE (pumpUntil ([&] { return ! check.notifier.isThreadRunning(); }));
    quelbrane_testing::pumpFor (50);
    EXPECT_TRUE (check.log.events.empty());
    EXPECT_EQ (server.getRequests().size(), (size_t) UpdateNotifier::maxTries);
    EXPECT_EQ (check.notifier.getRetries(), 2);
}

TEST (UpdateCheckServer, StopBreaksOffARequestInFlightWithoutKillingTheThread)
{
    LocalHttpServer server;
    server.answerWith (LocalHttpServer::Answer::holdUntilReleased);
    LocalCheck check (server);

    ASSERT_TRUE (check.notifier.start ("ABC", "2.0.3.3"));
    // Waiting for the request to arrive makes sure that the stop meets a request in flight and not
    // a thread that is still starting.
    ASSERT_EQ (server.waitForRequests (1).size(), 1u);
    // The server still holds its reply here and is released only afterwards, so a reply cannot be
    // what ended the thread.
    EXPECT_TRUE (check.notifier.stop (5000));
    EXPECT_FALSE (check.notifier.isThreadRunning());
    server.release();
    quelbrane_testing::pumpFor (50);
    EXPECT_TRUE (check.log.events.empty());
    // Still one request: the broken-off try is not followed by a retry.
    EXPECT_EQ (server.getRequests().size(), 1u);
}

TEST (UpdateCheckServer, TheProductSpeaksOnlyHttps)
{
    // Without the test switch every try opens with a TLS handshake, which the
    // plain local server refuses: nothing goes out in clear and nothing is shown.
    LocalHttpServer server;
    RecordingPresenter::Log log;
    // Built directly, because LocalCheck would switch plain http on.
    UpdateNotifier notifier (nullptr, server.getAddress().fromFirstOccurrenceOf ("://", false, false),
                             std::make_unique<RecordingPresenter> (log));
    notifier.setRetryPause (0);

    ASSERT_TRUE (notifier.start ("ABC", "2.0.3.3"));
    ASSERT_TRUE (pumpUntil ([&] { return ! notifier.isThreadRunning(); }, 20000));
    quelbrane_testing::pumpFor (50);
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), (size_t) UpdateNotifier::maxTries);
    for (auto& request : requests)
        EXPECT_EQ (request.method, LocalHttpServer::tlsHandshakeMethod);
    EXPECT_TRUE (log.events.empty());
}
