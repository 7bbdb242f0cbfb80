/*
 * Serves reads from one open connection at a time and turns a seek into a new connection. The
 * constructor opens the first one and takes the total length from it; `setPosition` closes it, and
 * `openAt` installs a replacement once the reply has been checked. A connection counts from its
 * own start, and `baseOffset` turns that count into a position in the resource.
 */
#include "online/net/SeekableWebInputStream.h"

#include "online/net/HttpRequests.h"

namespace remote_media
{
SeekableWebInputStream::SeekableWebInputStream (const juce::URL& addressToUse, const juce::String& headers,
                                                juce::StringPairArray* responseHeaders, int policy)
    : address (addressToUse),
      retryPolicy (policy),
      extraHeaders (headers)
{
    int status = 0;
    connection = openStream (address, plainStream, retryPolicy, extraHeaders, &status, responseHeaders);
    if (connection != nullptr)
    {
        firstStatusCode = status;
        // Not updated by a reopen, as a 206 reply's own length covers just the bytes from the
        // asked position on.
        totalLength = connection->getTotalLength();
    }
}

SeekableWebInputStream::~SeekableWebInputStream() = default;

juce::int64 SeekableWebInputStream::getTotalLength()
{
    return totalLength;
}

bool SeekableWebInputStream::isExhausted()
{
    const juce::ScopedLock sl (lock);
    // At the known end the stream is exhausted even when the connection would give more,
    // or a reader looping until exhaustion would never stop.
    return connection == nullptr || connection->isExhausted() || (totalLength > 0 && getPosition() >= totalLength);
}

int SeekableWebInputStream::read (void* destBuffer, int maxBytesToRead)
{
    const juce::ScopedLock sl (lock);
    if (connection == nullptr || maxBytesToRead <= 0)
        return 0;
    auto wanted = (int64_t) maxBytesToRead;
    // With a known length, never past its end; without one, the caller's buffer is the cap.
    if (totalLength > 0)
        wanted = std::min<int64_t> (wanted, totalLength - (int64_t) getPosition());
    // With a length of 1000 and position 990, a request for 64 bytes becomes 10; once those are
    // read, the next one stops here.
    if (wanted <= 0)
        return 0;
    return connection->read (destBuffer, (int) wanted);
}

juce::int64 SeekableWebInputStream::getPosition()
{
    const juce::ScopedLock sl (lock);
    return connection == nullptr ? 0 : connection->getPosition() + baseOffset;
}

bool SeekableWebInputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;
    if (isConnected() && newPosition == getPosition())
        return true;

    const juce::String range = "Range: bytes=" + juce::String (newPosition) + "-";
    // Trailing line ends go first so that one CRLF joins the parts: "X-Key: v\r\n" and position
    // 500 give "X-Key: v\r\nRange: bytes=500-".
    const auto lines = extraHeaders.trimCharactersAtEnd ("\r\n");
    const auto headers = lines.isNotEmpty() ? lines + "\r\n" + range : range;

    const juce::ScopedLock sl (lock);
    // Closed before the new request goes out, so a failed seek leaves nothing to read at the old
    // position; a later `setPosition` can still open a connection.
    connection.reset();
    baseOffset = 0;
    return openAt (newPosition, headers);
}

bool SeekableWebInputStream::openAt (int64_t position, const juce::String& headers)
{
    int status = 0;
    juce::StringPairArray replyHeaders;
    auto opened = openStream (address, plainStream, retryPolicy, headers, &status, &replyHeaders);
    if (opened == nullptr)
        return false;

    if (status == 206)
    {
        // Only a range that starts where asked is the resource from there.
        const auto contentRange = replyHeaders.getValue ("Content-Range", {}).trim();
        const auto first = contentRange.fromFirstOccurrenceOf ("bytes", false, true).trim().upToFirstOccurrenceOf ("-", false, false).trim();
        if (! contentRange.startsWithIgnoreCase ("bytes") || first.isEmpty() || ! first.containsOnly ("0123456789")
            || first.getLargeIntValue() != position)
            return false;
        connection = std::move (opened);
        baseOffset = position;
        return true;
    }
    if (status == 200)
    {
        // A server that ignores ranges sends the whole resource: its first bytes are dropped.
        juce::HeapBlock<char> skipBuffer (65536);
        for (auto left = position; left > 0;)
        {
            const auto n = opened->read (skipBuffer, (int) std::min<int64_t> (left, 65536));
            if (n <= 0)
                return false;
            left -= n;
        }
        connection = std::move (opened);
        // The dropped bytes already count in this connection's own position, so an offset of
        // `position` would count them twice.
        baseOffset = 0;
        return true;
    }
    return false;
}

bool SeekableWebInputStream::isConnected() const
{
    const juce::ScopedLock sl (lock);
    return connection != nullptr;
}
} // namespace remote_media
