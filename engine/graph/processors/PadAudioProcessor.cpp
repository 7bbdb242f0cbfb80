#include "engine/graph/processors/PadAudioProcessor.h"

#include "audio_engine/processors/GainStages.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "audio_engine/sources/PlayerAudioCursor.h"
#include "audio_engine/sources/ReversibleAudioTransportSource.h"
#include "audio_engine/warping/WarpingAudioSource.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/processors/SampleEnvelope.h"
#include "engine/graph/processors/GraphSessionServices.h"
#include "engine/graph/processors/PadMediaSocket.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/graph/sequencer/Sequencer.h"
#include "foundation/core/RealtimeChecks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

namespace quelbrane_engine
{
namespace pad_processor_detail
{
    struct ParameterRow
    {
        const char* name;
        int padIndex;
        float defaultValue;
    };

    // In table order: "TempoFollow" (23) comes before "SpeedFactor" (22).
    constexpr ParameterRow parameterTable[] {
        { "Gain", PadAudioProcessor::gainParameter, 0.5f },
        { "Volume", PadAudioProcessor::volumeParameter, 1.0f },
        { "Mute", PadAudioProcessor::muteParameter, 0.0f },
        { "Playback State", PadAudioProcessor::playbackStateParameter, 6.0f / 7.0f },
        { "Start Offset", PadAudioProcessor::startOffsetParameter, 0.0f },
        { "End Offset", PadAudioProcessor::endOffsetParameter, 1.0f },
        { "Attack", PadAudioProcessor::attackParameter, 0.0f },
        { "Decay", PadAudioProcessor::decayParameter, 0.5f },
        { "Sustain", PadAudioProcessor::sustainParameter, 1.0f },
        { "Release", PadAudioProcessor::releaseParameter, 0.0f },
        { "Progress", PadAudioProcessor::progressParameter, 0.0f },
        { "Beat Progress", PadAudioProcessor::beatProgressParameter, 0.0f },
        { "Media BPM", PadAudioProcessor::mediaBpmParameter, 0.0f },
        { "Pan", PadAudioProcessor::panParameter, 0.5f },
        { "Reverse", PadAudioProcessor::reverseParameter, 0.0f },
        { "Repeat Freq", PadAudioProcessor::repeatFreqParameter, 0.0f },
        { "Transpose Key", PadAudioProcessor::transposeKeyParameter, 0.5f },
        { "Waiting Quantize", PadAudioProcessor::waitingQuantizeParameter, 0.0f },
        { "Seek Request", PadAudioProcessor::seekRequestParameter, 0.0f },
        { "Recording", PadAudioProcessor::recordingParameter, 0.0f },
        { "Loop End", PadAudioProcessor::loopEndParameter, 0.0f },
        { "TimeStretch", PadAudioProcessor::timeStretchParameter, 1.0f },
        { "TempoFollow", PadAudioProcessor::tempoFollowParameter, 1.0f },
        { "SpeedFactor", PadAudioProcessor::speedFactorParameter, 0.5f },
        { "EditLoopMode", PadAudioProcessor::editLoopModeParameter, 0.0f },
        { nullptr, -1, 0.0f },
    };

    constexpr double speedTable[] { 0.25, 0.5, 1.0, 2.0, 4.0 };
    constexpr double repeatTable[] { -1.0, 1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 2.0, 1.0, 2.0, 4.0, 8.0, 16.0 };

    /** The session clock seen from the start of the current block: the session advances
        its clock over the block before the pads run, so every boundary is moved later by
        the clock's last move (offset - move), which measures each distance from the block's
        first sample. Offsets are reduced to one step of their grid first (every grid repeats
        with its step), so the clock's one-step correction still finds the next line. A
        missing clock reads as one that stands still. Audio thread, one block. */
    class BlockStartClock final : public clocks::BeatClock
    {
    public:
        BlockStartClock (const clocks::BeatClock* c, double moveClockMs) noexcept : clock (c), move (moveClockMs) {}

        double getPreviousBoundaryDistance (int index, double offsetMs) const override
        {
            return clock != nullptr ? clock->getPreviousBoundaryDistance (index, shifted (index, offsetMs)) : 0.0;
        }
        double getNextBoundaryDistance (int index, double offsetMs) const override
        {
            return clock != nullptr ? clock->getNextBoundaryDistance (index, shifted (index, offsetMs)) : 0.0;
        }
        double getTempo() const override { return clock != nullptr ? clock->getTempo() : 0.0; }
        bool isRunning() const override { return clock != nullptr && clock->isRunning(); }
        double getRateFactor() const override { return clock != nullptr ? clock->getRateFactor() : 1.0; }
        bool isReversed() const override { return clock != nullptr && clock->isReversed(); }

    private:
        double shifted (int index, double offsetMs) const noexcept
        {
            const double step = clocks::getQuantizeBeats (index) * clocks::clockMsPerBeat;
            double o = (std::isfinite (offsetMs) ? offsetMs : 0.0) - move;
            if (step > 0.0)
            {
                o = std::fmod (o, step);
                if (o < 0.0)
                    o += step;
            }
            return o;
        }

        const clocks::BeatClock* clock;
        double move;
    };

    bool sameValue (double a, double b) noexcept { return std::abs (a - b) <= PadAudioProcessor::sameValueTolerance; }
} // namespace pad_processor_detail

//==============================================================================
PadAudioProcessor::Chain::Chain (bool stretch) : timeStretch (stretch)
{
    socket = std::make_unique<PadMediaSocket>();
    warping = std::make_unique<vorx::WarpingAudioSource> (stretch);
    // The warping source keeps pitch apart from speed only outside mode 0.
    warping->setMode (stretch ? 1 : 0);
    warping->setMedia (socket.get(), false);
    transport = std::make_unique<vorx::ReversibleAudioTransportSource> (warping.get());
}

PadAudioProcessor::Chain::~Chain()
{
    transport.reset();
    warping->setMedia (nullptr, false);
    warping.reset();
    socket.reset();
}

//==============================================================================
PadAudioProcessor::PadAudioProcessor (const juce::String& name, bool stretch, GraphSessionServices& sessionServices)
    : vorx::VorxAudioProcessor (name, 0, 2), services (sessionServices), timeStretch (stretch)
{
    parameterMap.fill (-1);
    createParameters();
    createStages();
}

PadAudioProcessor::~PadAudioProcessor()
{
    delete retiredChain.exchange (nullptr);
    delete pendingChain.exchange (nullptr);
    delete currentChain.exchange (nullptr);
    if (ownsMedia)
        delete media;
    media = nullptr;
}

void PadAudioProcessor::createParameters()
{
    for (const auto* row = pad_processor_detail::parameterTable; row->name != nullptr; ++row)
        parameterMap[static_cast<std::size_t> (row->padIndex)] = appendParameter (row->name, row->defaultValue);
}

void PadAudioProcessor::createStages()
{
    cursor = std::make_unique<vorx::PlayerAudioCursor>();
    gainStage = std::make_unique<vorx::GainStageAudioProcessor> (2, 2.0f, 0.0f);
    volumeStage = std::make_unique<vorx::VolumeStageAudioProcessor> (2);
    balanceStage = std::make_unique<vorx::BalanceAudioProcessor>();
}

//==============================================================================
void PadAudioProcessor::prepareToPlay (double rate, int maximumBlockSize)
{
    if (prepared)
        return;
    prepared = true;
    restReady = false;
    blockSize = maximumBlockSize;
    sampleRate = rate;
    if (auto* chain = getChain())
        chain->transport->prepareToPlay (blockSize, sampleRate);
    countdown.setSampleRate (sampleRate);
    balanceStage->prepareToPlay (sampleRate, blockSize);
    gainStage->prepareToPlay (sampleRate, blockSize);
    volumeStage->prepareToPlay (sampleRate, blockSize);
}

void PadAudioProcessor::releaseResources()
{
    if (! prepared)
        return;
    prepared = false;
    restReady = false;
    if (auto* chain = getChain())
        chain->transport->releaseResources();
    // The chain's socket keeps the media out of the chain's release.
    if (media != nullptr)
        media->releaseResources();
    balanceStage->releaseResources();
    gainStage->releaseResources();
    volumeStage->releaseResources();
}

void PadAudioProcessor::handleDeferredUpdate()
{
    // Message thread: the audio thread put the chain here when it took a newer one, and
    // puts no other there until this slot is empty again.
    delete retiredChain.exchange (nullptr, std::memory_order_acq_rel);
}

void PadAudioProcessor::beatClockTempoChanged (clocks::BeatClock& clock, int)
{
    setClockTempo (clock.getTempo (false));
}

//==============================================================================
bool PadAudioProcessor::addPadListener (juce::AudioProcessorListener* listener)
{
    const juce::SpinLock::ScopedLockType hold (listenerLock);
    if (listener == nullptr || numListeners >= maxListeners)
        return false;
    const auto end = listeners.begin() + numListeners;
    if (std::find (listeners.begin(), end, listener) != end)
        return true;
    listeners[static_cast<std::size_t> (numListeners++)] = listener;
    return true;
}

void PadAudioProcessor::removePadListener (juce::AudioProcessorListener* listener)
{
    const juce::SpinLock::ScopedLockType hold (listenerLock);
    const auto end = listeners.begin() + numListeners;
    const auto found = std::find (listeners.begin(), end, listener);
    if (found == end)
        return;
    std::move (found + 1, end, found);
    listeners[static_cast<std::size_t> (--numListeners)] = nullptr;
}

namespace
{
    thread_local bool padNotificationsDeferred = false;
} // namespace

PadAudioProcessor::ScopedDeferredNotifications::ScopedDeferredNotifications() noexcept : previous (padNotificationsDeferred)
{
    padNotificationsDeferred = true;
}

PadAudioProcessor::ScopedDeferredNotifications::~ScopedDeferredNotifications() { padNotificationsDeferred = previous; }

void PadAudioProcessor::notifyParameter (int padIndex)
{
    if (padIndex < 0 || padIndex >= numPadParameters)
        return;
    if (padNotificationsDeferred)
    {
        pendingNotifications.fetch_or (1u << padIndex, std::memory_order_acq_rel);
        return;
    }
    if (! core::isRealtimeThread())
    {
        const juce::SpinLock::ScopedLockType hold (listenerLock);
        deliverNotification (padIndex);
        return;
    }
    // Audio thread: a listener change on the message thread holds the lock for a few
    // pointer moves; rather than wait, the notification goes out at the next block start.
    const juce::SpinLock::ScopedTryLockType attempt (listenerLock);
    if (attempt.isLocked())
        deliverNotification (padIndex);
    else
        pendingNotifications.fetch_or (1u << padIndex, std::memory_order_acq_rel);
}

void PadAudioProcessor::deliverNotification (int padIndex)
{
    const int processorIndex = parameterMap[static_cast<std::size_t> (padIndex)];
    const float value = getParameter (processorIndex);
    for (int i = numListeners; --i >= 0;)
        listeners[static_cast<std::size_t> (i)]->audioProcessorParameterChanged (this, processorIndex, value);
}

void PadAudioProcessor::deliverPendingNotifications()
{
    if (padNotificationsDeferred || pendingNotifications.load (std::memory_order_acquire) == 0)
        return;
    const juce::SpinLock::ScopedTryLockType attempt (listenerLock);
    if (! attempt.isLocked())
        return;
    const auto pending = pendingNotifications.exchange (0, std::memory_order_acq_rel);
    for (int padIndex = 0; padIndex < numPadParameters; ++padIndex)
        if ((pending & (1u << padIndex)) != 0)
            deliverNotification (padIndex);
}

//==============================================================================
void PadAudioProcessor::setParameterValue (int padIndex, float value, bool notify)
{
    if (padIndex < 0 || padIndex >= numPadParameters)
        return;
    setParameter (parameterMap[static_cast<std::size_t> (padIndex)], value);
    if (notify)
        notifyParameter (padIndex);
}

float PadAudioProcessor::getParameterValue (int padIndex)
{
    if (padIndex < 0 || padIndex >= numPadParameters)
        return 0.0f;
    return getParameter (parameterMap[static_cast<std::size_t> (padIndex)]);
}

int PadAudioProcessor::padParameterIndexOf (int processorIndex) const
{
    for (int padIndex = 0; padIndex < numPadParameters; ++padIndex)
        if (parameterMap[static_cast<std::size_t> (padIndex)] == processorIndex)
            return padIndex;
    return -1;
}

float PadAudioProcessor::getProgress() { return parameter (progressParameter); }
float PadAudioProcessor::getBeatProgress() { return parameter (beatProgressParameter); }
float PadAudioProcessor::getSpeedFactor() { return parameter (speedFactorParameter); }
double PadAudioProcessor::getSpeedMultiplier() { return speedRatioOf (parameter (speedFactorParameter)); }
void PadAudioProcessor::setSpeedFactor (float value) { setParameterValue (speedFactorParameter, juce::jlimit (0.0f, 1.0f, value), false); }
void PadAudioProcessor::setSpeedMultiplier (double ratio) { setSpeedFactor (static_cast<float> (speedFactorOf (ratio))); }

double PadAudioProcessor::getTransposeRatio()
{
    const double v = parameter (transposeKeyParameter);
    return v < 0.5 ? v + 0.5 : 2.0 * v;
}

void PadAudioProcessor::setTranspose (double ratio)
{
    setParameterValue (transposeKeyParameter, static_cast<float> (ratio < 1.0 ? ratio - 0.5 : ratio * 0.5), false);
}

bool PadAudioProcessor::isTempoFollow() { return parameter (tempoFollowParameter) >= 0.5f; }
void PadAudioProcessor::setTempoFollow (bool on) { setParameterValue (tempoFollowParameter, on ? 1.0f : 0.0f, false); }
bool PadAudioProcessor::isWaitingQuantize() { return parameter (waitingQuantizeParameter) >= 0.5f; }
void PadAudioProcessor::setWaitingQuantize (bool on) { setParameterValue (waitingQuantizeParameter, on ? 1.0f : 0.0f, false); }
bool PadAudioProcessor::isRecording() { return parameter (recordingParameter) != 0.0f; }
void PadAudioProcessor::setRecordingOn() { setParameterValue (recordingParameter, 1.0f, false); }
void PadAudioProcessor::setRecordingOff() { setParameterValue (recordingParameter, 0.0f, false); }

double PadAudioProcessor::speedRatioOf (double v)
{
    const auto& t = pad_processor_detail::speedTable;
    v = v >= 0.0 ? std::min (v, 1.0) : 0.0;
    for (int i = 1; i < 5; ++i)
        if (v <= i * 0.25)
            return (v - (i - 1) * 0.25) * 4.0 * (t[i] - t[i - 1]) + t[i - 1];
    return t[4];
}

double PadAudioProcessor::speedFactorOf (double ratio)
{
    const auto& t = pad_processor_detail::speedTable;
    ratio = ratio >= t[0] ? std::min (ratio, t[4]) : t[0];
    for (int i = 1; i < 5; ++i)
        if (ratio <= t[i])
            return (i - 1) * 0.25 + (ratio - t[i - 1]) / (4.0 * (t[i] - t[i - 1]));
    return 1.0;
}

double PadAudioProcessor::repeatBeatsOf (int repeatIndex)
{
    return repeatIndex >= 0 && repeatIndex < 10 ? pad_processor_detail::repeatTable[repeatIndex] : -1.0;
}

int PadAudioProcessor::repeatIndexOfBeats (double beats)
{
    for (int index = 9; index >= 1; --index)
        if (beats >= pad_processor_detail::repeatTable[index])
            return index;
    return 0;
}

int PadAudioProcessor::quantizeIndexOfBeats (double beats)
{
    for (int index = 0; index < clocks::quantizeNone; ++index)
        if (std::abs (clocks::getQuantizeBeats (index) - beats) <= 0.001)
            return index;
    return clocks::quantizeNone;
}

//==============================================================================
void PadAudioProcessor::setPlayMode (int mode)
{
    playMode.store (mode);
    // What follows from the mode touches the block's own tempo state: on the audio thread
    // now, else at the next block start.
    if (core::isRealtimeThread())
        applyPlayMode();
    else
        playModeRequest.store (true, std::memory_order_release);
}

void PadAudioProcessor::applyPlayMode()
{
    breakRest();
    if (tempoSyncEnabled.load())
    {
        syncedLoop.store (syncedStart.load() && mediaTempo > 0.0);
        effectiveTempo.store (std::abs (mediaTempo));
    }
    else
    {
        syncedLoop.store (syncedStart.load());
        effectiveTempo.store (0.0);
    }
}

void PadAudioProcessor::requestResync (bool on)
{
    if (on)
        resyncRequest.store (true);
}

void PadAudioProcessor::setClockTempo (double bpm)
{
    savedClockTempo.store (bpm);
    // The parameter rather than the block's copy of it: a change the block has not applied
    // yet ends in the same tempo either way (the block saves or restores this value).
    if (parameter (editLoopModeParameter) == 0.0f)
        clockTempo.store (bpm);
}

void PadAudioProcessor::clearPhaseOffset() { phaseOffset.store (0.0); }

void PadAudioProcessor::setSequencer (Sequencer* newSequencer)
{
    if (newSequencer == nullptr)
        return;
    sequencer.store (newSequencer);
}

//==============================================================================
void PadAudioProcessor::createQuantizedAction (vorx::QuantizedActionTarget& target)
{
    quantizedAction = std::make_unique<vorx::QuantizedAction> (target);
}

bool PadAudioProcessor::scheduleQuantizedStart (int quantizeIndex, double offsetMs)
{
    if (quantizedAction == nullptr)
        return false;
    const bool changed = quantizedAction->arm (quantizeIndex, offsetMs);
    if (changed)
        countdown.reset();
    return changed;
}

void PadAudioProcessor::cancelQuantizedAction()
{
    countdown.reset();
    if (quantizedAction != nullptr)
        quantizedAction->disarm();
}

void PadAudioProcessor::swapQuantizedAction (PadAudioProcessor& other)
{
    std::swap (quantizedAction, other.quantizedAction);
}

//==============================================================================
PadAudioProcessor::Chain* PadAudioProcessor::getChain() const
{
    if (auto* pending = pendingChain.load (std::memory_order_acquire))
        return pending;
    return currentChain.load (std::memory_order_acquire);
}

std::unique_ptr<PadAudioProcessor::Chain> PadAudioProcessor::createChain (bool stretch)
{
    auto chain = std::make_unique<Chain> (stretch);
    // Pads started in the same block would otherwise stretch their batches in the same
    // blocks; pads of one name (alike in every other way too) stay alike.
    chain->warping->setStretchBatchPhase (getName().hashCode());
    if (prepared)
        chain->transport->prepareToPlay (blockSize, sampleRate);
    return chain;
}

PadAudioProcessor::Chain* PadAudioProcessor::prepareChain (bool stretch)
{
    // Message or loader thread; the media operations are serialised by their caller, so
    // only the audio thread competes for the pending slot (it only takes from it).
    std::unique_ptr<Chain> pending (pendingChain.exchange (nullptr, std::memory_order_acq_rel));
    auto* current = currentChain.load (std::memory_order_acquire);
    // The kind of the chain that would play decides, not the flag alone: the flag also
    // changes without media (setTimeStretch), when no chain of the new kind exists yet.
    const Chain* playing = pending != nullptr ? pending.get() : current;
    if (playing == nullptr || playing->timeStretch != stretch)
    {
        pending = createChain (stretch);
        // A chain built while a media plays takes it over, so the swap goes unheard; the
        // pad's install lock keeps its block out meanwhile.
        const InstallLock::ScopedLockType hold (installLock);
        mirrorPlayback (*pending);
    }
    timeStretch.store (stretch);
    if (pending != nullptr)
    {
        auto* result = pending.get();
        pendingChain.store (pending.release(), std::memory_order_release);
        return result;
    }
    return current;
}

void PadAudioProcessor::prepareChainFor (bool stretch)
{
    prepareChain (stretch);
}

void PadAudioProcessor::mirrorPlayback (Chain& target)
{
    // Under the pad's install lock: its block does not run, so the current chain may be read.
    breakRest();
    target.socket->setMedia (media);
    auto* current = currentChain.load (std::memory_order_acquire);
    if (current == nullptr || media == nullptr)
        return;
    target.transport->setNextReadPosition (current->transport->getNextReadPosition());
    target.transport->setReversed (current->transport->isReversed());
    target.warping->setSpeed (current->warping->getSpeed());
    if (current->transport->isPlaying())
    {
        target.transport->start (false);
        target.warping->setRunning (true);
    }
}

void PadAudioProcessor::plugMediaIntoChains()
{
    // Under the install lock or on the audio thread: every chain that may still play
    // shows the installed media and no other.
    breakRest();
    if (auto* current = currentChain.load (std::memory_order_acquire))
        current->socket->setMedia (media);
    if (auto* pending = pendingChain.load (std::memory_order_acquire))
        pending->socket->setMedia (media);
    cursor->setMedia (media);
}

void PadAudioProcessor::swapInPendingChain()
{
    if (pendingChain.load (std::memory_order_acquire) == nullptr)
        return;
    auto* current = currentChain.load (std::memory_order_relaxed);
    // A chain still waiting in the retired slot keeps the new one pending for another
    // block, so no chain is ever dropped; only this thread fills the slot.
    if (current != nullptr && retiredChain.load (std::memory_order_acquire) != nullptr)
        return;
    auto* incoming = pendingChain.exchange (nullptr, std::memory_order_acq_rel);
    if (incoming == nullptr)
        return;
    currentChain.store (incoming, std::memory_order_release);
    breakRest();
    if (current != nullptr)
    {
        retiredChain.store (current, std::memory_order_release);
        triggerDeferredUpdate();
    }
}

//==============================================================================
void PadAudioProcessor::setMedia (std::unique_ptr<vorx::MediaSource> source, bool stretch, double tempo, int beats)
{
    double lengthMs = 0.0;
    if (source != nullptr)
    {
        bool hasMedia = false;
        {
            const InstallLock::ScopedLockType hold (installLock);
            hasMedia = media != nullptr;
        }
        if (hasMedia)
            unloadMedia();
        prepareChain (stretch);
        if (prepared)
            source->prepareToPlay (blockSize, sampleRate);
        lengthMs = source->getTotalLengthMs();
        source->setRegion ({ 0.0, lengthMs });
    }

    std::unique_ptr<vorx::MediaSource> replacedWaiting;
    {
        const juce::ScopedLock hold (mediaLock);
        replacedWaiting = std::move (waitingMedia);
        waitingMedia = std::move (source);
        waitingTempo = tempo;
        pendingBeats.store (beats);
        installing.store (true);
    }

    // Without an open device the media waits for the next setMedia or discardPendingMedia.
    if (! services.hasOpenAudioDevice())
        return;

    // The media it replaced (if this processor owned one) goes after the lock is released.
    installWaitingMedia (lengthMs);
}

std::unique_ptr<vorx::MediaSource> PadAudioProcessor::installWaitingMedia (double lengthMs)
{
    std::unique_ptr<vorx::MediaSource> replaced;
    const InstallLock::ScopedLockType hold (installLock);
    std::unique_ptr<vorx::MediaSource> incoming;
    double tempo = 0.0;
    {
        const juce::ScopedLock holdMedia (mediaLock);
        incoming = std::move (waitingMedia);
        tempo = waitingTempo;
    }
    const int beats = pendingBeats.load();

    breakRest();
    if (ownsMedia && media != nullptr)
        replaced.reset (media);
    media = incoming.release();
    ownsMedia = media != nullptr;

    rewindOnStart = true;
    takeMediaTempo (tempo, beats, lengthMs);
    phaseOffset.store (1.0);
    speed = 1.0;
    loopLengthMs = 0.0;
    installing.store (false);
    plugMediaIntoChains();
    mediaChanged = true;
    storeParameter (parameterMap[progressParameter], 0.0f);
    storeParameter (parameterMap[beatProgressParameter], 0.0f);
    envelopePhase = 0;
    elapsedMs.store (0.0);

    if (deferred.load())
    {
        deferred.store (false);
        // The start a deferStart kept waiting goes to the next block, which takes the new
        // chain first; synced when a clock leads.
        int expected = commandStart;
        if (commandSlot.compare_exchange_strong (expected, commandNone))
        {
            auto* clock = services.getBeatClock();
            syncedStart.store ((clock != nullptr && clock->isRunning()) || services.isHostClockSynced());
            commandSlot.store (commandStart);
        }
    }
    else
    {
        fadeSampleCount = 0;
        fadeGain = -1.0;
        playState.store (stopped);
        storeParameter (parameterMap[playbackStateParameter], 6.0f / 7.0f);
        for (auto* chain : { currentChain.load(), pendingChain.load() })
            if (chain != nullptr)
            {
                chain->transport->stop (false);
                chain->warping->setRunning (false);
            }
        storeParameter (parameterMap[progressParameter], 0.0f);
        storeParameter (parameterMap[beatProgressParameter], 0.0f);
        notifyParameter (playbackStateParameter);
    }
    return replaced;
}

bool PadAudioProcessor::unloadMedia()
{
    {
        const InstallLock::ScopedLockType hold (installLock);
        if (media == nullptr)
            return true;
    }
    setSuspended (true);
    setMedia (nullptr, false, -1.0, 0);
    bool stillSet = false;
    {
        const InstallLock::ScopedLockType hold (installLock);
        stillSet = media != nullptr;
    }
    if (stillSet)
    {
        discardPendingMedia();
        setSuspended (false);
        return false;
    }
    setSuspended (false);
    return true;
}

void PadAudioProcessor::discardPendingMedia()
{
    installing.store (false);
    std::unique_ptr<vorx::MediaSource> discarded;
    {
        const juce::ScopedLock hold (mediaLock);
        discarded = std::move (waitingMedia);
    }
}

void PadAudioProcessor::setTimeStretch (bool on)
{
    if (on == timeStretch.load())
        return;
    vorx::ExtendedAudioFormatReader* reader = nullptr;
    double tempo = 0.0;
    {
        // The block's own state, read between blocks.
        const InstallLock::ScopedLockType hold (installLock);
        if (media != nullptr)
            reader = media->getReader();
        tempo = std::abs (mediaTempo);
    }
    if (reader == nullptr)
    {
        timeStretch.store (on);
        return;
    }

    const bool wasPlaying = isPlaying();
    const double resumeAt = getPositionMs();
    // The current media holds a use of the reader until it is unloaded below, so the count
    // cannot reach 0 meanwhile.
    ++reader->useCount;
    auto copy = std::make_unique<vorx::MediaSource> (reader);
    // A long media's tempo is kept negative; the install takes it again from its length.
    setMedia (std::move (copy), on, tempo, mediaBeats.load());
    if (! wasPlaying)
        return;
    {
        const InstallLock::ScopedLockType hold (installLock);
        breakRest();
        if (auto* chain = getChain())
            chain->transport->setPositionMs (resumeAt);
        // The block must not move the new media to the range start: it resumes here.
        mediaChanged = false;
        mediaReady.store (true);
        rewindOnStart = false;
    }
    start (syncedStart.load());
    requestResync (syncedStart.load());
}

void PadAudioProcessor::setPendingMediaTempo (double tempo, int beats)
{
    pendingBeats.store (beats);
    pendingTempo.store (tempoSyncEnabled.load() ? tempo : 0.0);
    driftToleranceMs.store (500.0);
    pendingTempoFlag.store (true, std::memory_order_release);
}

// The pad's "Media BPM" and the session's "Target BPM" decode alike, so a loop at the
// clock's tempo has a rate of exactly 1.
static_assert (PadAudioProcessor::bpmNormal == SessionParameters::bpmNormal);

void PadAudioProcessor::takeMediaTempo (double tempo, int beats, double lengthMs)
{
    // The tempo as the block reads it back from "Media BPM" (a float), so that the next
    // block finds no tempo change.
    const auto stored = static_cast<float> (std::max (tempo, 0.0) / bpmNormal);
    storeParameter (parameterMap[mediaBpmParameter], stored);
    mediaTempo = SessionParameters::bpmOfNormal (stored);
    mediaLengthMs.store (lengthMs);
    mediaBeats.store (beats);
    if (lengthMs > longMediaThresholdMs)
        mediaTempo = -mediaTempo;
    effectiveTempo.store (std::abs (mediaTempo));
    loopBeats = beats;
    followBeats = beats;
    loopQuantizeIndex = quantizeIndexOfBeats (beats);
}

bool PadAudioProcessor::installPreparedMedia (vorx::MediaSource* source, double tempo, int beats)
{
    if (! prepared || ! core::isRealtimeThread())
        return false;
    // Tried only: an install of another thread holding this pad keeps the media it had.
    const InstallLock::ScopedTryLockType hold (installLock);
    if (! hold.isLocked())
        return false;
    swapInPendingChain();
    auto* chain = currentChain.load (std::memory_order_relaxed);
    if (chain == nullptr)
        return false;
    breakRest();

    // Where the old media stood in its play range: a take installed where the old one
    // wrapped finds it just past its range start, by the samples the resampler read ahead,
    // and goes on from there. An old media further in is no earlier pass of the new one,
    // which then starts at its range start.
    juce::int64 intoRange = 0;
    if (media != nullptr)
    {
        const auto rangeStart = std::llround (media->getRegion().startMs * sampleRate / 1000.0);
        intoRange = std::max<juce::int64> (0, media->getNextReadPosition() - rangeStart);
        if (intoRange > blockSize)
            intoRange = 0;
    }

    // The replaced media now belongs to the caller; no chain shows it any more.
    media = source;
    ownsMedia = false;
    plugMediaIntoChains();

    const double lengthMs = source != nullptr ? source->getTotalLengthMs() : 0.0;
    takeMediaTempo (tempo, beats, lengthMs);
    installing.store (false);
    mediaChanged = false;
    mediaReady.store (true);
    envelopePhase = 0;

    // The play range is applied here, after the rate (which may rescale the tempo and the
    // loop beats), so the next block sees no range change and the take joins without the
    // change fades.
    if (source != nullptr)
        updatePlaybackRate();
    storedStartMs = getStartMs();
    loopLengthMs = playRangeLengthMs (storedStartMs);
    rangeDirty = false;
    if (source != nullptr)
        source->setRegion ({ storedStartMs, std::max (16.0, loopLengthMs) });

    if (source == nullptr)
    {
        fadeSampleCount = 0;
        fadeGain = -1.0;
        playState.store (stopped);
        storeParameter (parameterMap[playbackStateParameter], 6.0f / 7.0f);
        chain->transport->stop (false);
        chain->warping->setRunning (false);
        notifyParameter (playbackStateParameter);
        return true;
    }

    bool startNowToo = false;
    if (deferred.load())
    {
        deferred.store (false);
        int expected = commandStart;
        startNowToo = commandSlot.compare_exchange_strong (expected, commandNone);
    }

    if (playState.load() != stopped)
    {
        // Take after take, under the running resampler and stretcher: positioned below the
        // warping source, so that nothing restarts from silence. No ramp, no fade.
        if (looping.load())
            source->startLooping();
        source->setNextReadPosition (std::llround (storedStartMs * sampleRate / 1000.0) + intoRange);
        rewindOnStart = false;
        chain->transport->start (false);
        chain->warping->setRunning (true);
        return true;
    }
    if (startNowToo)
    {
        auto* clock = services.getBeatClock();
        rewindOnStart = true;
        startNow ((clock != nullptr && clock->isRunning()) || services.isHostClockSynced());
        playState.store (playing);
    }
    return true;
}

//==============================================================================
void PadAudioProcessor::start (bool synced)
{
    // A chain made for new media is swapped in by the pad's own next block, before it takes
    // its commands: a start from the session's block that comes first would find no chain
    // yet and be lost, so it waits for that block too.
    if (deferred.load() || ! core::isRealtimeThread()
        || (currentChain.load (std::memory_order_relaxed) == nullptr && pendingChain.load (std::memory_order_acquire) != nullptr))
    {
        syncedStart.store (synced);
        commandSlot.store (commandStart);
        return;
    }
    // The session's block starts pads outside their own blocks: while another thread
    // installs a media (and deletes the one it replaces) the start waits for this pad's
    // next block, which takes the lock itself.
    const InstallLock::ScopedTryLockType hold (installLock);
    if (! hold.isLocked())
    {
        syncedStart.store (synced);
        commandSlot.store (commandStart);
        return;
    }
    startNow (synced);
}

void PadAudioProcessor::startNow (bool synced)
{
    auto* chain = currentChain.load (std::memory_order_relaxed);
    if (media == nullptr || chain == nullptr)
        return;
    breakRest();
    const auto before = playState.load();
    if (before == starting && chain->transport->isPlaying())
        return;
    const bool wasStopped = before == stopped;
    // A start of a pad that plays on where it is (no rewind) keeps its level: the start
    // ramp would otherwise dip it to silence for a block. One that jumps ramps up from 0.
    if (before != stopped && before != stopping && chain->transport->isPlaying() && ! rewindOnStart)
        fadeGain = 1.0;
    chain->transport->start (false);
    chain->warping->setRunning (true);
    envelopeGain = 1.0;
    reverse = parameter (reverseParameter) >= 0.5f;
    applyStartPosition();
    media->startLooping();
    playState.store (starting);
    fadeSampleCount = 0;
    storeParameter (parameterMap[playbackStateParameter], 1.0f / 7.0f);
    notifyParameter (playbackStateParameter);
    syncedStart.store (synced);
    syncedLoop.store (synced && mediaTempo > 0.0);
    // A launch of a stopped pad fired inside the block renders from its boundary's sample.
    if (firingAt > 0 && wasStopped)
        renderFrom = firingAt;
    updatePlaybackRate();
}

void PadAudioProcessor::stop (bool rewind)
{
    // As for a start: an install in progress on another thread owns the play state.
    const InstallLock::ScopedTryLockType hold (installLock);
    if (deferred.load() || ! core::isRealtimeThread() || ! hold.isLocked())
    {
        // The rewind flag is the block's: it goes with the command.
        stopRewindRequest.store (rewind);
        commandSlot.store (commandStop);
        return;
    }
    breakRest();
    rewindOnStart = rewind;
    restartRequest.store (false);
    playState.store (stopping);
    fadeSampleCount = 0;
}

void PadAudioProcessor::stopNow()
{
    breakRest();
    fadeSampleCount = 0;
    fadeGain = -1.0;
    playState.store (stopped);
    storeParameter (parameterMap[playbackStateParameter], 6.0f / 7.0f);
    elapsedMs.store (0.0);
    auto* chain = currentChain.load (std::memory_order_relaxed);
    if (media != nullptr && chain != nullptr)
    {
        chain->transport->stop (false);
        chain->warping->setRunning (false);
    }
    if (rewindOnStart)
    {
        storeParameter (parameterMap[progressParameter], 0.0f);
        storeParameter (parameterMap[beatProgressParameter], 0.0f);
    }
    notifyParameter (playbackStateParameter);
    if (media != nullptr && chain != nullptr)
        applyStartPosition();
}

void PadAudioProcessor::requestRestart()
{
    restartRequest.store (true);
}

void PadAudioProcessor::cancelStop()
{
    if (core::isRealtimeThread())
        cancelStopNow();
    else
        cancelStopRequest.store (true, std::memory_order_release);
}

void PadAudioProcessor::cancelStopNow()
{
    if (playState.load() != stopping)
        return;
    breakRest();
    playState.store (starting);
    fadeSampleCount = 0;
}

void PadAudioProcessor::deferStart()
{
    deferred.store (true);
}

void PadAudioProcessor::seek (double fraction)
{
    if (core::isRealtimeThread())
    {
        seekNow (fraction);
        return;
    }
    seekRequestFraction.store (static_cast<float> (fraction));
    seekRequest.store (true, std::memory_order_release);
}

void PadAudioProcessor::seekNow (double fraction)
{
    breakRest();
    seekPending = false;
    const auto state = playState.load();
    if (state == playing || state == starting)
    {
        const double length = mediaLengthMs.load();
        if (length > 0.0)
            if (auto* chain = currentChain.load (std::memory_order_relaxed))
                chain->transport->setPositionMs (length * fraction);
        return;
    }
    if (rewindOnStart)
    {
        storeParameter (parameterMap[seekRequestParameter], static_cast<float> (fraction));
        seekPending = true;
    }
    if (mediaChanged)
    {
        mediaChanged = false;
        mediaReady.store (true);
    }
}

void PadAudioProcessor::applyStartPosition()
{
    if (! rewindOnStart)
        return;
    breakRest();
    rewindOnStart = false;
    envelopePhase = 0;
    auto* chain = currentChain.load (std::memory_order_relaxed);
    if (media == nullptr || chain == nullptr)
        return;
    // Positioning the media below restarts its stages (looper, stutterer, resampler).
    media->resetPlayHistory();
    double p = 0.0;
    if (seekPending)
    {
        seekPending = false;
        const float fraction = parameter (seekRequestParameter);
        p = fraction * mediaLengthMs.load();
        storeParameter (parameterMap[progressParameter], fraction);
    }
    else
    {
        p = reverse ? getEndMs() : getStartMs();
    }
    chain->transport->setPositionMs (p);
    chain->warping->setPositionMs (p);
}

double PadAudioProcessor::getPlayPositionMs() const
{
    // The chain's own transport position; the current chain is the audio thread's, so
    // other threads read the position the last block left.
    if (core::isRealtimeThread())
        if (auto* chain = currentChain.load (std::memory_order_relaxed))
            return chain->transport->getPositionMs();
    return positionMs.load();
}

double PadAudioProcessor::getPositionMs() const
{
    return installing.load() ? 0.0 : positionMs.load();
}

double PadAudioProcessor::getElapsedMs() const
{
    return installing.load() ? 0.0 : elapsedMs.load();
}

double PadAudioProcessor::getStartMs() const
{
    // The parameter getter is the host interface's and not const; reading a value changes nothing.
    auto& self = const_cast<PadAudioProcessor&> (*this);
    return self.getParameter (parameterMap[startOffsetParameter]) * mediaLengthMs.load();
}

int PadAudioProcessor::getBlockDurationMs() const
{
    return sampleRate > 0.0 ? static_cast<int> (blockSize * 1000.0 / sampleRate) : 0;
}

void PadAudioProcessor::setSuspended (bool on)
{
    notSuspended.store (! on);
    if (on)
        mediaReady.store (false);
}

//==============================================================================
void PadAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Tried only: while another thread installs a media into this pad, the pad alone
    // sounds silent for the block (and takes its requests at the next); the session's
    // block and every other pad go on.
    const InstallLock::ScopedTryLockType hold (installLock);
    if (! hold.isLocked())
    {
        buffer.clear();
        installSkippedBlocks.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    const int n = buffer.getNumSamples();
    renderFrom = 0;
    swapInPendingChain();
    deliverPendingNotifications();
    takeCommands();
    restartStep();

    // A stopped pad whose last full block left everything as it found it, and which finds
    // every value that block read unchanged, would clear the block and change nothing
    // again: it only clears it. Commands taken above have changed the key already.
    std::uint32_t epochBefore = restEpoch;
    // The key holds the play state, and a block only settles a pad that ends it stopped:
    // a pad not stopped now can neither rest nor settle in this block, so only a stopped
    // pad reads the key (a playing pad skips both reads).
    const bool keyRead = restAllowed && playState.load() == stopped;
    if (keyRead)
    {
        readRestKey (restScratch);
        if (restReady && restEpoch == restKeyEpoch && restScratch == restKey && quantizedActionIdle() && sequencerAtRest())
        {
            buffer.clear();
            restedBlocks.fetch_add (1, std::memory_order_relaxed);
            return;
        }
        epochBefore = restEpoch;
    }
    restReady = false;

    tempoStep();

    auto* clock = services.getBeatClock();
    if (auto* attached = sequencer.load())
        attached->process (parameter (progressParameter), clock != nullptr ? clock->getBeatCount() : 0.0);

    const bool editLoop = parameter (editLoopModeParameter) != 0.0f;
    if (editLoop != editLoopMode)
    {
        editLoopMode = editLoop;
        if (editLoop)
        {
            savedClockTempo.store (clockTempo.load());
            clockTempo.store (0.0);
        }
        else
        {
            clockTempo.store (savedClockTempo.load());
        }
    }

    if (pendingTempoFlag.exchange (false, std::memory_order_acq_rel))
    {
        rangeDirty = true;
        loopBeats = pendingBeats.load();
        followBeats = loopBeats;
        const double pending = pendingTempo.load();
        if (effectiveTempo.load() <= 0.0 && pending > 0.0)
            phaseOffset.store (0.0);
        effectiveTempo.store (pending);
        if (pending > 0.0)
            offsetUpdate = true;
    }

    playRangeStep();

    const auto state = playState.load();
    if (rangeDirty)
    {
        if (state == playing)
            playState.store (changing);
        else if (state == changing)
            playState.store (changed);
    }
    else if (state == changing || state == changed)
        playState.store (resuming);
    else if (state == resuming)
        playState.store (playing);

    reverse = parameter (reverseParameter) >= 0.5f;

    runQuantizedAction (n);

    buffer.clear();

    const double s = getStartMs();
    auto* chain = currentChain.load (std::memory_order_relaxed);
    if (mediaChanged)
    {
        mediaChanged = false;
        if (media != nullptr && chain != nullptr)
            chain->transport->setPositionMs (s);
        envelopePhase = 0;
        mediaReady.store (true);
    }

    if (media != nullptr)
    {
        if (looping.load())
            media->startLooping();
        else
            media->stopLooping();
    }

    alignPhase();

    if (media != nullptr && chain != nullptr)
        chain->warping->setCursor (cursor.get());

    std::int32_t target = playState.load();
    renderMedia (buffer, renderFrom, target);
    recordingStep (target);
    stripStep (buffer);
    progressStep();

    double w = 0.0;
    if (media != nullptr && chain != nullptr)
    {
        updatePlaybackRate();
        updatePitch();
        updateLoopRange();
        w = chain->warping->getSpeed();
    }

    if (speed == 0.0)
    {
        if (w == 0.0)
            buffer.clear();
        else
            buffer.applyGainRamp (0, n, 1.0f, 0.0f);
    }

    stateStep (buffer, renderFrom);

    if (media != nullptr && chain != nullptr)
        chain->warping->setSpeed (speed);

    // A pad already fading out is on its way to stopped: a new stop would restart its fade,
    // and with blocks shorter than the fade (or no media at all) it would never stop.
    if (const auto state = playState.load(); state != target)
    {
        if (target == playing)
            start (true);
        else if (target == stopped && state != stopping)
            stop (true);
    }

    if (media != nullptr && chain != nullptr)
        chain->warping->setCursor (nullptr);

    // Settled when stopped with a stopped transport (nothing is rendered or told), its
    // media its own (a caller's take may move under it), its sequencer (which keeps state
    // of its own) at rest, and this block a no-op on everything the key holds.
    const auto* settledChain = currentChain.load (std::memory_order_relaxed);
    if (keyRead && restEpoch == epochBefore && playState.load() == stopped && ! recording && sequencerAtRest()
        && (media == nullptr || ownsMedia)
        && (settledChain == nullptr || (! settledChain->transport->isPlaying() && settledChain->transport->hasStopped())))
    {
        readRestKey (restKey);
        restReady = restKey == restScratch;
        restKeyEpoch = restEpoch;
    }
}

bool PadAudioProcessor::sequencerAtRest() const noexcept
{
    const auto* attached = sequencer.load();
    return attached == nullptr || attached->isAtRest();
}

bool PadAudioProcessor::quantizedActionIdle() const
{
    // As runQuantizedAction sees it: nothing to fire and no countdown running down.
    if (quantizedAction == nullptr || ! (countdown.getSampleRate() > 0.0))
        return true;
    return ! countdown.isActive() && countdown.getRemainingMs() == 0.0 && quantizedAction->isSurelyIdle();
}

void PadAudioProcessor::readRestKey (RestKey& key)
{
    std::size_t i = 0;
    auto put = [&] (auto v) {
        using T = decltype (v);
        std::uint64_t word = 0;
        if constexpr (std::is_same_v<T, double>)
            word = std::bit_cast<std::uint64_t> (v);
        else if constexpr (std::is_same_v<T, float>)
            word = std::bit_cast<std::uint32_t> (v);
        else if constexpr (std::is_pointer_v<T>)
            word = reinterpret_cast<std::uintptr_t> (v);
        else
            word = static_cast<std::uint64_t> (v);
        if (i < key.size())
            key[i] = word;
        ++i;
    };
    for (int padIndex = 0; padIndex < numPadParameters; ++padIndex)
        put (peekParameter (parameterMap[static_cast<std::size_t> (padIndex)]));

    constexpr auto r = std::memory_order_relaxed;
    put (playState.load (r));
    put (commandSlot.load (r));
    put (restartRequest.load (r));
    put (cancelStopRequest.load (r));
    put (seekRequest.load (r));
    put (seekRequestFraction.load (r));
    put (stopRewindRequest.load (r));
    put (playModeRequest.load (r));
    put (prepared);
    put (timeStretch.load (r));
    put (notSuspended.load (r));
    put (mediaReady.load (r));
    auto* chain = currentChain.load (r);
    put (chain);
    put (pendingChain.load (r));
    put (retiredChain.load (r));
    put (media);
    put (ownsMedia);
    put (blockSize);
    put (sampleRate);
    put (clockTempo.load (r));
    put (savedClockTempo.load (r));
    put (speed);
    put (loopLengthMs);
    put (storedStartMs);
    put (mediaTempo);
    put (effectiveTempo.load (r));
    put (pendingTempo.load (r));
    put (mediaBeats.load (r));
    put (pendingBeats.load (r));
    put (loopBeats);
    put (followBeats);
    put (repeatBeats);
    put (mediaLengthMs.load (r));
    put (installing.load (r));
    put (mediaChanged);
    put (positionMs.load (r));
    put (elapsedMs.load (r));
    put (reverse);
    put (looping.load (r));
    put (quantizedAction.get());
    put (countdown.getSampleRate());
    put (loopQuantizeIndex);
    put (launchQuantizeIndex.load (r));
    put (offsetUpdate);
    put (phaseOffset.load (r));
    put (resyncRequest.load (r));
    put (phaseNudge);
    put (driftToleranceMs.load (r));
    put (envelopeGain);
    put (deferred.load (r));
    put (syncedLoop.load (r));
    put (syncedStart.load (r));
    put (tempoSyncEnabled.load (r));
    put (seekPending);
    put (rewindOnStart);
    put (recording);
    put (playMode.load (r));
    put (rangeDirty);
    put (fadeSampleCount);
    put (fadeGain);
    put (pendingTempoFlag.load (r));
    put (editLoopMode);
    put (envelopePhase);
    put (sequencer.load (r));
    put (lastSpeedFactor);
    put (speedRatio);
    put (tempoless.load (r));
    put (firingAt);
    put (pendingNotifications.load (r));

    auto* clock = services.getBeatClock();
    put (clock);
    put (clock != nullptr && clock->isRunning());
    put (services.isHostClockSynced());

    put (chain != nullptr && chain->transport->isPlaying());
    put (chain != nullptr && chain->transport->hasStopped());
    put (chain != nullptr ? chain->transport->getGain() : 0.0f);
    put (chain != nullptr ? chain->warping->getSpeed() : 0.0);

    jassert (i <= key.size());
    std::fill (key.begin() + static_cast<std::ptrdiff_t> (std::min (i, key.size())), key.end(), 0);
}

void PadAudioProcessor::takeCommands()
{
    if (playModeRequest.exchange (false, std::memory_order_acq_rel))
        applyPlayMode();
    if (cancelStopRequest.exchange (false, std::memory_order_acq_rel))
        cancelStopNow();
    if (seekRequest.exchange (false, std::memory_order_acq_rel))
        seekNow (seekRequestFraction.load());

    if (commandSlot.load (std::memory_order_acquire) == commandNone)
        return;
    // Through start and stop, so that a deferred start goes back to the slot until a media
    // comes (setMedia takes it from there).
    const auto command = commandSlot.exchange (commandNone, std::memory_order_acq_rel);
    if (command == commandStart)
        start (syncedStart.load());
    else if (command == commandStop)
        stop (stopRewindRequest.load());
}

void PadAudioProcessor::restartStep()
{
    if (! restartRequest.load())
        return;
    const auto state = playState.load();
    if (state == stopped)
    {
        restartRequest.store (false);
        start (syncedStart.load());
    }
    else if (state != stopping)
    {
        rewindOnStart = true;
        playState.store (stopping);
        fadeSampleCount = 0;
    }
}

void PadAudioProcessor::tempoStep()
{
    double t = SessionParameters::bpmOfNormal (parameter (mediaBpmParameter));
    if (isLongMedia())
        t = -t;
    syncedLoop.store (t > 0.0 && quantizeIndexOfBeats (loopBeats) != clocks::quantizeNone);
    if (! pad_processor_detail::sameValue (t, mediaTempo))
    {
        mediaTempo = t;
        if (tempoSyncEnabled.load())
            effectiveTempo.store (std::abs (t));
    }
}

double PadAudioProcessor::playRangeLengthMs (double startMs) const
{
    const double effective = effectiveTempo.load();
    const double clockBpm = clockTempo.load();
    const double beats = effective <= 0.0 || repeatBeats > 0.0 ? repeatBeats : static_cast<double> (loopBeats);
    if ((effective > 0.0 || clockBpm > 0.0) && beats > 0.0)
        return beats * 60000.0 / (effective > 0.0 ? effective : clockBpm);
    return getEndMs() - startMs;
}

void PadAudioProcessor::playRangeStep()
{
    // Media without a tempo of its own is as long as its start plus its beats at the
    // clock's tempo; taken here at its settled value (length = start + beats, with the
    // start a fraction of that length), so the range does not creep over many blocks.
    const double clockBpm = clockTempo.load();
    if (media != nullptr && tempoless.load() && loopBeats > 0 && clockBpm > 0.0 && clockBpm < clocks::quantizeTempoLimit)
    {
        const double beatsMs = loopBeats * 60000.0 / clockBpm;
        const double startFraction = std::min (static_cast<double> (parameter (startOffsetParameter)), 1.0 - static_cast<double> (ClampedSampleEnvelope::defaultMinimumLength));
        const double length = beatsMs / (1.0 - std::max (0.0, startFraction));
        if (! pad_processor_detail::sameValue (length, mediaLengthMs.load()))
            mediaLengthMs.store (length);
    }

    const double s = getStartMs();
    const double length = playRangeLengthMs (s);
    if (media == nullptr)
        return;
    if (! pad_processor_detail::sameValue (length, loopLengthMs))
    {
        loopLengthMs = length;
        rangeDirty = true;
    }
    else if (! pad_processor_detail::sameValue (s, storedStartMs))
    {
        storedStartMs = s;
        rangeDirty = true;
    }
}

void PadAudioProcessor::runQuantizedAction (int n)
{
    if (quantizedAction == nullptr || ! (countdown.getSampleRate() > 0.0))
        return;
    auto* clock = services.getBeatClock();
    const bool hostLeads = services.isHostClockSynced();
    const double b = sampleRate > 0.0 ? n * 1000.0 / sampleRate : 0.0;
    double m = clock != nullptr ? clock->getLastMoveMs() : 0.0;
    if (m < 0.0 && hostLeads)
        m = b;
    const bool running = clock != nullptr && clock->isRunning();
    const bool moved = m > 0.0 && m < quantizeLookAheadBlocks * b;
    // A clock standing still fires an armed launch at once, whatever its last move was.
    if (! running && ! hostLeads)
        countdown.reset();

    const pad_processor_detail::BlockStartClock fromBlockStart (clock, moved && running ? m * clock->getRateFactor() : 0.0);
    // firingAt tells a start made by the action's target from which sample it sounds.
    bool fired = false;
    if (! countdown.isActive() && (hostLeads || ! running || moved))
    {
        firingAt = 0;
        fired = quantizedAction->process (fromBlockStart, countdown);
        firingAt = -1;
    }
    if (! fired && moved && countdown.isActive())
    {
        double offsetMs = m;
        if (countdown.consumeMs (offsetMs))
        {
            firingAt = std::min (countdown.toSampleOffset (offsetMs), n - 1);
            quantizedAction->fire();
            firingAt = -1;
        }
    }
}

void PadAudioProcessor::renderMedia (juce::AudioBuffer<float>& buffer, int from, std::int32_t& target)
{
    const int n = buffer.getNumSamples();
    const double s = getStartMs();
    auto* chain = currentChain.load (std::memory_order_relaxed);
    if (media == nullptr || chain == nullptr)
    {
        if (! deferred.load())
            target = stopped;
        positionMs.store (s);
        return;
    }

    auto& transport = *chain->transport;
    const auto p = transport.getNextReadPosition();
    const auto total = transport.getTotalLength();
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, from, n - from));
    if (total > 0)
        applyEnvelope (p, total + n, buffer, from);
    const double position = transport.getPositionMs();
    positionMs.store (position);
    if (playState.load() != stopped && sampleRate > 0.0)
        elapsedMs.store (elapsedMs.load() + (n - from) * 1000.0 / sampleRate * speed);

    const double e = getEndMs();
    const bool reached = reverse ? s >= position : position >= e;
    const auto state = playState.load();
    if (! looping.load() && reached && (state == playing || state == starting))
    {
        if (recording)
        {
            storeParameter (parameterMap[loopEndParameter], 1.0f);
            notifyParameter (loopEndParameter);
        }
        else
        {
            target = stopped;
        }
    }
    else if (! transport.isPlaying())
    {
        target = stopped;
    }
}

void PadAudioProcessor::recordingStep (std::int32_t& target)
{
    const bool r = parameter (recordingParameter) >= 0.5f;
    if (r == recording)
        return;
    recording = r;
    if (r)
    {
        rewindOnStart = true;
        start (false);
    }
    else if (looping.load() && timeStretch.load())
    {
        start (true);
    }
    target = playState.load();
}

void PadAudioProcessor::stripStep (juce::AudioBuffer<float>& buffer)
{
    if (buffer.hasBeenCleared())
        return;
    // The gain, volume and balance stages as one pass over each channel: each stage's
    // ramp is taken as its processBlock would take it, then applied in the stages' order.
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    gainStage->setNormalisedGain (parameter (gainParameter));
    volumeStage->setVolume (parameter (muteParameter) >= 0.5f ? 0.0f : parameter (volumeParameter));
    balanceStage->setBalance (parameter (panParameter));
    const vorx::StripRamp gain = gainStage->takeBlockRamp (n);
    const vorx::StripRamp volume = volumeStage->getGainStage().takeBlockRamp (n);
    vorx::StripRamp balance[2];
    balanceStage->takeBlockRamps (n, channels, balance);
    const int strip = std::min ({ channels, gainStage->getTotalNumInputChannels(), volumeStage->getGainStage().getTotalNumInputChannels() });
    for (int c = 0; c < channels; ++c)
    {
        const vorx::StripRamp stages[3] { c < strip ? gain : vorx::StripRamp {}, c < strip ? volume : vorx::StripRamp {}, c < 2 ? balance[c] : vorx::StripRamp {} };
        if (stages[0].kind != vorx::StripRamp::Kind::none || stages[1].kind != vorx::StripRamp::Kind::none || stages[2].kind != vorx::StripRamp::Kind::none)
            vorx::applyStripRamps (buffer.getWritePointer (c), n, stages, 3);
    }
}

void PadAudioProcessor::progressStep()
{
    if (playState.load() == stopped && ! recording)
    {
        storeParameter (parameterMap[progressParameter], 0.0f);
        storeParameter (parameterMap[beatProgressParameter], 0.0f);
        return;
    }
    auto* chain = currentChain.load (std::memory_order_relaxed);
    const double q = chain != nullptr ? chain->transport->getPositionMs() : 0.0;
    const double length = mediaLengthMs.load();
    const bool repeating = recording && repeatBeats > 0.0;
    const double rel = (repeating ? q : positionMs.load()) - getStartMs();
    double progress = length > 0.0 ? juce::jlimit (0.0, 1.0, q / length) : 0.0;
    const double beats = isLongMedia() ? std::abs (mediaTempo) * length / 60000.0
                                       : (repeating ? repeatBeats : static_cast<double> (loopBeats));
    const double effective = effectiveTempo.load();
    const double loopMs = effective > 0.0 ? 60000.0 / effective * beats : length;
    double beatProgress = loopMs != 0.0 ? juce::jlimit (0.0, 1.0, rel / loopMs) : progress;
    if (reverse)
    {
        progress = 1.0 - progress;
        beatProgress = 1.0 - beatProgress;
    }
    if (! syncedLoop.load() && seekPending)
        progress = beatProgress = parameter (seekRequestParameter);
    storeParameter (parameterMap[progressParameter], static_cast<float> (progress));
    storeParameter (parameterMap[beatProgressParameter], static_cast<float> (beatProgress));
}

void PadAudioProcessor::stateStep (juce::AudioBuffer<float>& buffer, int from)
{
    const int n = buffer.getNumSamples();
    switch (playState.load())
    {
        case starting:
        {
            auto* chain = currentChain.load (std::memory_order_relaxed);
            if (chain != nullptr && ! chain->transport->isPlaying())
                start (syncedStart.load());
            buffer.applyGainRamp (from, n - from, static_cast<float> (std::max (0.0, fadeGain)), 1.0f);
            playState.store (playing);
            fadeGain = -1.0;
            break;
        }
        case stopping:
            fadeOut (buffer);
            break;
        case resuming:
            buffer.applyGainRamp (0, n, 0.0f, 1.0f);
            break;
        case changing:
            buffer.applyGainRamp (0, n, 1.0f, 0.0f);
            break;
        case changed:
            buffer.clear();
            break;
        default:
            break;
    }
}

void PadAudioProcessor::fadeOut (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    double length = blockSize;
    if (playMode.load() == gateMode && ! restartRequest.load())
    {
        double total = 0.0;
        if (auto* chain = currentChain.load (std::memory_order_relaxed))
            total = static_cast<double> (chain->transport->getTotalLength());
        length = std::max (length, parameter (releaseParameter) * total);
    }
    const double g0 = fadeGain >= 0.0 ? fadeGain : std::min (1.0, (length - fadeSampleCount) / length);
    fadeSampleCount += n;
    const double g1 = std::max (0.0, (length - fadeSampleCount) / length);
    buffer.applyGainRamp (0, n, static_cast<float> (g0), static_cast<float> (g1));
    fadeGain = g1;
    if (fadeSampleCount >= length)
        stopNow();
}

void PadAudioProcessor::applyEnvelope (juce::int64 p, juce::int64 bound, juce::AudioBuffer<float>& buffer, int from)
{
    if (p > bound || buffer.hasBeenCleared())
    {
        envelopeGain = 0.0;
        return;
    }

    ClampedSampleEnvelope envelope;
    envelope.set (parameter (startOffsetParameter), parameter (endOffsetParameter), parameter (attackParameter),
                  parameter (decayParameter), parameter (sustainParameter), parameter (releaseParameter));
    if (! envelope.isValid())
    {
        envelope.reset();
        storeParameter (parameterMap[startOffsetParameter], static_cast<float> (envelope.getStart()));
        storeParameter (parameterMap[endOffsetParameter], static_cast<float> (envelope.getEnd()));
        storeParameter (parameterMap[attackParameter], static_cast<float> (envelope.getAttack()));
        storeParameter (parameterMap[decayParameter], static_cast<float> (envelope.getDecay()));
        storeParameter (parameterMap[sustainParameter], static_cast<float> (envelope.getSustain()));
        storeParameter (parameterMap[releaseParameter], static_cast<float> (envelope.getRelease()));
    }

    // A range narrower than the minimum grows towards the end, then towards the start; the
    // stored values are not rewritten here.
    envelope.normalise (false);

    auto x = static_cast<double> (p);
    if (reverse)
    {
        const double limit = std::min (static_cast<double> (bound), loopLengthMs * sampleRate / 1000.0);
        if (x >= 0.0 && x <= limit)
            x = limit - x;
    }

    const auto at = envelope.toPositions (static_cast<double> (bound));
    const double atStart = at.start;
    const double atEnd = at.end;
    // Segment bounds in play order; a segment overlapped by a longer one before it is
    // shortened to nothing rather than run backwards.
    const double attackEnd = juce::jlimit (atStart, std::max (atStart, atEnd), static_cast<double> (at.attack));
    const double decayEnd = juce::jlimit (attackEnd, std::max (attackEnd, atEnd), static_cast<double> (at.decay));
    const double releaseStart = juce::jlimit (decayEnd, std::max (decayEnd, atEnd), static_cast<double> (at.release));
    const double sustain = at.sustain;

    auto phaseAt = [&] (double position) {
        if (position < attackEnd)
            return 1;
        if (position < decayEnd)
            return 2;
        if (position < releaseStart)
            return 3;
        return position < atEnd ? 4 : 0;
    };
    auto segmentEnd = [&] (int phase) {
        return phase == 1 ? attackEnd : phase == 2 ? decayEnd : phase == 3 ? releaseStart : atEnd;
    };
    auto valueAt = [&] (int phase, double position) {
        switch (phase)
        {
            case 1: return attackEnd > atStart ? juce::jlimit (0.0, 1.0, (position - atStart) / (attackEnd - atStart)) : 1.0;
            case 2: return 1.0 + (sustain - 1.0) * juce::jlimit (0.0, 1.0, (position - attackEnd) / (decayEnd - attackEnd));
            case 3: return sustain;
            case 4:
            {
                const double v = sustain * (1.0 - juce::jlimit (0.0, 1.0, (position - releaseStart) / (atEnd - releaseStart)));
                return v < releaseFloor ? 0.0 : v;
            }
            default: return 0.0;
        }
    };

    const int n = buffer.getNumSamples();
    const double blockEnd = x + (n - from);
    for (int i = from; i < n;)
    {
        const double here = x + (i - from);
        const int phase = phaseAt (here);
        if (phase != envelopePhase)
        {
            // Entering a segment (or landing in one after a jump) starts from the envelope's
            // own value there, so the walk stays continuous across segment bounds.
            envelopePhase = phase;
            if (phase != 0)
                envelopeGain = valueAt (phase, here);
        }
        if (phase == 0)
        {
            const auto g0 = static_cast<float> (envelopeGain);
            if (g0 > 0.0f)
                buffer.applyGainRamp (i, n - i, g0, 0.0f);
            else
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    juce::FloatVectorOperations::clear (buffer.getWritePointer (c, i), n - i);
            envelopeGain = 0.0;
            return;
        }

        const double end = segmentEnd (phase);
        int partEnd = n;
        double target = valueAt (phase, blockEnd);
        if (end < blockEnd)
        {
            partEnd = i + std::max (1, static_cast<int> (std::ceil (end - here)));
            // A segment end this close to the block's end is taken as the block's end.
            if (n - partEnd <= envelopeSnapSamples)
                partEnd = n;
            target = phase == 1 ? 1.0 : phase == 4 ? 0.0 : sustain;
        }
        const auto g0 = static_cast<float> (envelopeGain);
        const auto g1 = static_cast<float> (target);
        if (phase == 3 && g0 == g1)
            buffer.applyGain (i, partEnd - i, g0);
        else
            buffer.applyGainRamp (i, partEnd - i, g0, g1);
        envelopeGain = target;
        i = partEnd;
    }
}
} // namespace quelbrane_engine
