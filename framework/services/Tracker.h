#pragma once

#include "framework/services/TrackerBase.h"

#include <atomic>
#include <functional>
#include <memory>

namespace google_analytics
{
/** The time and the two timers the tracker runs on. The system's clock uses JUCE's
    millisecond counter and message-thread timers; tests drive a manual one. */
class TrackerClock
{
public:
    virtual ~TrackerClock() = default;
    virtual int64_t getMillisecondTime() = 0;
    /** May be called on the message thread and on the sending thread. */
    virtual void startTimer (int timerId, int intervalMs) = 0;
    virtual void stopTimer (int timerId) = 0;
    /** The function the timers call, on the message thread, with their id. */
    virtual void setTimerCallback (std::function<void (int)> callback) = 0;

    static std::unique_ptr<TrackerClock> createSystemClock();
};

/** What the tracker reports about the system it runs on. */
struct TrackerEnvironment
{
    juce::String userLanguage = "en-us"; // language "-" country, lower case
    juce::String screenResolution;       // width "x" height of the main display
    juce::String systemName;             // the system part of the user agent

    /** Read from the running system; the screen from the main display when there is one. */
    static TrackerEnvironment fromSystem();
};

/** What the tracker needs to be created. */
struct TrackerSettings
{
    juce::String trackingId;
    juce::String clientId;
    int32_t dispatchIntervalMs = 3600000; // 0 or less: no periodic dispatch
    juce::String userAgentPrefix;
    /** The collection endpoint: a host name (reached over HTTPS) or a full
        scheme-and-host address such as a local test server's. */
    juce::String endpoint;
    /** Bounds the wait for a connection, so that stopping never waits longer. */
    int connectionTimeoutMs = 10000;
};

/** Sends hits with the Measurement Protocol from a thread named "GATracker".

    Hits are built on the caller's thread and pushed on a lock-free queue (many
    producers, one consumer); the thread sends them when a timer asks for it or the
    program dispatches. A failed send stops all sending until the next session
    starts. Opting out stops all sending until opting in: queued hits are dropped
    and nothing more is queued. Timers fire on the message thread; dispatch, opt-in
    and opt-out are called there.
*/
class Tracker final : public TrackerBase, private juce::Thread
{
public:
    /** The most of a reply that is read (and dropped); the status alone tells whether a hit arrived. */
    static constexpr int replyReadLimit = 64 * 1024;

    Tracker (const TrackerSettings& settings, const TrackerEnvironment& environment, std::unique_ptr<TrackerClock> clock);
    ~Tracker() override;

    void dispatch() override;
    void dispatchAfter (int32_t milliseconds) override;
    bool waitForDispatch (int32_t milliseconds) override;
    void optOut() override;
    void optIn() override;

    void setClientId (const juce::String& v) override { setField (clientId, v); }
    void setUserId (const juce::String& v) override { setField (userId, v); }
    void setUserIp (const juce::String& v) override { setField (userIp, v); }
    void setUserAgent (const juce::String& v) override { setField (userAgent, v); }
    void setApplicationName (const juce::String& v) override { setField (applicationName, v); }
    void setApplicationVersion (const juce::String& v) override { setField (applicationVersion, v); }
    void setApplicationId (const juce::String& v) override { setField (applicationId, v); }
    void setScreenResolution (const juce::String& v) override { setField (screenResolution, v); }
    void setViewportSize (const juce::String& v) override { setField (viewportSize, v); }
    void setUserLanguage (const juce::String& v) override { setField (userLanguage, v); }
    void setCustomDimension (int32_t index, const juce::String& value) override;
    void setCustomMetric (int32_t index, const juce::String& value) override;

    juce::String getClientId() const override;
    juce::String getUserAgent() const override;
    juce::String getUserAgentPrefix() const { return userAgentPrefix; }

    void sendPageview (const juce::String& host, const juce::String& path, const juce::String& title) override;
    void sendEvent (const juce::String& category, const juce::String& action, const juce::String& label,
                    int32_t value, bool interactive) override;
    using TrackerBase::sendEvent;
    void sendException (const juce::String& description, bool fatal) override;
    void sendTiming (const juce::String& category, const juce::String& variable, const juce::String& label,
                     int64_t timeMs) override;
    void sendScreenview (const juce::String& screenName, const juce::String& applicationName,
                         const juce::String& applicationVersion) override;
    void startSession() override;
    void endSession() override;

    bool isStopped() const noexcept { return stopped.load(); }
    bool isOptedOut() const noexcept { return optedOut.load(); }
    bool isSending() const { return isThreadRunning(); }

    /** The timers' entry point (timer 0: periodic dispatch, timer 1: delayed dispatch). */
    void timerFired (int timerId);

private:
    struct Hit
    {
        std::atomic<Hit*> next { nullptr };
        juce::URL request;
        int64_t builtAt = 0;
    };

    void run() override;
    void setField (juce::String& field, const juce::String& value);
    juce::URL buildHit (const juce::String& hitType) const;
    void queueHit (juce::URL request);
    void push (Hit* hit);
    Hit* pop();
    void deleteQueuedHits();
    void send (Hit& hit);
    void startSending();
    /** 0 to 32767, from a generator seeded from the system's random source. Any thread. */
    int nextCacheBuster();

    std::atomic<bool> stopped { false };
    std::atomic<bool> optedOut { false };
    const int32_t dispatchInterval;
    const juce::String trackingId;
    juce::String userAgentPrefix;
    const juce::String endpoint;
    const int connectionTimeoutMs;

    // The measurement fields change on the message thread while hits are built on
    // any thread: both sides take this lock, and a hit copies what it needs.
    juce::CriticalSection fieldLock;
    juce::String userId, clientId, userIp, userAgent, applicationId, applicationName, applicationVersion,
        screenResolution, viewportSize, userLanguage;
    juce::StringPairArray customDimensions { true }, customMetrics { true };

    // Vyukov's intrusive queue: producers exchange `head`, the one consumer (the
    // sending thread, or opt-out and the destructor while it is not running) owns `tail`.
    Hit stub;
    std::atomic<Hit*> head { &stub };
    Hit* tail = &stub;

    // The stream being read, so that the destructor can end a slow request at once.
    juce::CriticalSection streamLock;
    juce::WebInputStream* currentStream = nullptr;

    std::unique_ptr<TrackerClock> clock;

    // A Weyl sequence, mixed on the way out: one atomic step per hit, no lock.
    std::atomic<uint64_t> cacheBusterState;
};

/** Creates the power monitor and the process-wide tracker: a `Tracker` when both
    the tracking id and the endpoint are given, else a `DummyTracker`. */
void startTracking (const TrackerSettings& settings);

/** The process-wide tracker between `startTracking` and `stopTracking`. */
TrackerBase* getTracker();

/** Deletes the power monitor and the tracker. */
void stopTracking();

/** Power callbacks: end the session and send what is queued before the system
    sleeps (waiting at most `suspendWaitMs`); start a new session after it woke. */
void onSystemSuspending (void* context);
void onSystemResumed (void* context);

/** The longest the message thread is held up by a suspension. */
inline constexpr int32_t suspendWaitMs = 2000;
} // namespace google_analytics
