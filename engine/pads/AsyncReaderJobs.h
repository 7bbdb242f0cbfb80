#pragma once

#include "audio_engine/ffmpegutils/WebMediaStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace ffmpegutils
{
class FfmpegAudioFormat;
}

namespace vorx
{
class ImageAudioFormat;
}

namespace quelbrane_engine
{
class AsyncReaderCreationCallback;

/** The reader factory's parts that its jobs use: a format manager of their own (built
    like the factory's) with its FFmpeg and picture formats. Shared by the factory and its
    jobs, so a job outlives the factory safely. Each of the factory's workers has one of its
    own, used on that worker's thread only. */
struct ReaderJobContext
{
    ReaderJobContext();

    juce::AudioFormatManager formats;
    ffmpegutils::FfmpegAudioFormat* ffmpegFormat = nullptr;
    vorx::ImageAudioFormat* imageFormat = nullptr;
};

/** Makes a format manager in the reader factory's order: FFmpeg, pictures, JUCE's basic
    formats, the seekable compressed format, MP3. Answers the FFmpeg and picture formats. */
void registerReaderFactoryFormats (juce::AudioFormatManager& formats, ffmpegutils::FfmpegAudioFormat*& ffmpeg, vorx::ImageAudioFormat*& image);

/** The result record of one reader creation, shared by the job that fills it, the
    factory's job list and the message that delivers it.

    Threads: the worker completes it; the message thread delivers it (an asynchronous
    creation) or the asking thread takes it (a synchronous one); cancel may come from any
    thread. All of it under the ticket's own lock, except the callback itself, which runs
    without it on the message thread: a cancel made on the message thread therefore comes
    either before a delivery (which then releases the reader instead) or after it. A reader
    that nobody takes (cancelled, or the wait ran out) goes back to the media registry.

    A web media's job gives the ticket the control of its transfer while it opens the
    media: a cancel from any thread then ends a read blocked in that transfer, so the
    worker is free again within about a second. Once the job has completed the ticket lets
    go of the control, so a late cancel never cuts the transfer of a delivered reader. */
class ReaderJobTicket : public std::enable_shared_from_this<ReaderJobTicket>
{
public:
    ReaderJobTicket (std::int64_t jobId, AsyncReaderCreationCallback* callback, bool synchronous);
    ~ReaderJobTicket();

    std::int64_t getJobId() const noexcept { return jobId; }
    bool isSynchronous() const noexcept { return synchronous; }
    bool isCancelled() const noexcept { return cancelled.load(); }

    void cancel();
    /** Worker: the transfer the job is about to start; cancelled at once when the ticket
        is cancelled already. */
    void setTransfer (std::shared_ptr<ffmpegutils::WebTransferControl> transfer);
    /** Worker: the creation has ended. Wakes a synchronous waiter; an asynchronous result is
        posted to the message thread unless the job was cancelled. */
    void complete (juce::AudioFormatReader* reader, int errorCode);
    /** Message thread: hands the result to the callback, unless cancelled meanwhile. */
    void deliver();
    /** The asking thread: waits up to timeoutMs for the result; false when it ran out. */
    bool waitForResult (int timeoutMs);
    /** The result of a synchronous creation (the reader now belongs to the caller). */
    juce::AudioFormatReader* takeReader (int& errorCode);

private:
    const std::int64_t jobId;
    AsyncReaderCreationCallback* const callback;
    const bool synchronous;
    std::atomic<bool> cancelled { false };
    std::mutex lock;
    juce::AudioFormatReader* reader = nullptr;
    int errorCode = 0;
    bool completed = false;
    std::shared_ptr<ffmpegutils::WebTransferControl> transfer;
    juce::WaitableEvent done;
};

/** Makes the reader of a web media from its stream (takes the stream; null when it cannot).
    The FFmpeg format's unless a test puts another in. */
using WebReaderOpener = std::function<juce::AudioFormatReader* (juce::InputStream*)>;

/** A reader creation on one of the factory's worker threads ("AsyncCreateReader"). It opens
    a web media's stream itself (http or https only, within the time-out and the transfer's
    time limit, cancellable through its ticket); createReader makes the reader from that
    stream or from the local file, both through the one opening path of vorx::MediaFormats
    (exceptions caught, declared lengths held against the bytes). */
class AsyncCreateReader : public juce::ThreadPoolJob
{
public:
    struct Request
    {
        juce::String path;
        bool tryVideoFormats = false;
        double startMs = -1.0;
        double lengthMs = 0.0;
        bool requireAudio = true;
        bool synchronous = false;
        std::int64_t jobId = 0;
    };

    AsyncCreateReader (const Request& request, std::shared_ptr<ReaderJobContext> context, std::shared_ptr<ReaderJobTicket> ticket,
                       const ffmpegutils::WebStreamOptions& webOptions, WebReaderOpener webReaderOpener = {});

    JobStatus runJob() override;

    std::int64_t getJobId() const noexcept { return request.jobId; }

    /** Whether path is read from the web (a web address that is no local file). */
    static bool isWebMedia (const juce::String& path);

protected:
    /** Worker: the reader from the web stream (null for a local media), or null with
        errorCode set. */
    virtual juce::AudioFormatReader* createReader (std::unique_ptr<juce::InputStream> stream) = 0;
    bool isStopRequested() const { return shouldExit() || ticket->isCancelled(); }
    /** A 1 ms pause between slow steps, after which a stop request is seen. */
    bool pauseAndCheckStop() const;
    bool isLocalFile() const;

    const Request request;
    const std::shared_ptr<ReaderJobContext> context;
    const std::shared_ptr<ReaderJobTicket> ticket;
    const ffmpegutils::WebStreamOptions webOptions;
    const WebReaderOpener webReaderOpener;
    int errorCode = 0;
};

/** The full reader of a media or of a region of it, shared by key when already open. */
class AsyncCreateFullReader : public AsyncCreateReader
{
public:
    using AsyncCreateReader::AsyncCreateReader;

protected:
    juce::AudioFormatReader* createReader (std::unique_ptr<juce::InputStream> stream) override;

private:
    juce::AudioFormatReader* readWebMedia (std::unique_ptr<juce::InputStream> stream);
    juce::AudioFormatReader* readLocalMedia();
    juce::AudioFormatReader* makeRegionReader (juce::AudioFormatReader* reader);
};

/** A whole media for a preview (audio required). */
class AsyncCreatePreview : public AsyncCreateFullReader
{
public:
    using AsyncCreateFullReader::AsyncCreateFullReader;
};
} // namespace quelbrane_engine
