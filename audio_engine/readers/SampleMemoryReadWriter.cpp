#include "audio_engine/readers/SampleMemoryReadWriter.h"

#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/MediaFormatTrasher.h"
#include "audio_engine/readers/SharedSampleMemoryWritingThread.h"
#include "audio_engine/sources/PlaybackStages.h"
#include "audio_engine/warping/ElastiqueStretcher.h"
#include "effects/zelp/Primitives.h"

namespace vorx
{
namespace
{
    std::unique_ptr<juce::AudioFormat> makeWriterFormat (const juce::String& name)
    {
        if (name.containsIgnoreCase ("wav"))
            return std::make_unique<juce::WavAudioFormat>();
        if (name.containsIgnoreCase ("aif"))
            return std::make_unique<juce::AiffAudioFormat>();
        if (name.containsIgnoreCase ("ogg"))
            return std::make_unique<juce::OggVorbisAudioFormat>();
        if (name.containsIgnoreCase ("flac"))
            return std::make_unique<juce::FlacAudioFormat>();
        return nullptr;
    }

    // The copy keeps two channels at most: the resamplers and the stretchers carry two.
    constexpr int maxCopiedChannels = 2;
} // namespace

// ---- writing --------------------------------------------------------------------------

SampleMemoryReadWriter::SampleMemoryReadWriter() : juce::AudioFormatReader (nullptr, "SampleMemoryReadWriter") {}

SampleMemoryReadWriter::~SampleMemoryReadWriter()
{
    stopWriting();
    completionPoster.cancelPendingUpdate();
}

void SampleMemoryReadWriter::stopWriting()
{
    if (auto* thread = SharedSampleMemoryWritingThread::getInstanceWithoutCreating())
        thread->remove (this);
    // The step in progress has ended (remove waits for it); an unfinished file is closed
    // with what was written so far.
    writer.reset();
    writing.store (false, std::memory_order_release);
}

bool SampleMemoryReadWriter::writeToFile (juce::OutputStream* stream, const juce::String& formatName, double rate, int channels,
                                          int bits, CompletionCallback callback, void* userData)
{
    if (stream == nullptr)
        return false;
    auto format = makeWriterFormat (formatName);
    if (format == nullptr)
        return false;
    // One write at a time: claimed before the writer is made, so two callers cannot both go on.
    bool idle = false;
    if (! writing.compare_exchange_strong (idle, true, std::memory_order_acq_rel))
        return false;
    std::unique_ptr<juce::AudioFormatWriter> made (
        format->createWriterFor (stream, rate, static_cast<unsigned int> (juce::jmax (1, channels)), bits, {}, 0));
    if (made == nullptr)
    {
        writing.store (false, std::memory_order_release);
        return false;
    }

    writer = std::move (made);
    outputStream = stream;
    fileStream = dynamic_cast<juce::FileOutputStream*> (stream);
    completionCallback = callback;
    completionUserData = userData;
    errorText.clear();
    written = 0;
    writeSteps = 0;
    SharedSampleMemoryWritingThread::getInstance().add (this);
    return true;
}

bool SampleMemoryReadWriter::writeNextChunk()
{
    if (writer == nullptr)
        return false;
    if (written >= lengthInSamples)
    {
        endWrite (false);
        return false;
    }
    const auto count = juce::jmin<juce::int64> (writeChunkSamples, lengthInSamples - written);
    if (! writer->writeFromAudioReader (*this, written, count))
    {
        endWrite (true);
        return false;
    }
    written += count;
    ++writeSteps;
    return true;
}

void SampleMemoryReadWriter::endWrite (bool failed)
{
    // A file stream buffers: its last bytes reach the disk (or fail to) at this flush, so a
    // full disk is reported here rather than hidden behind a closed file.
    writer->flush();
    if (fileStream != nullptr)
    {
        fileStream->flush();
        failed = failed || fileStream->getStatus().failed();
    }
    // Closed before the completion, so the callback finds a whole file.
    writer.reset();
    outputStream = nullptr;
    fileStream = nullptr;
    errorText = failed ? juce::String (writeErrorText) : juce::String();
    // Still writing until the completion is delivered: a new write before it would replace
    // the callback and the text that the completion reads.
    completionPoster.triggerAsyncUpdate();
}

void SampleMemoryReadWriter::deliverCompletion()
{
    const auto callback = completionCallback;
    const auto userData = completionUserData;
    const auto text = errorText;
    // The callback may start another write, or delete this object.
    writing.store (false, std::memory_order_release);
    if (callback != nullptr)
        callback (userData, this, text);
}

// ---- the copy of a reader ---------------------------------------------------------------

SampleMemoryReadWriterFromReader::SampleMemoryReadWriterFromReader (juce::AudioFormatReader* reader, juce::int64 start, juce::int64 length,
                                                                    double rate, int transposition, bool fillInBackground)
{
    setUp (reader, start, length, rate, transposition, fillInBackground);
}

SampleMemoryReadWriterFromReader::SampleMemoryReadWriterFromReader (ExtendedAudioFormatReader& shared, juce::int64 start, juce::int64 length,
                                                                    double rate, int transposition, bool fillInBackground)
{
    // The caller holds a use, so the count cannot reach 0 meanwhile.
    ++shared.useCount;
    sharedReader = &shared;
    setUp (&shared, start, length, rate, transposition, fillInBackground);
}

void SampleMemoryReadWriterFromReader::setUp (juce::AudioFormatReader* reader, juce::int64 start, juce::int64 length, double rate,
                                              int transposition, bool fillInBackground)
{
    sourceReader = reader;
    sourceStart = juce::jmax<juce::int64> (0, start);
    sourceLength = juce::jmax<juce::int64> (0, length);
    semitones = transposition;
    targetRate = rate > 0.0 ? rate : (reader != nullptr && reader->sampleRate > 0.0 ? reader->sampleRate : 44100.0);

    sampleRate = targetRate;
    bitsPerSample = 32;
    usesFloatingPointData = true;
    numChannels = 0;
    lengthInSamples = 0;
    if (sourceReader == nullptr || sourceReader->sampleRate <= 0.0 || sourceReader->numChannels == 0)
        return;

    const double r = targetRate / sourceReader->sampleRate;
    const double wanted = r * static_cast<double> (sourceLength);
    if (wanted >= static_cast<double> (std::numeric_limits<int>::max()))
        return;  // too long for one buffer: an empty copy, which writeToFile refuses
    total = juce::roundToInt (wanted);
    startOffset = static_cast<juce::int64> (std::llround (r * static_cast<double> (sourceStart)));
    const int channels = juce::jmin (maxCopiedChannels, static_cast<int> (sourceReader->numChannels));
    memory = std::make_unique<GrowingSampleMemory> (channels, total);

    numChannels = static_cast<unsigned int> (channels);
    lengthInSamples = total;

    if (semitones != 0)
    {
        readStretcher = std::make_unique<ElastiqueStretcher> (2);
        readStretcher->setSemitones (semitones);
        readStretcher->prepare (targetRate, readBlockSize);
        readStretchInput.setSize (2, juce::jmax (1, readStretcher->getMaxInputFrames()));
        readStretchInput.clear();
    }
    readResampler = std::make_unique<PositionableResamplingAudioSource> (new juce::AudioFormatReaderSource (sourceReader, false), true,
                                                                         sourceReader->sampleRate);
    readResampler->prepareToPlay (readBlockSize, targetRate);
    readOutput.setSize (2, readBlockSize);

    // The expected size while the fill runs, so that room is left for it; cut to what is
    // held when the source runs dry first.
    bytesCounted = static_cast<std::int64_t> (total) * channels * 2;
    cachedAudioBytes += bytesCounted.load();
    if (fillInBackground)
    {
        registered = true;
        SharedCachableLoadingThread::getInstance().add (this);
    }
}

SampleMemoryReadWriterFromReader::~SampleMemoryReadWriterFromReader()
{
    // Nobody may read this object once its parts start to go: first the writing thread
    // (a write step reads through readSamples), then the loading thread.
    stopWriting();
    if (registered)
        if (auto* thread = SharedCachableLoadingThread::getInstanceWithoutCreating())
            thread->remove (this);
    cancelPendingUpdate();
    cachedAudioBytes -= bytesCounted.load();
    fillResampler.reset();
    fillStretcher.reset();
    DetachedSource source;
    {
        const core::CheckedCriticalSection::ScopedLockType hold (pipelineLock);
        source = detachSource();
        readStretcher.reset();
    }
    letGo (source);
}

SampleMemoryReadWriterFromReader::DetachedSource SampleMemoryReadWriterFromReader::detachSource()
{
    readResampler.reset();
    DetachedSource source;
    if (sharedReader != nullptr)
        source.shared = sharedReader;
    else
        source.owned = sourceReader;
    sharedReader = nullptr;
    sourceReader = nullptr;
    return source;
}

void SampleMemoryReadWriterFromReader::letGo (DetachedSource source)
{
    if (source.shared != nullptr)
        MediaFormatTrasher::getInstance().release (source.shared);
    delete source.owned;
}

bool SampleMemoryReadWriterFromReader::holdsSource() const
{
    const core::CheckedCriticalSection::ScopedLockType hold (pipelineLock);
    return sourceReader != nullptr;
}

float SampleMemoryReadWriterFromReader::getTranspositionPitch() const noexcept
{
    return readStretcher != nullptr ? readStretcher->getRequestedPitch() : 1.0f;
}

bool SampleMemoryReadWriterFromReader::writeToFile (juce::OutputStream* stream, const juce::String& formatName, double rate, int channels,
                                                    int bits, CompletionCallback callback, void* userData)
{
    if (memory == nullptr)
        return false;
    return SampleMemoryReadWriter::writeToFile (stream, formatName, rate, channels, bits, callback, userData);
}

// ---- fill -------------------------------------------------------------------------------

void SampleMemoryReadWriterFromReader::startFill()
{
    fillStarted = true;
    if (semitones != 0)
    {
        fillStretcher = std::make_unique<ElastiqueStretcher> (2);
        fillStretcher->setSemitones (semitones);
        fillStretcher->prepare (targetRate, transposedFillChunk);
        fillStretchInput.setSize (2, juce::jmax (1, fillStretcher->getMaxInputFrames()));
        fillStretchInput.clear();
        fillChunk = transposedFillChunk;
    }
    else
    {
        fillChunk = plainFillChunk;
    }
    fillStretchOutput.setSize (2, fillChunk);
    const core::CheckedCriticalSection::ScopedLockType hold (pipelineLock);
    fillResampler = std::make_unique<PositionableResamplingAudioSource> (new juce::AudioFormatReaderSource (sourceReader, false), true,
                                                                         sourceReader->sampleRate);
    fillResampler->prepareToPlay (fillChunk, targetRate);
    // Positioned once: the fill runs on without seeking, so chunk seams are seamless.
    fillResampler->setNextReadPosition (startOffset + loaded.load (std::memory_order_relaxed));
}

bool SampleMemoryReadWriterFromReader::loadNextChunk()
{
    if (fillStopped || memory == nullptr || sourceReader == nullptr)
        return false;
    const auto done = loaded.load (std::memory_order_relaxed);
    if (done >= total)
    {
        {
            const core::CheckedCriticalSection::ScopedLockType hold (pipelineLock);
            fillResampler.reset();
        }
        fillStretcher.reset();
        triggerAsyncUpdate();
        return false;
    }
    if (! fillStarted)
        startFill();

    const int d = static_cast<int> (juce::jmin<juce::int64> (fillChunk, total - done));
    if (! memory->prepareFor (done))
    {
        // Out of memory: the copy stays partial; reads beyond it render on demand.
        fillStopped = true;
        return false;
    }
    bool ranDry = false;
    {
        // The source reader is shared with on-demand reads.
        const core::CheckedCriticalSection::ScopedLockType hold (pipelineLock);
        if (fillStretcher != nullptr)
        {
            if (! renderStretched (*fillStretcher, *fillResampler, fillStretchInput, fillStretchOutput, 0, d))
            {
                // The copy stays partial; reads beyond it render on demand.
                fillStopped = true;
                return false;
            }
        }
        else
        {
            fillResampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&fillStretchOutput, 0, d));
        }
        // Asked under the lock: an on-demand read moves the same input stream.
        ranDry = sourceRanDry (done, d);
    }
    if (ranDry)
    {
        // Nothing of the media is left: the copy holds what the source had, and reads
        // beyond it render (silence) on demand.
        memory->dropSegmentStartingAt (done);
        const auto held = static_cast<std::int64_t> (memory->getNumChannels()) * done * 2;
        cachedAudioBytes -= bytesCounted.exchange (held) - held;
        fillStopped = true;
        return false;
    }
    int offset = 0;
    memory->segmentAt (done, offset).writeFloatSamples (fillStretchOutput, offset, d, 0);
    // Published after the samples are in place: readers copy only what is stored.
    loaded.store (done + d, std::memory_order_release);
    return true;
}

bool SampleMemoryReadWriterFromReader::sourceRanDry (juce::int64 filled, int count) const
{
    for (int c = 0; c < memory->getNumChannels(); ++c)
        if (fillStretchOutput.getMagnitude (c, 0, count) != 0.0f)
            return false;
    // Decoders answer reads past their real end with silence: only silence after all of
    // the source's input has gone through, or beyond what a shared cache found, is its end.
    if (auto* cached = dynamic_cast<ExtendedCachedAudioFormatReader*> (sharedReader))
    {
        bool complete = false;
        cached->getLoadedFraction (complete);
        const double ratio = targetRate / sourceReader->sampleRate;
        const auto sourcePosition = static_cast<juce::int64> (static_cast<double> (startOffset + filled) / ratio);
        return complete && sourcePosition >= cached->getLoadedRange().getEnd();
    }
    return sourceReader->input != nullptr && sourceReader->input->isExhausted();
}

bool SampleMemoryReadWriterFromReader::renderStretched (ElastiqueStretcher& stretcher, PositionableResamplingAudioSource& resampler,
                                                        juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int outputStart,
                                                        int count)
{
    // The stretcher serves a limited number of output frames per call.
    const int perCall = stretcher.getMaxFramesPerCall();
    if (perCall <= 0)
        return false;
    for (int doneFrames = 0; doneFrames < count;)
    {
        const int m = juce::jmin (perCall, count - doneFrames);
        stretcher.beginBlock();
        const int k = stretcher.framesNeeded (m);
        if (k < 0 || k > input.getNumSamples())
        {
            stretcher.endBlock();
            return false;
        }
        if (k > 0)
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&input, 0, k));
        stretcher.process (juce::AudioSourceChannelInfo (&input, 0, k), juce::AudioSourceChannelInfo (&output, outputStart + doneFrames, m));
        stretcher.endBlock();
        doneFrames += m;
    }
    return true;
}

void SampleMemoryReadWriterFromReader::handleAsyncUpdate()
{
    // The copy is complete: the read-side pipeline and the source are no longer needed.
    DetachedSource source;
    {
        const core::CheckedCriticalSection::ScopedLockType hold (pipelineLock);
        source = detachSource();
    }
    letGo (source);
}

// ---- reading ----------------------------------------------------------------------------

bool SampleMemoryReadWriterFromReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int n)
{
    if (n <= 0)
        return true;
    if (start >= total)
    {
        clearDestination (dest, numDest, destOffset, n);
        return false;
    }
    if (start < 0)
    {
        const auto silent = static_cast<int> (juce::jmin<juce::int64> (-start, n));
        clearDestination (dest, numDest, destOffset, silent);
        destOffset += silent;
        n -= silent;
        start = 0;
        if (n == 0)
            return true;
    }

    const auto filled = loaded.load (std::memory_order_acquire);
    const int take = static_cast<int> (juce::jlimit<juce::int64> (0, n, filled - start));
    if (take > 0)
        memory->copyOut (dest, numDest, destOffset, start, take);
    for (int c = memory->getNumChannels(); c < numDest; ++c)
        if (dest[c] != nullptr)
            zelp::zeroFloats (reinterpret_cast<float*> (dest[c]) + destOffset, n);
    // Beyond the copy's end there is only silence; everything before it counts.
    const int inside = static_cast<int> (juce::jmin<juce::int64> (n, total - start));
    clearDestination (dest, numDest, destOffset + inside, n - inside);
    if (take >= inside)
        return true;
    return renderOnDemand (dest, numDest, destOffset + take, start + take, inside - take);
}

bool SampleMemoryReadWriterFromReader::renderOnDemand (int* const* dest, int numDest, int destOffset, juce::int64 position, int count)
{
    auto fail = [&] {
        clearDestination (dest, numDest, destOffset, count);
        return false;
    };
    // A render thread neither waits for the pipeline nor reads the source.
    if (core::isRealtimeThread())
        return fail();
    const core::CheckedCriticalSection::ScopedLockType hold (pipelineLock);
    // The fill may have stored more since the caller looked, and once the copy is complete the
    // source is gone: what is stored now comes from memory.
    if (const int stored = static_cast<int> (juce::jlimit<juce::int64> (0, count, loaded.load (std::memory_order_acquire) - position));
        stored > 0)
    {
        memory->copyOut (dest, numDest, destOffset, position, stored);
        destOffset += stored;
        position += stored;
        count -= stored;
        if (count == 0)
            return true;
    }
    if (sourceReader == nullptr || readResampler == nullptr)
        return fail();

    const juce::int64 sourcePosition = startOffset + position;
    if (readStretcher == nullptr || sourcePosition != readNextPosition)
    {
        if (readStretcher != nullptr)
            readStretcher->reset();
        readResampler->setNextReadPosition (sourcePosition);
    }
    for (int doneFrames = 0; doneFrames < count;)
    {
        const int m = juce::jmin (readBlockSize, count - doneFrames);
        if (readStretcher != nullptr)
        {
            if (! renderStretched (*readStretcher, *readResampler, readStretchInput, readOutput, 0, m))
            {
                readNextPosition = -1;
                clearDestination (dest, numDest, destOffset + doneFrames, count - doneFrames);
                return false;
            }
        }
        else
        {
            readResampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&readOutput, 0, m));
        }
        for (int c = 0; c < juce::jmin (numDest, memory->getNumChannels()); ++c)
            if (dest[c] != nullptr)
                zelp::copyFloats (reinterpret_cast<float*> (dest[c]) + destOffset + doneFrames, readOutput.getReadPointer (c), m);
        doneFrames += m;
    }
    readNextPosition = sourcePosition + count;
    return true;
}

juce::Range<double> SampleMemoryReadWriterFromReader::getLoadingProgress (bool& complete) const
{
    const auto filled = getLoadedSamples();
    complete = filled >= total;
    if (total <= 0)
        return { 0.0, 1.0 };
    return { 0.0, juce::jmax (0.0, static_cast<double> (filled) / static_cast<double> (total)) };
}

juce::Range<juce::int64> SampleMemoryReadWriterFromReader::getAvailableRange() const
{
    return { 0, juce::jmax (0, total) };
}

juce::int64 SampleMemoryReadWriterFromReader::getExpectedLength() const
{
    return total;
}
} // namespace vorx
