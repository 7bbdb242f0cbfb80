#pragma once

#include "audio_engine/ffmpegutils/WebMediaStream.h"
#include "engine/pads/AsyncReaderCreationCallback.h"
#include "engine/pads/AsyncReaderJobs.h"
#include "engine/pads/ReaderMemoryBudget.h"
#include "foundation/core/Singleton.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ffmpegutils
{
class FfmpegAudioFormat;
}

namespace vorx
{
class ImageAudioFormat;
class MediaSource;
} // namespace vorx

namespace quelbrane_engine
{

/** Where a pad gets the reader of its media, without opening anything on the message
    thread: creations run one after another on the factory's worker thread and end with a
    call of the asker's AsyncReaderCreationCallback on the message thread. Media on the web
    have a worker of their own, so a slow server never holds up the loads of local files;
    their transfers are bounded by a time limit and end as soon as their job is cancelled. From a
    reader it builds the media source a pad processor plays, decoding the whole media into
    memory when it fits the memory budget and streaming it from disk otherwise. Readers of
    the same media (the same path, or the same region of it: "path?start=S&lengthInMs=L")
    are shared through vorx::MediaFormatTrasher.

    A process-wide service (core::Singleton): created on first use, deleted by the
    session when it goes (deleteInstance), or at the latest at the program's shutdown.

    Threads: createFullReader, createPreview, createReader, createMediaSource and
    cancelJob may be called from any thread, and are meant for the message thread (a
    synchronous creation blocks its caller up to the synchronous time-out). Callbacks come
    on the message thread. A job cancelled on the message thread never calls back, even
    when its result is already on its way. Jobs hold the factory's shared parts (their own
    format manager) and never the factory itself, so a job still running when the factory
    goes cannot reach it. */
class AsyncReaderFactory : public core::Singleton<AsyncReaderFactory>
{
public:
    ~AsyncReaderFactory();

    /** Builds the media source of one reader; takes the reader in every case: on success
        reader becomes the extended reader the source plays (owned by the source), on
        failure it is null and error tells why (1 too big to cache and cannot stream, 3
        nothing playable, 4 no reader). cacheSize is the whole-file cache's pool choice
        (-1 the heap). */
    std::unique_ptr<vorx::MediaSource> createMediaSource (const juce::String& path, juce::AudioFormatReader*& reader, int& error, bool silent,
                                                          bool useRegion, double startMs, double lengthMs, int cacheSize);

    /** The reader of a media, or of its region (startMs >= 0 and lengthMs > 0; startMs < 0
        the whole media). A reader already shared under the media's key comes back at once
        (one user more). Otherwise, with a callback, a job is queued and jobId tells it
        (for cancelJob); the answer is null and the callback gets the reader later. Without
        a callback the creation is synchronous: the caller waits at most the synchronous
        time-out; a wait that runs out cancels the job and gives error 7. An empty path
        gives error 3; a local path of no existing file error 5, both before any job. */
    juce::AudioFormatReader* createFullReader (const juce::String& path, int& error, bool& mayBeSilent, bool& isSubsection, double startMs,
                                               double lengthMs, bool tryVideoFormats, bool requireAudio, AsyncReaderCreationCallback* callback,
                                               std::int64_t& jobId);

    /** The whole media for a preview, with audio required; otherwise as createFullReader. */
    juce::AudioFormatReader* createPreview (const juce::String& path, bool tryVideoFormats, AsyncReaderCreationCallback* callback, std::int64_t& jobId);

    /** A plain reader, made on the calling thread: the shared one of the path, else the
        FFmpeg format's when tryVideoFormats and it handles the file, else the formats'
        reader of the file. Release it with releaseReader. */
    juce::AudioFormatReader* createReader (const juce::String& path, bool tryVideoFormats);

    /** The queued or running job with that id stops; it never calls back. */
    void cancelJob (std::int64_t jobId);

    /** The formats of the factory (FFmpeg, pictures, JUCE's basic formats, the seekable
        compressed format, MP3). Message thread. */
    juce::AudioFormatManager& getFormatManager() noexcept { return *formats; }

    /** One user less; the reader goes with its last user. */
    void releaseReader (juce::AudioFormatReader* reader);

    static juce::String getLoadErrorText (int code);

    /** The shared key of a media: the path, or for a region "path?start=S&lengthInMs=L". */
    static juce::String makeReaderKey (const juce::String& path, double startMs, double lengthMs);

    /** Whether media of this format may stream from disk when they do not fit in memory. */
    static bool canStream (const juce::AudioFormat& format);

    /** Whether the whole reader fits the memory budget now (the caches and the bytes of web
        media already held counted). */
    bool fitsInMemory (const juce::AudioFormatReader& reader) const;

    // Settings (any thread; tests use them).
    void setCachePercent (double percent) { cachePercent.store (percent); }
    void setMemoryFiguresSource (std::function<MemoryFigures()> source);
    void setSynchronousTimeoutMs (int milliseconds) { synchronousTimeoutMs.store (milliseconds); }
    void setWebStreamOptions (const ffmpegutils::WebStreamOptions& options);
    /** Makes web media's readers instead of the FFmpeg format (tests); null restores it. */
    void setWebReaderOpener (WebReaderOpener opener);

    /** Jobs queued or running, on both workers. */
    int getNumJobs() const;

    static constexpr int defaultSynchronousTimeoutMs = 30000;
    /** How long the factory's end waits for a running job to see its stop request. */
    static constexpr int jobStopWaitMs = 1000;

private:
    friend class core::Singleton<AsyncReaderFactory>;
    AsyncReaderFactory();

    /** Queues the job on the web worker when web, else on the local one. */
    juce::AudioFormatReader* startCreation (std::unique_ptr<juce::ThreadPoolJob> job, const std::shared_ptr<ReaderJobTicket>& ticket, int& error,
                                            bool web);
    std::shared_ptr<ReaderJobTicket> makeTicket (AsyncReaderCreationCallback* callback, bool synchronous, std::int64_t& jobId);
    /** The parts of the web worker's jobs or of the local worker's: each worker has its own,
        so two jobs never share a format manager. */
    std::shared_ptr<ReaderJobContext> jobContext (bool web) const;
    MemoryFigures readMemoryFigures() const;

    std::unique_ptr<juce::AudioFormatManager> formats;
    std::shared_ptr<ReaderJobContext> sharedForJobs;
    std::shared_ptr<ReaderJobContext> sharedForWebJobs;
    std::unique_ptr<juce::ThreadPool> pool;
    std::unique_ptr<juce::ThreadPool> webPool;

    mutable juce::CriticalSection lock;
    std::map<std::int64_t, std::weak_ptr<ReaderJobTicket>> tickets;
    std::function<MemoryFigures()> memoryFiguresSource;
    ffmpegutils::WebStreamOptions webOptions;
    WebReaderOpener webReaderOpener;

    std::atomic<std::int64_t> lastJobId { 0 };
    std::atomic<double> cachePercent { ReaderMemoryBudget::defaultPercent };
    std::atomic<int> synchronousTimeoutMs { defaultSynchronousTimeoutMs };

    JUCE_DECLARE_NON_COPYABLE (AsyncReaderFactory)
};
} // namespace quelbrane_engine
