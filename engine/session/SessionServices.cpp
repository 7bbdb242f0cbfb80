// The session's services to pads, rows, columns and clocks: the rules of play (exclusive
// play, choke and link groups, the clock start rules) and the forwarding of pad states,
// recordings and the preview to the session processor.
//
// These run on the thread that calls them: the message thread, control threads (MIDI input,
// remote) and the audio thread when a quantised start fires or the sequencer replays a drum
// pad. Every pad they reach lies in a structure fixed at construction (the mixer channels'
// loop pads, the drumming grid's pads), read without a lock; the session's flags are atomics.

#include "engine/session/Session.h"

#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/clocks/SessionBeatDevice.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/SessionPadRequests.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/pads/DrummingGrid.h"
#include "engine/pads/Pad.h"
#include "database/core/Collection.h"
#include "engine/pads/SessionFocusedPad.h"
#include "engine/pads/SessionPadLine.h"
#include "engine/pads/SessionPreviewPad.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/MixerChannel.h"
#include "engine/session/SessionBeatController.h"

namespace quelbrane_engine
{
namespace session_services
{
    /** The pad-state table's column of a pad column: drum columns (from N on) follow the
        table's first drum column, whatever N is. */
    int tableColumnOf (int column, int gridSize) noexcept
    {
        return column >= gridSize ? PadStateTable::firstDrumColumn + column - gridSize : column;
    }

    /** A loop pad by place, without a lock: the channels' pads never change after
        construction. Null out of range. */
    Pad* loopPadAt (const std::vector<std::unique_ptr<MixerChannel>>& channels, int gridSize, int column, int row)
    {
        if (column < 0 || column >= static_cast<int> (channels.size()) || row < 0 || row >= gridSize)
            return nullptr;
        return channels[static_cast<std::size_t> (column)]->getPad (row);
    }

    bool isRunning (const BeatClock* clock) noexcept { return clock != nullptr && clock->isRunning(); }

    /** Starts the session clock on its beat device. The start goes to the device on every
        thread: the clock start rules are reached from control threads and from the audio
        thread, while the beat clock controller is a message-thread object (it hears the
        running change through the clock's listeners). */
    void startClock (SessionAudioProcessor& processor, SessionBeatDevice* device)
    {
        if (device == nullptr)
            return;
        const auto start = [&processor, device]
        {
            // The clock runs on only while the processor's "Bypass Clock" is off.
            processor.setParameterValue (SessionParameters::bypassClock, 0.0f, false);
            device->startIfStopped();
        };
        // Inside the block the render thread holds the callback lock already; any other
        // thread takes it, so the check and the start never interleave with a block or with
        // each other.
        if (processor.isRenderingThread())
        {
            start();
            return;
        }
        const juce::ScopedLock hold (processor.getCallbackLock());
        start();
    }
} // namespace session_services

//==============================================================================
bool Session::canPlay()
{
    if (const auto* focused = focusedPads[0].get();
        focused != nullptr && (focused->isTargetRecording() || focused->isTargetWaitingToRecord()))
        return false;
    return ! isAutopilotRunning();
}

void Session::applyExclusivePlay (int column, int row, int quantizeIndex, int chokeGroup)
{
    forEachExcludedPad (column, row, chokeGroup, [quantizeIndex] (Pad& pad, bool choked)
                        { pad.stopQuantized (choked ? Pad::quantizeNone : quantizeIndex); });
}

void Session::enforceExclusivePlay (int column, int row, int chokeGroup)
{
    forEachExcludedPad (column, row, chokeGroup, [] (Pad& pad, bool) { pad.stopExcluded(); });
}

template <typename Stop>
void Session::forEachExcludedPad (int column, int row, int chokeGroup, Stop&& stop)
{
    const int mode = isAutopilotRunning() ? 1 : exclusiveMode.load();
    if (column >= 0 && column < gridSize && row >= 0)
    {
        const auto stopOther = [&] (int c, int r)
        {
            if (c == column && r == row)
                return;
            if (auto* pad = session_services::loopPadAt (mixerChannels, gridSize, c, r))
                stop (*pad, false);
        };
        switch (mode)
        {
            case 0:
                // Column by column inside row by row.
                for (int r = 0; r < gridSize; ++r)
                    for (int c = 0; c < gridSize; ++c)
                        stopOther (c, r);
                break;
            case 1:
                for (int r = 0; r < gridSize; ++r)
                    stopOther (column, r);
                break;
            case 2:
                for (int c = 0; c < gridSize; ++c)
                    stopOther (c, row);
                break;
            default:
                break;
        }
    }

    if (chokeGroup == 0 || drummingGrid == nullptr)
        return;
    const int own = column >= gridSize ? row + (column - gridSize) * gridSize : (column < 0 ? row + gridSize * column : row);
    for (int i = 0; i < drummingGrid->getPadCount(); ++i)
    {
        if (i == own)
            continue;
        if (auto* pad = drummingGrid->getPad (i); pad != nullptr && pad->getChokeGroup() == chokeGroup)
            stop (*pad, true);
    }
}

void Session::launchLinkGroup (Pad& pad, int linkGroup, int quantizeIndex)
{
    if (drummingGrid == nullptr)
        return;
    const int choke = pad.getChokeGroup();
    for (int i = 0; i < drummingGrid->getPadCount(); ++i)
    {
        auto* other = drummingGrid->getPad (i);
        if (other == nullptr || other == &pad)
            continue;
        if ((choke == 0 || choke != other->getChokeGroup()) && other->getLinkGroup() == linkGroup)
            other->launchIfLoaded (quantizeIndex);
    }
}

void Session::stopAllPads (int quantizeIndex)
{
    const auto stop = [quantizeIndex] (Pad& pad)
    {
        if (quantizeIndex == Pad::quantizeNone)
            pad.stopNow();
        else
            pad.stopQuantized (quantizeIndex);
    };
    for (int c = 0; c < gridSize; ++c)
        for (int r = 0; r < gridSize; ++r)
            if (auto* pad = session_services::loopPadAt (mixerChannels, gridSize, c, r))
                stop (*pad);
    if (drummingGrid != nullptr)
        for (int i = 0; i < drummingGrid->getPadCount(); ++i)
            if (auto* pad = drummingGrid->getPad (i))
                stop (*pad);
}

void Session::detachAllPads (bool unloadLoopPads, bool unloadDrumPads)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A pad that holds nothing (no rows, no media, no load on its way) has nothing to
    // unload: a pack load then spends its time on the pads it fills.
    const auto detach = [] (Pad* pad) {
        if (pad != nullptr
            && (pad->hasMedia() || pad->isMediaLoading() || pad->isMediaMissing() || pad->getPadRow() != nullptr || pad->getTrackRow() != nullptr
                || pad->getSubstituteRow() != nullptr))
            pad->unload (false);
    };
    if (unloadLoopPads)
        for (int c = 0; c < gridSize; ++c)
            for (int r = 0; r < gridSize; ++r)
                detach (session_services::loopPadAt (mixerChannels, gridSize, c, r));
    if (unloadDrumPads && drummingGrid != nullptr)
        for (int i = 0; i < drummingGrid->getPadCount(); ++i)
            detach (drummingGrid->getPad (i));
    // The channels' and the column effect slots' column rows go with the grid's rows.
    for (auto& channel : mixerChannels)
        channel->clearRow();
    releaseEffectColumnRows();
}

void Session::recordDrumHit (int column, int row, bool pressed)
{
    auto* focused = focusedPads[0].get();
    if (focused != nullptr && drummingRecordMode.load() == 0 && focused->isTargetRecording())
        focused->recordDrumHit (row + (column - gridSize) * gridSize, pressed);
}

void Session::setPadPlayState (int column, int row, bool play, bool clockStopped)
{
    audioProcessor->setPadPlayState (session_services::tableColumnOf (column, gridSize), row, play, clockStopped);
}

void Session::setPadPlayState (int column, int row, int state, int flags)
{
    setPadPlayState (column, row, state != 0, flags != 0);
}

bool Session::isDrumProcessorActive (const PadAudioProcessor& processor)
{
    auto* grid = blockDrummingGrid.load (std::memory_order_acquire);
    return grid != nullptr && grid->isProcessorActive (processor);
}

bool Session::isPadFocused (int index, int column, int row)
{
    if (index < 0 || index >= static_cast<int> (focusedPads.size()))
        return false;
    const auto* focused = focusedPads[static_cast<std::size_t> (index)].get();
    return focused != nullptr && focused->isTargetAt (column + 1, row + 1);
}

bool Session::isFocusedPadRecording()
{
    const auto* focused = focusedPads[0].get();
    return focused != nullptr && focused->isTargetRecording();
}

void Session::focusPad (int column1, int row1)
{
    if (column1 >= 1 && column1 <= getMixerChannelCount())
    {
        if (auto* loop = focusedPads[0].get())
            loop->focusDelayed (column1, row1);
    }
    else if (drummingGrid != nullptr)
    {
        // The drum focused pad takes the absolute column and subtracts N itself.
        if (auto* drum = focusedPads[1].get())
            drum->focusDelayed (column1, row1);
    }
}

void Session::focusPadNow (int column1, int row1)
{
    if (column1 >= 1 && column1 <= getMixerChannelCount())
    {
        if (auto* loop = focusedPads[0].get())
            loop->focusNow (column1, row1);
    }
    else if (drummingGrid != nullptr)
    {
        if (auto* drum = focusedPads[1].get())
            drum->focusNow (column1 - gridSize, row1);
    }
}

int Session::getPlayingRowOfColumn (int column)
{
    if (! isAutopilotRunning() && exclusiveMode.load() != 1)
        return -1;
    for (int r = 0; r < gridSize; ++r)
        if (auto* pad = session_services::loopPadAt (mixerChannels, gridSize, column, r); pad != nullptr && pad->isPlaying())
            return r;
    return -1;
}

bool Session::isSoloColumn (int column) { return audioProcessor->isSoloColumn (column); }

void Session::setSoloColumn (int column, bool on)
{
    // The processor's state is what the columns render by; when it changed, every channel
    // shows (and stores) its own solo again.
    if (audioProcessor->setSolo (column, on))
        for (auto& channel : mixerChannels)
            channel->refreshSolo();
}

//==============================================================================
// Clock start rules

void Session::startClockOnPlay()
{
    if (session_services::isRunning (sessionClock) || isHostClockSynced())
        return;
    // The request is recorded before the holds are read, and whoever clears it starts the
    // clock: the last release of a hold on another thread (holdClockStart) either sees the
    // request or this thread sees the release, so the request is never lost and taken once.
    clockStartPending.store (true);
    if (clockStartHolds.load() == 0 && clockStartPending.exchange (false))
        session_services::startClock (*audioProcessor, beatDevice);
}

void Session::holdClockStart (bool held)
{
    // Holds are counted (row launches on several threads hold at once), also while the
    // clock runs, so every release finds its hold; a release without one changes nothing.
    if (held)
    {
        clockStartHolds.fetch_add (1);
        return;
    }
    int holds = clockStartHolds.load();
    while (holds > 0 && ! clockStartHolds.compare_exchange_weak (holds, holds - 1))
    {
    }
    if (holds != 1 || session_services::isRunning (sessionClock) || isHostClockSynced())
        return;
    if (clockStartPending.exchange (false))
        session_services::startClock (*audioProcessor, beatDevice);
}

void Session::rewindClockWhenIdle()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (session_services::isRunning (sessionClock) || sessionClock == nullptr)
        return;
    for (int c = 0; c < gridSize; ++c)
        for (int r = 0; r < gridSize; ++r)
            if (auto* pad = session_services::loopPadAt (mixerChannels, gridSize, c, r); pad != nullptr && (pad->isPlaying() || pad->isStartPending()))
                return;
    if (beatDeviceController != nullptr)
    {
        beatDeviceController->resetClock();
        return;
    }
    const juce::ScopedLock hold (audioProcessor->getCallbackLock());
    sessionClock->reset();
}

void Session::setTempo (double bpm) { audioProcessor->setTargetTempo (bpm); }

bool Session::pushTempoToLink()
{
    if (! audioProcessor->isLinkEnabled() || sessionClock == nullptr)
        return false;
    audioProcessor->setTargetTempo (sessionClock->getTempo());
    return true;
}

void Session::setAllPadsStateDisplay (bool on)
{
    for (auto& channel : mixerChannels)
        channel->setPadsStateDisplay (on);
}

void Session::tickBeatDeviceController()
{
    if (beatDeviceController != nullptr)
        beatDeviceController->updateProgress();
}

//==============================================================================
// Recording, pad moves and the preview: the session processor's requests.

bool Session::startPadRecorder (PadAudioProcessor& processor, std::unique_ptr<juce::OutputStream> destination, int beats,
                                bool fromPad, int quantizeIndex, double marginMs)
{
    // The recorder starts the take on the boundary itself; the margin is the pad's business.
    juce::ignoreUnused (marginMs);
    return destination != nullptr
           && audioProcessor->writePadRecording (processor, std::move (destination), beats, fromPad, quantizeIndex);
}

void Session::notifyPadMoved (int sourceColumn, int sourceRow, int targetColumn, int targetRow)
{
    audioProcessor->queuePadMove (session_services::tableColumnOf (sourceColumn, gridSize), sourceRow,
                                  session_services::tableColumnOf (targetColumn, gridSize), targetRow);
}

void Session::flagPadStatesChanged() { audioProcessor->flagPadStatesChanged(); }

void Session::setPadRecorderRunning (bool on) { audioProcessor->setSampleRecording (on); }

void Session::stopPadRecorder() { audioProcessor->setSampleRecording (false); }

void Session::setPreviewImmediate (bool on)
{
    audioProcessor->setParameterValue (SessionParameters::bypassClock, on ? 1.0f : 0.0f, true);
    if (on && previewPad != nullptr)
        previewPad->carryOutPendingAction();
}

bool Session::isPreviewImmediate()
{
    return audioProcessor->getParameterValueById (SessionParameters::bypassClock) >= 0.5f || ! session_services::isRunning (sessionClock);
}

bool Session::setPreviewPlayState (bool playing, bool free)
{
    audioProcessor->setPreviewState (playing, free);
    return true;
}

//==============================================================================
// Rows, focus, drum routing and recording settings for the pad family.

bool Session::isRowGestureHeld() { return rowGestureHeld(); }

bool Session::launchRow (int row, bool on)
{
    auto* line = getPadLinePart (row);
    return line != nullptr && line->setLineState (on);
}

bool Session::queuePadLaunch (PadLaunchCommand& command) { return audioProcessor->queuePadLaunch (command); }

void Session::setFocusSuspended (int kind, bool suspended)
{
    if (kind == 0 || kind == 1)
        if (auto& focused = focusedPads[static_cast<std::size_t> (kind)]; focused != nullptr)
            focused->setFocusSuspended (suspended);
}

int Session::assignDrumPad (Pad& pad, int channel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return drummingGrid != nullptr ? drummingGrid->assignPad (pad, channel) : channel;
}

juce::File Session::getRecordingsFolder()
{
    const auto userFolder = samples::Collection::getInstance().getUserFolder();
    if (userFolder == juce::File())
        return {};
    return userFolder.getChildFile ("Samples").getChildFile ("_recordings");
}

int Session::getDrumPadRecordingModeSetting()
{
    return settingsManager != nullptr ? settingsManager->getValue (engine_settings::drumPadRecordingMode).getInt() : 0;
}

void Session::setOverdubSetting (bool on)
{
    if (settingsManager != nullptr)
        settingsManager->setValue (engine_settings::recordOverdub, settings::PropertyValue (on));
}

void Session::resetFocusedAdsrSelection (int kind)
{
    if (kind == 0 || kind == 1)
        if (auto& focused = focusedPads[static_cast<std::size_t> (kind)]; focused != nullptr)
            focused->resetAdsrSelection();
}
} // namespace quelbrane_engine
