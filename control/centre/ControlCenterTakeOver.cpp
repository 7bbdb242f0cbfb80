/*
 * Applies commands to controls with normal values, holding back a controller whose position does
 * not fit the stored value, and tells listeners about such mismatches. A refused command queues
 * its address with both values and triggers an async update; draining the queue notifies the
 * listeners and starts or restarts a timer for that address. When the timer runs out, a closing
 * entry goes through the same queue. One lock guards the two per-address tables and another the
 * queue, while the timers and listeners are used here without a lock.
 */
#include "control/centre/ControlCenterImpl.h"

#include <algorithm>

namespace control
{
// The caller's storedValue serves as the working buffer: it is filled from the control, changed by
// the action and written back.
void ControlCenter::applyNormalAction (NormalValueControl& control, const ControlCommand& command, ControlValue& storedValue)
{
    const auto& action = command.getAction();
    const auto& address = command.getAddress();

    storedValue.clear();
    control.getValue (storedValue);
    if (! storedValue.isNormal())
    {
        action.perform (storedValue);
        control.setValue (storedValue);
        return;
    }

    // The tables lock is held only to read and write the two tables, never
    // while the control's getter or setter runs.
    ControlValue lastControllerValue;
    int32_t takeOverState = 0;
    {
        const std::lock_guard<core::CheckedMutex> lock (takeOverTablesLock);
        // An address seen for the first time gets an empty last value and state 0; try_emplace
        // leaves an existing entry as it is.
        auto last = lastControllerValues.try_emplace (address).first;
        lastControllerValue = last->second;
        takeOverState = takeOverStates.try_emplace (address, 0).first->second;
    }

    if (isTakeOverEnabled() && action.usesTakeOver())
    {
        const auto argument = action.getArgument();
        // With no earlier controller value to compare, the argument stands in for it.
        if (lastControllerValue.isNone())
            lastControllerValue = argument;
        // A refusal leaves the control untouched. With 0.8 stored and a refused argument of 0.3,
        // the notice carries 0.3 and the control's current value; if the two are equal, nothing is
        // queued.
        if (action.perform (storedValue, lastControllerValue, takeOverState))
            control.setValue (storedValue);
        else if (storedValue != argument)
            queueTakeOverState (address, argument);

        const std::lock_guard<core::CheckedMutex> lock (takeOverTablesLock);
        auto& last = lastControllerValues[address];
        last.clear();
        last = argument;
        // The tag comes back as takeOverState when the next command for this address is performed.
        takeOverStates[address] = action.getTag();
        return;
    }

    action.perform (storedValue);
    // Other kinds leave the remembered controller value alone, since only SetNormal's argument is
    // recorded as a controller position here.
    if (action.getKind() == ControlAction::SetNormal)
    {
        const std::lock_guard<core::CheckedMutex> lock (takeOverTablesLock);
        auto& last = lastControllerValues[address];
        last.clear();
        last = action.getArgument();
    }
    control.setValue (storedValue);
    const std::lock_guard<core::CheckedMutex> lock (takeOverTablesLock);
    takeOverStates[address] = 0;
}

// Keeps the last controller value. An unknown address gains an entry, so getTakeOverState then
// gives 0 instead of nullopt.
void ControlCenter::resetTakeOverState (const ControlAddress& address)
{
    const std::lock_guard<core::CheckedMutex> lock (takeOverTablesLock);
    takeOverStates[address] = 0;
}

std::optional<int32_t> ControlCenter::getTakeOverState (const ControlAddress& address)
{
    const std::lock_guard<core::CheckedMutex> lock (takeOverTablesLock);
    const auto found = takeOverStates.find (address);
    return found != takeOverStates.end() ? std::optional<int32_t> (found->second) : std::nullopt;
}

void ControlCenter::queueTakeOverState (const ControlAddress& address, const ControlValue& controllerValue)
{
    ControlValue controlValue;
    // Read before the queue lock is taken, so the lock is never held during the query.
    getControlValue (address, controlValue);
    {
        const std::lock_guard<core::CheckedMutex> lock (takeOverQueueLock);
        // One entry per address: a fast-moving knob costs one notice per message-thread turn.
        auto queued = std::find_if (takeOverQueue.begin(), takeOverQueue.end(), [&address] (const TakeOverEntry& e) { return e.address == address; });
        // A queued entry keeps its place and takes the newest pair of values.
        if (queued != takeOverQueue.end())
        {
            queued->controllerValue.clear();
            queued->controllerValue = controllerValue;
            queued->controlValue.clear();
            queued->controlValue = controlValue;
        }
        else
        {
            takeOverQueue.push_back ({ address, controllerValue, controlValue });
        }
    }
    if (! shuttingDown.load())
        triggerAsyncUpdate();
}

void ControlCenter::drainTakeOverQueue()
{
    for (;;)
    {
        TakeOverEntry entry;
        {
            const std::lock_guard<core::CheckedMutex> lock (takeOverQueueLock);
            if (takeOverQueue.empty())
                return;
            entry = takeOverQueue.front();
            takeOverQueue.pop_front();
        }
        // Called with the queue lock released, so new entries can be queued meanwhile; the loop
        // picks them up before it returns.
        tellTakeOverListeners (entry);

        auto timer = std::find_if (takeOverTimers.begin(), takeOverTimers.end(), [&entry] (const TakeOverTimer& t) { return t.address == entry.address; });
        if (entry.controllerValue != entry.controlValue)
        {
            if (timer != takeOverTimers.end())
            {
                // Restarting the same id makes the timeout count from the latest mismatch.
                startTimer (timer->id, takeOverTimeoutMs);
                continue;
            }
            // The table is sorted by id, so the highest id is the last one.
            const int32_t id = takeOverTimers.empty() ? 0 : takeOverTimers.back().id + 1;
            // Appending the highest id plus one keeps the table sorted: after 0 and 2 comes 3.
            takeOverTimers.push_back ({ entry.address, id });
            startTimer (id, takeOverTimeoutMs);
        }
        else if (timer != takeOverTimers.end())
        {
            stopTimer (timer->id);
            takeOverTimers.erase (timer);
        }
    }
}

void ControlCenter::tellTakeOverListeners (const TakeOverEntry& entry)
{
    // Iterates over a copy because a callback may add or remove listeners; the check against the
    // live list skips those removed during the round.
    const auto listeners = takeOverListeners;
    for (auto* listener : listeners)
        if (std::find (takeOverListeners.begin(), takeOverListeners.end(), listener) != takeOverListeners.end())
            listener->takeOverStateChanged (entry.address, entry.controllerValue, entry.controlValue);
}

void ControlCenter::timerCallback (int timerId)
{
    auto timer = std::find_if (takeOverTimers.begin(), takeOverTimers.end(), [timerId] (const TakeOverTimer& t) { return t.id == timerId; });
    if (timer == takeOverTimers.end())
    {
        stopTimer (timerId);
        return;
    }

    // 1000 ms after its last mismatch a controller counts as caught up.
    const auto address = timer->address;
    takeOverTimers.erase (timer);
    stopTimer (timerId);
    ControlValue current;
    getControlValue (address, current);
    // The control's own value is passed as the controller value, so both sides match unless the
    // control changes between the two reads, in which case draining starts a new timer.
    queueTakeOverState (address, current);
}

std::vector<int32_t> ControlCenter::getTakeOverTimerIds() const
{
    std::vector<int32_t> ids;
    for (const auto& timer : takeOverTimers)
        ids.push_back (timer.id);
    return ids;
}

void ControlCenter::addTakeOverListener (TakeOverListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener != nullptr && std::find (takeOverListeners.begin(), takeOverListeners.end(), listener) == takeOverListeners.end())
        takeOverListeners.push_back (listener);
}

void ControlCenter::removeTakeOverListener (TakeOverListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::erase (takeOverListeners, listener);
}
} // namespace control
