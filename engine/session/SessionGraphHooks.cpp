#include "audio_engine/recorder/Recorder.h"
#include "audio_engine/sources/MediaSource.h"
#include "engine/graph/clocks/SessionBeatDevice.h"
#include "engine/graph/device/VantorAudioIO.h"
#include "engine/pads/AsyncReaderFactory.h"
#include "engine/pads/DrummingGrid.h"
#include "engine/pads/Pad.h"
#include "engine/pads/SessionFocusedPad.h"
#include "engine/session/Session.h"
#include "engine/session/SessionAutopilot.h"
#include "engine/session/SessionBeatController.h"
#include "engine/session/SessionParts.h"

// What the session answers to the audio graph: the services of its processors, the hooks of
// the session processor, the clock's hooks and the sequencer's services.

namespace quelbrane_engine
{
//==============================================================================
// GraphSessionServices

BeatClock* Session::getBeatClock()
{
    return sessionClock;
}

bool Session::isHostClockSynced()
{
    return audioProcessor != nullptr && audioProcessor->isHostClockSynced();
}

juce::CriticalSection& Session::getCallbackLock()
{
    // Asked only once the processor exists: pads and their processors are made after it.
    jassert (audioProcessor != nullptr);
    return audioProcessor->getCallbackLock();
}

bool Session::hasOpenAudioDevice()
{
    // Offline (no audio host: tests, offline rendering) media install at once.
    if (features.pluginBuild || audioIO == nullptr)
        return true;
    return audioIO->getCurrentDevice() != nullptr;
}

std::unique_ptr<vorx::MediaSource> Session::createMediaSource (std::unique_ptr<juce::AudioFormatReader> reader)
{
    // Readers made here (a recording's buffer) have no path, so the factory shares none of them.
    auto* given = reader.release();
    int error = 0;
    return AsyncReaderFactory::getInstance().createMediaSource ({}, given, error, false, false, -1.0, 0.0, -1);
}

void Session::refreshFocusedPadTracks (bool drum)
{
    if (auto* focused = focusedPads[drum ? 1 : 0].get())
        focused->refreshTargetTracks();
}

//==============================================================================
// SessionHooks

void Session::beatDeviceCreated (SessionBeatDevice& device)
{
    beatDevice = &device;
    sessionClock = &device.getBeatClock();
    device.setSessionHooks (this);
}

std::unique_ptr<juce::AudioProcessor> Session::createAutopilot (BeatClock& clock)
{
    if (parts == nullptr)
        return nullptr;
    auto made = parts->createAutopilot (*this, clock);
    autopilot = made.get();
    return made;
}

bool Session::focusedPadActivity()
{
    const auto* focused = focusedPads[0].get();
    return focused != nullptr && focused->isTargetActive();
}

void Session::hostRestarted()
{
    // The processor restarts its beat devices itself; pads waiting for a boundary of the
    // old timeline start on the new one, nothing more to do here.
}

int Session::getPlayingRow (int column)
{
    return getPlayingRowOfColumn (column);
}

bool Session::isRecorderRecording()
{
    return recorder != nullptr && recorder->isRecording();
}

bool Session::isRecorderStartPending()
{
    return recorder != nullptr && recorder->isStartPending();
}

void Session::startPendingRecording()
{
    if (recorder != nullptr)
        recorder->startPendingRecording();
}

juce::AudioIODeviceCallback* Session::getRecorderCallback()
{
    return recorder != nullptr ? recorder->getAudioCallback() : nullptr;
}

void Session::videoBlockStep()
{
}

void Session::bindVideoHostParameter (juce::AudioProcessorParameter*)
{
}

bool Session::isActiveDrumPad (const PadAudioProcessor& pad)
{
    return isDrumProcessorActive (pad);
}

void Session::bpmDetected (double tempo)
{
    if (beatDeviceController != nullptr)
        beatDeviceController->setTempo (tempo);
}

//==============================================================================
// ClockSessionHooks

void Session::beatClockTempoChanged (BeatClock&)
{
    pushTempoToLink();
}

void Session::beatClockProgressChanged (BeatClock&)
{
    tickBeatDeviceController();
}

//==============================================================================
// SequencerServices

int Session::getDrumPadPlayMode (int padIndex)
{
    auto* grid = blockDrummingGrid.load (std::memory_order_acquire);
    const auto* pad = grid != nullptr ? grid->getPad (padIndex) : nullptr;
    return pad != nullptr ? pad->getPlayModeId() : -1;
}

void Session::replayDrumPad (bool pressed, int padIndex)
{
    auto* grid = blockDrummingGrid.load (std::memory_order_acquire);
    if (auto* pad = grid != nullptr ? grid->getPad (padIndex) : nullptr)
        pad->playSequencedHit (pressed);
}

void Session::overdubRecordingStarted()
{
    startClockOnPlay();
    flagPadStatesChanged();
}
} // namespace quelbrane_engine
