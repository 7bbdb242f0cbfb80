#include "engine/graph/link/LinkWrapperImpl.h"

#include <ableton/Link.hpp>

#include <chrono>
#include <cmath>

namespace ableton_link_wrapper
{
namespace
{
// The live wrapper and its listeners, shared by Link's callback thread and the message
// thread; recursive so that a listener may add or remove listeners from its callback.
std::recursive_mutex linkListenerMutex;
LinkWrapperImpl* liveLinkWrapper = nullptr;
std::set<LinkWrapper::Listener*>* liveLinkListeners = nullptr;

constexpr double linkInitialTempo = 120.0;
constexpr double linkMicroBeats = 1.0e6;

// Phase in [0, quantum) from the beat, in whole micro-beats so the wrap is exact.
double linkPhaseOf (double beat, double quantumBeats) noexcept
{
    const auto q = std::llround (quantumBeats * linkMicroBeats);
    if (q <= 0 || ! std::isfinite (beat))
        return 0.0;
    auto micro = std::llround (beat * linkMicroBeats) % q;
    if (micro < 0)
        micro += q;
    return static_cast<double> (micro) / linkMicroBeats;
}
} // namespace

LinkWrapperImpl::LinkWrapperImpl() : link (std::make_unique<ableton::Link> (linkInitialTempo))
{
    // Link calls these holding its own callback lock and they take ours, so ours is never
    // held while Link's is taken: registering them comes before our lock. Link starts
    // disabled, so nothing calls them before the wrapper below is live.
    link->setNumPeersCallback ([] (std::size_t peers) { forwardPeers (peers); });
    link->setTempoCallback ([] (double bpm) { forwardTempo (bpm); });
    const std::lock_guard<std::recursive_mutex> lock (linkListenerMutex);
    liveLinkWrapper = this;
    liveLinkListeners = &listeners;
}

LinkWrapperImpl::~LinkWrapperImpl()
{
    {
        const std::lock_guard<std::recursive_mutex> lock (linkListenerMutex);
        if (liveLinkWrapper == this)
        {
            liveLinkWrapper = nullptr;
            liveLinkListeners = nullptr;
        }
    }
    // Destroying Link leaves the session and joins its threads; callbacks that still come
    // find no live wrapper.
    link.reset();
}

std::unique_ptr<LinkWrapper> createLinkWrapper()
{
    return std::make_unique<LinkWrapperImpl>();
}

void LinkWrapperImpl::forwardPeers (std::size_t peers)
{
    const std::lock_guard<std::recursive_mutex> lock (linkListenerMutex);
    if (liveLinkListeners == nullptr)
        return;
    const auto copy = *liveLinkListeners;
    for (auto* listener : copy)
        if (liveLinkListeners != nullptr && liveLinkListeners->count (listener) != 0)
            listener->numPeersChanged (static_cast<unsigned> (peers));
}

void LinkWrapperImpl::forwardTempo (double bpm)
{
    const std::lock_guard<std::recursive_mutex> lock (linkListenerMutex);
    if (liveLinkListeners == nullptr)
        return;
    const auto copy = *liveLinkListeners;
    for (auto* listener : copy)
        if (liveLinkListeners != nullptr && liveLinkListeners->count (listener) != 0)
            listener->tempoChanged (bpm);
}

void LinkWrapperImpl::addListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (linkListenerMutex);
    if (listener != nullptr)
        listeners.insert (listener);
}

void LinkWrapperImpl::removeListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (linkListenerMutex);
    listeners.erase (listener);
}

std::int64_t LinkWrapperImpl::getClockMicros() const
{
    return link->clock().micros().count();
}

void LinkWrapperImpl::enable (bool shouldBeEnabled)
{
    if (enabled.exchange (shouldBeEnabled) != shouldBeEnabled)
        link->enable (shouldBeEnabled);
}

bool LinkWrapperImpl::isEnabled()
{
    return enabled.load();
}

void LinkWrapperImpl::setTempo (double bpm)
{
    // Control or message thread to the audio thread: the value is stored before the flag
    // is raised (release), and the capture reads the flag (acquire) before the value.
    if (bpm == requestedTempo.load (std::memory_order_relaxed))
        return;
    requestedTempo.store (bpm, std::memory_order_relaxed);
    tempoRequestPending.store (true, std::memory_order_release);
}

void LinkWrapperImpl::requestBeat (double beat)
{
    if (beatRequestPending.load (std::memory_order_acquire))
        return;
    requestedBeat.store (beat, std::memory_order_relaxed);
    beatRequestPending.store (true, std::memory_order_release);
}

void LinkWrapperImpl::captureAudioState()
{
    const auto now = link->clock().micros();
    auto state = link->captureAudioSessionState();
    const auto q = quantum.load (std::memory_order_relaxed);
    const auto peers = link->numPeers();
    bool changed = false;

    if (beatRequestPending.exchange (false, std::memory_order_acquire) && peers == 0)
    {
        state.requestBeatAtTime (requestedBeat.load (std::memory_order_relaxed), now, q);
        changed = true;
    }
    if (tempoRequestPending.exchange (false, std::memory_order_acquire))
    {
        const auto bpm = requestedTempo.exchange (0.0, std::memory_order_relaxed);
        // Link clamps tempos to its own range; a tempo of 0 or one that is not finite is
        // not a request it can follow.
        if (bpm > 0.0 && std::isfinite (bpm))
        {
            state.setTempo (bpm, now);
            changed = true;
        }
    }
    if (changed)
        link->commitAudioSessionState (state);

    lastTempo = state.tempo();
    lastPhase = linkPhaseOf (state.beatAtTime (now, q), q);
    lastPeers = static_cast<unsigned> (peers);
    lastCaptureMicros = now.count();
}

void LinkWrapperImpl::getAudioState (double* tempo, double* phase, unsigned* numPeers)
{
    if (tempo != nullptr)
        *tempo = lastTempo;
    if (phase != nullptr)
        *phase = lastPhase;
    if (numPeers != nullptr)
        *numPeers = lastPeers;
}
} // namespace ableton_link_wrapper
