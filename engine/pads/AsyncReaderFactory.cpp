/*
 * Opens audio readers for pads, in the background or while the caller waits, and wraps them into
 * media sources that are cached, streamed or silent. A creation first looks for a shared reader
 * under its key; failing that, it makes a ticket and hands a job to one of two worker pools, one
 * of them for web media. The ticket links the job with its requester: it carries the result and
 * the cancellation. The settings, the memory figures source and the ticket map are shared between
 * threads and guarded by one lock. createReader() stands apart and opens on the calling thread.
 */
#include "engine/pads/AsyncReaderFactory.h"

#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"
#include "audio_engine/formats/ImageAudioFormat.h"
#include "audio_engine/formats/MP3AudioFormatMPG123.h"
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/formats/SeekableUMCAudioFormat.h"
#include "audio_engine/readers/CachedAudioReader.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/MediaFormatTrasher.h"
#include "audio_engine/sources/MediaSource.h"
#include "engine/pads/AsyncReaderJobs.h"

namespace quelbrane_engine
{
namespace
{
    constexpr int readerFactoryNoError = static_cast<int> (vorx::MediaLoadResult::noError);
    constexpr int readerFactoryFileTooBig = static_cast<int> (vorx::MediaLoadResult::fileTooBig);
    constexpr int readerFactoryInvalidFile = static_cast<int> (vorx::MediaLoadResult::invalidFile);
    constexpr int readerFactoryNoReader = static_cast<int> (vorx::MediaLoadResult::noReader);
    constexpr int readerFactoryFileNotFound = static_cast<int> (vorx::MediaLoadResult::fileNotFound);
    constexpr int readerFactoryUserCanceled = static_cast<int> (vorx::MediaLoadResult::userCanceled);

    /** The job now running on this thread when it is one of the factory's. */
    bool readerFactoryOnWorker()
    {
        // JUCE gives null on a thread that is not running a pool job, and the cast then gives null
        // too, so other threads get false.
        return dynamic_cast<AsyncCreateReader*> (juce::ThreadPoolJob::getCurrentThreadPoolJob()) != nullptr;
    }
} // namespace

// Each pool has a single thread, so its jobs run one at a time; with a pool of their own, slow web
// transfers do not hold up local files.
AsyncReaderFactory::AsyncReaderFactory()
    : formats (std::make_unique<juce::AudioFormatManager>()),
      sharedForJobs (std::make_shared<ReaderJobContext>()),
      sharedForWebJobs (std::make_shared<ReaderJobContext>()),
      pool (std::make_unique<juce::ThreadPool> (1)),
      webPool (std::make_unique<juce::ThreadPool> (1))
{
    ffmpegutils::FfmpegAudioFormat* ffmpeg = nullptr;
    vorx::ImageAudioFormat* image = nullptr;
    registerReaderFactoryFormats (*formats, ffmpeg, image);
}

AsyncReaderFactory::~AsyncReaderFactory()
{
    {
        const juce::ScopedLock sl (lock);
        // The map holds weak references, so tickets whose jobs are already gone fail to lock and
        // are skipped. Cancelling comes before the waits below because it is what cuts short a
        // blocked transfer.
        for (auto& [id, weak] : tickets)
            if (auto ticket = weak.lock())
                ticket->cancel();
        tickets.clear();
    }
    // Jobs see their stop between steps, and the cancelled tickets have cut the transfers
    // of web jobs, so a read blocked in one ends within about a second. A job that is
    // still busy after the wait is left to end by itself rather than have its thread
    // killed: it holds only its shared parts and its ticket.
    const bool webJobsEnded = webPool->removeAllJobs (true, jobStopWaitMs);
    // The two waits follow each other, so the destructor can take up to twice jobStopWaitMs.
    // Releasing the pointer leaves the pool object alive on purpose: destroying it would stop its
    // thread under the busy job.
    if (! pool->removeAllJobs (true, jobStopWaitMs))
        pool.release();
    if (! webJobsEnded)
        webPool.release();
}

std::shared_ptr<ReaderJobContext> AsyncReaderFactory::jobContext (bool web) const
{
    // Handing out a shared pointer lets a job that outlives the factory keep its context.
    return web ? sharedForWebJobs : sharedForJobs;
}

juce::String AsyncReaderFactory::getLoadErrorText (int code)
{
    return vorx::getLoadErrorText (code);
}

juce::String AsyncReaderFactory::makeReaderKey (const juce::String& path, double startMs, double lengthMs)
{
    // A negative start stands for the whole media, whose key is the bare path that createPreview()
    // and createReader() look up. A start of 0 already makes a region key.
    if (startMs < 0.0)
        return path;
    return path + "?start=" + juce::String (startMs) + "&lengthInMs=" + juce::String (lengthMs);
}

// Decides what happens to media that cannot be held in memory: createMediaSource() streams these
// formats and reports the others as too big. The casts accept subclasses of the listed formats
// too.
bool AsyncReaderFactory::canStream (const juce::AudioFormat& format)
{
    return dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr
           || dynamic_cast<const juce::OggVorbisAudioFormat*> (&format) != nullptr
           || dynamic_cast<const juce::FlacAudioFormat*> (&format) != nullptr
           || dynamic_cast<const vorx::MP3AudioFormatMPG123*> (&format) != nullptr
           || dynamic_cast<const ffmpegutils::FfmpegAudioFormat*> (&format) != nullptr
           || dynamic_cast<const vorx::ImageAudioFormat*> (&format) != nullptr
           || dynamic_cast<const media::SeekableUMCAudioFormat*> (&format) != nullptr;
}

void AsyncReaderFactory::setMemoryFiguresSource (std::function<MemoryFigures()> source)
{
    const juce::ScopedLock sl (lock);
    memoryFiguresSource = std::move (source);
}

MemoryFigures AsyncReaderFactory::readMemoryFigures() const
{
    std::function<MemoryFigures()> source;
    {
        const juce::ScopedLock sl (lock);
        // Copied under the lock but called after it is let go, so a slow source does not hold up
        // the other users of the lock.
        source = memoryFiguresSource;
    }
    return source != nullptr ? source() : ReaderMemoryBudget::readMachineFigures();
}

bool AsyncReaderFactory::fitsInMemory (const juce::AudioFormatReader& reader) const
{
    // What web media streams keep is memory as surely as a decoded cache.
    const auto held = vorx::cachedAudioBytes.load() + ffmpegutils::getWebMediaBytesHeld();
    // The figures are read anew for each question, so the same media may be cached at one time and
    // streamed at another.
    return ReaderMemoryBudget::fits (reader.lengthInSamples, static_cast<int> (reader.numChannels), readMemoryFigures(), cachePercent.load(), held);
}

void AsyncReaderFactory::setWebStreamOptions (const ffmpegutils::WebStreamOptions& options)
{
    const juce::ScopedLock sl (lock);
    // Jobs get their own copy when they are created, so a change here reaches only later ones.
    webOptions = options;
}

void AsyncReaderFactory::setWebReaderOpener (WebReaderOpener opener)
{
    const juce::ScopedLock sl (lock);
    webReaderOpener = std::move (opener);
}

int AsyncReaderFactory::getNumJobs() const
{
    return (pool != nullptr ? pool->getNumJobs() : 0) + (webPool != nullptr ? webPool->getNumJobs() : 0);
}

void AsyncReaderFactory::releaseReader (juce::AudioFormatReader* reader)
{
    if (reader != nullptr)
        vorx::MediaFormatTrasher::getInstance().release (reader);
}

//==============================================================================
std::unique_ptr<vorx::MediaSource> AsyncReaderFactory::createMediaSource (const juce::String& path, juce::AudioFormatReader*& reader, int& error,
                                                                         bool silent, bool useRegion, double startMs, double lengthMs, int cacheSize)
{
    error = readerFactoryNoError;
    if (reader == nullptr)
    {
        error = readerFactoryNoReader;
        return nullptr;
    }

    auto* given = reader;
    // From here this call is responsible for the given reader. Each failure below leaves the
    // caller's pointer null, so it cannot be used or released twice; success sets it to the reader
    // the source really uses, which may be a different object.
    reader = nullptr;
    auto* extended = dynamic_cast<vorx::ExtendedAudioFormatReader*> (given);
    // A reader that is already extended is used as it is: it is neither wrapped nor registered
    // again below.
    const bool madeHere = extended == nullptr;
    const juce::AudioFormat* format = nullptr;
    if (madeHere)
    {
        if (silent)
        {
            extended = new vorx::ExtendedSilentAudioFormatReader (given);
        }
        else
        {
            // Readers carry only the name of their format, so the format object is found by
            // comparing names. The silent branch skips this and leaves format null.
            for (auto* candidate : *formats)
                if (candidate->getFormatName() == given->getFormatName())
                    format = candidate;
            if (format == nullptr)
            {
                extended = new vorx::ExtendedAudioFormatReader (given, true, true, false);
            }
            else if (fitsInMemory (*given))
            {
                // The cache is the first choice, streaming the second; a known format that neither
                // fits nor streams ends as fileTooBig.
                extended = new vorx::ExtendedCachedAudioFormatReader (given, cacheSize);
            }
            else if (! canStream (*format))
            {
                // No wrapper has taken the reader yet and it was never shared, so it is deleted
                // directly instead of going through the trasher.
                delete given;
                error = readerFactoryFileTooBig;
                return nullptr;
            }
            else
            {
                extended = new vorx::ExtendedStreamedAudioFormatReader (given);
            }
        }
    }

    // A length of zero means either empty media or a cache that could not be filled; the source
    // taken back from the cache tells them apart.
    if (extended->lengthInSamples <= 0)
    {
        auto* cached = dynamic_cast<vorx::ExtendedCachedAudioFormatReader*> (extended);
        // Only a cache made here gives its source back: a shared reader belongs to its users.
        auto* source = madeHere && cached != nullptr ? cached->getCachedReader().releaseSourceOfFailedCache() : nullptr;
        // The source has to be detached before this release, or it would no longer be there to
        // stream from.
        releaseReader (extended);
        // A cache that could not be made (too long for one buffer, no memory) leaves the
        // media to stream, when its format can.
        if (source == nullptr || source->lengthInSamples <= 0)
        {
            delete source;
            error = readerFactoryInvalidFile;
            return nullptr;
        }
        if (format == nullptr || ! canStream (*format))
        {
            // The source does have a length, so the media is sound but cannot be held or streamed:
            // too big, not invalid.
            delete source;
            error = readerFactoryFileTooBig;
            return nullptr;
        }
        extended = new vorx::ExtendedStreamedAudioFormatReader (source);
    }

    // Cached, silent and plain readers made here are shared from now on (streamed ones are
    // cheap to open again). A reader registered meanwhile under the same key wins.
    const auto key = makeReaderKey (path, startMs, lengthMs);
    if (madeHere && path.isNotEmpty() && dynamic_cast<vorx::ExtendedStreamedAudioFormatReader*> (extended) == nullptr)
    {
        // registerOrShare() may change the pointer it is given to the reader already registered.
        // Passing a copy keeps extended on our own reader, which has to be released before the
        // other takes its place.
        auto* registered = extended;
        if (! vorx::MediaFormatTrasher::getInstance().registerOrShare (key, registered))
        {
            releaseReader (extended);
            extended = registered;
        }
    }

    auto mediaSource = std::make_unique<vorx::MediaSource> (extended);
    mediaSource->setMediaInfo (useRegion, silent, startMs, lengthMs);
    reader = extended;
    return mediaSource;
}

//==============================================================================
std::shared_ptr<ReaderJobTicket> AsyncReaderFactory::makeTicket (AsyncReaderCreationCallback* callback, bool synchronous, std::int64_t& jobId)
{
    // A counter, so no two jobs ever share an id (a hash of path and time could).
    jobId = ++lastJobId;
    auto ticket = std::make_shared<ReaderJobTicket> (jobId, callback, synchronous);
    const juce::ScopedLock sl (lock);
    // Each new job sweeps out the entries of finished ones, so the map does not grow with the
    // number of jobs ever started.
    for (auto it = tickets.begin(); it != tickets.end();)
        it = it->second.expired() ? tickets.erase (it) : std::next (it);
    tickets.emplace (jobId, ticket);
    return ticket;
}

juce::AudioFormatReader* AsyncReaderFactory::startCreation (std::unique_ptr<juce::ThreadPoolJob> job, const std::shared_ptr<ReaderJobTicket>& ticket,
                                                            int& error, bool web)
{
    auto& worker = web ? *webPool : *pool;
    if (! ticket->isSynchronous())
    {
        // The true makes the pool delete the job after it has run, hence the release of ownership.
        // The null returned next means that the job was started, not that it failed; the error
        // stays as the caller set it.
        worker.addJob (job.release(), true);
        return nullptr;
    }
    // Asked by a job of a worker (nothing does so now, but it could wait for itself).
    if (readerFactoryOnWorker())
        job->runJob();
    else
        worker.addJob (job.release(), true);

    if (! ticket->waitForResult (synchronousTimeoutMs.load()))
    {
        // A wait that runs out is treated as a cancellation: the job is told to stop, and the
        // caller gets the same code as for a user's cancel.
        ticket->cancel();
        error = readerFactoryUserCanceled;
        return nullptr;
    }
    return ticket->takeReader (error);
}

juce::AudioFormatReader* AsyncReaderFactory::createFullReader (const juce::String& path, int& error, bool& mayBeSilent, bool& isSubsection,
                                                               double startMs, double lengthMs, bool tryVideoFormats, bool requireAudio,
                                                               AsyncReaderCreationCallback* callback, std::int64_t& jobId)
{
    error = readerFactoryNoError;
    jobId = 0;
    if (path.isEmpty())
    {
        error = readerFactoryInvalidFile;
        return nullptr;
    }
    // A shared reader is returned at once even when a callback was given: no job starts, jobId
    // stays 0 and the callback is not used.
    if (auto* shared = vorx::MediaFormatTrasher::getInstance().acquire (makeReaderKey (path, startMs, lengthMs)))
        return shared;
    // Only absolute local paths are checked here; web addresses and other strings go on to the
    // job.
    if (! ffmpegutils::isWebMediaAddress (path) && juce::File::isAbsolutePath (path) && ! juce::File (path).existsAsFile())
    {
        error = readerFactoryFileNotFound;
        return nullptr;
    }
    mayBeSilent = ! requireAudio;
    // A start of 0 with a length of 5000 counts as a subsection; a start of -1 or a length of 0
    // means the whole media.
    isSubsection = requireAudio && startMs >= 0.0 && lengthMs > 0.0;

    auto ticket = makeTicket (callback, callback == nullptr, jobId);
    AsyncCreateReader::Request request { path, tryVideoFormats, startMs, lengthMs, requireAudio, callback == nullptr, jobId };
    ffmpegutils::WebStreamOptions options;
    WebReaderOpener opener;
    {
        // Copied here so that the worker thread never reads the members.
        const juce::ScopedLock sl (lock);
        options = webOptions;
        opener = webReaderOpener;
    }
    // One answer picks both the context and the pool, so a job always runs in the pool its context
    // belongs to.
    const bool web = AsyncCreateReader::isWebMedia (path);
    return startCreation (std::make_unique<AsyncCreateFullReader> (request, jobContext (web), ticket, options, std::move (opener)), ticket, error, web);
}

juce::AudioFormatReader* AsyncReaderFactory::createPreview (const juce::String& path, bool tryVideoFormats, AsyncReaderCreationCallback* callback,
                                                            std::int64_t& jobId)
{
    int error = readerFactoryNoError;
    jobId = 0;
    if (path.isEmpty())
        return nullptr;
    if (auto* shared = vorx::MediaFormatTrasher::getInstance().acquire (path))
        return shared;
    auto ticket = makeTicket (callback, callback == nullptr, jobId);
    // The start of -1 asks for the whole media, matching the bare path used as the key above.
    // Audio is required here, and a failure shows only as null because the local error is dropped.
    AsyncCreateReader::Request request { path, tryVideoFormats, -1.0, 0.0, true, callback == nullptr, jobId };
    ffmpegutils::WebStreamOptions options;
    WebReaderOpener opener;
    {
        const juce::ScopedLock sl (lock);
        options = webOptions;
        opener = webReaderOpener;
    }
    const bool web = AsyncCreateReader::isWebMedia (path);
    return startCreation (std::make_unique<AsyncCreatePreview> (request, jobContext (web), ticket, options, std::move (opener)), ticket, error, web);
}

juce::AudioFormatReader* AsyncReaderFactory::createReader (const juce::String& path, bool tryVideoFormats)
{
    if (path.isEmpty())
        return nullptr;
    if (auto* shared = vorx::MediaFormatTrasher::getInstance().acquire (path))
        return shared;
    // juce::File expects an absolute path, so anything else, web addresses included, is turned
    // away before one is made.
    if (! juce::File::isAbsolutePath (path))
        return nullptr;
    const juce::File file (path);
    if (tryVideoFormats)
    {
        // The first FFmpeg format that accepts the file and delivers a reader wins. If none does,
        // the general opening below still gets its try.
        for (auto* format : *formats)
            if (auto* ffmpeg = dynamic_cast<ffmpegutils::FfmpegAudioFormat*> (format); ffmpeg != nullptr && ffmpeg->canHandleFile (file))
                if (auto opened = vorx::openMediaReaderWith (path, *formats, [ffmpeg] (juce::InputStream* s) { return ffmpeg->createReaderFor (s, true); });
                    opened.reader != nullptr)
                    return opened.reader.release();
    }
    return vorx::openMediaReader (path, *formats).reader.release();
}

void AsyncReaderFactory::cancelJob (std::int64_t jobId)
{
    std::shared_ptr<ReaderJobTicket> ticket;
    {
        const juce::ScopedLock sl (lock);
        if (auto it = tickets.find (jobId); it != tickets.end())
        {
            // The ticket is taken out under the lock and cancelled after it. An unknown id, a
            // finished job or a second cancel finds nothing and has no effect.
            ticket = it->second.lock();
            tickets.erase (it);
        }
    }
    if (ticket != nullptr)
        ticket->cancel();
}
} // namespace quelbrane_engine
