#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace remote_media
{
/** A `juce::InputStream` over an HTTP resource that can be repositioned: every seek
    reopens the connection with a "Range: bytes=<p>-" request, and positions are always
    whole-resource positions (64-bit). A reply to a range request is used only when it is
    206 with a Content-Range that starts at p, or a 200 whose first p bytes are skipped;
    anything else leaves the stream unconnected and the seek answers false.
    Made by `openStream` with kind 1. One reader thread at a time; a seek and a read on two
    threads see either the old or the new connection whole (one re-entrant lock). */
class SeekableWebInputStream : public juce::InputStream
{
public:
    SeekableWebInputStream (const juce::URL& address, const juce::String& extraHeaders, juce::StringPairArray* responseHeaders,
                            int retryPolicy);
    ~SeekableWebInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    /** Whether a connection is open (the first open or the last reopen worked). */
    bool isConnected() const;
    /** The HTTP status of the first connection's answer; 0 when it did not open. */
    int getStatusCode() const noexcept { return firstStatusCode; }

private:
    bool openAt (int64_t position, const juce::String& headers);

    juce::CriticalSection lock;
    std::unique_ptr<juce::InputStream> connection;
    const juce::URL address;
    const int retryPolicy;
    const juce::String extraHeaders;
    int64_t totalLength = 0;
    int64_t baseOffset = 0;
    int firstStatusCode = 0;

    JUCE_DECLARE_NON_COPYABLE (SeekableWebInputStream)
};
} // namespace remote_media
