#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ffmpegutils
{
/** Ends a web media's transfer from another thread, and bounds how long the transfer may
    take as a whole. The transfer library's own time-outs only catch a server that stops
    sending (or sends under 100 bytes a second); one that keeps trickling is cut by the time
    limit here.

    Shared by the stream that transfers and whoever may end it (a reader job, a test). The
    stream's thread attaches the source it reads and detaches it before deleting it, both
    under the control's lock; cancel, from any thread, ends the attached source under the
    same lock, so it never touches a source that is gone. The transfer library ends a read
    blocked in another thread within about a second of a cancel. */
class WebTransferControl
{
public:
    WebTransferControl() = default;
    /** Ends the time limit's watch and waits for it (it only waits, so at once). */
    ~WebTransferControl();

    /** Any thread: a read in progress returns within about a second, later reads find the
        end, and no further connection is made. */
    void cancel();
    bool isCancelled() const noexcept { return cancelled.load(); }
    /** Whether the time limit ended the transfer. */
    bool hasTimedOut() const noexcept { return timedOut.load(); }

    /** Cancels the transfer timeLimitMs from now unless it has finished by then; a limit of
        0 or less sets none. The first call counts; later ones are ignored. */
    void startTimeLimit (int timeLimitMs);
    /** The transfer has ended by itself: the time limit has nothing left to cut. */
    void finish();

    /** The transferring thread, before it connects: false when the control is cancelled
        already (the source is then left alone and should not be used). */
    bool attach (juce::WebInputStream& source);
    /** The transferring thread, before it deletes the source. */
    void detach (juce::WebInputStream& source);

private:
    void watchTimeLimit (std::chrono::steady_clock::time_point deadline);

    std::mutex lock;
    std::condition_variable wake;
    juce::WebInputStream* attached = nullptr;
    bool finished = false;
    std::atomic<bool> cancelled { false };
    std::atomic<bool> timedOut { false };
    std::thread watcher;

    JUCE_DECLARE_NON_COPYABLE (WebTransferControl)
};

/** How a media address on the web is opened. */
struct WebStreamOptions
{
    /** Bounds the connection and any stall of the transfer (no bytes for this long). The
        transfer library counts it in whole seconds, rounded up. */
    int timeoutMs = 10000;
    int maxRedirects = 5;
    /** A media that sends more than this is cut there (it reads as ended). */
    juce::int64 maxBytes = juce::int64 (512) << 20;
    /** The whole transfer, connection and redirects included, ends within this: what came
        until then stays readable, and the media reads as ended there. 0: no limit. */
    int timeLimitMs = 120000;
    /** Lets the caller end the transfer from another thread; a fresh one when null. */
    std::shared_ptr<WebTransferControl> control {};
};

/** Whether address names a media on the web that may be opened: http or https with a
    host. Other schemes (file, ftp, data...) and bare host names are not web media. */
bool isWebMediaAddress (const juce::String& address);

/** A web media as a seekable input stream: what has been received is kept, so a reader
    may go back within it (decoders probe a header and return) and forward by receiving
    more. The server's answer must be a success (2xx); redirects are followed by hand, up
    to options.maxRedirects, and only to http or https addresses.

    Null when the address is not web media, the server cannot be reached within the
    time-out, it answers with anything else than a success, or the transfer was cancelled
    or ran out of its time limit meanwhile. Blocks the calling thread while it connects;
    meant for worker threads. The stream is used by one thread at a time. */
std::unique_ptr<juce::InputStream> openWebMediaStream (const juce::String& address, const WebStreamOptions& options = {});

/** Bytes that web media streams hold now, all of them together: they are memory a media
    takes as surely as a decoded cache, so the reader factory counts them in its budget.
    Any thread. */
juce::int64 getWebMediaBytesHeld() noexcept;

/** The stream openWebMediaStream gives: keeps every byte received (up to a limit) and
    reads the web stream only forward. Its transfer ends when its control is cancelled (or
    times out): what was received stays readable and the rest reads as ended. */
class WebMediaStream : public juce::InputStream
{
public:
    WebMediaStream (std::unique_ptr<juce::WebInputStream> source, juce::int64 maxBytes,
                    std::shared_ptr<WebTransferControl> control = std::make_shared<WebTransferControl>());
    ~WebMediaStream() override;

    /** The length the server announced, or -1. */
    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    /** Within what was received, or forward by receiving up to there. */
    bool setPosition (juce::int64 newPosition) override;

    juce::int64 getBytesReceived() const noexcept { return static_cast<juce::int64> (received.size()); }
    const std::shared_ptr<WebTransferControl>& getControl() const noexcept { return control; }

private:
    /** Receives until end bytes are held, the source ends or the limit is reached. */
    void receiveUpTo (juce::int64 end);
    void endSource();

    std::unique_ptr<juce::WebInputStream> source;
    const std::shared_ptr<WebTransferControl> control;
    const juce::int64 maxBytes;
    juce::int64 totalLength = -1;
    std::vector<char> received;
    juce::int64 position = 0;
    bool sourceEnded = false;
};
} // namespace ffmpegutils
