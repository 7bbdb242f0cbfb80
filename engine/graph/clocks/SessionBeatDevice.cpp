/*
 * Forwards the session's block-side calls to the clock it owns and polls that clock from a timer.
 * The start, stop, reset and follow functions change tempo, position or running state, and
 * processBlock moves a running clock. The timer then hands over the raised changes and compares
 * the phase with the last one reported.
 */
#include "engine/graph/clocks/SessionBeatDevice.h"

#include "engine/graph/clocks/ClockSessionHooks.h"

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
SessionBeatDevice::SessionBeatDevice()
    : vorx::VorxAudioProcessor ("SessionBeatDevice", 0, 2), clock (std::make_unique<BeatClock>())
{
    startTimer (timerIntervalMs);
}

SessionBeatDevice::~SessionBeatDevice()
{
    // The callback reads the clock: no call may run once the clock goes.
    stopTimerForGood();
}

void SessionBeatDevice::setSessionHooks (ClockSessionHooks* hooks)
{
    sessionHooks = hooks;
    clock->setSessionHooks (hooks);
}

void SessionBeatDevice::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    clock->prepare (newSampleRate);
}

void SessionBeatDevice::releaseResources()
{
    if (clock->isRunning())
        clock->stop();
}

void SessionBeatDevice::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (clock->isRunning())
        clock->advance (buffer.getNumSamples());
}

void SessionBeatDevice::startIfStopped()
{
    // A negative position starts the clock where it stands.
    if (! clock->isRunning())
        clock->start (-1.0);
}

void SessionBeatDevice::stopIfRunning (bool resetToo)
{
    // A clock that is already stopped keeps its position, even when resetToo is true.
    if (! clock->isRunning())
        return;
    clock->stop();
    if (resetToo)
        clock->reset();
}

void SessionBeatDevice::resetIfRunning()
{
    if (clock->isRunning())
        clock->reset();
}

void SessionBeatDevice::followLink (double tempo, double beats)
{
    // Tempo goes first: leaving tempo 0 puts the position back to 0, which would undo an earlier
    // seek.
    clock->setTempo (tempo, false);
    clock->seekBeats (beats);
}

void SessionBeatDevice::followHost (const juce::AudioPlayHead::PositionInfo& positionInfo)
{
    if (const auto bpm = positionInfo.getBpm())
        clock->setTempo (*bpm, false);
    // The seek converts real time at the tempo just set: one second is 500 clock ms at 60 bpm,
    // 1000 at 120.
    if (const auto seconds = positionInfo.getTimeInSeconds())
        clock->seekMs (std::max (0.0, *seconds * 1000.0));
}

void SessionBeatDevice::timerCallback()
{
    clock->deliverRunningChange();
    clock->deliverTempoChange();
    clock->deliverPositionChange();

    const double phase = clock->getPhase (6);
    if (std::abs (phase - lastPhase) > BeatClock::sameValueTolerance)
    {
        lastPhase = phase;
        if (sessionHooks != nullptr)
            sessionHooks->beatClockProgressChanged (*clock);
    }
}
} // namespace quelbrane_engine
