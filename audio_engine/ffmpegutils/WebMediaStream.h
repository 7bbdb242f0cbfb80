#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace ffmpegutils
{
/** How a media address on the web is opened. */
struct WebStreamOptions
{
    /** Bounds the connection and any stall of the transfer (no bytes for this long). The
        transfer library counts it in whole seconds, rounded up. */
    int timeoutMs = 10000;
    int maxRedirects = 5;
    /** A media that sends more than this is cut there (it reads as ended). */
    juce::int64 maxBytes = juce::int64 (512) << 20;
};

/** Whether address names a media on the web that may be opened: http or https with a
    host. Other schemes (file, ftp, data...) and bare host names are not web media. */
bool isWebMediaAddress (const juce::String& address);

/** A web media as a seekable input stream: what has been received is kept, so a reader
    may go back within it (decoders probe a header and return) and forward by receiving
    more. The server's answer must be a success (2xx); redirects are followed by hand, up
    to options.maxRedirects, and only to http or https addresses.

    Null when the address is not web media, the server cannot be reached within the
    time-out, or it answers with anything else than a success. Blocks the calling thread
    while it connects; meant for worker threads. The stream is used by one thread at a
    time. */
std::unique_ptr<juce::InputStream> openWebMediaStream (const juce::String& address, const WebStreamOptions& options = {});

/** The stream openWebMediaStream gives: keeps every byte received (up to a limit) and
    reads the web stream only forward. */
class WebMediaStream : public juce::InputStream
{
public:
    WebMediaStream (std::unique_ptr<juce::WebInputStream> source, juce::int64 maxBytes);

    /** The length the server announced, or -1. */
    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    /** Within what was received, or forward by receiving up to there. */
    bool setPosition (juce::int64 newPosition) override;

    juce::int64 getBytesReceived() const noexcept { return static_cast<juce::int64> (received.size()); }

private:
    /** Receives until end bytes are held, the source ends or the limit is reached. */
    void receiveUpTo (juce::int64 end);

    std::unique_ptr<juce::WebInputStream> source;
    const juce::int64 maxBytes;
    juce::int64 totalLength = -1;
    std::vector<char> received;
    juce::int64 position = 0;
    bool sourceEnded = false;
};
} // namespace ffmpegutils
