/*
 * Carries a model's decisions from the audio thread to the pads. Each processBlock applies a
 * pending switch, advances the current model to the clock's beat count and offers its written
 * queue; the timer then calls deliverEvents, which pops those events and launches or holds them.
 * Control calls reach the model state through underBlockLock, so their changes fall between
 * blocks. A start needs a grid and a selected index that names a registered model; otherwise
 * setRunning changes nothing. The timer is started by setGrid and stopped by detachGrid.
 */
#include "engine/session/Autopilot.h"

#include "engine/graph/clocks/BeatClock.h"
#include "engine/session/AutopilotGrid.h"
#include "engine/session/EngineSettingKeys.h"
#include "foundation/core/RealtimeChecks.h"
#include "framework/services/Tracker.h"

namespace quelbrane_engine
{
// The grid size is raised to at least 1 so that the range 1..gridSize in getMaxPlayingPads is
// never inverted.
Autopilot::Autopilot (BeatClock& beatClock, settings::SettingsManager* settings, int gridSizeN)
    : settingsManager (settings), gridSize (std::max (1, gridSizeN)), clock (beatClock)
{
    // Only the index is kept, since no model is registered yet; setRunningLocked turns it into a
    // model at the first start.
    selectedModelIndex.store (readSetting (engine_settings::autopilotPattern, 0));
    advanceIndex.store (readSetting (engine_settings::autopilotAdvanceSpeed, 1));
    maxPadsSetting.store (readSetting (engine_settings::autopilotMaxPlayingPads, 1));
    if (settingsManager != nullptr)
        settingsManager->addListener (this);
}

Autopilot::~Autopilot()
{
    // The relay reads the models and the held launches, so it has to end before those members are
    // destroyed.
    stopTimerForGood();
    if (settingsManager != nullptr)
        settingsManager->removeListener (this);
}

int Autopilot::readSetting (int key, int fallback) const
{
    // A missing manager and a key with no stored value are treated alike: the caller's fallback
    // applies.
    if (settingsManager == nullptr || ! settingsManager->hasKey (key))
        return fallback;
    return settingsManager->getValue (key).getInt();
}

template <typename Change>
void Autopilot::underBlockLock (Change&& change)
{
    // Loaded once, so the test and the lock concern the same grid even if the change itself clears
    // the pointer, as detachGrid does.
    auto* attached = grid.load (std::memory_order_acquire);
    if (attached == nullptr || attached->isRenderingThread())
    {
        change();
        return;
    }
    const juce::ScopedLock hold (attached->getBlockLock());
    change();
}

//==============================================================================
double Autopilot::getAdvanceBeats() const noexcept
{
    // The setting is an index, not a beat count: 2 gives 16 beats, while 6 or -1 falls back to 8.
    const int index = advanceIndex.load();
    if (index < 0 || index >= static_cast<int> (advanceChoices.size()))
        return defaultAdvanceBeats;
    return advanceChoices[static_cast<std::size_t> (index)];
}

int Autopilot::getMaxPlayingPads() const noexcept
{
    // The stored value counts from zero: 1 means two pads. With a grid size of 10, a stored 12
    // becomes 13 and is cut to 10, and -5 is raised to 1.
    return juce::jlimit (1, gridSize, maxPadsSetting.load() + 1);
}

juce::Array<int> Autopilot::getAdvanceChoices() const
{
    return juce::Array<int> (advanceChoices.data(), static_cast<int> (advanceChoices.size()));
}

juce::String Autopilot::getCurrentModelName() const
{
    auto* current = currentModel.load();
    return current != nullptr ? current->getName() : juce::String();
}

AutopilotModel* Autopilot::getModel (const juce::String& modelName) const
{
    // Uses find because operator[] would insert an empty entry for an unknown name.
    const auto found = models.find (modelName);
    return found != models.end() ? found->second.get() : nullptr;
}

//==============================================================================
void Autopilot::addModel (std::unique_ptr<AutopilotModel> model)
{
    if (model == nullptr)
        return;
    // The raw pointer and the name are taken first, because the unique_ptr is empty once it has
    // moved into the map.
    auto* added = model.get();
    const auto modelName = added->getName();
    // Declared outside the locked change so that the old model is destroyed after the lock is
    // released, when no pointer to it is left here.
    std::unique_ptr<AutopilotModel> replaced;
    underBlockLock ([&] {
        // A new name creates an empty entry, so a null replaced pointer means the name is new. A
        // replacement keeps its place in modelNames, and the indices held in the pattern setting
        // stay valid.
        auto& entry = models[modelName];
        replaced = std::move (entry);
        entry = std::move (model);
        if (replaced == nullptr)
        {
            modelNames.add (modelName);
        }
        else
        {
            // Nothing may keep pointing at the model that goes.
            for (auto& pending : pendingModels)
                if (pending == replaced.get())
                    pending = added;
            dropHeld (replaced.get());
            if (currentModel.load() == replaced.get())
            {
                // Stored before startCurrent, which starts whatever currentModel points at.
                currentModel.store (added);
                if (running.load())
                {
                    replaced->stop();
                    startCurrent();
                }
            }
        }
        // The first model registered becomes current even if the pattern setting selects another;
        // setRunningLocked compares the names and swaps it at the start.
        if (currentModel.load() == nullptr)
            currentModel.store (added);
    });
}

void Autopilot::setGrid (AutopilotGrid* newGrid)
{
    // Held launches were decided for the previous grid's pads, so they must not reach the new one.
    dropHeld (nullptr);
    grid.store (newGrid, std::memory_order_release);
    if (newGrid != nullptr)
        startTimer (relayIntervalMs);
    else
        stopTimer();
}

void Autopilot::detachGrid()
{
    // Taking the lock waits for a block in progress to finish; the next one sees running false and
    // returns before touching the model. The model's stop() is not called, so detaching raises no
    // pad stops.
    underBlockLock ([this] {
        running.store (false, std::memory_order_release);
        grid.store (nullptr, std::memory_order_release);
    });
    stopTimer();
    dropHeld (nullptr);
}

//==============================================================================
void Autopilot::startCurrent()
{
    if (auto* current = currentModel.load())
    {
        // start() runs the model's reset when it finds a loaded pad, so the pad limit is applied
        // after it.
        current->start (getAdvanceBeats());
        current->setMaxPlayingPads (getMaxPlayingPads());
    }
}

// The caller goes through underBlockLock. startedName is filled only when the call ends with on
// true and a current model; otherwise it keeps what the caller passed.
void Autopilot::setRunningLocked (bool on, juce::String& startedName)
{
    // The grid may have been detached while this thread waited for the lock.
    if (grid.load (std::memory_order_acquire) == nullptr)
        return;
    const int index = selectedModelIndex.load();
    if (index < 0 || index >= modelNames.size())
        return;

    const bool wasRunning = running.load();
    auto* current = currentModel.load();
    const auto& selectedName = modelNames[index];
    bool ranModelStopped = false;
    // Catches a pattern chosen since the last start. With A running and B selected, setRunning
    // (false) stops A and leaves B current but not started; setRunning (true) stops A and starts B
    // at once.
    if ((on && ! wasRunning && current == nullptr) || (current != nullptr && current->getName() != selectedName))
    {
        auto* next = getModel (selectedName);
        // A running model handed over here stops first and its successor starts, as a
        // switch in a block does; otherwise its pads would be left to nobody.
        if (wasRunning && current != nullptr && current != next)
        {
            current->stop();
            ranModelStopped = true;
            currentModel.store (next);
            if (on)
                startCurrent();
        }
        currentModel.store (next);
        current = next;
    }

    if (wasRunning)
    {
        // Only the model that ran stops: the one just looked up never started.
        if (! on && current != nullptr && ! ranModelStopped)
            current->stop();
    }
    else if (on && current != nullptr)
    {
        startCurrent();
    }
    // Written after the model has been started or stopped, since processBlock and isRunning() go
    // by this flag.
    running.store (on, std::memory_order_release);
    if (on && current != nullptr)
        startedName = current->getName();
}

void Autopilot::setRunning (bool on)
{
    // Without a grid underBlockLock would run the change unlocked, so the call ends here;
    // setRunningLocked asks again once the lock is held.
    if (grid.load (std::memory_order_acquire) == nullptr)
        return;
    juce::String startedName;
    underBlockLock ([&] { setRunningLocked (on, startedName); });
    sendStartEvent (startedName);
}

// Both callers come here after underBlockLock has returned, so the tracker is not called under the
// lock taken there. An empty name means nothing was started.
void Autopilot::sendStartEvent (const juce::String& startedName)
{
    // The usage event allocates: never from a render thread.
    if (startedName.isNotEmpty() && ! core::isRealtimeThread())
        if (auto* tracker = google_analytics::getTracker())
            tracker->sendEvent ("AUTOPILOT", "Start", startedName, 0, true);
}

void Autopilot::restart()
{
    if (grid.load (std::memory_order_acquire) == nullptr)
        return;
    juce::String startedName;
    // One hold for the stop and the start: a stop from a control thread in between would
    // otherwise be undone by the start.
    underBlockLock ([&] {
        if (! running.load (std::memory_order_acquire))
            return;
        juce::String unused;
        // The stop leaves running false, so the second call takes the start branch. If the
        // selection changed meanwhile, this call already makes the selected model current and the
        // next one starts it.
        setRunningLocked (false, unused);
        setRunningLocked (true, startedName);
    });
    sendStartEvent (startedName);
}

//==============================================================================
void Autopilot::selectModelAt (int index)
{
    if (index < 0 || index >= modelNames.size())
        return;
    selectModel (modelNames[index]);
}

void Autopilot::selectModel (const juce::String& modelName)
{
    // Looked up under the lock: addModel may replace the entry on another thread.
    underBlockLock ([&] {
        if (auto* model = getModel (modelName))
            selectModelLocked (model);
    });
}

void Autopilot::selectModelLocked (AutopilotModel* model)
{
    // Writes the slot the next block will flip to. With pendingIndex 0 the request goes in slot 1;
    // the block flips to 1, reads and clears that slot, and a later request uses slot 0. Two
    // requests before a block share one slot, so the last one wins.
    pendingModels[static_cast<std::size_t> (1 - pendingIndex)] = model;
    pendingSwitch = true;
}

void Autopilot::settingChanged (settings::SettingsManager*, int key)
{
    if (key == engine_settings::autopilotPattern)
    {
        // Stored before the switch is requested: while stopped no block takes the request, and the
        // next start goes by this index.
        selectedModelIndex.store (readSetting (key, 0));
        selectModelAt (selectedModelIndex.load());
    }
    else if (key == engine_settings::autopilotAdvanceSpeed)
    {
        advanceIndex.store (readSetting (key, 1));
        underBlockLock ([this] {
            // A stopped model needs no update, because startCurrent reads the setting afresh at
            // the next start.
            if (auto* current = currentModel.load(); current != nullptr && running.load())
                current->setAdvanceBeats (getAdvanceBeats());
        });
    }
    else if (key == engine_settings::autopilotMaxPlayingPads)
    {
        maxPadsSetting.store (readSetting (key, 1));
        underBlockLock ([this] {
            if (auto* current = currentModel.load(); current != nullptr && running.load())
                current->setMaxPlayingPads (getMaxPlayingPads());
        });
    }
}

//==============================================================================
void Autopilot::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Relaxed loads suffice, as the block lock held here orders these reads after changes made
    // under it.
    auto* current = currentModel.load (std::memory_order_relaxed);
    if (current == nullptr || ! running.load (std::memory_order_relaxed))
        return;

    if (pendingSwitch)
    {
        pendingSwitch = false;
        pendingIndex = 1 - pendingIndex;
        auto& slot = pendingModels[static_cast<std::size_t> (pendingIndex)];
        if (slot != nullptr)
        {
            // A switch to the model already playing leaves it playing.
            if (slot != current)
            {
                current->stop();
                current = slot;
                // Has to precede startCurrent, which reads currentModel to know what to start.
                currentModel.store (current);
                startCurrent();
            }
            slot = nullptr;
        }
        else
        {
            running.store (false, std::memory_order_release);
        }
    }

    current->advance (clock.getBeatCount());
    // Tried in each running block, even when advance() did not step, so events kept back because
    // the relay had not drained the last queue go out in a later block.
    current->swapQueuesIfReady();
}

void Autopilot::deliverEvents()
{
    auto* attached = grid.load (std::memory_order_acquire);
    if (attached == nullptr)
        return;

    // The stops belong to the moment the autopilot started or stopped, when it still counted
    // as running: while the relay launches them it counts as running again, so the pads
    // quantise them as they would have then.
    const auto beginStops = [this] { relayStopping.store (true, std::memory_order_release); };

    // Every model, not only the current one: a switch in a block leaves the old model's
    // stop to carry out while the new one already hands events over.
    for (auto& [modelName, model] : models)
    {
        // Launches held from the stopped run go together with its undelivered events; otherwise a
        // pad that finishes loading later would still start.
        if (model->carryOutDiscardRequest())
            dropHeld (model.get());
        if (model->takeStopNonLoopRequest())
        {
            beginStops();
            stopNonLoopPads (*model, *attached);
        }
    }

    bool stopAll = false;
    // The call stands left of || so that it runs for each model. The other way round, the first
    // true would skip the rest and leave their requests for the next round, stopping pads this
    // round is about to start.
    for (auto& [modelName, model] : models)
        stopAll = model->takeStopAllRequest() || stopAll;
    if (stopAll)
    {
        dropHeld (nullptr);
        beginStops();
        // Walks the full capacity rather than the loaded size, 100 positions for a capacity of 10,
        // and lets hasGridPad pass over the gaps.
        const int n = attached->getGridCapacity();
        for (int column = 0; column < n; ++column)
            for (int row = 0; row < n; ++row)
                if (attached->hasGridPad (column, row))
                    attached->launchGridPad (column, row, false, AutopilotModel::stopAllQuantizeIndex);
    }
    relayStopping.store (false, std::memory_order_release);

    // Comes before the new events: a held launch whose pad has loaded goes out first, so a newer
    // event for that pad is launched directly instead of replacing it and waiting another round.
    launchLoadedHeld (*attached);
    for (auto& [modelName, model] : models)
    {
        AutopilotModel::Event event;
        // Popping until false matters: the call that finds the queue empty marks it drained, and
        // only then can the audio thread hand over the next one.
        while (model->popEvent (event))
            launchOrHold (*model, event, *attached);
    }
}

void Autopilot::launchOrHold (const AutopilotModel& model, const AutopilotModel::Event& event, AutopilotGrid& attached)
{
    if (! attached.hasGridPad (event.column, event.row))
        return;
    // A later event for a pad with one held replaces it: the latest decision is the one due.
    for (auto& held : heldLaunches)
        if (held.event.column == event.column && held.event.row == event.row)
        {
            // Replaced in place, which keeps at most one entry per pad: a start held for (2, 3)
            // followed by a stop leaves only the stop to launch.
            held = { &model, event };
            return;
        }
    if (attached.isGridPadMediaLoading (event.column, event.row))
    {
        heldLaunches.push_back ({ &model, event });
        return;
    }
    attached.launchGridPad (event.column, event.row, event.play, event.quantizeIndex);
}

void Autopilot::launchLoadedHeld (AutopilotGrid& attached)
{
    // The predicate does the launching too: true means launched, or the pad is gone, and removes
    // the entry; false keeps it for the next round. It is applied once per entry, so nothing
    // launches twice.
    std::erase_if (heldLaunches, [&attached] (const HeldLaunch& held) {
        const auto& event = held.event;
        if (! attached.hasGridPad (event.column, event.row))
            return true;
        if (attached.isGridPadMediaLoading (event.column, event.row))
            return false;
        attached.launchGridPad (event.column, event.row, event.play, event.quantizeIndex);
        return true;
    });
}

void Autopilot::dropHeld (const AutopilotModel* model)
{
    // The model pointer is only compared, not followed.
    std::erase_if (heldLaunches, [model] (const HeldLaunch& held) { return model == nullptr || held.model == model; });
}

void Autopilot::stopNonLoopPads (const AutopilotModel& model, AutopilotGrid& attached)
{
    const int columns = model.getColumns();
    const int rows = model.getRows();
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
        {
            // The first missing row ends the column, the same rule AutopilotModel::start uses when
            // it scans the grid.
            if (! attached.hasGridPad (column, row))
                break;
            // Looping pads are left playing when a model stops; a start with loaded pads stops
            // them through the whole-grid request.
            if (attached.getGridPadPlayMode (column, row) != AutopilotModel::loopPlayMode)
                attached.launchGridPad (column, row, false, AutopilotModel::stopQuantizeIndex);
        }
}
} // namespace quelbrane_engine
