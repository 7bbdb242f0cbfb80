/*
 * Builds analytics hits as URLs on the caller's thread, stamps them and links them into a queue,
 * from which a background thread takes them one by one and sends them over HTTP. A timer, an
 * explicit dispatch or an opt-in starts that thread, and it ends by itself once the queue is
 * empty. The `stopped` and `optedOut` flags are tested both when a hit is queued and when it is
 * sent, so hits already waiting are also dropped when a pass reaches them. The last part holds one
 * process-wide tracker and a power monitor that ends the session before a suspend and starts
 * another after it.
 */
#include "framework/services/Tracker.h"

#include "framework/services/CrashHandler.h"
#include "framework/services/PowerEvents.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/utsname.h>

#include <mutex>
#include <random>
#include <utility>

namespace google_analytics
{
namespace
{
constexpr int periodicTimer = 0;
constexpr int delayedTimer = 1;

class SystemClock final : public TrackerClock, private juce::MultiTimer
{
public:
    // Stopped here because `callback` is destroyed before the timer base class, and a late tick
    // would call through a dead function.
    ~SystemClock() override { stopTimer (periodicTimer); stopTimer (delayedTimer); }
    int64_t getMillisecondTime() override { return juce::Time::currentTimeMillis(); }
    // The qualified name reaches JUCE's timer; an unqualified call would recurse into this
    // override.
    void startTimer (int id, int ms) override { juce::MultiTimer::startTimer (id, ms); }
    void stopTimer (int id) override { juce::MultiTimer::stopTimer (id); }
    void setTimerCallback (std::function<void (int)> c) override { callback = std::move (c); }

private:
    void timerCallback (int id) override
    {
        // The tracker's destructor sets an empty function, and calling one would throw.
        if (callback)
            callback (id);
    }

    std::function<void (int)> callback;
};
} // namespace

std::unique_ptr<TrackerClock> TrackerClock::createSystemClock()
{
    return std::make_unique<SystemClock>();
}

TrackerEnvironment TrackerEnvironment::fromSystem()
{
    TrackerEnvironment e;
    auto language = juce::SystemStats::getUserLanguage();
    auto region = juce::SystemStats::getUserRegion();
    // Each half has its own fallback: "de" and "AT" give "de-at", and two empty answers give
    // "en-us".
    e.userLanguage = ((language.isNotEmpty() ? language : "en") + "-" + (region.isNotEmpty() ? region : "US")).toLowerCase();

    // Looks for an existing message manager without creating one, so a program without a message
    // loop just leaves the resolution empty, and `buildHit` then omits it.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            e.screenResolution = juce::String (display->totalArea.getWidth()) + "x" + juce::String (display->totalArea.getHeight());

    struct utsname names {};
    // On a machine that reports "x86_64" this gives "X11; Linux x86_64"; if `uname` fails, the
    // machine part is left out.
    e.systemName = uname (&names) == 0 ? "X11; Linux " + juce::String (names.machine) : juce::String ("X11; Linux");
    return e;
}

// An endpoint that contains a scheme is kept as given, and a bare host name gets HTTPS. No thread
// is started here; that waits for the first dispatch.
Tracker::Tracker (const TrackerSettings& settings, const TrackerEnvironment& environment, std::unique_ptr<TrackerClock> c)
    : juce::Thread ("GATracker"),
      dispatchInterval (settings.dispatchIntervalMs),
      trackingId (settings.trackingId),
      userAgentPrefix (settings.userAgentPrefix),
      endpoint (settings.endpoint.contains ("://") ? settings.endpoint : "https://" + settings.endpoint),
      connectionTimeoutMs (settings.connectionTimeoutMs),
      clientId (settings.clientId),
      screenResolution (environment.screenResolution),
      userLanguage (environment.userLanguage),
      clock (std::move (c))
{
    std::random_device device;
    // The cast comes before the shift so that the first draw fills the upper 32 bits instead of
    // being shifted out.
    cacheBusterState = ((uint64_t) device() << 32) ^ device();

    if (userAgentPrefix.isNotEmpty() && ! userAgentPrefix.endsWithChar (' '))
        userAgentPrefix << " ";
    userAgent = "Mozilla/5.0 (" + environment.systemName + "; " + userLanguage + ") GAnalytics/1.0";

    // Set before the periodic timer starts, so that its first tick finds a function to call.
    clock->setTimerCallback ([this] (int id) { timerFired (id); });
    if (dispatchInterval > 0)
        clock->startTimer (periodicTimer, dispatchInterval);
}

Tracker::~Tracker()
{
    // Never killed: the thread checks for exit between hits, and a request under
    // way is cancelled, so the wait ends within one connection time-out.
    signalThreadShouldExit();
    {
        // The exit signal must precede this lock: `send` checks the signal under the same lock
        // before publishing its stream, so it either gives up or leaves a stream here to cancel.
        const juce::ScopedLock guard (streamLock);
        if (currentStream != nullptr)
            currentStream->cancel();
    }
    waitForThreadToExit (-1);

    // After the thread, which restarts the periodic timer at the end of a pass.
    clock->stopTimer (periodicTimer);
    clock->stopTimer (delayedTimer);
    // The function captures `this`, so the clock must not keep it beyond this point.
    clock->setTimerCallback (nullptr);
    deleteQueuedHits();
}

void Tracker::setField (juce::String& field, const juce::String& value)
{
    const juce::ScopedLock guard (fieldLock);
    field = value;
}

// Index 3 is stored under "cd3"; setting the same index again replaces the value.
void Tracker::setCustomDimension (int32_t index, const juce::String& value)
{
    const juce::ScopedLock guard (fieldLock);
    customDimensions.set ("cd" + juce::String (index), value);
}

void Tracker::setCustomMetric (int32_t index, const juce::String& value)
{
    const juce::ScopedLock guard (fieldLock);
    customMetrics.set ("cm" + juce::String (index), value);
}

juce::String Tracker::getClientId() const
{
    const juce::ScopedLock guard (fieldLock);
    return clientId;
}

juce::String Tracker::getUserAgent() const
{
    const juce::ScopedLock guard (fieldLock);
    return userAgent;
}

// Holds the lock for the whole build, so a hit never mixes fields from before and after one setter
// call. Hits already queued keep the values they were built with.
juce::URL Tracker::buildHit (const juce::String& hitType) const
{
    const juce::ScopedLock guard (fieldLock);
    auto url = juce::URL (endpoint + "/collect")
                   .withParameter ("v", "1")
                   .withParameter ("tid", trackingId)
                   .withParameter ("cid", clientId)
                   .withParameter ("t", hitType);

    // Pointers to the members, not copies; they may be read only while the lock above is held.
    const std::pair<const char*, const juce::String*> optional[] = {
        { "aid", &applicationId }, { "an", &applicationName }, { "av", &applicationVersion }, { "uid", &userId },
        { "uip", &userIp }, { "sr", &screenResolution }, { "vp", &viewportSize }, { "ul", &userLanguage }, { "ua", &userAgent },
    };
    for (auto& [name, value] : optional)
        if (value->isNotEmpty())
            url = url.withParameter (name, *value);

    for (auto* pairs : { &customDimensions, &customMetrics })
        for (int i = 0; i < pairs->size(); ++i)
            url = url.withParameter (pairs->getAllKeys()[i], pairs->getAllValues()[i]);
    return url;
}

void Tracker::sendPageview (const juce::String& host, const juce::String& path, const juce::String& title)
{
    queueHit (buildHit ("pageview").withParameter ("dh", host).withParameter ("dp", path).withParameter ("dt", title));
}

// Empty texts and a zero value are left out. The opt-in event, with label "0", value 0 and not
// interactive, therefore carries el=0 and ni=1 but no ev.
void Tracker::sendEvent (const juce::String& category, const juce::String& action, const juce::String& label,
                         int32_t value, bool interactive)
{
    auto url = buildHit ("event");
    if (category.isNotEmpty())
        url = url.withParameter ("ec", category);
    if (action.isNotEmpty())
        url = url.withParameter ("ea", action);
    if (label.isNotEmpty())
        url = url.withParameter ("el", label);
    if (value != 0)
        url = url.withParameter ("ev", juce::String (value));
    if (! interactive)
        url = url.withParameter ("ni", "1");
    queueHit (url);
}

void Tracker::sendException (const juce::String& description, bool fatal)
{
    auto url = buildHit ("exception");
    if (description.isNotEmpty())
        url = url.withParameter ("exd", description);
    if (! fatal)
        url = url.withParameter ("exf", "0");
    queueHit (url);
}

void Tracker::sendTiming (const juce::String& category, const juce::String& variable, const juce::String& label, int64_t timeMs)
{
    auto url = buildHit ("timing");
    if (category.isNotEmpty())
        url = url.withParameter ("utc", category);
    if (variable.isNotEmpty())
        url = url.withParameter ("utv", variable);
    if (label.isNotEmpty())
        url = url.withParameter ("utl", label);
    queueHit (url.withParameter ("utt", juce::String (timeMs)));
}

void Tracker::sendScreenview (const juce::String& screenName, const juce::String& applicationName, const juce::String& applicationVersion)
{
    auto url = buildHit ("screenview");
    if (applicationName.isNotEmpty())
        url = url.withParameter ("an", applicationName);
    else if (applicationVersion.isNotEmpty())
        url = url.withParameter ("av", applicationVersion);
    if (screenName.isNotEmpty())
        url = url.withParameter ("cd", screenName);
    queueHit (url);
}

void Tracker::startSession()
{
    // Must come first, because `queueHit` drops everything while `stopped` is set. An opt-out
    // still holds: the start hit is then dropped.
    stopped = false;
    queueHit (buildHit ("event").withParameter ("sc", "start"));
}

void Tracker::endSession()
{
    queueHit (buildHit ("event").withParameter ("sc", "end"));
}

void Tracker::queueHit (juce::URL request)
{
    if (stopped || optedOut)
        return;
    auto* hit = new Hit();
    // A varying parameter keeps otherwise equal requests from being answered out of a cache.
    hit->request = request.withParameter ("z", juce::String (nextCacheBuster()));
    hit->builtAt = clock->getMillisecondTime();
    // The queue owns the hit from here on; the sending thread may delete it at once, so it must
    // not be touched after the push.
    push (hit);
}

int Tracker::nextCacheBuster()
{
    // SplitMix64's output function over the sequence.
    uint64_t z = cacheBusterState.fetch_add (0x9e3779b97f4a7c15ull, std::memory_order_relaxed) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // Keeps the low 15 bits, so the result is never negative.
    return (int) (z & 0x7fff);
}

void Tracker::push (Hit* hit)
{
    // Needed for the stub, which is pushed again and again and still carries its old link.
    hit->next.store (nullptr, std::memory_order_relaxed);
    // The exchange fixes the order among producers. Until the next line links the node, the chain
    // has a gap that `pop` must wait out.
    auto* previous = head.exchange (hit, std::memory_order_acq_rel);
    // The release pairs with the acquire loads in `pop`, so the consumer sees the request and the
    // time written before the push.
    previous->next.store (hit, std::memory_order_release);
}

// Only one thread at a time may call this, since `tail` is a plain pointer. With a single hit A
// the chain is stub, A: the stub is skipped, A has no successor, so the stub is pushed behind it,
// `tail` moves to the stub and A is returned. The stub itself is never returned.
Tracker::Hit* Tracker::pop()
{
    for (;;)
    {
        auto* first = tail;
        auto* next = first->next.load (std::memory_order_acquire);
        if (first == &stub)
        {
            if (next == nullptr)
            {
                if (head.load (std::memory_order_acquire) == &stub)
                    return nullptr;
                juce::Thread::sleep (0); // a push is between its two steps
                continue;
            }
            tail = next;
            first = next;
            next = next->next.load (std::memory_order_acquire);
        }
        if (next != nullptr)
        {
            tail = next;
            return first;
        }
        // No successor, yet `head` has moved on: a producer has done its exchange but not its
        // link, so try again.
        if (first != head.load (std::memory_order_acquire))
        {
            juce::Thread::sleep (0);
            continue;
        }
        // The last node: put the stub behind it, so it can be handed out.
        push (&stub);
        // Another producer may have slipped in before the stub, so the successor can be its node,
        // or still null until its link is stored. In that case the next round finds it.
        next = first->next.load (std::memory_order_acquire);
        if (next != nullptr)
        {
            tail = next;
            return first;
        }
        juce::Thread::sleep (0);
    }
}

// Takes the consumer's role, so the sending thread must not be running.
void Tracker::deleteQueuedHits()
{
    while (auto* hit = pop())
        delete hit;
}

// Both timers rest during a pass; `run` restarts the periodic one at its end.
void Tracker::startSending()
{
    clock->stopTimer (periodicTimer);
    clock->stopTimer (delayedTimer);
    startThread (juce::Thread::Priority::background);
}

void Tracker::dispatch()
{
    if (! isThreadRunning())
        startSending();
}

void Tracker::dispatchAfter (int32_t milliseconds)
{
    clock->startTimer (delayedTimer, milliseconds);
}

// JUCE timers repeat, so the delayed one is stopped when it fires. If a pass is running it is left
// on and tries again after the same interval.
void Tracker::timerFired (int timerId)
{
    if (timerId == periodicTimer)
        dispatch();
    else if (timerId == delayedTimer && ! isThreadRunning())
    {
        clock->stopTimer (delayedTimer);
        startThread (juce::Thread::Priority::background);
    }
}

// True means the thread has ended or was not running, not that the hits arrived. After a time-out
// the pass simply continues.
bool Tracker::waitForDispatch (int32_t milliseconds)
{
    return waitForThreadToExit (milliseconds);
}

void Tracker::optOut()
{
    // Raised at once, so that a pass under way drops what it has not sent yet.
    optedOut = true;
    // The running thread is the queue's consumer, so emptying the queue is left to it: `send`
    // returns at once for each remaining hit and `run` deletes it.
    if (isThreadRunning())
        return;
    clock->stopTimer (periodicTimer);
    clock->stopTimer (delayedTimer);
    deleteQueuedHits();
}

void Tracker::optIn()
{
    // The gate opens at once; only the announcement waits for an idle thread.
    optedOut = false;
    if (isThreadRunning())
        return;
    clock->stopTimer (periodicTimer);
    clock->stopTimer (delayedTimer);
    // Queued only because `optedOut` is already cleared; after a failed send `stopped` still drops
    // it.
    sendEvent ("Preferences", "Opt-out", "0", 0, false);
    startThread (juce::Thread::Priority::background);
}

void Tracker::run()
{
    crash::prepareThread();
    while (! threadShouldExit())
    {
        auto* hit = pop();
        if (hit == nullptr)
            break;
        send (*hit);
        delete hit;
    }

    if (dispatchInterval > 0 && ! threadShouldExit())
        clock->startTimer (periodicTimer, dispatchInterval);
}

void Tracker::send (Hit& hit)
{
    // The caller deletes the hit in any case, so a pass after a failure empties the queue without
    // sending, and nothing is retried.
    if (stopped || optedOut)
        return;

    // The age is added at sending time: a hit built at 1000 and sent at 4500 carries qt=3500.
    auto request = hit.request.withParameter ("qt", juce::String (clock->getMillisecondTime() - hit.builtAt));
    juce::WebInputStream stream (request, true);
    stream.withExtraHeaders ("User-Agent: " + getUserAgent())
        .withConnectionTimeout (connectionTimeoutMs)
        .withNumRedirectsToFollow (5);
    {
        const juce::ScopedLock guard (streamLock);
        if (threadShouldExit())
            return;
        currentStream = &stream;
    }

    bool succeeded = stream.connect (nullptr);
    if (succeeded)
    {
        // Read so that the exchange completes, but only so much: a reply that does not
        // end holds up neither the memory nor the thread.
        char discarded[4096];
        // With full 4096-byte reads the limit is reached after 16 rounds; short reads can
        // overshoot it by less than one buffer.
        for (int total = 0; total < replyReadLimit && ! threadShouldExit();)
        {
            const int got = stream.read (discarded, (int) sizeof (discarded));
            if (got <= 0)
                break;
            total += got;
        }
        // A response without a status is no proof of delivery.
        const int status = stream.getStatusCode();
        succeeded = status >= 200 && status < 300;
    }
    {
        // Cleared before the local stream is destroyed, so the destructor cannot cancel a dead
        // object.
        const juce::ScopedLock guard (streamLock);
        currentStream = nullptr;
    }
    if (! succeeded)
        stopped = true;
}
} // namespace google_analytics

namespace google_analytics
{
namespace
{
// Guards the two pointers below, not the objects they point to.
std::mutex trackingLock;
std::unique_ptr<win_PowerMonitor> powerMonitor;
std::unique_ptr<TrackerBase> tracker;
} // namespace

// The power monitor is made and deleted outside the tracking lock: it registers
// with the power-event registry, whose lock is held while a power event calls
// back into `getTracker`.
void startTracking (const TrackerSettings& settings)
{
    auto monitor = std::make_unique<win_PowerMonitor>();
    monitor->setSuspendCallback (&onSystemSuspending, nullptr);
    monitor->setResumeCallback (&onSystemResumed, nullptr);

    std::unique_ptr<TrackerBase> made;
    if (settings.trackingId.isNotEmpty() && settings.endpoint.isNotEmpty())
        made = std::make_unique<Tracker> (settings, TrackerEnvironment::fromSystem(), TrackerClock::createSystemClock());
    else
        made = std::make_unique<DummyTracker>();

    // Declared outside the block, so that a replaced monitor and tracker are destroyed after the
    // lock is released.
    std::unique_ptr<win_PowerMonitor> oldMonitor;
    std::unique_ptr<TrackerBase> oldTracker;
    {
        std::lock_guard guard (trackingLock);
        oldMonitor = std::exchange (powerMonitor, std::move (monitor));
        oldTracker = std::exchange (tracker, std::move (made));
    }
}

// The pointer is valid only until `stopTracking` or another `startTracking`; the lock covers just
// the reading of it.
TrackerBase* getTracker()
{
    std::lock_guard guard (trackingLock);
    return tracker.get();
}

void stopTracking()
{
    std::unique_ptr<win_PowerMonitor> monitor;
    std::unique_ptr<TrackerBase> stopped;
    {
        std::lock_guard guard (trackingLock);
        monitor = std::move (powerMonitor);
        stopped = std::move (tracker);
    }
    // The monitor first, so that no power event reaches the tracker while it goes.
    monitor.reset();
    // Unregistering the monitor has waited for a power callback running on another thread, so one
    // that fetched the tracker earlier is done with it.
    stopped.reset();
}

void onSystemSuspending (void*)
{
    if (auto* t = getTracker())
    {
        t->endSession();
        t->dispatch();
        t->waitForDispatch (suspendWaitMs);
    }
}

void onSystemResumed (void*)
{
    if (auto* t = getTracker())
    {
        // Dropped if a failed send has stopped the tracker, whereas `startSession` below lifts
        // that stop. Hits queued here wait for the 30-second timer unless something dispatches
        // sooner.
        t->endSession();
        t->dispatchAfter (30000);
        t->startSession();
    }
}
} // namespace google_analytics
