#include "engine/graph/processors/RecordSampleAudioProcessor.h"

#include "audio_engine/quantize/QuantizeCountdown.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/SampleMemoryReadWriter.h"
#include "audio_engine/sources/MediaSource.h"
#include "effects/zelp/Primitives.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/processors/AudioBufferReader.h"
#include "engine/graph/processors/GraphSessionServices.h"
#include "engine/graph/processors/PadAudioProcessor.h"

#include <cmath>
#include <limits>

namespace quelbrane_engine
{
namespace
{
    struct RecordSampleParameterRow
    {
        const char* name;
        int index;
        float defaultValue;
    };

    // Ended by a row without a name, like the other processors' tables.
    constexpr RecordSampleParameterRow recordSampleParameterTable[] = {
        { "Recording", RecordSampleAudioProcessor::recordingParameter, 0.0f },
        { nullptr, 0, 0.0f },
    };

    /** The repeat index that makes the pad repeat exactly one take, for the beat counts
        that have one (1, 2, 4, 8 and 16 beats); 0 otherwise. */
    int recordSampleRepeatIndexOf (int beats)
    {
        switch (beats)
        {
            case 1: return 5;
            case 2: return 6;
            case 4: return 7;
            case 8: return 8;
            case 16: return 9;
            default: return 0;
        }
    }

    /** A float copy of a take, written to a file on the engine's writer thread. The copy
        is made once, on the message thread, so the take may be recorded over or freed
        while the write runs; the WAV writer rounds each sample to 16 bits just once. */
    class RecordSampleTakeCopy final : public vorx::SampleMemoryReadWriter
    {
    public:
        RecordSampleTakeCopy (const juce::AudioBuffer<float>& take, double rate) : copy (take), copyReader (copy, rate)
        {
            sampleRate = rate;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            numChannels = static_cast<unsigned int> (copy.getNumChannels());
            lengthInSamples = copy.getNumSamples();
        }

        ~RecordSampleTakeCopy() override { stopWriting(); }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                          int numSamples) override
        {
            return copyReader.readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        }

        juce::Range<double> getLoadingProgress (bool& complete) const override
        {
            complete = true;
            return { 0.0, 1.0 };
        }
        juce::Range<juce::int64> getAvailableRange() const override { return { 0, lengthInSamples }; }
        juce::int64 getExpectedLength() const override { return lengthInSamples; }
        bool loadNextChunk() override { return false; }

    private:
        const juce::AudioBuffer<float> copy;
        AudioBufferReader copyReader;
    };
} // namespace

/** One take: a 2-channel float buffer and the media source that plays it. The source reads
    the buffer in place, so it is declared after it and goes first. */
struct RecordSampleAudioProcessor::Take
{
    juce::AudioBuffer<float> buffer;
    std::unique_ptr<vorx::MediaSource> source;
};

RecordSampleAudioProcessor::RecordSampleAudioProcessor (GraphSessionServices& s)
    : vorx::VorxAudioProcessor ("SampleRecord", 1, 2), services (s)
{
    for (const auto* row = recordSampleParameterTable; row->name != nullptr; ++row)
        appendParameter (row->name, row->defaultValue);
}

RecordSampleAudioProcessor::~RecordSampleAudioProcessor()
{
    // No block runs any more, and the pads may be gone already (the session deletes them
    // first), so nothing here touches a pad. A write in progress is abandoned; its writer
    // closes the stream. A prior media not handed over yet still belongs to its pad.
    writer.reset();
    releaseHandedBackPrior();
}

void RecordSampleAudioProcessor::prepareToPlay (double rate, int block)
{
    sampleRate = rate;
    if (block != blockSize || workBuffer.getNumChannels() != 2)
    {
        workBuffer.setSize (2, juce::jmax (1, block));
        workBuffer.clear();
    }
    blockSize = block;
    if (! workBufferCleared)
    {
        workBuffer.clear();
        workBufferCleared = true;
    }
}

std::int64_t RecordSampleAudioProcessor::takeLengthFor (double beats, double tempo, double rate, int block)
{
    if (! (beats > 0.0) || ! (tempo > 0.0) || ! (rate > 0.0) || block <= 0 || ! std::isfinite (beats * 60.0 / tempo * rate))
        return 0;
    auto length = static_cast<std::int64_t> (beats * 60.0 / tempo * rate);
    length = std::min (length, static_cast<std::int64_t> (rate * maxTakeMs / 1000.0));
    return std::max<std::int64_t> (length, 0);
}

std::unique_ptr<RecordSampleAudioProcessor::Take> RecordSampleAudioProcessor::makeTake (std::int64_t length)
{
    auto take = std::make_unique<Take>();
    take->buffer.setSize (2, static_cast<int> (length));
    take->buffer.clear();
    take->source = services.createMediaSource (std::make_unique<AudioBufferReader> (take->buffer, sampleRate));
    if (take->source == nullptr)
        return nullptr;
    take->source->prepareToPlay (blockSize, sampleRate);
    take->source->setRegion ({ 0.0, take->source->getTotalLengthMs() });
    return take;
}

bool RecordSampleAudioProcessor::startPadRecording (PadAudioProcessor* pad, std::unique_ptr<juce::OutputStream> dest, int beats,
                                                    bool isContinuous, bool isDrumPad, int quantizeIndex)
{
    if (pad == nullptr || stage == Stage::recording || sampleRate <= 0.0 || blockSize <= 0)
        return false;

    auto* clock = services.getBeatClock();
    const double tempo = clock != nullptr ? clock->getTempo() : 0.0;
    vorx::MediaSource* padMedia = nullptr;
    int padMediaBeats = 0;
    {
        // The pad's media changes only under this lock (or inside a block).
        const juce::ScopedLock lock (services.getCallbackLock());
        padMedia = pad->getMediaSource();
        padMediaBeats = pad->getMediaBeats();
    }
    // A media whose beats are unknown cannot give the take its length: the asked one does.
    const int wantedBeats = padMedia != nullptr && isContinuous && padMediaBeats > 0 ? padMediaBeats : beats;
    const auto length = takeLengthFor (wantedBeats, tempo, sampleRate, blockSize);
    if (length <= 0 || length > std::numeric_limits<int>::max())
        return false;

    auto a = makeTake (length);
    auto b = a != nullptr ? makeTake (length) : nullptr;
    if (b == nullptr)
        return false;

    if (stage == Stage::armed)
        restoreArmedPad();
    dropKeptTakesNoLongerPlayed();
    // The takes play on the time-stretching chain; built here so the audio thread's
    // installs never build one.
    pad->prepareChainFor (true);

    armedPad = pad;
    destination = std::move (dest);
    continuous = isContinuous;
    drumPad = isDrumPad;
    startQuantizeIndex = quantizeIndex;
    overdub = padMedia != nullptr && isContinuous;
    takeLength = length;
    takeBeats = wantedBeats;
    takeTempo = tempo;
    takeA = std::move (a);
    takeB = std::move (b);
    currentTake = takeB.get();
    lastTake = takeA.get();
    writePosition = 0;
    completedTakes = 0;
    wasRecording = false;
    stopHandedOver = false;
    priorMedia.store (padMedia, std::memory_order_relaxed);
    swapNow.store (false, std::memory_order_relaxed);
    writePending.store (false, std::memory_order_relaxed);
    installPending.store (false, std::memory_order_relaxed);
    finishPending.store (false, std::memory_order_relaxed);
    writeInFlight = false;
    savedLooping = pad->isLooping();
    pad->setLooping (false);
    stage = Stage::armed;
    return true;
}

void RecordSampleAudioProcessor::beginRecording()
{
    if (stage != Stage::armed || armedPad == nullptr)
        return;
    stage = Stage::recording;
    auto* clock = services.getBeatClock();
    const bool waitForBoundary = clocks::getQuantizeBeats (startQuantizeIndex) > 0.0 && clock != nullptr && clock->isRunning();
    awaitingBoundary.store (waitForBoundary, std::memory_order_relaxed);
    // A take that waits for its boundary leaves the pad to its column until then.
    if (! waitForBoundary)
        armedPad->setRecordingOn();
    swapNow.store (! overdub, std::memory_order_relaxed);
    setParameter (recordingParameter, 1.0f);
    // Message thread -> audio thread: everything armed above, and "Recording" on, is
    // published by this release store; the audio thread acquires target before it reads
    // any of it, so a block that sees the pad also sees a whole armed recording.
    target.store (armedPad, std::memory_order_release);
    services.startClockOnPlay();
}

void RecordSampleAudioProcessor::endRecording()
{
    if (! isRecordingOn())
        return;
    // Ended before its boundary came: nothing was recorded, so the recording is dropped.
    // Only the message thread finds it waiting (the audio thread ends takes it started), and
    // under the callback lock no block can start the take meanwhile.
    if (awaitingBoundary.load (std::memory_order_relaxed))
    {
        bool dropped = false;
        {
            const juce::ScopedLock lock (services.getCallbackLock());
            dropped = awaitingBoundary.exchange (false, std::memory_order_relaxed);
        }
        if (dropped)
        {
            auto* pad = armedPad;
            cancelRecording();
            if (completionCallback != nullptr && pad != nullptr)
                completionCallback (*pad, false);
            return;
        }
    }
    if (auto* pad = target.load (std::memory_order_acquire))
        pad->setRecordingOff();
    setParameter (recordingParameter, 0.0f);
}

bool RecordSampleAudioProcessor::isRecordingOn()
{
    return getParameter (recordingParameter) >= 0.5f;
}

// ---- audio thread ----------------------------------------------------------------------

int RecordSampleAudioProcessor::boundaryOffsetInBlock (const clocks::BeatClock& clock, int quantizeIndex, double lastMoveMs,
                                                       double rate, int n)
{
    const double step = clocks::getQuantizeBeats (quantizeIndex) * clocks::clockMsPerBeat;
    if (! clock.isRunning() || ! (step > 0.0) || ! (rate > 0.0) || n <= 0 || ! (clock.getQuantizeLengthMs (quantizeIndex) > 0.0))
        return -1;
    // The clock stands at the block's end: every boundary is moved later by its last move,
    // which measures the distance from the block's first sample (as a pad's quantised
    // action measures it), the offset reduced to one step of the grid.
    double offset = std::fmod (-(std::isfinite (lastMoveMs) ? lastMoveMs : 0.0) * clock.getRateFactor(), step);
    if (offset < 0.0)
        offset += step;
    const double until = clock.getNextBoundaryDistance (quantizeIndex, offset);
    // Rounded to a sample as the pads' countdowns round it.
    vorx::QuantizeCountdown rounding;
    rounding.setSampleRate (rate);
    const int at = rounding.toSampleOffset (until);
    return at < n ? at : -1;
}

void RecordSampleAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    if (blockSize <= 0 || n <= blockSize)
    {
        chunkStart = 0;
        processChunk (buffer, midi);
        return;
    }
    // A block longer than prepared is recorded in prepared-size pieces: the work buffer
    // holds one of them. The views refer to the block's own rows and allocate nothing.
    for (int start = 0; start < n; start += blockSize)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, juce::jmin (blockSize, n - start));
        chunkStart = start;
        processChunk (piece, midi);
    }
    chunkStart = 0;
}

void RecordSampleAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto* pad = target.load (std::memory_order_acquire);
    const bool on = isRecordingOn();
    if (! on || pad == nullptr)
    {
        if (pad == nullptr)
            return;
        // Message thread -> audio thread: the completed take (acquire).
        if (installPending.exchange (false, std::memory_order_acq_rel))
        {
            installTake (*pad, false, installSwapsIn.load (std::memory_order_relaxed));
            wasRecording = false;
            // Audio thread -> message thread: the takes, the prior media and this
            // recording's state are its own from here on; no block touches them again.
            target.store (nullptr, std::memory_order_relaxed);
            finishPending.store (true, std::memory_order_release);
            triggerDeferredUpdate();
            return;
        }
        if (! stopHandedOver)
        {
            // Audio thread -> message thread: the take in progress, to complete and write.
            stopHandedOver = true;
            writePending.store (true, std::memory_order_release);
            triggerDeferredUpdate();
        }
        wasRecording = false;
        return;
    }

    if (awaitingBoundary.load (std::memory_order_relaxed))
    {
        auto* clock = services.getBeatClock();
        const int n = buffer.getNumSamples();
        // A clock stopped meanwhile has no boundary to wait for: the take starts now.
        // The clock moved over the whole host block: a piece finds the boundary at its place
        // in that block, less the samples of the pieces before it.
        const int inBlock = clock == nullptr || ! clock->isRunning()
                                ? 0
                                : boundaryOffsetInBlock (*clock, startQuantizeIndex, clock->getLastMoveMs(), sampleRate, chunkStart + n);
        if (inBlock < 0)
            return;
        const int at = juce::jmax (0, inBlock - chunkStart);
        awaitingBoundary.store (false, std::memory_order_relaxed);
        pad->setRecordingOn();
        if (at > 0)
        {
            // The take starts on the boundary's sample: the rest of the block is recorded
            // through a view of its rows (no allocation).
            juce::AudioBuffer<float> rest (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), at, n - at);
            processChunk (rest, midi);
            return;
        }
    }

    if (swapNow.exchange (false, std::memory_order_relaxed))
        installTake (*pad, true, true);

    if (! wasRecording)
        if (const int repeatIndex = recordSampleRepeatIndexOf (takeBeats); repeatIndex > 0)
            pad->setParameterValue (PadAudioProcessor::repeatFreqParameter, static_cast<float> (repeatIndex) / 10.0f, true);

    const int n = buffer.getNumSamples();
    int count = static_cast<int> (std::min<std::int64_t> (n, takeLength - writePosition));
    int offset = 0;
    if (count > 0)
        renderPad (*pad, midi, 0, count);
    if (count < n)
    {
        // The take ends inside this block.
        if (count > 0)
            writeSpan (buffer, 0, count, false);
        ++completedTakes;
        if (! continuous)
            endRecording();
        installTake (*pad, isRecordingOn(), true);
        writePosition = 0;
        if (continuous)
        {
            renderPad (*pad, midi, count, n - count);
            offset = count;
            count = n - count;
        }
        else
        {
            // A single take ends here: nothing of the block goes into the other take.
            count = 0;
        }
    }
    if (count > 0)
        writeSpan (buffer, offset, count, recordMode.load (std::memory_order_relaxed) == defaultRecordMode);
    wasRecording = on;
}

void RecordSampleAudioProcessor::renderPad (PadAudioProcessor& pad, juce::MidiBuffer& midi, int start, int count)
{
    // A view of part of the work buffer's rows: it refers to them and allocates nothing.
    juce::AudioBuffer<float> view (workBuffer.getBuffer().getArrayOfWritePointers(), 2, start, count);
    view.clear();
    pad.processBlock (view, midi);
}

void RecordSampleAudioProcessor::writeSpan (juce::AudioBuffer<float>& block, int offset, int count, bool overwriteBlock)
{
    auto& take = currentTake->buffer;
    const int at = static_cast<int> (writePosition);
    for (int ch = 0; ch < take.getNumChannels(); ++ch)
    {
        const float* rendered = workBuffer.getReadPointer (ch) + offset;
        float* dest = take.getWritePointer (ch, at);
        if (ch < block.getNumChannels())
        {
            float* input = block.getWritePointer (ch, offset);
            zelp::addFloatsPair (dest, rendered, input, count);
            if (overwriteBlock)
                zelp::copyFloats (input, rendered, count);
        }
        else
        {
            zelp::copyFloats (dest, rendered, count);
        }
    }
    writePosition += count;
}

void RecordSampleAudioProcessor::installTake (PadAudioProcessor& pad, bool recordingOn, bool swapIn)
{
    const int mode = pad.getPlayMode();
    if (swapIn)
    {
        std::swap (currentTake, lastTake);
        if (recordingOn || mode == PadAudioProcessor::loopMode)
        {
            services.startClockOnPlay();
            // Queued until the media is in, then carried out by the install.
            pad.deferStart();
            pad.start (true);
        }
        // Replaces the pad's media in one step: the take comes in without a silent block,
        // and plays from its first sample (the pad carries the old media's place over,
        // which for a take that just ended is its end).
        pad.installPreparedMedia (lastTake->source.get(), takeTempo, takeBeats);
        pad.seek (0.0);
        // Audio thread -> message thread: the pad's media from before the recording is no
        // longer played, and is handed over for freeing (once: the slot is emptied).
        if (auto* prior = priorMedia.exchange (nullptr, std::memory_order_acq_rel))
        {
            handedBackPrior.store (prior, std::memory_order_release);
            triggerDeferredUpdate();
        }
    }
    if (! recordingOn && mode != PadAudioProcessor::loopMode)
        pad.stop (true);
    else if (pad.getSyncedStart())
        pad.clearPhaseOffset();
    if (! recordingOn)
        pad.setLooping (savedLooping);
}

// ---- message thread --------------------------------------------------------------------

void RecordSampleAudioProcessor::handleDeferredUpdate()
{
    releaseHandedBackPrior();
    // Audio thread -> message thread: the stopped take (acquire pairs with its release).
    if (writePending.exchange (false, std::memory_order_acq_rel))
        completeStoppedTake();
    if (finishPending.load (std::memory_order_acquire) && ! writeInFlight)
        finishRecording();
}

void RecordSampleAudioProcessor::completeStoppedTake()
{
    auto& take = currentTake->buffer;
    const auto position = writePosition;
    if (position > 0 && position < takeLength)
    {
        const int from = static_cast<int> (position);
        const int count = static_cast<int> (takeLength - position);
        auto* prior = priorMedia.load (std::memory_order_acquire);
        if (prior != nullptr && prior->getReader() != nullptr)
        {
            prior->getReader()->read (&take, from, count, position, true, true);
        }
        else
        {
            for (int ch = 0; ch < take.getNumChannels(); ++ch)
                zelp::copyFloats (take.getWritePointer (ch, from), lastTake->buffer.getReadPointer (ch, from), count);
        }
    }
    // The file gets the last complete take; when none was completed, the one just completed.
    writeTake (completedTakes > 0 ? *lastTake : *currentTake);
    // Message thread -> audio thread: a take that got samples is installed by the next
    // block; without any, the next block only ends the recording in the pad.
    installSwapsIn.store (position > 0, std::memory_order_relaxed);
    installPending.store (true, std::memory_order_release);
}

void RecordSampleAudioProcessor::writeTake (const Take& take)
{
    if (destination == nullptr)
        return;
    auto made = std::make_unique<RecordSampleTakeCopy> (take.buffer, sampleRate);
    if (made->writeToFile (destination.get(), "wav", sampleRate, take.buffer.getNumChannels(), 16, &RecordSampleAudioProcessor::writeFinished,
                           this))
    {
        // The write's writer owns and closes the stream now.
        destination.release();
        writer = std::move (made);
        writeInFlight = true;
        writeSucceeded = false;
    }
    else
    {
        destination.reset();
    }
}

void RecordSampleAudioProcessor::writeFinished (void* userData, vorx::SampleMemoryReadWriter*, const juce::String& errorText)
{
    auto& self = *static_cast<RecordSampleAudioProcessor*> (userData);
    self.writeInFlight = false;
    self.writeSucceeded = errorText.isEmpty();
    self.handleDeferredUpdate();
}

void RecordSampleAudioProcessor::finishRecording()
{
    finishPending.store (false, std::memory_order_relaxed);
    const bool wroteFile = writer != nullptr;
    const bool written = wroteFile && writeSucceeded;
    auto* pad = armedPad;
    writer.reset();
    // The take the pad plays now stays until the pad moves on; the other one goes.
    for (auto* take : { &takeA, &takeB })
    {
        if (*take == nullptr)
            continue;
        if (take->get() == lastTake)
            keptTakes.push_back ({ std::move (*take), armedPad });
        else
            take->reset();
    }
    currentTake = lastTake = nullptr;
    destination.reset();
    armedPad = nullptr;
    stage = Stage::idle;
    if (wroteFile)
        services.refreshFocusedPadTracks (drumPad);
    if (completionCallback != nullptr && pad != nullptr)
        completionCallback (*pad, written);
}

void RecordSampleAudioProcessor::releaseHandedBackPrior()
{
    auto* prior = handedBackPrior.exchange (nullptr, std::memory_order_acq_rel);
    if (prior == nullptr)
        return;
    for (auto it = keptTakes.begin(); it != keptTakes.end(); ++it)
    {
        if (it->take->source.get() == prior)
        {
            keptTakes.erase (it);
            return;
        }
    }
    delete prior;
}

void RecordSampleAudioProcessor::restoreArmedPad()
{
    if (armedPad != nullptr)
        armedPad->setLooping (savedLooping);
    armedPad = nullptr;
    priorMedia.store (nullptr, std::memory_order_relaxed);
    destination.reset();
    currentTake = lastTake = nullptr;
    takeA.reset();
    takeB.reset();
    stage = Stage::idle;
}

bool RecordSampleAudioProcessor::isOneOfOurs (const vorx::MediaSource* media) const
{
    return media != nullptr
           && ((takeA != nullptr && takeA->source.get() == media) || (takeB != nullptr && takeB->source.get() == media));
}

void RecordSampleAudioProcessor::dropKeptTakesNoLongerPlayed()
{
    std::vector<KeptTake> dropped;
    {
        const juce::ScopedLock lock (services.getCallbackLock());
        for (auto it = keptTakes.begin(); it != keptTakes.end();)
        {
            if (it->pad->getMediaSource() != it->take->source.get())
            {
                dropped.push_back (std::move (*it));
                it = keptTakes.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
    // Freed outside the lock, so no block waits for it.
}

void RecordSampleAudioProcessor::cancelRecording()
{
    auto* pad = armedPad;
    bool padPlaysATake = false;
    {
        // No block runs while this is held: the recording is taken away from the audio
        // thread in one piece.
        const juce::ScopedLock lock (services.getCallbackLock());
        target.store (nullptr, std::memory_order_relaxed);
        setParameter (recordingParameter, 0.0f);
        wasRecording = false;
        stopHandedOver = false;
        swapNow.store (false, std::memory_order_relaxed);
        writePending.store (false, std::memory_order_relaxed);
        installPending.store (false, std::memory_order_relaxed);
        finishPending.store (false, std::memory_order_relaxed);
        // A prior media not handed over is still the pad's.
        priorMedia.store (nullptr, std::memory_order_relaxed);
        if (pad != nullptr)
        {
            pad->setRecordingOff();
            pad->setLooping (savedLooping);
            padPlaysATake = isOneOfOurs (pad->getMediaSource());
        }
    }
    if (padPlaysATake)
        pad->setMedia (nullptr, false, -1.0, 0);

    writer.reset();
    writeInFlight = false;
    destination.reset();
    releaseHandedBackPrior();

    // A take the pad could not let go of (no audio device open) is kept like a finished one.
    {
        const juce::ScopedLock lock (services.getCallbackLock());
        const auto* playing = pad != nullptr ? pad->getMediaSource() : nullptr;
        for (auto* take : { &takeA, &takeB })
            if (*take != nullptr && playing != nullptr && (*take)->source.get() == playing)
                keptTakes.push_back ({ std::move (*take), pad });
    }
    currentTake = lastTake = nullptr;
    takeA.reset();
    takeB.reset();
    armedPad = nullptr;
    stage = Stage::idle;
    dropKeptTakesNoLongerPlayed();
}

int RecordSampleAudioProcessor::getNumTakesHeld() const noexcept
{
    return (takeA != nullptr ? 1 : 0) + (takeB != nullptr ? 1 : 0) + static_cast<int> (keptTakes.size());
}
} // namespace quelbrane_engine
