#include "audio_engine/ffmpegutils/WebMediaStream.h"

namespace ffmpegutils
{
namespace
{
    constexpr int webMediaReceiveStep = 65536;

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
} // namespace

bool isWebMediaAddress (const juce::String& address)
{
    const auto scheme = webMediaScheme (address);
    if (scheme != "http" && scheme != "https")
        return false;
    const auto host = address.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    return host.isNotEmpty() && ! host.containsAnyOf (" \t\r\n");
}

std::unique_ptr<juce::InputStream> openWebMediaStream (const juce::String& address, const WebStreamOptions& options)
{
    auto current = address;
    for (int redirects = 0; redirects <= options.maxRedirects; ++redirects)
    {
        if (! isWebMediaAddress (current))
            return nullptr;
        // The transfer library is told to follow nothing: every hop is checked here, so a
        // redirect cannot lead to another scheme.
        auto stream = std::make_unique<juce::WebInputStream> (juce::URL (current), false);
        stream->withConnectionTimeout (juce::jmax (1, options.timeoutMs));
        stream->withNumRedirectsToFollow (0);
        if (! stream->connect (nullptr))
            return nullptr;
        const int status = stream->getStatusCode();
        if (status >= 200 && status < 300)
            return std::make_unique<WebMediaStream> (std::move (stream), options.maxBytes);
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

WebMediaStream::WebMediaStream (std::unique_ptr<juce::WebInputStream> s, juce::int64 limit)
    : source (std::move (s)), maxBytes (juce::jmax<juce::int64> (0, limit))
{
    totalLength = source != nullptr ? source->getTotalLength() : -1;
    if (totalLength > maxBytes)
        totalLength = maxBytes;
    sourceEnded = source == nullptr;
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
        const auto have = received.size();
        const auto step = static_cast<int> (juce::jmin<juce::int64> (webMediaReceiveStep, maxBytes - getBytesReceived()));
        received.resize (have + static_cast<size_t> (step));
        const int got = source->read (received.data() + have, step);
        received.resize (have + static_cast<size_t> (juce::jmax (0, got)));
        // A short read is not the end (the next packet may still come); nothing at all is,
        // since the transfer library only returns empty-handed at the end, on an error or
        // after its stall time-out.
        if (got <= 0 || getBytesReceived() >= maxBytes)
            sourceEnded = true;
    }
}
} // namespace ffmpegutils
