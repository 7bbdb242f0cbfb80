#pragma once

#include <memory>

namespace ableton_link_wrapper
{
/** The program's narrow interface to an Ableton Link session: tempo and beat shared with
    other programs on the local network.

    The session audio processor makes one through createLinkWrapper, registers itself as a
    listener, sets the sample rate and quantum at prepare, and at the start of every block
    calls captureAudioState, then getAudioState (both on the audio thread, no blocking
    lock, no allocation). setTempo, enable and requestBeat come from control or message
    threads and reach the audio thread through atomics. Listeners are called on Link's own
    network thread and must not block there. */
class LinkWrapper
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void numPeersChanged (unsigned peers) = 0;
        virtual void tempoChanged (double bpm) = 0;
    };

    virtual ~LinkWrapper() = default;
    virtual void setSampleRate (double sampleRate) = 0;
    /** The per-block capture: applies pending tempo and beat requests, commits them, and
        keeps tempo, phase and peer count for getAudioState. Audio thread. */
    virtual void captureAudioState() = 0;
    /** The values of the last capture; zeros before the first. Audio thread. */
    virtual void getAudioState (double* tempo, double* phase, unsigned* numPeers) = 0;
    /** A tempo for the next capture; the same tempo as the one pending does nothing. */
    virtual void setTempo (double bpm) = 0;
    virtual void enable (bool shouldBeEnabled) = 0;
    virtual bool isEnabled() = 0;
    virtual void setQuantum (double beats) = 0;
    /** A beat to force at the next capture, dropped there when peers are connected; ignored
        while another request is pending. */
    virtual void requestBeat (double beat) = 0;
    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;
};

/** Makes the process's wrapper over Ableton Link at 120 bpm, quantum 32, disabled. It is
    published as the process-wide wrapper that Link's callbacks reach until it is destroyed;
    making a second one while the first lives moves the callbacks to the new one. Message
    thread. */
std::unique_ptr<LinkWrapper> createLinkWrapper();
} // namespace ableton_link_wrapper
