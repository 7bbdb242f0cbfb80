#include "audio_engine/ffmpegutils/WebMediaStream.h"

#include <system_error>

namespace ffmpegutils
{
namespace
{
    constexpr int webMediaReceiveStep = 65536;

    // Written by whichever thread a stream receives or is deleted on; only a sum is read.
    std::atomic<juce::int64> webMediaBytesHeld { 0 };

    juce::String webMediaScheme (const juce::String& address)
    {
        return address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    }

    /** A redirect's target: an absolute address as it is, a path on the same server after
        the current address's scheme and host. */
    juce::String webMediaRedirectTarget (const juce::String& current, const juce::String& location)
    {
        if (location.contains ("://"))
            return location;
        if (! location.startsWithChar ('/'))
            return {};
        const auto afterScheme = current.fromFirstOccurrenceOf ("://", false, false);
        const auto host = afterScheme.upToFirstOccurrenceOf ("/", false, false);
        return webMediaScheme (current) + "://" + host + location;
    }

    /** Keeps a source attached to its control while this hop uses it; detached before the
        source goes, unless the source was handed on to a stream (which detaches it). */
    struct WebHopAttachment
    {
        WebHopAttachment (WebTransferControl& c, juce::WebInputStream& s) : control (c), source (s), attached (c.attach (s)) {}
        ~WebHopAttachment()
        {
            if (attached)
                control.detach (source);
        }

        WebTransferControl& control;
        juce::WebInputStream& source;
        bool attached;
    };
} // namespace

//==============================================================================
WebTransferControl::~WebTransferControl()
{
    finish();
    if (watcher.joinable())
        watcher.join();
}

void WebTransferControl::cancel()
{
    const std::lock_guard guard (lock);
    cancelled.store (true);
    // The source's cancel is made for another thread than its reader's (it ends a blocked
    // read); the lock keeps the transferring thread from deleting it meanwhile.
    if (attached != nullptr)
        attached->cancel();
}

void WebTransferControl::startTimeLimit (int timeLimitMs)
{
    const std::lock_guard guard (lock);
    if (timeLimitMs <= 0 || watcher.joinable() || finished)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeLimitMs);
    try
    {
        watcher = std::thread ([this, deadline] { watchTimeLimit (deadline); });
    }
    catch (const std::system_error&)
    {
        // Without a watch there would be no limit: the transfer does not start.
        cancelled.store (true);
    }
}

void WebTransferControl::watchTimeLimit (std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock guard (lock);
    if (wake.wait_until (guard, deadline, [this] { return finished; }))
        return;
    // Decided under the lock finish takes: a transfer that ended in time is never cut.
    timedOut.store (true);
    cancelled.store (true);
    if (attached != nullptr)
        attached->cancel();
}

void WebTransferControl::finish()
{
    {
        const std::lock_guard guard (lock);
        finished = true;
    }
    wake.notify_all();
}

bool WebTransferControl::attach (juce::WebInputStream& source)
{
    const std::lock_guard guard (lock);
    if (cancelled.load())
        return false;
    attached = &source;
    return true;
}

void WebTransferControl::detach (juce::WebInputStream& source)
{
    const std::lock_guard guard (lock);
    if (attached == &source)
        attached = nullptr;
}

//==============================================================================
bool isWebMediaAddress (const juce::String& address)
{
    const auto scheme = webMediaScheme (address);
    if (scheme != "http" && scheme != "https")
        return false;
    const auto host = address.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    return host.isNotEmpty() && ! host.containsAnyOf (" \t\r\n");
}

juce::int64 getWebMediaBytesHeld() noexcept
{
    return webMediaBytesHeld.load();
}

std::unique_ptr<juce::InputStream> openWebMediaStream (const juce::String& address, const WebStreamOptions& options)
{
    auto control = options.control != nullptr ? options.control : std::make_shared<WebTransferControl>();
    control->startTimeLimit (options.timeLimitMs);
    auto current = address;
    for (int redirects = 0; redirects <= options.maxRedirects; ++redirects)
    {
        if (! isWebMediaAddress (current))
            return nullptr;
        // The transfer library is told to follow nothing: every hop is checked here, so a
        // redirect cannot lead to another scheme.
        auto stream = std::make_unique<juce::WebInputStream> (juce::URL (current), false);
        WebHopAttachment hop (*control, *stream);
        if (! hop.attached)
            return nullptr;
        stream->withConnectionTimeout (juce::jmax (1, options.timeoutMs));
        stream->withNumRedirectsToFollow (0);
        if (! stream->connect (nullptr) || control->isCancelled())
            return nullptr;
        const int status = stream->getStatusCode();
        if (status >= 200 && status < 300)
        {
            // Attached it stays: the media stream detaches it before it deletes it.
            hop.attached = false;
            return std::make_unique<WebMediaStream> (std::move (stream), options.maxBytes, control);
        }
        if (status < 300 || status >= 400)
            return nullptr;
        const auto headers = stream->getResponseHeaders();
        juce::String location;
        for (int i = 0; i < headers.size(); ++i)
            if (headers.getAllKeys()[i].equalsIgnoreCase ("Location"))
                location = headers.getAllValues()[i].trim();
        current = webMediaRedirectTarget (current, location);
    }
    return nullptr;
}

//==============================================================================
WebMediaStream::WebMediaStream (std::unique_ptr<juce::WebInputStream> s, juce::int64 limit, std::shared_ptr<WebTransferControl> c)
    : source (std::move (s)), control (c != nullptr ? std::move (c) : std::make_shared<WebTransferControl>()), maxBytes (juce::jmax<juce::int64> (0, limit))
{
    totalLength = source != nullptr ? source->getTotalLength() : -1;
    if (totalLength > maxBytes)
        totalLength = maxBytes;
    if (source == nullptr)
        endSource();
}

WebMediaStream::~WebMediaStream()
{
    endSource();
    webMediaBytesHeld -= getBytesReceived();
}

bool WebMediaStream::isExhausted()
{
    if (position < getBytesReceived())
        return false;
    receiveUpTo (position + 1);
    return position >= getBytesReceived();
}

int WebMediaStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || destBuffer == nullptr)
        return 0;
    receiveUpTo (position + maxBytesToRead);
    const auto available = juce::jmin<juce::int64> (maxBytesToRead, getBytesReceived() - position);
    if (available <= 0)
        return 0;
    std::memcpy (destBuffer, received.data() + position, static_cast<size_t> (available));
    position += available;
    return static_cast<int> (available);
}

bool WebMediaStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;
    receiveUpTo (newPosition);
    if (newPosition > getBytesReceived())
        return false;
    position = newPosition;
    return true;
}

void WebMediaStream::receiveUpTo (juce::int64 end)
{
    end = juce::jmin (end, maxBytes);
    while (! sourceEnded && getBytesReceived() < end)
    {
        if (control->isCancelled())
        {
            endSource();
            break;
        }
        const auto have = received.size();
        const auto step = static_cast<int> (juce::jmin<juce::int64> (webMediaReceiveStep, maxBytes - getBytesReceived()));
        received.resize (have + static_cast<size_t> (step));
        const int got = source->read (received.data() + have, step);
        received.resize (have + static_cast<size_t> (juce::jmax (0, got)));
        webMediaBytesHeld += juce::jmax (0, got);
        // A short read is not the end (the next packet may still come); nothing at all is,
        // since the transfer library only returns empty-handed at the end, on an error,
        // after its stall time-out or when the transfer was cancelled.
        if (got <= 0 || getBytesReceived() >= maxBytes)
            endSource();
    }
}

void WebMediaStream::endSource()
{
    sourceEnded = true;
    if (source != nullptr)
    {
        control->detach (*source);
        source.reset();
    }
    control->finish();
}
} // namespace ffmpegutils
