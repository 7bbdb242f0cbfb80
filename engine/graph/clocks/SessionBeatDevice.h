#pragma once

#include "audio_engine/processors/VorxAudioProcessor.h"
#include "engine/graph/clocks/BeatClock.h"
#include "foundation/core/TimerSource.h"

#include <memory>

namespace quelbrane_engine
{
class ClockSessionHooks;

/** The session tree's stage that owns the beat clock: advances it once per audio block
    and, every 33 ms on the message thread, hands the clock's raised change flags to its
    listeners (running state, then tempo, then position; at most one of each per tick) and
    tells the session when the progress inside the current 4-beat group changed.

    Created and destroyed by the session audio processor on the message thread. The block
    operations (`processBlock`, `startIfStopped`, `stopIfRunning`, `resetIfRunning`,
    `followLink`, `followHost`) run on the audio thread inside the session's block; other
    threads call them only under the session processor's callback lock (see `BeatClock`).
    The timer runs on the source that is current when the device is made (tests pump a
    `core::ManualTimerSource`). */
class SessionBeatDevice : public vorx::VorxAudioProcessor, private core::PumpedTimer
{
public:
    static constexpr int timerIntervalMs = 33;

    SessionBeatDevice();
    ~SessionBeatDevice() override;

    /** Who hears tempo and progress changes; null (the default) tells nobody. Set before
        the device is shared; the hooks outlive it. */
    void setSessionHooks (ClockSessionHooks* hooks);

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    /** Advances a running clock by the block's length; the buffer is neither read nor written. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using vorx::VorxAudioProcessor::processBlock;

    BeatClock& getBeatClock() { return *clock; }
    const BeatClock& getBeatClock() const { return *clock; }

    void startIfStopped();
    void stopIfRunning (bool resetToo);
    void resetIfRunning();
    void followLink (double tempo, double beats);
    /** Takes the host's tempo and time; a negative host time counts as 0. Missing values
        leave the clock's tempo or position as they are. */
    void followHost (const juce::AudioPlayHead::PositionInfo& positionInfo);

    /** The 33 ms delivery step (public for owners that drive it themselves). Message thread. */
    void timerCallback() override;

private:
    std::unique_ptr<BeatClock> clock;
    ClockSessionHooks* sessionHooks = nullptr;
    double lastPhase = 0.0;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE (SessionBeatDevice)
};
} // namespace quelbrane_engine
