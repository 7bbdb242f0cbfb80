#pragma once

#include "engine/graph/link/LinkWrapper.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace ableton
{
class Link;
}

namespace ableton_link_wrapper
{
/** LinkWrapper over the Ableton Link library (Link 3). The Link object starts disabled, so
    nothing is sent until enable(true); its clock (the monotonic clock Link itself uses) is
    the time base of every capture.

    Threads: captureAudioState and getAudioState on the audio thread (Link's audio capture
    only try-locks; the captured values are plain members of that thread). setTempo and
    requestBeat publish through atomics (release) that the capture takes (acquire). The
    listener set is guarded by one process-wide mutex that Link's callback thread and the
    add/remove calls share (never the audio thread), so a listener removed, or a wrapper
    destroyed, is never called afterwards. */
class LinkWrapperImpl final : public LinkWrapper
{
public:
    LinkWrapperImpl();
    ~LinkWrapperImpl() override;

    void setSampleRate (double sampleRate) override { rate.store (sampleRate, std::memory_order_relaxed); }
    void captureAudioState() override;
    void getAudioState (double* tempo, double* phase, unsigned* numPeers) override;
    void setTempo (double bpm) override;
    void enable (bool shouldBeEnabled) override;
    bool isEnabled() override;
    void setQuantum (double beats) override { quantum.store (beats, std::memory_order_relaxed); }
    void requestBeat (double beat) override;
    void addListener (Listener* listener) override;
    void removeListener (Listener* listener) override;

    double getSampleRate() const noexcept { return rate.load (std::memory_order_relaxed); }
    double getQuantum() const noexcept { return quantum.load (std::memory_order_relaxed); }
    bool isTempoRequestPending() const noexcept { return tempoRequestPending.load (std::memory_order_acquire); }
    bool isBeatRequestPending() const noexcept { return beatRequestPending.load (std::memory_order_acquire); }
    /** Link's clock now, in microseconds; the host time of captures. Any thread. */
    std::int64_t getClockMicros() const;
    /** The host time of the last capture, in microseconds (0 before the first). Audio thread. */
    std::int64_t getLastCaptureMicros() const noexcept { return lastCaptureMicros; }

    /** Link's callbacks land here: every listener of the live wrapper, when there is one. */
    static void forwardPeers (std::size_t peers);
    static void forwardTempo (double bpm);

private:
    std::unique_ptr<ableton::Link> link;
    std::atomic<double> rate { 44100.0 };
    std::atomic<double> quantum { 32.0 };
    std::atomic<double> requestedTempo { 0.0 };
    std::atomic<bool> tempoRequestPending { false };
    std::atomic<double> requestedBeat { 0.0 };
    std::atomic<bool> beatRequestPending { false };
    std::atomic<bool> enabled { false };

    // Audio thread only.
    double lastTempo = 0.0, lastPhase = 0.0;
    unsigned lastPeers = 0;
    std::int64_t lastCaptureMicros = 0;

    std::set<Listener*> listeners; // under the process-wide listener mutex
};
} // namespace ableton_link_wrapper
