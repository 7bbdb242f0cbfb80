#include "framework/program/UpdateCheck.h"

#include "foundation/core/GuardedXml.h"

#include "framework/program/ProgramSettingsProvider.h"
#include "framework/program/Version.h"
#include "framework/settings/SettingsManager.h"

namespace program
{
namespace
{
// A reply is a few hundred bytes; anything far larger is not a reply of ours.
constexpr int maxReplyBytes = 1 << 20;

// Bounds the wait for the server, so that a stop never waits long for a dead peer.
constexpr int connectionTimeoutMs = 10000;

int hexDigitValue (juce::juce_wchar c)
{
    if (c >= '0' && c <= '9')
        return (int) (c - '0');
    if (c >= 'a' && c <= 'f')
        return (int) (c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return (int) (c - 'A') + 10;
    return -1;
}

juce::String decodedChildText (const juce::XmlElement& parent, const char* name)
{
    auto* child = parent.getChildByName (name);
    return child != nullptr ? decodeReplyText (child->getAllSubText()) : juce::String();
}

/** The host and optional port of an endpoint setting: letters, digits, dots,
    hyphens, and a colon before the port. Anything else (a path, a user part,
    a scheme) makes the setting unusable. */
bool isPlainHost (const juce::String& host)
{
    return host.isNotEmpty() && host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:")
        && ! host.startsWithChar (':') && host.indexOfChar (':') == host.lastIndexOfChar (':');
}

bool isAllowedLinkWithScheme (const juce::String& address, const juce::String& scheme, const juce::String& endpointHost)
{
    if (! isPlainHost (endpointHost))
        return false;
    // Only visible ASCII: no spaces, control characters or look-alike letters; no
    // backslash, which browsers read as a slash; and nothing that a shell reads
    // inside double quotes, since on Linux the browser is started through one.
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || *p >= 0x7f || *p == '\\' || *p == '"' || *p == '$' || *p == '`')
            return false;

    const auto prefix = scheme + "://";
    if (! address.startsWithIgnoreCase (prefix))
        return false;
    const auto rest = address.substring (prefix.length());
    const int authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    return authority.equalsIgnoreCase (endpointHost);
}

/** Alerts and the modal offer window of the product. */
class AlertWindowPresenter final : public UpdatePresenter
{
public:
    explicit AlertWindowPresenter (std::function<bool()> movingOrSizing) : isMovingOrSizing (std::move (movingOrSizing)) {}

    void showError (const juce::String& text) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, juce::translate ("Error"), text);
    }

    void showInformation (const juce::String& text) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, juce::translate ("Information"), text);
    }

    bool isMainWindowMovingOrSizing() override { return isMovingOrSizing != nullptr && isMovingOrSizing(); }

    int offerUpdate (const juce::String& title, const juce::String& description) override
    {
        UpdateAlertWindow window;
        window.setMessage (title, description);
        return window.runOffer();
    }

    void openInBrowser (const juce::URL& address) override { address.launchInDefaultBrowser(); }

private:
    std::function<bool()> isMovingOrSizing;
};
} // namespace

juce::String decodeReplyText (const juce::String& text)
{
    const auto withSpaces = text.replaceCharacter ('+', ' ');
    const auto* bytes = withSpaces.toRawUTF8();
    const auto size = withSpaces.getNumBytesAsUTF8();

    juce::MemoryOutputStream decoded (size);
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] == '%' && i + 2 < size)
        {
            const int high = hexDigitValue ((juce::juce_wchar) (unsigned char) bytes[i + 1]);
            const int low = hexDigitValue ((juce::juce_wchar) (unsigned char) bytes[i + 2]);
            if (high >= 0 && low >= 0)
            {
                decoded.writeByte ((char) (high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.writeByte (bytes[i]);
    }
    const auto* data = static_cast<const char*> (decoded.getData());
    const auto length = (int) decoded.getDataSize();
    if (juce::CharPointer_UTF8::isValidString (data, length))
        return juce::String::fromUTF8 (data, length);

    // Bytes that are not UTF-8 are read one character each, so that no reply
    // text can make a malformed string.
    juce::String latin1;
    latin1.preallocateBytes ((size_t) length * 2);
    for (int i = 0; i < length; ++i)
        latin1 += juce::String::charToString ((juce::juce_wchar) (unsigned char) data[i]);
    return latin1;
}

UpdateResult UpdateResult::fromReply (const juce::XmlElement& reply, const juce::String& applicationId)
{
    UpdateResult result;
    result.error = decodedChildText (reply, "error");
    result.message = decodedChildText (reply, "message");
    if (auto* update = reply.getChildByName ("update"))
    {
        result.updateAvailable = true;
        result.applicationId = applicationId;
        result.version = decodedChildText (*update, "version");
        result.description = decodedChildText (*update, "description");
        if (update->getChildByName ("link") != nullptr)
            result.link = juce::URL (decodedChildText (*update, "link")).toString (true);
    }
    return result;
}

UpdateResult UpdateResult::fromReplyText (const juce::String& text, const juce::String& applicationId)
{
    // Text from the network: whatever the server (or one posing as it) sends.
    if (auto document = core::GuardedXml::parse (text).root)
        return fromReply (*document, applicationId);
    UpdateResult result;
    result.noReply = true;
    return result;
}

std::unique_ptr<UpdatePresenter> createAlertWindowPresenter (std::function<bool()> isMovingOrSizing)
{
    return std::make_unique<AlertWindowPresenter> (std::move (isMovingOrSizing));
}

UpdateNotifier::UpdateNotifier (settings::SettingsManager* s, const juce::String& host, std::unique_ptr<UpdatePresenter> p)
    : juce::Thread ("UpdateNotifier"),
      settings (s),
      endpointHost (host.trim()),
      presenter (p != nullptr ? std::move (p) : createAlertWindowPresenter())
{
}

UpdateNotifier::~UpdateNotifier()
{
    stop (-1);
    cancelPendingUpdate();
}

bool UpdateNotifier::start (const juce::String& id, const juce::String& version)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // An empty host is how a build without an update service says so.
    if (id.isEmpty() || version.isEmpty() || ! isPlainHost (endpointHost) || isThreadRunning())
        return false;
    applicationId = id;
    versionText = version;
    retries = 0;
    return startThread();
}

bool UpdateNotifier::stop (int timeoutMs)
{
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (streamLock);
        if (currentStream != nullptr)
            currentStream->cancel();
    }
    notify(); // ends a pause between two tries
    return waitForThreadToExit (timeoutMs);
}

juce::String UpdateNotifier::getScheme() const
{
    return plainHttpForTesting ? "http" : "https";
}

juce::String UpdateNotifier::getRequestAddress() const
{
    return getScheme() + "://" + endpointHost + "/request.php";
}

void UpdateNotifier::run()
{
    // Retries stay on this thread: a restart from the message thread could find
    // the previous run not yet ended and be lost.
    auto fresh = std::make_unique<UpdateResult>();
    fresh->noReply = true;
    for (int attempt = 0; attempt < maxTries && ! threadShouldExit(); ++attempt)
    {
        if (attempt > 0)
        {
            retries = attempt;
            wait (retryPauseMs.load());
            if (threadShouldExit())
                return;
        }
        if (auto body = request())
        {
            *fresh = UpdateResult::fromReplyText (*body, applicationId);
            if (! fresh->noReply)
                break;
        }
    }
    if (threadShouldExit())
        return;

    {
        const juce::ScopedLock sl (resultLock);
        result = std::move (fresh);
    }
    triggerAsyncUpdate();
}

std::optional<juce::String> UpdateNotifier::request()
{
    // The three form fields are the whole request.
    const auto address = juce::URL (getRequestAddress())
                             .withParameter ("action", "version")
                             .withParameter ("applicationId", applicationId)
                             .withParameter ("version", versionText);

    juce::WebInputStream stream (address, true);
    // A redirect could lead off the endpoint or off https.
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);
    {
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return {};
        currentStream = &stream;
    }

    std::optional<juce::String> body;
    if (stream.connect (nullptr) && stream.getStatusCode() / 100 == 2)
    {
        juce::MemoryBlock data;
        const auto bytesRead = stream.readIntoMemoryBlock (data, maxReplyBytes + 1);
        if (bytesRead <= (size_t) maxReplyBytes && ! stream.isError())
            body = data.toString();
    }

    const juce::ScopedLock sl (streamLock);
    currentStream = nullptr;
    return body;
}

void UpdateNotifier::handleAsyncUpdate()
{
    std::unique_ptr<UpdateResult> taken;
    {
        const juce::ScopedLock sl (resultLock);
        taken = std::move (result);
    }
    if (taken != nullptr)
        handleResult (*taken);
}

void UpdateNotifier::handleResult (const UpdateResult& r)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (r.error.isNotEmpty())
        presenter->showError (r.error);

    // Every try was made on the thread already: no reply now means silence.
    if (r.noReply)
        return;

    if (r.updateAvailable && ! isForgotten (r.applicationId, r.version))
    {
        if (presenter->isMainWindowMovingOrSizing())
            return;

        const auto title = juce::translate ("%s update available")
                               .replace ("%s", Version::parse (r.version).toString (true, false));
        const int answer = presenter->offerUpdate (title, r.description);
        if (answer == UpdatePresenter::download)
            openLink (r.link);
        else if (answer == UpdatePresenter::forget)
            forget (r.applicationId, r.version);
    }

    if (r.message.isNotEmpty())
        presenter->showInformation (r.message);
}

bool UpdateNotifier::isAllowedLink (const juce::String& address, const juce::String& host)
{
    return isAllowedLinkWithScheme (address, "https", host);
}

bool UpdateNotifier::openLink (const juce::String& address)
{
    // The browser gets the address as juce::URL writes it back, so that text is checked too.
    const juce::URL url (address);
    if (! isAllowedLinkWithScheme (address, getScheme(), endpointHost)
        || ! isAllowedLinkWithScheme (url.toString (true), getScheme(), endpointHost))
        return false;
    presenter->openInBrowser (url);
    return true;
}

bool UpdateNotifier::isForgotten (const juce::String& id, const juce::String& version) const
{
    if (settings == nullptr)
        return false;
    const auto list = settings->getStringArray (ProgramSettingsProvider::forgottenUpdatesVersion);
    return list.has_value() && list->getArray().contains (id + version, false);
}

void UpdateNotifier::forget (const juce::String& id, const juce::String& version)
{
    if (settings == nullptr)
        return;
    auto list = settings->getStringArray (ProgramSettingsProvider::forgottenUpdatesVersion);
    if (! list.has_value())
        return;
    list->getArray().add (id + version);
    settings->setValue (ProgramSettingsProvider::forgottenUpdatesVersion, settings::PropertyValue (*list));
}

void UpdateMessageComponent::setMessage (const juce::String& title, const juce::String& description, int width)
{
    auto& lf = getLookAndFeel();
    const auto messageFont = lf.getAlertWindowMessageFont();
    const auto titleFont = messageFont.withHeight (messageFont.getHeight() * 1.2f).boldened();

    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.append (title, titleFont);
    text.append ("\n\n", messageFont);
    text.append (description, messageFont);
    layout.createLayout (text, (float) juce::jmax (0, width - 8));

    setSize (width, (int) std::ceil (layout.getHeight() + messageFont.getHeight()));
}

void UpdateMessageComponent::paint (juce::Graphics& g)
{
    layout.draw (g, getLocalBounds().toFloat());
}

UpdateAlertWindow::UpdateAlertWindow()
    : juce::AlertWindow ({}, {}, juce::MessageBoxIconType::InfoIcon)
{
    addButton (juce::translate ("Download"), UpdatePresenter::download, juce::KeyPress (juce::KeyPress::returnKey));
    addButton (juce::translate ("Forget"), UpdatePresenter::forget);
    addButton (juce::translate ("Later"), UpdatePresenter::later, juce::KeyPress (juce::KeyPress::escapeKey));
    // JUCE keeps the buttons to itself; they are the window's text-button children.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->addListener (this);
}

UpdateAlertWindow::~UpdateAlertWindow()
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->removeListener (this);
    if (getNumCustomComponents() > 0)
        removeCustomComponent (0);
}

void UpdateAlertWindow::buttonClicked (juce::Button* button)
{
    // Heard before the button ends the modal state with its result.
    chosenAnswer = button->getCommandID();
}

int UpdateAlertWindow::runOffer()
{
    chosenAnswer.reset();
    // JUCE's loop answers 0, the Download result, also when it ends for another
    // reason (a quit, the window hidden or dismissed); only the user's choice counts.
    runModalLoop();
    return chosenAnswer.value_or (UpdatePresenter::later);
}

void UpdateAlertWindow::setMessage (const juce::String& title, const juce::String& description)
{
    messageComponent.setMessage (title, description, getWidth());
    // Adding the component lays the window out again around its new height.
    if (getNumCustomComponents() > 0)
        removeCustomComponent (0);
    addCustomComponent (&messageComponent);
}
} // namespace program
