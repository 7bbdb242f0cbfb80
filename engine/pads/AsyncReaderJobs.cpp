#include "engine/pads/AsyncReaderJobs.h"

#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"
#include "audio_engine/formats/ImageAudioFormat.h"
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/readers/DecodeProbe.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/MediaFormatTrasher.h"
#include "audio_engine/readers/SilentAudioReader.h"
#include "engine/pads/AsyncReaderFactory.h"

#include <cmath>

namespace quelbrane_engine
{
namespace
{
    /** Releases any reader: a shared one loses one user, another is deleted. */
    void readerJobRelease (juce::AudioFormatReader* reader)
    {
        if (reader != nullptr)
            vorx::MediaFormatTrasher::getInstance().release (reader);
    }
} // namespace

void registerReaderFactoryFormats (juce::AudioFormatManager& formats, ffmpegutils::FfmpegAudioFormat*& ffmpeg, vorx::ImageAudioFormat*& image)
{
    ffmpeg = new ffmpegutils::FfmpegAudioFormat();
    formats.registerFormat (ffmpeg, false);
    vorx::registerMediaFormats (formats);
    image = nullptr;
    for (auto* format : formats)
        if (auto* picture = dynamic_cast<vorx::ImageAudioFormat*> (format))
            image = picture;
}

ReaderJobContext::ReaderJobContext()
{
    registerReaderFactoryFormats (formats, ffmpegFormat, imageFormat);
}

//==============================================================================
ReaderJobTicket::ReaderJobTicket (std::int64_t id, AsyncReaderCreationCallback* cb, bool sync)
    : jobId (id), callback (cb), synchronous (sync)
{
}

ReaderJobTicket::~ReaderJobTicket()
{
    readerJobRelease (reader);
}

void ReaderJobTicket::cancel()
{
    juce::AudioFormatReader* dropped = nullptr;
    std::shared_ptr<ffmpegutils::WebTransferControl> cut;
    {
        const std::lock_guard guard (lock);
        cancelled.store (true);
        std::swap (dropped, reader);
        std::swap (cut, transfer);
    }
    if (cut != nullptr)
        cut->cancel();
    readerJobRelease (dropped);
}

void ReaderJobTicket::setTransfer (std::shared_ptr<ffmpegutils::WebTransferControl> control)
{
    {
        // The web worker hands the control over; cancel comes from the message thread
        // (cancelJob, a synchronous wait that ran out) or the factory's end. Both take this
        // lock: a cancel either comes after this (and finds the control) or came before (and
        // the control is cut here), so no transfer starts uncancellable.
        const std::lock_guard guard (lock);
        if (! cancelled.load())
        {
            transfer = std::move (control);
            return;
        }
    }
    if (control != nullptr)
        control->cancel();
}

void ReaderJobTicket::complete (juce::AudioFormatReader* made, int code)
{
    {
        const std::lock_guard guard (lock);
        transfer.reset();
        if (cancelled.load())
        {
            readerJobRelease (made);
            return;
        }
        reader = made;
        errorCode = code;
        completed = true;
    }
    if (synchronous)
    {
        done.signal();
        return;
    }
    // The message carries the ticket, never the factory or the callback's owner: it stays
    // valid when either is gone, and a cancelled ticket only frees its reader.
    auto self = shared_from_this();
    if (! juce::MessageManager::callAsync ([self] { self->deliver(); }))
        cancel();
}

void ReaderJobTicket::deliver()
{
    juce::AudioFormatReader* delivered = nullptr;
    int code = 0;
    {
        const std::lock_guard guard (lock);
        if (cancelled.load() || ! completed)
            return;
        std::swap (delivered, reader);
        code = errorCode;
        // Once delivered, a late cancel finds nothing to stop.
        cancelled.store (true);
    }
    if (callback != nullptr)
        callback->readerCreated (delivered, code);
    else
        readerJobRelease (delivered);
}

bool ReaderJobTicket::waitForResult (int timeoutMs)
{
    return done.wait (timeoutMs);
}

juce::AudioFormatReader* ReaderJobTicket::takeReader (int& code)
{
    const std::lock_guard guard (lock);
    code = errorCode;
    auto* taken = reader;
    reader = nullptr;
    return taken;
}

//==============================================================================
AsyncCreateReader::AsyncCreateReader (const Request& r, std::shared_ptr<ReaderJobContext> c, std::shared_ptr<ReaderJobTicket> t,
                                      const ffmpegutils::WebStreamOptions& options, WebReaderOpener opener)
    : juce::ThreadPoolJob ("AsyncCreateReader"), request (r), context (std::move (c)), ticket (std::move (t)), webOptions (options),
      webReaderOpener (std::move (opener))
{
}

bool AsyncCreateReader::isWebMedia (const juce::String& path)
{
    const bool localFile = juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
    return ! localFile && ffmpegutils::isWebMediaAddress (path);
}

bool AsyncCreateReader::isLocalFile() const
{
    return juce::File::isAbsolutePath (request.path) && juce::File (request.path).existsAsFile();
}

bool AsyncCreateReader::pauseAndCheckStop() const
{
    juce::Thread::sleep (1);
    return isStopRequested();
}

juce::ThreadPoolJob::JobStatus AsyncCreateReader::runJob()
{
    std::unique_ptr<juce::InputStream> stream;
    if (isWebMedia (request.path) && ! isStopRequested())
    {
        // The transfer's control goes to the ticket first, so a cancel from any thread (or
        // the factory's end) cuts a transfer that is blocked in a read.
        auto options = webOptions;
        options.control = std::make_shared<ffmpegutils::WebTransferControl>();
        ticket->setTransfer (options.control);
        stream = ffmpegutils::openWebMediaStream (request.path, options);
    }

    juce::AudioFormatReader* reader = nullptr;
    if (isStopRequested())
    {
        stream.reset();
        errorCode = static_cast<int> (vorx::MediaLoadResult::userCanceled);
    }
    else
    {
        reader = createReader (std::move (stream));
        juce::Thread::sleep (1);
    }

    // A stopped asynchronous job never calls back; a synchronous one reports the stop.
    if (! request.synchronous && isStopRequested())
    {
        readerJobRelease (reader);
        return jobHasFinished;
    }
    if (isStopRequested())
    {
        readerJobRelease (reader);
        reader = nullptr;
        errorCode = static_cast<int> (vorx::MediaLoadResult::userCanceled);
    }
    ticket->complete (reader, errorCode);
    return jobHasFinished;
}

//==============================================================================
juce::AudioFormatReader* AsyncCreateFullReader::createReader (std::unique_ptr<juce::InputStream> stream)
{
    auto& trasher = vorx::MediaFormatTrasher::getInstance();
    const auto key = AsyncReaderFactory::makeReaderKey (request.path, request.startMs, request.lengthMs);
    if (auto* shared = trasher.acquire (key))
        return shared;

    if (pauseAndCheckStop())
    {
        errorCode = static_cast<int> (vorx::MediaLoadResult::userCanceled);
        return nullptr;
    }

    if (stream != nullptr)
        return readWebMedia (std::move (stream));
    return readLocalMedia();
}

juce::AudioFormatReader* AsyncCreateFullReader::readWebMedia (std::unique_ptr<juce::InputStream> stream)
{
    // Without an announced length the stream can still hold no more than its limit.
    const auto length = stream->getTotalLength();
    const auto bytes = length >= 0 ? length : webOptions.maxBytes;
    WebReaderOpener open = webReaderOpener;
    if (open == nullptr)
        open = [ffmpeg = context->ffmpegFormat] (juce::InputStream* s) { return ffmpeg->createReaderFor (s, true); };
    auto opened = vorx::openMediaReaderFromStream (std::move (stream), bytes, context->formats, open);
    errorCode = static_cast<int> (opened.result);
    return opened.reader.release();
}

juce::AudioFormatReader* AsyncCreateFullReader::readLocalMedia()
{
    auto& trasher = vorx::MediaFormatTrasher::getInstance();
    const bool localFile = isLocalFile();
    juce::AudioFormatReader* reader = nullptr;
    auto result = vorx::MediaLoadResult::noError;

    if (request.tryVideoFormats && localFile)
    {
        auto* ffmpeg = context->ffmpegFormat;
        if (ffmpeg->canHandleFile (juce::File (request.path)))
            reader = vorx::openMediaReaderWith (request.path, context->formats, [ffmpeg] (juce::InputStream* s) {
                         return ffmpeg->createReaderFor (s, true);
                     }).reader.release();
        auto* image = context->imageFormat;
        if (reader == nullptr && image != nullptr && image->canHandleFile (juce::File (request.path)))
        {
            const double seconds = request.lengthMs > 0.0 ? request.lengthMs / 1000.0 : vorx::ImageAudioFormat::defaultSeconds;
            reader = vorx::openMediaReaderWith (request.path, context->formats, [image, seconds] (juce::InputStream* s) {
                         return image->createImageReader (s, true, seconds);
                     }).reader.release();
        }
    }
    // Without audio required a media no format reads (a live input, a generator) is a
    // silent clip of its length.
    if (reader == nullptr && ! request.requireAudio)
        reader = new vorx::SilentAudioReader (juce::jmax (0.0, request.lengthMs));

    if (pauseAndCheckStop())
    {
        readerJobRelease (reader);
        errorCode = static_cast<int> (vorx::MediaLoadResult::userCanceled);
        return nullptr;
    }

    if (request.startMs >= 0.0)
    {
        if (auto* whole = trasher.acquire (request.path))
        {
            readerJobRelease (reader);
            reader = whole;
        }
    }
    if (reader == nullptr && localFile)
    {
        auto opened = vorx::openMediaReader (request.path, context->formats);
        reader = opened.reader.release();
        result = opened.result;
    }

    if (pauseAndCheckStop())
    {
        readerJobRelease (reader);
        errorCode = static_cast<int> (vorx::MediaLoadResult::userCanceled);
        return nullptr;
    }
    if (reader == nullptr || reader->lengthInSamples <= 0)
    {
        readerJobRelease (reader);
        // A header that lies or a decoder out of memory keeps its own code; anything else
        // no format could read.
        const bool specific = result == vorx::MediaLoadResult::invalidFile || result == vorx::MediaLoadResult::fileTooBig;
        errorCode = static_cast<int> (specific ? result : vorx::MediaLoadResult::unknownFormat);
        return nullptr;
    }
    // A header that opened over a body that does not decode would load as silence.
    if (localFile && ! vorx::mediaDecodes (juce::File (request.path), *reader))
    {
        readerJobRelease (reader);
        errorCode = static_cast<int> (vorx::MediaLoadResult::invalidFile);
        return nullptr;
    }
    return makeRegionReader (reader);
}

juce::AudioFormatReader* AsyncCreateFullReader::makeRegionReader (juce::AudioFormatReader* reader)
{
    if (! (request.startMs >= 0.0 && request.lengthMs > 0.0 && request.requireAudio))
        return reader;
    const auto first = static_cast<juce::int64> (std::llround (reader->sampleRate * request.startMs / 1000.0));
    const auto count = static_cast<juce::int64> (std::llround (reader->sampleRate * request.lengthMs / 1000.0));
    if (count <= 0 || first + count > reader->lengthInSamples)
        return reader;

    // The whole media is shared under its plain path; the region reads through it.
    auto* extended = dynamic_cast<vorx::ExtendedAudioFormatReader*> (reader);
    if (extended == nullptr)
    {
        extended = new vorx::ExtendedStreamedAudioFormatReader (reader);
        auto* registered = extended;
        if (! vorx::MediaFormatTrasher::getInstance().registerOrShare (request.path, registered))
        {
            readerJobRelease (extended);
            extended = registered;
        }
    }
    return new vorx::DecoratedAudioSubsectionReader (extended, first, count);
}
} // namespace quelbrane_engine
