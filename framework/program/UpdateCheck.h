#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace settings
{
class SettingsManager;
}

namespace program
{
/** What one update request brought back. Written by the update thread, then read
    on the message thread only. A fresh result has both flags false and all texts empty. */
struct UpdateResult
{
    bool noReply = false;         // no XML document came back
    bool updateAvailable = false; // the reply held an "update" element
    juce::String applicationId;   // copy of the request's identifier
    juce::String version;         // "update"/"version", numeric form
    juce::String description;     // "update"/"description"
    juce::String link;            // download address from "update"/"link"
    juce::String message;         // "message"
    juce::String error;           // "error"

    /** Reads a reply document (any root element). Every text is decoded with
        `decodeReplyText`. */
    static UpdateResult fromReply (const juce::XmlElement& reply, const juce::String& applicationId);
    /** Reads the body of a reply; text that is not an XML document gives a no-reply result. */
    static UpdateResult fromReplyText (const juce::String& text, const juce::String& applicationId);
};

/** Decodes a text of the update reply: each "+" becomes a space, then each "%"
    followed by two hexadecimal digits becomes that byte (the bytes are read as
    UTF-8, or one character each when they are not UTF-8). A "%" without two
    hexadecimal digits after it is kept as it is. */
juce::String decodeReplyText (const juce::String& text);

/** Where the update check shows what it found and how it opens a link. The
    product uses `createAlertWindowPresenter`; tests answer without dialogs.
    Called on the message thread only. */
class UpdatePresenter
{
public:
    /** The answers to an update offer, as the offer window's button results. */
    enum Answer
    {
        download = 0,
        forget = 1,
        later = -1
    };

    virtual ~UpdatePresenter() = default;

    /** Shown without waiting, titled "Error". */
    virtual void showError (const juce::String& text) = 0;
    /** Shown without waiting, titled "Information". */
    virtual void showInformation (const juce::String& text) = 0;
    /** Whether the user is moving or sizing the main window at this moment; an
        offer is then dropped. */
    virtual bool isMainWindowMovingOrSizing() = 0;
    /** Offers the update and waits for the answer (`Answer`; anything else counts as later). */
    virtual int offerUpdate (const juce::String& title, const juce::String& description) = 0;
    /** Opens an address that the notifier has already checked, in the web browser. */
    virtual void openInBrowser (const juce::URL& address) = 0;
};

/** The presenter of the product: JUCE alert windows, an `UpdateAlertWindow` run
    modally for the offer, and the system's web browser. `isMovingOrSizing` tells
    whether the main window is being moved or sized; without it, never. */
std::unique_ptr<UpdatePresenter> createAlertWindowPresenter (std::function<bool()> isMovingOrSizing = {});

/** Asks the update server, once per start, whether a newer version of the program
    exists, and offers it to the user.

    The request is a POST over HTTPS (certificates checked) with the form fields
    "action" = "version", "applicationId" and "version" (numeric form) to
    "/request.php" on the endpoint host; an empty host means no check at all. The
    request runs on the thread "UpdateNotifier" and is tried up to three times
    there; the result goes to the message thread, which shows an error, an offer
    (Download, Forget, Later) or an information through the presenter. Forgotten
    versions are kept in the program setting "forgottenUpdatesVersion" as the
    application identifier followed by the version. Only an https link on the
    endpoint's own host is ever opened.

    Owned by the application: construct, `start`, and before deleting it `stop`
    (which never kills the thread). Everything but the request itself runs on the
    message thread.

        notifier = std::make_unique<UpdateNotifier> (settingsFile, updateHost);
        notifier->start (getUpdateApplicationId(), version.toString (true, true));
        ...
        notifier->stop (1000);
*/
class UpdateNotifier : private juce::Thread, private juce::AsyncUpdater
{
public:
    /** The number of requests one check makes at most. */
    static constexpr int maxTries = 3;

    /** `settings` (not owned, may be null: then nothing is forgotten) holds the
        program keys; `endpointHost` is a host name, optionally with ":port";
        `presenter` defaults to the alert-window one. The thread is not started. */
    UpdateNotifier (settings::SettingsManager* settings, const juce::String& endpointHost,
                    std::unique_ptr<UpdatePresenter> presenter = nullptr);
    /** Stops the thread (waiting for it) when the application did not. */
    ~UpdateNotifier() override;

    /** Starts the check when the identifier, the version text and the endpoint
        host are all set and no check runs; otherwise does nothing. Returns whether
        it started. */
    bool start (const juce::String& applicationId, const juce::String& versionText);

    /** Asks the thread to end, breaks off a request in flight and waits up to
        `timeoutMs` (negative: until it ended). Returns whether the thread ended;
        it is never killed. */
    bool stop (int timeoutMs);

    using juce::Thread::isThreadRunning;

    /** Opens `address` in the web browser when it is an https address on the
        endpoint host; anything else is refused. Returns whether it was opened. */
    virtual bool openLink (const juce::String& address);

    /** Whether `address` is an https address whose host (and port) is exactly
        `endpointHost`, with no user part, only visible ASCII characters and none
        of the characters a shell reads inside double quotes. */
    static bool isAllowedLink (const juce::String& address, const juce::String& endpointHost);

    /** Shows what a result calls for: the error, then the offer unless the
        version is forgotten or the main window is being moved or sized, then the
        message; nothing for no reply. Message thread; the thread's results come here. */
    void handleResult (const UpdateResult& result);

    /** Whether the version is in the forgotten list of the settings. */
    bool isForgotten (const juce::String& applicationId, const juce::String& version) const;
    /** Adds the version to the forgotten list of the settings, at once. */
    void forget (const juce::String& applicationId, const juce::String& version);

    /** The address requests go to. */
    juce::String getRequestAddress() const;
    /** How many times the request was repeated after no reply, in the last check. */
    int getRetries() const noexcept { return retries.load(); }

    /** The pause between two tries (default 2000 ms); a stop ends it at once. */
    void setRetryPause (int milliseconds) noexcept { retryPauseMs = juce::jmax (0, milliseconds); }
    /** For tests against a local server only, before `start`: requests and links
        use plain http instead of https. The product never calls it. */
    void allowPlainHttpForTesting() noexcept { plainHttpForTesting = true; }

private:
    void run() override;
    void handleAsyncUpdate() override;
    /** The reply body, or nothing when no usable reply came. */
    std::optional<juce::String> request();
    juce::String getScheme() const;

    settings::SettingsManager* const settings;
    const juce::String endpointHost;
    std::unique_ptr<UpdatePresenter> presenter;

    // Written by the update thread and taken by the message thread; each side
    // holds the lock only to swap the pointer.
    juce::CriticalSection resultLock;
    std::unique_ptr<UpdateResult> result;

    // Set on the message thread before the thread starts; read-only while it runs.
    juce::String applicationId, versionText;
    std::atomic<int> retries { 0 };
    std::atomic<int> retryPauseMs { 2000 };
    bool plainHttpForTesting = false;

    // The stream being read, so that `stop` can break off a slow request at once.
    juce::CriticalSection streamLock;
    juce::WebInputStream* currentStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE (UpdateNotifier)
};

/** The text of an update offer: a bold title, two line breaks, then the
    description, laid out to a given width. */
class UpdateMessageComponent : public juce::Component
{
public:
    UpdateMessageComponent() = default;

    /** Lays out the text to `width` minus 8 and takes the height it needs plus
        one line of the alert-message font. */
    void setMessage (const juce::String& title, const juce::String& description, int width);
    void paint (juce::Graphics& g) override;

private:
    juce::TextLayout layout;
};

/** The update offer: no title or message of its own, the information icon, the
    message component, and the buttons "Download" (0, Return), "Forget" (1) and
    "Later" (-1, Escape). */
class UpdateAlertWindow : public juce::AlertWindow, private juce::Button::Listener
{
public:
    UpdateAlertWindow();
    ~UpdateAlertWindow() override;

    /** Sets the offer's text, laid out to the window's current width. */
    void setMessage (const juce::String& title, const juce::String& description);
    const UpdateMessageComponent& getMessageComponent() const noexcept { return messageComponent; }

    /** Shows the offer modally until it ends, and returns the result of the
        button the user chose (clicked or by its key); an offer that ended any
        other way (the program quitting, the window hidden or dismissed) answers
        Later, so that nothing is downloaded that the user did not ask for. */
    int runOffer();

private:
    void buttonClicked (juce::Button* button) override;

    UpdateMessageComponent messageComponent;
    std::optional<int> chosenAnswer;
};
} // namespace program
