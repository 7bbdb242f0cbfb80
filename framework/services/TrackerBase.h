/*
 * Declares the calls a program uses to report usage and a tracker that discards them all, so
 * callers can hold a TrackerBase and never ask whether reporting is configured. Calls fall into
 * three groups: setters describe the client and the program, the send and session calls report
 * what happened, and dispatch or waitForDispatch deal with getting it sent. Except for the short
 * sendEvent, the interface leaves all behaviour to the implementing class. DummyTracker keeps no
 * state, so its calls have no order to observe.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Usage analytics with the Measurement Protocol, version 1. */
namespace google_analytics
{
/** What the program reports usage through. Hits may be sent from any thread;
    dispatch, opt-in and opt-out are called on the message thread. */
class TrackerBase
{
public:
    virtual ~TrackerBase() = default;

    virtual void dispatch() = 0;
    virtual void dispatchAfter (int32_t milliseconds) = 0;
    /** True when sending finished within the time; a negative time waits without limit. */
    virtual bool waitForDispatch (int32_t milliseconds) = 0;
    virtual void optOut() = 0;
    virtual void optIn() = 0;

    // These setters return nothing, so a caller gets no sign of a value being refused. Of the
    // values set here, only the client id and the user agent have getters.
    virtual void setClientId (const juce::String&) = 0;
    virtual void setUserId (const juce::String&) = 0;
    virtual void setUserIp (const juce::String&) = 0;
    virtual void setUserAgent (const juce::String&) = 0;
    virtual void setApplicationName (const juce::String&) = 0;
    virtual void setApplicationVersion (const juce::String&) = 0;
    virtual void setApplicationId (const juce::String&) = 0;
    virtual void setScreenResolution (const juce::String&) = 0;
    virtual void setViewportSize (const juce::String&) = 0;
    virtual void setUserLanguage (const juce::String&) = 0;
    virtual void setCustomDimension (int32_t index, const juce::String& value) = 0;
    virtual void setCustomMetric (int32_t index, const juce::String& value) = 0;

    virtual juce::String getClientId() const = 0;
    virtual juce::String getUserAgent() const = 0;

    virtual void sendPageview (const juce::String& host, const juce::String& path, const juce::String& title) = 0;
    virtual void sendEvent (const juce::String& category, const juce::String& action, const juce::String& label,
                            int32_t value, bool interactive) = 0;
    // The short form counts as not interactive. It forwards to the five-argument overload, which
    // is virtual, so a tracker needs to implement only that one and both forms end in the same
    // place.
    virtual void sendEvent (const juce::String& category, const juce::String& action, const juce::String& label, int32_t value)
    {
        sendEvent (category, action, label, value, false);
    }
    virtual void sendException (const juce::String& description, bool fatal) = 0;
    virtual void sendTiming (const juce::String& category, const juce::String& variable, const juce::String& label,
                             int64_t timeMs) = 0;
    virtual void sendScreenview (const juce::String& screenName, const juce::String& applicationName,
                                 const juce::String& applicationVersion) = 0;
    virtual void startSession() = 0;
    virtual void endSession() = 0;
};

/** Stands in when no tracking id or endpoint is configured: sends nothing. */
class DummyTracker final : public TrackerBase
{
public:
    void dispatch() override {}
    void dispatchAfter (int32_t) override {}
    // Nothing is ever queued here, so the wait is over at once, even for a negative time that
    // would otherwise wait without limit.
    bool waitForDispatch (int32_t) override { return true; }
    void optOut() override {}
    void optIn() override {}
    void setClientId (const juce::String&) override {}
    void setUserId (const juce::String&) override {}
    void setUserIp (const juce::String&) override {}
    void setUserAgent (const juce::String&) override {}
    void setApplicationName (const juce::String&) override {}
    void setApplicationVersion (const juce::String&) override {}
    void setApplicationId (const juce::String&) override {}
    void setScreenResolution (const juce::String&) override {}
    void setViewportSize (const juce::String&) override {}
    void setUserLanguage (const juce::String&) override {}
    void setCustomDimension (int32_t, const juce::String&) override {}
    void setCustomMetric (int32_t, const juce::String&) override {}
    // Empty even after setClientId, because the setter drops its value. Callers must cope with an
    // empty id.
    juce::String getClientId() const override { return {}; }
    juce::String getUserAgent() const override { return {}; }
    void sendPageview (const juce::String&, const juce::String&, const juce::String&) override {}
    // Overriding one sendEvent hides the other overload of that name in this class. The using
    // declaration that follows brings the four-argument form back for calls made on a DummyTracker
    // directly.
    void sendEvent (const juce::String&, const juce::String&, const juce::String&, int32_t, bool) override {}
    using TrackerBase::sendEvent;
    void sendException (const juce::String&, bool) override {}
    void sendTiming (const juce::String&, const juce::String&, const juce::String&, int64_t) override {}
    void sendScreenview (const juce::String&, const juce::String&, const juce::String&) override {}
    void startSession() override {}
    void endSession() override {}
};
} // namespace google_analytics
