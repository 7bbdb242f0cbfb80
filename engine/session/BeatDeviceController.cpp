#include "engine/session/BeatDeviceController.h"

#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/clocks/SessionBeatDevice.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/Session.h"
#include "foundation/core/RealtimeChecks.h"

#include <algorithm>

namespace quelbrane_engine
{
void BeatDeviceController::Listener::progressChanged (BeatDeviceController&, double, double) {}

BeatDeviceController::BeatDeviceController (Session& owner, int index) : session (owner), deviceIndex (index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    registerControls();
    // The settings replay every stored value at once, so the controller starts with them.
    if (auto* settings = session.getSettingsManager())
    {
        settings->addListener (this);
        settings->sendAllTo (this);
    }
}

BeatDeviceController::~BeatDeviceController()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimerForGood();
    if (auto* settings = session.getSettingsManager())
        settings->removeListener (this);
    // The clock outlives the controller (the session processor owns it); nothing it
    // delivers may reach the controller once it is gone.
    if (clock != nullptr)
        clock->removeListener (this);
}

void BeatDeviceController::registerControls()
{
    using Controller = BeatDeviceController;
    setControlIdentity (control::ControlFamily (28), control::ControlInstance (static_cast<std::uint8_t> (deviceIndex + 1)), "BeatClock");
    const auto add = [this] (control::Control* made, int number, const juce::String& name, const juce::String& shown,
                             control::ControlDirection direction) {
        registerControl (made, control::ControlNumber (static_cast<std::uint16_t> (number)), name, shown, direction, false);
    };
    add (new control::LogicMethodValueControl<Controller> (*this, &Controller::getStartStop, &Controller::setStartStop), startStopControl,
         "StartStop", "Start / Stop", control::InOut);
    add (new control::TriggerMethodInputControl<Controller> (*this, &Controller::toggleStartStop), toggleStartStopControl,
         "ToggleStartStop", "toggle Start / Stop", control::In);
    add (new control::TriggerMethodInputControl<Controller> (*this, &Controller::resetClockIfFree), resetClockControl, "ResetClock",
         "Reset Clock", control::In);
    add (new control::NormalMethodOutputControl<Controller> (*this, &Controller::getProgress), progressControl, "Progress", "Progress",
         control::Out);
    add (new control::RealMethodValueControl<Controller> (*this, &Controller::getBpm, &Controller::setBpm), bpmControl, "BPM", "BPM",
         control::InOut);
    add (new control::TriggerMethodInputControl<Controller> (*this, &Controller::incrementBpm), incBpmControl, "IncBPM",
         "Increment BPM by 0.1", control::In);
    add (new control::TriggerMethodInputControl<Controller> (*this, &Controller::decrementBpm), decBpmControl, "DecBPM",
         "Decrement BPM by 0.1", control::In);
    add (new control::IntegerMethodOutputControl<Controller> (*this, &Controller::getBeat), beatControl, "Beat", "Clock Beat",
         control::Out);
    add (new control::TriggerMethodInputControl<Controller> (*this, &Controller::tapTempo), tapTempoControl, "TapTempo", "Tap Tempo",
         control::In);
    if (! session.getFeatures().pluginBuild)
        add (new control::LogicMethodValueControl<Controller> (*this, &Controller::isAudioInputBpm, &Controller::setAudioInputBpm),
             audioInputBpmControl, "AudioInputBPM", "Analyze Audio Input BPM", control::InOut);

    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    session.addControlled (*this, 28, deviceIndex + 1);
}

void BeatDeviceController::setBeatDevice (SessionBeatDevice& device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    beatDevice = &device;
    clock = &device.getBeatClock();
    clock->addListener (this);
    // The clock tells of tempo changes only: the tempo it starts with is read here, or a
    // stop before the first change would find no beat length for the blink.
    noteTempo (clock->getTempo());
}

void BeatDeviceController::noteTempo (double tempo)
{
    beatLengthMs = tempo > 0.0 ? 60000.0 / tempo : -1.0;
}

void BeatDeviceController::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void BeatDeviceController::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void BeatDeviceController::postState (int number, const control::ControlValue& value)
{
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr)
        return;
    centre->postControlState (control::ControlState (control::ControlAddress (control::ControlFamily (28),
                                                                              control::ControlInstance (static_cast<std::uint8_t> (deviceIndex + 1)),
                                                                              control::ControlSubIndex (0),
                                                                              control::ControlNumber (static_cast<std::uint16_t> (number))),
                                                     value));
}

template <typename Operation>
void BeatDeviceController::withClock (Operation&& operation)
{
    if (clock == nullptr)
        return;
    // The audio thread holds the callback lock for its whole block; every other thread
    // takes it, so no clock change overlaps a block (the clock's own rule).
    if (core::isRealtimeThread())
    {
        operation();
        return;
    }
    // On the message thread a start or stop would tell the clock's listeners (the preview
    // pad's waiting launch among them) at once, inside the lock, while blocks render
    // silence: the clock keeps the news until the lock is released. Other threads only
    // raise the clock's flag, which the beat device's timer delivers.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (onMessageThread)
        clock->holdRunningDelivery();
    {
        const juce::ScopedLock hold (session.getCallbackLock());
        operation();
    }
    if (onMessageThread)
        clock->releaseRunningDelivery();
}

//==============================================================================
void BeatDeviceController::runClock (bool run)
{
    if (beatDevice == nullptr)
        return;
    withClock ([this, run] {
        if (run)
            beatDevice->startIfStopped();
        else
            beatDevice->stopIfRunning (false);
    });
}

void BeatDeviceController::resetClock()
{
    withClock ([this] { clock->reset(); });
    postState (progressControl, control::ControlValue::normal (getProgress()));
}

void BeatDeviceController::setTempo (double bpm)
{
    if (clock == nullptr)
        return;
    withClock ([this, bpm] { clock->setTempo (bpm, false); });
    postState (bpmControl, control::ControlValue::real (clock->getTempo()));
}

void BeatDeviceController::updateProgress()
{
    JUCE_ASSERT_MESSAGE_THREAD
    postState (progressControl, control::ControlValue::normal (getProgress()));
    if (clock == nullptr)
        return;
    const double beatProgress = clock->getPhase (oneBeatSpan);
    const double sixteenBeatProgress = clock->getPhase (sixteenBeatSpan);
    // Last added first; a listener may remove itself during its call.
    for (auto i = static_cast<int> (listeners.size()); --i >= 0;)
        if (i < static_cast<int> (listeners.size()))
            listeners[static_cast<std::size_t> (i)]->progressChanged (*this, beatProgress, sixteenBeatProgress);
}

void BeatDeviceController::setAudioInputBpm (bool on)
{
    if (session.getFeatures().pluginBuild)
        return;
    if (audioInputBpm.exchange (on) != on)
        postState (audioInputBpmControl, control::ControlValue::logic (on));
}

//==============================================================================
void BeatDeviceController::setStartStop (bool on)
{
    session.setPreviewImmediate (! on);
    postState (startStopControl, control::ControlValue::logic (on));
}

bool BeatDeviceController::getStartStop() const
{
    return clock != nullptr && clock->isRunning() && ! session.isPreviewImmediate();
}

void BeatDeviceController::toggleStartStop()
{
    setStartStop (! getStartStop());
}

void BeatDeviceController::resetClockIfFree()
{
    // A clock that took a position from outside (the host's play head, Link) keeps it. The
    // test is made under the lock, so no block seeks the clock between it and the reset.
    withClock ([this] {
        if (clock->isFreeRunning())
            clock->reset();
    });
}

double BeatDeviceController::getProgress() const
{
    return clock != nullptr ? clock->getPhase (progressSpan.load()) : 0.0;
}

void BeatDeviceController::setBpm (double bpm)
{
    if (hostSync.load())
        return;
    setTempo (std::clamp (bpm, minimumBpm, maximumBpm));
}

double BeatDeviceController::getBpm() const
{
    return clock != nullptr ? clock->getTempo() : 0.0;
}

void BeatDeviceController::nudgeBpm (double step)
{
    if (audioInputBpm.load())
        setAudioInputBpm (false);
    if (hostSync.load() || clock == nullptr)
        return;
    // Read and set under the same hold of the callback lock (which every tempo change off
    // the audio thread takes, and the audio thread holds for its block): two nudges on two
    // threads both count.
    withClock ([this, step] { clock->setTempo (std::clamp (clock->getTempo() + step, minimumBpm, maximumBpm), false); });
    postState (bpmControl, control::ControlValue::real (clock->getTempo()));
}

void BeatDeviceController::incrementBpm()
{
    nudgeBpm (bpmStep);
}

void BeatDeviceController::decrementBpm()
{
    nudgeBpm (-bpmStep);
}

void BeatDeviceController::tapTempo()
{
    if (! tempoTapper.tap())
        return;
    if (audioInputBpm.load())
        setAudioInputBpm (false);
    setBpm (tempoTapper.getTempo());
}

int BeatDeviceController::blinkIntervalMs (double ms) noexcept
{
    // Above 600 bpm a beat minus the lit time is no wait at all, and a stop right on a
    // beat leaves nothing of it: the timer always waits a little.
    return std::max (1, static_cast<int> (ms));
}

//==============================================================================
void BeatDeviceController::beatClockChanged (clocks::BeatClock&, int)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (clock == nullptr)
        return;
    if (clock->isRunning() && beatLengthMs > 0.0)
        beatElapsedMs = clock->getPhase (oneBeatSpan) * beatLengthMs;
    const int beat = clock->getBeatInPeriod();
    if (beat == lastBeat.load())
        return;
    lastBeat.store (beat);
    blinkOn = true;
    showBlink (true);
    postState (beatControl, control::ControlValue::integer (beat));
    startTimer (blinkIntervalMs (blinkOnMs));
}

void BeatDeviceController::beatClockTempoChanged (clocks::BeatClock&, int)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (clock == nullptr)
        return;
    const double tempo = clock->getTempo();
    noteTempo (tempo);
    // The session only passes it to its processor (or Link), which does not set the clock
    // back: no loop.
    session.setTempo (tempo);
}

void BeatDeviceController::beatClockRunningChanged (clocks::BeatClock&)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (clock == nullptr || clock->isRunning() || beatLengthMs <= 0.0)
        return;
    // The blink goes on by itself: the next on comes when the next beat would have come.
    const int remaining = static_cast<int> (beatLengthMs - beatElapsedMs);
    blinkOn = true;
    startTimer (blinkIntervalMs (remaining > 0 ? remaining : static_cast<int> (beatLengthMs)));
}

void BeatDeviceController::showBlink (bool lit)
{
    blinkLit = lit;
    session.setAllPadsStateDisplay (lit);
}

void BeatDeviceController::timerCallback()
{
    showBlink (blinkOn);
    if (blinkOn)
        startTimer (blinkIntervalMs (blinkOnMs));
    else if ((clock != nullptr && clock->isRunning()) || beatLengthMs <= 0.0)
        stopTimer(); // running: the next beat lights again; no tempo: no beat to blink on
    else
        startTimer (blinkIntervalMs (beatLengthMs - blinkOnMs));
    blinkOn = ! blinkOn;
}

void BeatDeviceController::settingChanged (settings::SettingsManager* manager, int key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (manager == nullptr)
        return;
    if (key == engine_settings::masterClockNumBeats)
    {
        const int value = manager->getValue (key).getInt();
        if (value == 0)
            progressSpan.store (fourBeatSpan);
        else if (value == 1)
            progressSpan.store (sixteenBeatSpan);
    }
    else if (key == engine_settings::syncWithHost)
    {
        hostSync.store (session.getFeatures().pluginBuild && manager->getValue (key).getBool());
    }
}
} // namespace quelbrane_engine
