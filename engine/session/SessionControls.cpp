/*
 * Registers the session's controls and carries out what they ask. Getters read the session's
 * state, much of it atomics or the audio processor's values; setters either act at once or go
 * through postControlMessage when the work touches pack rows, windows or the light shows. On the
 * message thread that call runs handleControlMessage directly, elsewhere it posts a message that
 * handleMessage unpacks, so both routes end in the same switch. Changes of the processor's
 * parameters arrive separately, through audioProcessorParameterChanged.
 */
#include "control/controllables/MethodControls.h"
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/pads/SessionFocusedPad.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/MissingFilesAlert.h"
#include "engine/session/Session.h"
#include "engine/session/SessionAutopilot.h"
#include "engine/session/SessionBeatController.h"
#include "engine/session/SessionPackLibrary.h"
#include "engine/session/SessionWindows.h"
#include "database/rows/SamplePack.h"

#include <cmath>
#include <limits>

// The session's own controls (family 1), its message handler and its reactions to the
// session processor's parameters.

namespace quelbrane_engine
{
namespace
{
/** Requests carried out on the message thread, posted there by the control threads. The
    first six are the session's message kinds; the others carry controls whose work
    touches the loaded pack's rows, a window or the light shows. */
enum SessionControlMessageType : int
{
    // These numbers share the switch in handleControlMessage with preferencesMessage, storeMessage
    // and the like, so a new kind needs a value none of them uses.
    loadPackByIdRequest = 100,
    loadPackByProductIdRequest,
    newPackRequest,
    quantizeRequest,
    drumQuantizeRequest,
    exclusiveWarningRequest,
    lightShowRequest
};

/** A request with its value, delivered to the session's handleMessage. */
struct SessionControlMessage final : juce::Message
{
    SessionControlMessage (int messageType, const juce::var& messageValue) : type (messageType), value (messageValue) {}
    const int type;
    const juce::var value;
};

/** Ticks of the metronome: one beat (index 4 of the quantise table). */
constexpr int sessionMetronomeTickIndex = 4;

// Accepts 0 or a sixteenth of a beat up to 64 beats: 0.0625 passes, 0.05 and 128 do not. NaN fails
// both comparisons and is refused too.
bool sessionIsPackQuantize (double beats)
{
    return (beats >= 0.0625 && beats <= 64.0) || beats == 0.0;
}
} // namespace

//==============================================================================
void Session::addControls()
{
    using namespace control;
    setControlIdentity (ControlFamily (1), ControlInstance (1), "Session");

    // Takes the number as an int so that the control constants can be passed as they are; it is
    // narrowed to the 16 bits of a ControlNumber here.
    const auto add = [this] (Control* made, int number, const char* name, const char* displayName, ControlDirection direction) {
        registerControl (made, ControlNumber (static_cast<std::uint16_t> (number)), name, displayName, direction, false);
    };

    add (new IntegerMethodValueControl<Session> (*this, &Session::getSamplePackIdControl, &Session::setSamplePackIdControl),
         samplePackIdControl, "SamplePackId", "Sample Pack Id", InOut);
    add (new StringMethodValueControl<Session> (*this, &Session::getSamplePackInappId, &Session::setSamplePackInappId),
         samplePackInappIdControl, "SamplePackInappId", "Sample Pack InappId", InOut);
    add (new StringMethodOutputControl<Session> (*this, &Session::getSamplePackName), samplePackNameControl, "SamplePackName",
         "Sample Pack Name", Out);
    add (new StringMethodOutputControl<Session> (*this, &Session::getSamplePackArtworkThumbPath), artworkThumbPathControl,
         "SamplePackArtworkThumbPath", "", Out);
    add (new StringMethodOutputControl<Session> (*this, &Session::getSamplePackArtworkPath), artworkPathControl, "SamplePackArtworkPath",
         "", Out);
    add (new TriggerMethodInputControl<Session> (*this, &Session::resetBpmToPack), resetBpmControl, "SamplePackResetBPM",
         "SamplePack Reset BPM", In);
    add (new StringMethodInputControl<Session> (*this, &Session::setNewSamplePack), newSamplePackControl, "NewSamplePack",
         "New Sample Pack", In);
    add (new TriggerMethodInputControl<Session> (*this, &Session::showPackDetails), showPackDetailsControl, "ShowPackDetails",
         "Show Pack Details", In);
    add (new IntegerMethodOutputControl<Session> (*this, &Session::getColumnCount), columnCountControl, "ColumnCount", "Column Count",
         Out);
    add (new IntegerMethodOutputControl<Session> (*this, &Session::getRowCount), rowCountControl, "RowCount", "Row Count", Out);
    add (new IntegerMethodOutputControl<Session> (*this, &Session::getGridSize), gridSizeControl, "GridSize", "Grid Size", Out);
    add (new NormalMethodValueControl<Session> (*this, &Session::getMasterVolumeControl, &Session::setMasterVolumeControl),
         masterVolumeControl, "MasterVolume", "Master Volume", InOut);
    add (new LogicMethodValueControl<Session> (*this, &Session::getMasterMuteControl, &Session::setMasterMuteControl),
         masterMuteControl, "MasterMute", "Master Mute", InOut);
    add (new RealMethodValueControl<Session> (*this, &Session::getQuantizeValue, &Session::setQuantizeValue), quantizeValueControl,
         "QuantizeValue", "Quantize Value", InOut);
    add (new IntegerMethodValueControl<Session> (*this, &Session::getQuantizeIndex, &Session::setQuantizeIndex), quantizeIndexControl,
         "QuantizeIndex", "Quantize Index", InOut);
    add (new RealMethodValueControl<Session> (*this, &Session::getDrumQuantizeValue, &Session::setDrumQuantizeValue),
         drumQuantizeValueControl, "DrumQuantizeValue", "Drum Quantize Value", InOut);
    add (new NormalMethodOutputControl<Session> (*this, &Session::getInputLevelOutput), inputVuMeterControl, "InputVuMeter",
         "Input VuMeter", Out);
    add (new NormalMethodOutputControl<Session> (*this, &Session::getMasterLevelLeftOutput), masterVuMeterLeftControl,
         "MasterVuMeterLeft", "Master VuMeter Left", Out);
    add (new NormalMethodOutputControl<Session> (*this, &Session::getMasterLevelRightOutput), masterVuMeterRightControl,
         "MasterVuMeterRight", "Master VuMeter Right", Out);
    add (new IntegerMethodValueControl<Session> (*this, &Session::getExclusiveModeControl, &Session::setExclusiveModeControl),
         exclusiveModeControl, "ExclusiveMode", "Exclusive Columns Mode", InOut);
    add (new LogicMethodValueControl<Session> (*this, &Session::getShowPreferences, &Session::setShowPreferences), showPrefsControl,
         "ShowPrefs", "Show Preference Window", InOut);
    add (new LogicMethodValueControl<Session> (*this, &Session::getShowStore, &Session::showStore), showStoreControl, "ShowStore",
         "Show Store", InOut);
    // Only one clock source control exists per build: the plug-in follows its host's clock, the
    // application joins Ableton Link. Each setter posts to its own control number.
    if (features.pluginBuild)
        add (new LogicMethodValueControl<Session> (*this, &Session::getHostClockSyncControl, &Session::setHostClockSyncControl),
             pluginHostSyncControl, "PluginHostSync", "Plugin/Host Clock Sync", InOut);
    else
        add (new LogicMethodValueControl<Session> (*this, &Session::getAbletonLinkControl, &Session::setAbletonLinkControl),
             abletonLinkControl, "AbletonLink", "Ableton Link", InOut);
    add (new LogicMethodValueControl<Session> (*this, &Session::getAutopilotRunningControl, &Session::setAutopilotRunningControl),
         autopilotControl, "StartStopAutopilot", "Start/Stop Autopilot", InOut);
    add (new IntegerMethodOutputControl<Session> (*this, &Session::getLinkPeerCountControl), linkPeersControl, "NumAbletonLinkPeer",
         "Number of Ableton Link Peers", Out);
    add (new TriggerMethodInputControl<Session> (*this, &Session::stopAllPadsNow), allStopControl, "AllStop",
         "Stop All Pads (unquantized)", In);
    // Shares the name "AllStop" with the unquantized control above; the number and the display
    // name tell the two apart.
    add (new TriggerMethodInputControl<Session> (*this, &Session::stopAllPadsQuantized), allStopQuantizedControl, "AllStop",
         "Stop All Pads (quantized)", In);
    add (new LogicMethodValueControl<Session> (*this, &Session::getMetronomeControl, &Session::setMetronomeControl), metronomeControl,
         "Metronome", "Start/Stop Metronome", InOut);
    add (new IntegerMethodValueControl<Session> (*this, &Session::getGridViewIndexControl, &Session::setGridViewIndexControl),
         gridViewIndexControl, "GridViewIndex", "Grid View Index", InOut);
    add (new LogicMethodValueControl<Session> (*this, &Session::getReactToAudioInputControl, &Session::setReactToAudioInputControl),
         reactToAudioInputControl, "ReactToAudioInput", "React to Audio Input Features", InOut);
    add (new LogicMethodValueControl<Session> (*this, &Session::getLightShowControl, &Session::setLightShowControl), lightShowControl,
         "LightShow", "Start/Stop Light Show", InOut);
    add (new IntegerMethodValueControl<Session> (*this, &Session::getLightShowModelControl, &Session::setLightShowModelControl),
         lightShowModelControl, "LightShowModel", "Light Show Model", InOut);
    add (new IntegerMethodValueControl<Session> (*this, &Session::getAutopilotPatternControl, &Session::setAutopilotPatternControl),
         autopilotPatternControl, "AutopilotPattern", "Autopilot Pattern", InOut);

    deviceMapper.addControlled (*this, 1, 1);
}

// Asks for the manager without creating one, because a control thread may be the caller. With no
// manager the answer is false, and postControlMessage then takes the posting route.
bool Session::onMessageThread() const
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

void Session::postControlMessage (int type, const juce::var& value)
{
    // On the message thread the work is finished when this returns; from another thread it happens
    // later. Callers therefore cannot count on the new state being there straight after the call.
    if (onMessageThread())
        handleControlMessage (type, value);
    else
        // A control thread hands the work to the message thread; the message holds its own
        // copy of the value, and a session deleted before delivery is not called.
        postMessage (new SessionControlMessage (type, value));
}

//==============================================================================
// Pack controls

std::int32_t Session::getSamplePackIdControl() const noexcept
{
    const auto id = loadedPackId.load();
    // The loaded id is wider than the control's 32 bits. An id that does not fit, such as
    // 3000000000, reads as -1 instead of being cut to a wrong number, and so does a negative one.
    return id >= 0 && id <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t> (id) : -1;
}

void Session::setSamplePackIdControl (std::int32_t packId)
{
    // Widened to 64 bits because handleControlMessage reads the value back as an int64 for
    // loadSamplePack.
    postControlMessage (loadPackByIdRequest, juce::var (static_cast<juce::int64> (packId)));
}

void Session::setSamplePackInappId (const juce::String& productId)
{
    postControlMessage (loadPackByProductIdRequest, juce::var (productId));
}

void Session::setNewSamplePack (const juce::String& json)
{
    postControlMessage (newPackRequest, juce::var (json));
}

void Session::resetBpmToPack()
{
    if (beatDeviceController == nullptr)
        return;
    // Detection goes off first: while it is on the tempo follows the audio input, and the pack's
    // tempo set below would not last.
    if (beatDeviceController->isAudioInputBpm())
        beatDeviceController->setAudioInputBpm (false);
    beatDeviceController->setTempo (packBpm.load());
}

void Session::showPackDetails()
{
    postControlMessage (packDetailsMessage, juce::var());
}

void Session::carryOutPackDetails()
{
    // The id is read when the request is carried out, not when it was made, so the details shown
    // are those of the pack loaded by then. A negative id means there is nothing to show.
    const auto id = loadedPackId.load();
    if (id < 0)
        return;
    // The collection is held under a more general type; one that is not a SessionPackLibrary has
    // no details window, and the request is dropped.
    if (auto* library = dynamic_cast<SessionPackLibrary*> (collection.get()))
        library->showPackDetails (juce::String (id));
}

//==============================================================================
// Master volume, mute and meters

double Session::getMasterVolumeControl() const
{
    return audioProcessor->getMasterVolume();
}

void Session::setMasterVolumeControl (double volume)
{
    // Infinities and NaN are turned away before the clamp, which would let NaN through because its
    // comparisons with the limits are false.
    if (! std::isfinite (volume))
        return;
    // Clamped and narrowed to float before the comparison, so that it is made in the processor's
    // own precision. A request of 1.5 at full volume becomes 1.0, equals the current value and
    // posts nothing.
    const auto value = static_cast<float> (juce::jlimit (0.0, 1.0, volume));
    if (value == audioProcessor->getMasterVolume())
        return;
    audioProcessor->setMasterVolume (value);
    // Posts what the processor now reports rather than the requested value.
    sendOutputValue (masterVolumeControl, control::ControlValue::normal (audioProcessor->getMasterVolume()));
}

bool Session::getMasterMuteControl() const
{
    return audioProcessor->isMasterMuted();
}

void Session::setMasterMuteControl (bool on)
{
    if (audioProcessor->isMasterMuted() != on)
        audioProcessor->setMasterMute (on);
}

double Session::getInputLevelOutput() const
{
    return audioProcessor->getInputLevel (-1);
}

double Session::getMasterLevelLeftOutput() const
{
    return audioProcessor->getOutputLevel (0);
}

double Session::getMasterLevelRightOutput() const
{
    return audioProcessor->getOutputLevel (1);
}

//==============================================================================
// Quantise

void Session::setQuantizeValue (double beats)
{
    // Not checked here: applyPackQuantize tests the value on the message thread and answers with
    // the one in force.
    postControlMessage (quantizeRequest, juce::var (beats));
}

// Returns a position in quantizeIndexList, not an index into quantizeTable. If the list holds
// table index 4 (one beat) at position 2, a pack quantize of 1.0 gives 2. The comparison is exact,
// without tolerance.
std::int32_t Session::getQuantizeIndex() const noexcept
{
    const double beats = packQuantize.load();
    for (std::size_t position = 0; position < quantizeIndexList.size(); ++position)
        if (quantizeTable[static_cast<std::size_t> (quantizeIndexList[position])] == beats)
            return static_cast<std::int32_t> (position);
    // A pack quantize that is not among the listed values is reported as the first position.
    return 0;
}

void Session::setQuantizeIndex (std::int32_t index)
{
    // Out of range positions go to the nearest end: -3 becomes 0, and a position past the list
    // becomes its last. The limit also keeps the two table lookups below in bounds.
    const int position = juce::jlimit (0, static_cast<int> (quantizeIndexList.size()) - 1, static_cast<int> (index));
    if (position != getQuantizeIndex())
        setQuantizeValue (quantizeTable[static_cast<std::size_t> (quantizeIndexList[static_cast<std::size_t> (position)])]);
}

void Session::setDrumQuantizeValue (double beats)
{
    postControlMessage (drumQuantizeRequest, juce::var (beats));
}

//==============================================================================
// Exclusive mode, windows, clocks

void Session::setExclusiveModeControl (std::int32_t mode)
{
    // Read before setExclusiveMode replaces it. The test below needs both values: a change from 1
    // to 3 can warn, setting 3 again does not. The new mode is read back from the atomic, not
    // taken from the argument.
    const int before = exclusiveMode.load();
    setExclusiveMode (mode);
    // Video plays one pad per column: the performer is warned once per change to the
    // non-exclusive mode, not while the stored settings are applied at start-up.
    if (features.videoEdition && exclusiveMode.load() == 3 && before != 3 && ! startingUp.load())
        postControlMessage (exclusiveWarningRequest, juce::var());
}

bool Session::getShowPreferences() const
{
    // Without a window object the preferences count as hidden, and carryOutPreferences ignores
    // requests to show them.
    return windows != nullptr && windows->isPreferencesShown();
}

void Session::setShowPreferences (bool show)
{
    postControlMessage (preferencesMessage, juce::var (show));
}

void Session::carryOutPreferences (bool show)
{
    if (windows != nullptr)
        windows->showPreferences (show);
}

bool Session::getShowStore() const
{
    return windows != nullptr && windows->isStoreVisible();
}

void Session::showStore (bool show)
{
    postControlMessage (storeMessage, juce::var (show));
}

void Session::showStoreItem (int item)
{
    postControlMessage (storeItemMessage, juce::var (item));
}

void Session::carryOutStore (bool show)
{
    if (windows == nullptr)
        return;
    if (features.pluginBuild)
    {
        // The plug-in has no store: the performer is sent to the application.
        if (show)
            windows->showAlert (SessionWindows::AlertKind::information,
                                juce::translate ("Launch %APPNAME% application to access the Store").replace ("%APPNAME%", applicationName),
                                juce::translate ("The In-App Store is only accessible from the main %APPNAME% application.")
                                    .replace ("%APPNAME%", applicationName),
                                {});
        // The plug-in stops here for both values: a request to show has had its alert, and a
        // request to hide has nothing to close.
        return;
    }
    if (show)
        windows->openStore();
    else
        windows->closeStore();
}

bool Session::getHostClockSyncControl() const
{
    return audioProcessor->isHostClockSynced();
}

void Session::setHostClockSyncControl (bool on)
{
    audioProcessor->setHostClockSync (on);
    // Posted for each request, even one that changed nothing, and read back from the processor so
    // that the control shows the state really in force.
    sendOutputValue (pluginHostSyncControl, control::ControlValue::logic (audioProcessor->isHostClockSynced()));
}

bool Session::getAbletonLinkControl() const
{
    return audioProcessor->isLinkEnabled();
}

void Session::setAbletonLinkControl (bool on)
{
    audioProcessor->setLinkEnabled (on);
    // Answers with the processor's own state, as setHostClockSyncControl does.
    sendOutputValue (abletonLinkControl, control::ControlValue::logic (audioProcessor->isLinkEnabled()));
}

bool Session::getAutopilotRunningControl() const
{
    return autopilot != nullptr && autopilot->isRunning();
}

void Session::setAutopilotRunningControl (bool on)
{
    if (autopilot != nullptr)
        autopilot->setRunning (on);
    // Sent even without an autopilot, in which case the answer is off and a control switched on by
    // the performer falls back.
    sendOutputValue (autopilotControl, control::ControlValue::logic (getAutopilotRunningControl()));
}

void Session::stopAllPadsNow()
{
    stopAllPads (noQuantizeIndex);
}

void Session::stopAllPadsQuantized()
{
    // Looks for an index into quantizeTable, which is what stopAllPads takes, not the list
    // position that getQuantizeIndex returns.
    const double beats = packQuantize.load();
    int index = noQuantizeIndex;
    for (std::size_t i = 0; i < quantizeTable.size(); ++i)
        if (quantizeTable[i] == beats)
            index = static_cast<int> (i);
    // If no table entry equals the pack's quantize, the index is still noQuantizeIndex and the
    // pads stop as they do in stopAllPadsNow.
    stopAllPads (index);
}

bool Session::getMetronomeControl() const
{
    auto* metronome = audioProcessor->getMetronome();
    return metronome != nullptr && metronome->isEnabled();
}

void Session::setMetronomeControl (bool on)
{
    if (auto* metronome = audioProcessor->getMetronome())
        metronome->setEnabled (on, sessionMetronomeTickIndex);
    // Switching the metronome on also ends immediate previews; switching it off leaves that
    // setting as it is.
    if (on)
        setPreviewImmediate (false);
    // The state is read back, so a processor without a metronome answers off whatever was asked.
    sendOutputValue (metronomeControl, control::ControlValue::logic (getMetronomeControl()));
}

void Session::setReactToAudioInputControl (bool on)
{
    // The exchange sets the flag and tests it in one step: if two threads ask for the same change,
    // only one goes on to write the setting and post the value.
    if (reactToAudioInput.exchange (on) == on)
        return;
    if (settingsManager != nullptr)
        settingsManager->setValue (engine_settings::reactToAudioInput, settings::PropertyValue (on));
    sendOutputValue (reactToAudioInputControl, control::ControlValue::logic (on));
}

void Session::setLightShowControl (bool on)
{
    // Control threads leave the wish; the shows' timer and pads are the message thread's.
    lightShowWanted.store (on);
    // Posted only after the wish is stored, since on the message thread carryOutLightShow runs
    // inside this call and reads lightShowWanted at once. The message itself therefore needs no
    // value.
    postControlMessage (lightShowRequest, juce::var());
}

void Session::setLightShowModelControl (std::int32_t model)
{
    // The count itself is allowed because the models are numbered from 1, with 0 for a random
    // pick: startAnimation gets the model less one. Of the three animations, model 3 starts index
    // 2, and model 0 passes -1. A show already playing is not changed; its next start or repeat
    // uses the new model.
    if (model >= 0 && model <= getAnimationCount())
        lightShowModel.store (static_cast<int> (model));
    // A model out of range is answered with the one that was kept, so the sender's display goes
    // back to it.
    sendOutputValue (lightShowModelControl, control::ControlValue::integer (lightShowModel.load()));
}

std::int32_t Session::getAutopilotPatternControl() const
{
    return settingsManager != nullptr ? settingsManager->getValue (engine_settings::autopilotPattern).getInt() : 0;
}

void Session::setAutopilotPatternControl (std::int32_t index)
{
    // The count is 0 until addAutopilotModels has run; until then there is no valid pattern to
    // limit the index to.
    const int count = autopilotModelCount.load();
    if (settingsManager == nullptr || count <= 0)
        return;
    // Written as an int: the autopilot reads the setting's integer value, which a number of
    // another kind would not give. The change's notice posts 36; an unchanged setting is
    // answered here.
    const int pattern = juce::jlimit (0, count - 1, static_cast<int> (index));
    // The index is limited first, then compared: with three models, a request for 7 becomes 2, and
    // if pattern 2 is already set it is only posted again.
    if (pattern == getAutopilotPatternControl())
        sendOutputValue (autopilotPatternControl, control::ControlValue::integer (pattern));
    else
        settingsManager->setValue (engine_settings::autopilotPattern, settings::PropertyValue (pattern));
}

//==============================================================================
// Messages and processor parameters

void Session::handleMessage (const juce::Message& message)
{
    // Three families of messages arrive here: counts, control requests and pack loading. They are
    // told apart by their class before their type number is looked at, and whatever matches
    // neither class is left to handlePackLoadingMessage.
    JUCE_ASSERT_MESSAGE_THREAD

    if (const auto* counted = dynamic_cast<const SessionCountMessage*> (&message))
    {
        if (counted->type == linkPeersMessage)
            showLinkPeers (counted->count);
        else if (counted->type == missingFilesMessage)
            showMissingFiles();
        // Ends the handling of a count message whatever its type, so pack loading never sees one.
        return;
    }
    if (const auto* request = dynamic_cast<const SessionControlMessage*> (&message))
        handleControlMessage (request->type, request->value);
    else
        handlePackLoadingMessage (message);
}

void Session::handleControlMessage (int type, const juce::var& value)
{
    // Reached from handleMessage or straight from postControlMessage. The assertion covers both,
    // as the cases below use windows, pack rows and the animation timer.
    JUCE_ASSERT_MESSAGE_THREAD

    switch (type)
    {
        case preferencesMessage: carryOutPreferences (static_cast<bool> (value)); break;
        case packDetailsMessage: carryOutPackDetails(); break;
        case storeMessage: carryOutStore (static_cast<bool> (value)); break;
        case storeItemMessage:
            // The plug-in ignores a request for a store item silently; only carryOutStore shows
            // the alert that points to the application.
            if (windows == nullptr || features.pluginBuild)
                break;
            if (! windows->isStoreVisible())
                windows->openStore();
            else
                windows->showStoreItem (static_cast<int> (value));
            break;
        case loadPackByIdRequest: loadSamplePack (static_cast<juce::int64> (value)); break;
        case loadPackByProductIdRequest: loadSamplePackByProductId (value.toString()); break;
        case newPackRequest: createUserPack (value.toString()); break;
        case quantizeRequest: applyPackQuantize (static_cast<double> (value)); break;
        case drumQuantizeRequest: applyPackDrumQuantize (static_cast<double> (value)); break;
        case lightShowRequest: carryOutLightShow(); break;
        case exclusiveWarningRequest:
            if (windows != nullptr)
                windows->showAlert (SessionWindows::AlertKind::warning, juce::translate ("Warning"),
                                    juce::translate ("Video is not compatible with non-exclusive column mode."), {});
            break;
        default: break;
    }
}

void Session::applyPackQuantize (double beats)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (pack != nullptr && sessionIsPackQuantize (beats))
    {
        // The atomic copy serves getQuantizeIndex and stopAllPadsQuantized, which may run on a
        // control thread and must not read the pack's row.
        packQuantize.store (beats);
        // Saved only when it changed: the save's own reload comes back here unchanged.
        if (pack->setQuantize (beats, false))
            pack->saveNow();
    }
    // Sent even when the value was refused or no pack is loaded: a control that asked for 100
    // beats gets the value still in force.
    sendOutputValue (quantizeValueControl, control::ControlValue::real (packQuantize.load()));
}

void Session::applyPackDrumQuantize (double beats)
{
    // Follows the same steps as applyPackQuantize, including the save only on a change, and then
    // brings the pads up to date.
    JUCE_ASSERT_MESSAGE_THREAD

    if (pack != nullptr && sessionIsPackQuantize (beats))
    {
        packDrumQuantize.store (beats);
        if (pack->setDrumQuantize (beats, false))
            pack->saveNow();
    }
    // Runs through the grid's whole capacity, not only the loaded part, and after a refused value
    // too. Places without a pad are skipped.
    for (int c = 0; c < gridSize; ++c)
        for (int r = 0; r < gridSize; ++r)
            if (auto* pad = getPad (c, r))
            {
                pad->refreshQuantizeState();
                // A loop pad replaying a pattern at the drum quantize follows it.
                pad->refreshReplayQuantize();
            }
    sendOutputValue (drumQuantizeValueControl, control::ControlValue::real (packDrumQuantize.load()));
}

void Session::showLinkPeers (int count)
{
    // Stored before it is posted, so that a reader prompted by the output finds the same count in
    // the atomic.
    linkPeerCount.store (count);
    sendOutputValue (linkPeersControl, control::ControlValue::integer (count));
    // Link peers share one tempo, so from the first peer on the audio input may no longer drive
    // it. Detection is not switched back on here when the count returns to 0.
    if (count >= 1 && beatDeviceController != nullptr && beatDeviceController->isAudioInputBpm())
        beatDeviceController->setAudioInputBpm (false);
}

void Session::showMissingFiles()
{
    // The list is taken before the alert runs its modal loop: paths reported while it is
    // open start a list (and an alert) of their own.
    juce::StringArray paths;
    {
        // The lock covers just the swap, which also leaves the member list empty. Held during the
        // alert, it would block threads reporting further files for as long as the window stays
        // open.
        const std::lock_guard<std::mutex> lock (missingFilesLock);
        paths.swapWith (missingFiles);
    }
    // Several messages may be waiting for one list. The first takes all the paths; the next finds
    // none and shows no second alert.
    if (! paths.isEmpty() && missingFilesAlert != nullptr)
        missingFilesAlert->show (paths);
}

// The index is the parameter's position in the processor and is turned into its id before it is
// compared. Parameters other than the volume and the target tempo are ignored.
void Session::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // May come on the audio thread (host automation): only posts a state or sets the tempo.
    const int id = audioProcessor->getParameterId (parameterIndex);
    // The volume is read from the processor, while the tempo comes from newValue, a normalized
    // number that bpmNormal scales to bpm: 0.5 sets half of bpmNormal.
    if (id == SessionParameters::volume)
        sendOutputValue (masterVolumeControl, control::ControlValue::normal (audioProcessor->getMasterVolume()));
    else if (id == SessionParameters::targetBpm && beatDeviceController != nullptr)
        beatDeviceController->setTempo (newValue * SessionParameters::bpmNormal);
}
} // namespace quelbrane_engine
