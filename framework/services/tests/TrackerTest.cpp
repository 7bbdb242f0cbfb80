/*
 * Runs the tracker against a local HTTP server and checks which forms arrive and when sending
 * stops or resumes. Hits are queued by the send methods, dispatch() starts a pass that posts them
 * on another thread, and waitForDispatch() waits for its end. ManualClock stands in for time and
 * timers, so nothing happens by timer unless a test fires it. The server keeps its requests for
 * the whole test, so expected counts add up. Two tests use the process-wide tracker of
 * startTracking() instead and must end it with stopTracking().
 */
#include "testing/LocalHttpServer.h"

#include "framework/services/PowerEvents.h"
#include "framework/services/Tracker.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace
{
using namespace google_analytics;
using quelbrane_testing::LocalHttpServer;

// Remembers the interval of each running timer but never fires by itself. The map is locked and
// the time is atomic, so the tracker's thread can use them while a test reads or moves them.
class ManualClock : public TrackerClock
{
public:
    int64_t getMillisecondTime() override { return now.load(); }

    void startTimer (int id, int ms) override
    {
        std::lock_guard guard (lock);
        running[id] = ms;
    }

    void stopTimer (int id) override
    {
        std::lock_guard guard (lock);
        running.erase (id);
    }

    void setTimerCallback (std::function<void (int)> c) override { callback = std::move (c); }

    // Gives 0 for a timer that is not running.
    int intervalOf (int id)
    {
        std::lock_guard guard (lock);
        auto found = running.find (id);
        return found == running.end() ? 0 : found->second;
    }

    // Runs the callback on the test's own thread and without the lock, so the callback may start
    // or stop timers itself.
    void fire (int id) { callback (id); }

    // Moves only when a test changes it, which makes queue times exact.
    std::atomic<int64_t> now { 1000 };

private:
    std::mutex lock;
    std::map<int, int> running;
    std::function<void (int)> callback;
};

class TrackerTest : public ::testing::Test
{
protected:
    std::unique_ptr<Tracker> makeTracker (int intervalMs = 0)
    {
        TrackerSettings settings;
        settings.trackingId = "UA-1-1";
        settings.clientId = "client-7";
        settings.dispatchIntervalMs = intervalMs;
        settings.endpoint = server.getAddress();
        TrackerEnvironment environment { "de-at", "1920x1080", "X11; Linux x86_64" };
        auto c = std::make_unique<ManualClock>();
        // The tracker owns the clock, so this pointer has to be taken before the move and is valid
        // only while that tracker lives. A second call makes it point to the newer tracker's
        // clock.
        clock = c.get();
        return std::make_unique<Tracker> (settings, environment, std::move (c));
    }

    /** Sends what is queued and waits for the pass to end. */
    static void flush (Tracker& tracker)
    {
        // A failed assertion leaves only this helper: the test is marked as failed but goes on.
        tracker.dispatch();
        ASSERT_TRUE (tracker.waitForDispatch (20000));
    }

    // A member of the fixture, so it outlives the trackers that the tests hold as locals.
    LocalHttpServer server;
    ManualClock* clock = nullptr;
};

TEST_F (TrackerTest, HitCarriesTheCommonParametersInOrder)
{
    auto tracker = makeTracker();
    tracker->setApplicationName ("Quelbrane");
    tracker->setApplicationVersion ("2.0.3");
    tracker->setViewportSize ("800x600");
    tracker->setCustomDimension (2, "grid");
    // Replaces the value set just before, so the form has one "cd2", with "video".
    tracker->setCustomDimension (2, "video");
    tracker->setCustomMetric (1, "5");
    tracker->sendPageview ("host", "/path", "Title");
    // Moves the time after the hit is queued and before it is sent. "qt" is the time spent in the
    // queue: 1250 - 1000 = 250.
    clock->now += 250;
    flush (*tracker);

    auto requests = server.waitForRequests (1);
    ASSERT_EQ (requests.size(), 1u);
    auto& r = requests[0];
    EXPECT_EQ (r.method, "POST");
    EXPECT_EQ (r.path, "/collect");
    EXPECT_EQ (r.headers["User-Agent"], "Mozilla/5.0 (X11; Linux x86_64; de-at) GAnalytics/1.0");

    auto form = r.form();
    const juce::StringArray expectedKeys { "v", "tid", "cid", "t", "an", "av", "sr", "vp", "ul", "ua", "cd2", "cm1",
                                           "dh", "dp", "dt", "z", "qt" };
    // Compares the order as well as the names, so a parameter added or moved has to be changed
    // here too.
    EXPECT_EQ (form.getAllKeys(), expectedKeys);
    EXPECT_EQ (form["v"], "1");
    EXPECT_EQ (form["tid"], "UA-1-1");
    EXPECT_EQ (form["cid"], "client-7");
    EXPECT_EQ (form["t"], "pageview");
    EXPECT_EQ (form["cd2"], "video");
    EXPECT_EQ (form["qt"], "250");
    EXPECT_EQ (form["dt"], "Title");
    EXPECT_FALSE (tracker->isStopped());
}

TEST_F (TrackerTest, EachHitTypeSendsItsOwnParameters)
{
    struct Case
    {
        const char* name;
        std::function<void (Tracker&)> send;
        std::map<juce::String, juce::String> present;
        juce::StringArray absent;
    };
    // Each row lists parameters that must arrive with a value and ones that must be left out.
    // Empty texts and a value of 0 are left out of events, while a pageview sends its three fields
    // even when empty. Events count as not interactive unless the last argument says otherwise.
    const std::vector<Case> cases {
        { "event, interactive", [] (Tracker& t) { t.sendEvent ("Pads", "Launch", "", 0, true); },
          { { "t", "event" }, { "ec", "Pads" }, { "ea", "Launch" } }, { "el", "ev", "ni" } },
        { "event, not interactive", [] (Tracker& t) { t.sendEvent ("Pads", "Launch", "grid", 3); },
          { { "ec", "Pads" }, { "ea", "Launch" }, { "el", "grid" }, { "ev", "3" }, { "ni", "1" } }, {} },
        { "screenview with name and version", [] (Tracker& t) { t.sendScreenview ("Main", "App", "2.0"); },
          { { "t", "screenview" }, { "an", "App" }, { "cd", "Main" } }, { "av" } },
        { "screenview with version only", [] (Tracker& t) { t.sendScreenview ("", "", "2.0"); },
          { { "av", "2.0" } }, { "an", "cd" } },
        { "fatal exception", [] (Tracker& t) { t.sendException ("boom", true); },
          { { "t", "exception" }, { "exd", "boom" } }, { "exf" } },
        { "non-fatal exception", [] (Tracker& t) { t.sendException ("", false); },
          { { "exf", "0" } }, { "exd" } },
        { "empty pageview", [] (Tracker& t) { t.sendPageview ("", "", ""); },
          { { "t", "pageview" }, { "dh", "" }, { "dp", "" }, { "dt", "" } }, {} },
        { "timing", [] (Tracker& t) { t.sendTiming ("Load", "", "pack", 1234); },
          { { "t", "timing" }, { "utc", "Load" }, { "utl", "pack" }, { "utt", "1234" } }, { "utv" } },
        { "session start", [] (Tracker& t) { t.startSession(); }, { { "t", "event" }, { "sc", "start" } }, {} },
        { "session end", [] (Tracker& t) { t.endSession(); }, { { "t", "event" }, { "sc", "end" } }, {} },
    };

    auto tracker = makeTracker();
    // One tracker and one server serve all rows, so row i is request i and i + 1 requests are
    // expected by then.
    for (size_t i = 0; i < cases.size(); ++i)
    {
        cases[i].send (*tracker);
        flush (*tracker);
        auto requests = server.waitForRequests (i + 1);
        ASSERT_EQ (requests.size(), i + 1) << cases[i].name;
        auto form = requests[i].form();
        for (auto& [key, value] : cases[i].present)
        {
            // Checked apart from the value, because a missing key also reads as an empty string
            // and would match an expected "".
            EXPECT_TRUE (form.containsKey (key)) << cases[i].name << ": " << key;
            EXPECT_EQ (form[key], value) << cases[i].name << ": " << key;
        }
        for (auto& key : cases[i].absent)
            EXPECT_FALSE (form.containsKey (key)) << cases[i].name << ": " << key;
    }
}

TEST_F (TrackerTest, FailedSendsStopSendingUntilTheNextSession)
{
    struct Case
    {
        const char* name;
        LocalHttpServer::Answer answer;
        int status;
    };
    for (auto c : { Case { "no status", LocalHttpServer::Answer::closeWithoutReply, 0 },
                    Case { "server error", LocalHttpServer::Answer::status, 500 },
                    Case { "not found", LocalHttpServer::Answer::status, 404 } })
    {
        // A server of its own for each case, so the request counts start from zero.
        LocalHttpServer failing;
        failing.answerWith (c.answer, c.status);
        TrackerSettings settings;
        settings.trackingId = "UA-1-1";
        settings.dispatchIntervalMs = 0;
        settings.endpoint = failing.getAddress();
        Tracker tracker (settings, {}, std::make_unique<ManualClock>());

        tracker.sendEvent ("a", "1", "", 0);
        tracker.sendEvent ("a", "2", "", 0);
        // Two hits are queued but only one request arrives: the first failure stops the tracker
        // and drops the second hit.
        flush (tracker);
        EXPECT_TRUE (tracker.isStopped()) << c.name;
        EXPECT_EQ (failing.getRequests().size(), 1u) << c.name << ": the rest is dropped";

        tracker.sendEvent ("a", "3", "", 0); // not queued while stopped
        // Has to come before the new session, whose hit would otherwise fail and stop the tracker
        // again.
        failing.answerWith (LocalHttpServer::Answer::status, 200);
        tracker.startSession();
        flush (tracker);
        auto requests = failing.waitForRequests (2);
        ASSERT_EQ (requests.size(), 2u) << c.name;
        // The second request is the session start, so neither the dropped hit "2" nor the refused
        // hit "3" was kept for later.
        EXPECT_EQ (requests[1].form()["sc"], "start") << c.name;
        EXPECT_FALSE (tracker.isStopped()) << c.name;
    }
}

TEST_F (TrackerTest, OptingOutStopsAllSendingUntilOptingIn)
{
    auto tracker = makeTracker (3600000);
    // Already queued when the user opts out, and still must not be sent.
    tracker->sendEvent ("queued", "before", "", 0);
    tracker->optOut();
    EXPECT_EQ (clock->intervalOf (0), 0) << "periodic timer stopped";

    tracker->sendEvent ("queued", "after", "", 0);
    flush (*tracker);
    // Fires the timer for delayed dispatch, which must not get round the opt-out either.
    clock->fire (1);
    ASSERT_TRUE (tracker->waitForDispatch (20000));

    // Sends its event without a call to dispatch().
    tracker->optIn();
    ASSERT_TRUE (tracker->waitForDispatch (20000));
    auto requests = server.waitForRequests (1);
    ASSERT_EQ (requests.size(), 1u) << "only the opt-in event";
    auto form = requests[0].form();
    EXPECT_EQ (form["ec"], "Preferences");
    EXPECT_EQ (form["ea"], "Opt-out");
    // Opting in is reported as the "Opt-out" action with the label "0".
    EXPECT_EQ (form["el"], "0");
    EXPECT_EQ (form["ni"], "1");
}

TEST_F (TrackerTest, OptingOutDuringAPassDropsWhatIsLeftAndOptingInReopens)
{
    // Holds the first request open, so the opt-out falls in the middle of a pass.
    server.answerWith (LocalHttpServer::Answer::holdUntilReleased);
    auto tracker = makeTracker();
    tracker->sendEvent ("pass", "1", "", 0);
    tracker->sendEvent ("pass", "2", "", 0);
    tracker->dispatch();
    ASSERT_EQ (server.waitForRequests (1).size(), 1u);

    tracker->optOut(); // the thread is sending the first hit
    // Set before the release, so the requests that follow the held one are answered at once.
    server.answerWith (LocalHttpServer::Answer::status, 200);
    server.release();
    ASSERT_TRUE (tracker->waitForDispatch (20000));
    EXPECT_EQ (server.getRequests().size(), 1u) << "the second hit was dropped";

    tracker->optIn();
    ASSERT_TRUE (tracker->waitForDispatch (20000));
    tracker->sendEvent ("after", "1", "", 0);
    flush (*tracker);
    // Three in all: the held hit, the opt-in event and the hit sent after it. The second hit of
    // the first pass never appears.
    auto requests = server.waitForRequests (3);
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[1].form()["ea"], "Opt-out");
    EXPECT_EQ (requests[2].form()["ec"], "after");
}

TEST_F (TrackerTest, TimersDispatch)
{
    auto periodic = makeTracker (60000);
    EXPECT_EQ (clock->intervalOf (0), 60000);
    periodic->sendEvent ("t", "periodic", "", 0);
    // Timer 0 is the periodic one and timer 1 the delayed one.
    clock->fire (0);
    ASSERT_TRUE (periodic->waitForDispatch (20000));
    ASSERT_EQ (server.waitForRequests (1).size(), 1u);
    EXPECT_EQ (clock->intervalOf (0), 60000) << "started again after the pass";

    // From here on "clock" belongs to this tracker; the periodic one keeps its own.
    auto manual = makeTracker (0);
    EXPECT_EQ (clock->intervalOf (0), 0) << "interval 0: no periodic dispatch";
    manual->sendEvent ("t", "delayed", "", 0);
    manual->dispatchAfter (30000);
    EXPECT_EQ (clock->intervalOf (1), 30000);
    clock->fire (1);
    ASSERT_TRUE (manual->waitForDispatch (20000));
    // The delayed timer runs once and is not started again, unlike the periodic one.
    EXPECT_EQ (clock->intervalOf (1), 0);
    auto requests = server.waitForRequests (2);
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].form()["ea"], "delayed");
}

TEST_F (TrackerTest, ManyProducersLoseNoHit)
{
    auto tracker = makeTracker();
    constexpr int threads = 4, perThread = 10;
    std::vector<std::thread> producers;
    // The thread number is captured by value, since the loop changes it while the threads run.
    for (int t = 0; t < threads; ++t)
        producers.emplace_back ([&, t] {
            for (int i = 0; i < perThread; ++i)
                tracker->sendEvent ("p" + juce::String (t), juce::String (i), "", 0);
        });
    for (auto& p : producers)
        p.join();
    flush (*tracker);

    auto requests = server.waitForRequests (threads * perThread);
    ASSERT_EQ (requests.size(), (size_t) (threads * perThread));
    // The count alone would miss a hit lost while another was sent twice. Names such as "p2/7" are
    // unique, so 40 different ones mean that each hit arrived once.
    std::set<juce::String> seen;
    for (auto& r : requests)
        seen.insert (r.form()["ec"] + "/" + r.form()["ea"]);
    EXPECT_EQ (seen.size(), (size_t) (threads * perThread));
}

TEST_F (TrackerTest, ReplyIsReadOnlyUpToALimit)
{
    // The body never ends, so the pass can finish only if the tracker stops reading by itself.
    server.answerWith (LocalHttpServer::Answer::endlessBody);
    auto tracker = makeTracker();
    tracker->sendEvent ("big", "reply", "", 0);
    tracker->dispatch();
    EXPECT_TRUE (tracker->waitForDispatch (10000)) << "the reply was read to its end";
    EXPECT_FALSE (tracker->isStopped()) << "the status said it arrived";
}

TEST_F (TrackerTest, CacheBustersDifferFromOneRunOfTheProgramToTheNext)
{
    // Each run starts with the C library's generator in the same state.
    auto cacheBusters = [this] {
        // Puts the generator back to the same state for both runs, so values taken from it alone
        // would repeat.
        std::srand (1);
        auto tracker = makeTracker();
        for (int i = 0; i < 5; ++i)
            tracker->sendEvent ("run", juce::String (i), "", 0);
        flush (*tracker);
        juce::StringArray values;
        for (auto& r : server.getRequests())
            values.add (r.form()["z"]);
        return values;
    };
    auto first = cacheBusters();
    auto second = cacheBusters();
    ASSERT_EQ (first.size(), 5);
    ASSERT_EQ (second.size(), 10);
    // The server still holds the first run's five requests; what is left are the five of the
    // second run.
    second.removeRange (0, 5);
    EXPECT_NE (first, second);
    for (auto& z : first)
        EXPECT_TRUE (z.containsOnly ("0123456789") && z.getIntValue() <= 32767) << z;
}

TEST_F (TrackerTest, DeletingTheTrackerEndsAStalledRequest)
{
    server.answerWith (LocalHttpServer::Answer::holdUntilReleased);
    auto tracker = makeTracker();
    tracker->sendEvent ("slow", "1", "", 0);
    tracker->dispatch();
    // Makes sure the request is under way, so the deletion really meets a stalled one.
    ASSERT_EQ (server.waitForRequests (1).size(), 1u);
    tracker.reset(); // returns although the server never answers
    server.release();
}

TEST_F (TrackerTest, SuspendingDoesNotWaitForAStalledRequest)
{
    server.answerWith (LocalHttpServer::Answer::holdUntilReleased);
    power::PowerEventRegistry::getInstance().reset();
    TrackerSettings settings;
    settings.trackingId = "UA-1-1";
    settings.dispatchIntervalMs = 0;
    settings.endpoint = server.getAddress();
    // Comes before the receiver is designated, so the tracker's registration has to survive the
    // queue.
    startTracking (settings);
    power::PowerEventRegistry::getInstance().designateReceiver();

    // Runs the tracker's suspend handling on this thread. It ends the session, whose hit is then
    // held by the server, and has to return all the same.
    power::PowerEventRegistry::getInstance().deliver (power::querySuspend);
    auto* tracker = dynamic_cast<Tracker*> (getTracker());
    ASSERT_NE (tracker, nullptr);
    EXPECT_TRUE (tracker->isSending()) << "gave up waiting while the request hangs";
    ASSERT_EQ (server.waitForRequests (1)[0].form()["sc"], "end");

    // Comes before the release, so stopping too must cope with the request still hanging.
    stopTracking();
    server.release();
    power::PowerEventRegistry::getInstance().reset();
}

TEST_F (TrackerTest, NoTrackingIdOrNoEndpointGivesATrackerThatSendsNothing)
{
    // The first pair lacks the tracking id and the second the endpoint; either gap is enough for
    // the dummy.
    for (auto [id, endpoint] : { std::pair<juce::String, juce::String> { "", server.getAddress() }, { "UA-1-1", "" } })
    {
        TrackerSettings settings;
        settings.trackingId = id;
        settings.endpoint = endpoint;
        startTracking (settings);
        EXPECT_NE (dynamic_cast<DummyTracker*> (getTracker()), nullptr);
        getTracker()->sendEvent ("a", "b", "", 0);
        getTracker()->dispatch();
        // True even with no time to wait, as the dummy never has a pass under way.
        EXPECT_TRUE (getTracker()->waitForDispatch (0));
        stopTracking();
    }
    EXPECT_EQ (getTracker(), nullptr);
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (TrackerTest, UserAgentPrefixEndsWithASpaceAndStaysOutOfRequests)
{
    TrackerSettings settings;
    settings.trackingId = "UA-1-1";
    settings.userAgentPrefix = "Store";
    settings.endpoint = server.getAddress();
    Tracker tracker (settings, { "en-us", "", "X11; Linux" }, std::make_unique<ManualClock>());
    // "Store" becomes "Store ", ready to be put before another text, while the user agent checked
    // below does not contain it.
    EXPECT_EQ (tracker.getUserAgentPrefix(), "Store ");
    EXPECT_EQ (tracker.getUserAgent(), "Mozilla/5.0 (X11; Linux; en-us) GAnalytics/1.0");
}
} // namespace
