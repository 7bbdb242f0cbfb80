/*
 * Points one set of pad controls and an optional timeline editor at a chosen pad of the loop or
 * drum grid, and moves both along when the focus changes. Focus requests made on the message
 * thread reach retarget, which swaps the target under targetLock, moves the listener and publishes
 * the new pad's values. Requests from other threads are parked in atomics, which
 * deliverDerivedEvents empties on the message thread. Focus columns and rows count from 1 within
 * the pad kind's own grid. While the suspension count is above 0, focus changes are dropped.
 */
#include "engine/pads/FocusedPad.h"

#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "engine/pads/PadSession.h"
#include "foundation/core/RealtimeChecks.h"
#include "skin/core/LayoutManager.h"

#include <algorithm>

namespace quelbrane_engine
{
namespace
{
// Keeps the column's sign in the high half: requestFocus can produce a column of 0 or below by
// subtracting the grid size, and focusRequestColumn must return it unchanged.
std::int64_t packFocusRequest (int column, int row) noexcept
{
    return (static_cast<std::int64_t> (column) << 32) | static_cast<std::uint32_t> (row);
}

int focusRequestColumn (std::int64_t packed) noexcept { return static_cast<int> (packed >> 32); }
int focusRequestRow (std::int64_t packed) noexcept { return static_cast<int> (static_cast<std::uint32_t> (packed & 0xFFFFFFFF)); }
} // namespace

FocusedPad::FocusedPad (PadSession& owningSession, int padKind, std::unique_ptr<FocusedPadTimeline> editor)
    : Pad (owningSession, -1, padKind, -1), timeline (std::move (editor))
{
    // The base pad is built at column -1, row -1, so it stands for no grid cell; the kind alone
    // tells the instances apart, kind 0 giving instance 1 and kind 1 giving instance 2.
    JUCE_ASSERT_MESSAGE_THREAD
    const int instance = padKind + 1;
    setPostingAddress (focusedPadFamily, instance);
    setControlIdentity (control::ControlFamily (static_cast<std::uint8_t> (focusedPadFamily)),
                        control::ControlInstance (static_cast<std::uint8_t> (instance)), "FocusedPad");
    addControls();

    using control::ControlNumber;
    using control::InOut;
    registerControl (new control::IntegerMethodValueControl<FocusedPad> (*this, &FocusedPad::getFocusControl, &FocusedPad::setFocusControl),
                     ControlNumber (focusControl), "Focus", "Focused Pad", InOut, false);
    registerControl (new control::IntegerMethodValueControl<FocusedPad> (*this, &FocusedPad::getFocusRowControl, &FocusedPad::setFocusRow),
                     ControlNumber (focusRowControl), "FocusRow", "Focused Pad Row", InOut, false);
    registerControl (new control::IntegerMethodValueControl<FocusedPad> (*this, &FocusedPad::getFocusColumnControl, &FocusedPad::setFocusColumn),
                     ControlNumber (focusColumnControl), "FocusColumn", "Focused Pad Column", InOut, false);
    registerControl (new control::IntegerMethodValueControl<FocusedPad> (*this, &FocusedPad::getSelectedAdsrProperty,
                                                                         &FocusedPad::setSelectedAdsrProperty),
                     ControlNumber (selectAdsrControl), "SelectADSR", "Select ADSR Edit Property", InOut, false);
    registerControl (new control::NormalMethodValueControl<FocusedPad> (*this, &FocusedPad::getActiveAdsrProperty, &FocusedPad::setActiveAdsrProperty),
                     ControlNumber (activeAdsrPropertyControl), "ActiveADSRProperty", "Active ADSR Edit Property", InOut, false);
    registerControl (new control::LogicMethodValueControl<FocusedPad> (*this, &FocusedPad::getEditLoopBpmMode, &FocusedPad::setEditLoopBpmMode),
                     ControlNumber (editLoopBpmModeControl), "EditLoopBpmMode", "Edit Loop Bpm Mode", InOut, false);

    // Done after the controls above are in place, because the centre's registering thread may read
    // them from here on.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    session.addControlled (*this, focusedPadFamily, instance);

    // The editor is optional, so each use of timeline in this class tests for null first.
    if (timeline != nullptr)
    {
        timeline->setOwner (*this);
        if (auto* component = timeline->getComponent())
            sorvane::LayoutManager::getInstance().registerNamedComponent (component, getTimelineId (padKind));
    }
    session.addSessionListener (*this);
    joinSources();
    // Last, so the first target's values reach the browser sources too.
    resetFocus();
}

FocusedPad::~FocusedPad()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Out of the centre before the derived parts go: its registering thread may still be
    // reading this pad's controls.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->unregisterControllable (this);
    // A delayed focus still waiting would otherwise retarget a pad that is being taken apart.
    focusTimer.stop();
    {
        // Cleared under the lock, so a thread inside postAdsrSelection or getActiveAdsrProperty
        // finishes with the old target before it is let go.
        const std::lock_guard<std::recursive_mutex> lock (targetLock);
        if (auto* current = target.exchange (nullptr))
            current->removeListener (this);
    }
    leaveSources();
    session.removeSessionListener (*this);
    // The component leaves the layout before the editor that owns the access to it is deleted. A
    // layout manager that is already gone is not created again just for this.
    if (timeline != nullptr)
        if (auto* component = timeline->getComponent())
            if (auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating())
                layout->unregisterNamedComponent (component);
    timeline.reset();
}

juce::String FocusedPad::getTimelineId (int padKind)
{
    // Gives "focuseddrumPadTimeline" for drumPad and "focusedloopPadTimeline" for any other kind.
    // The layout knows the component by this exact name, lower case included.
    return juce::String ("focused") + (padKind == drumPad ? "drum" : "loop") + "PadTimeline";
}

bool FocusedPad::isOnMessageThreadNow() const
{
    // A test that renders on the message thread marks it real-time for the block.
    return ! core::isRealtimeThread() && juce::MessageManager::existsAndIsCurrentThread();
}

//==============================================================================
void FocusedPad::setFocus (int newColumn, int newRow)
{
    // Tested before the thread check, so a request made during a suspension is not parked to take
    // effect after it.
    if (isFocusSuspended())
        return;
    if (! isOnMessageThreadNow())
    {
        // Retargeting touches listener lists, the editor and the browser sources, which are
        // the message thread's: the relay's next round runs it there (a later request
        // replaces an earlier one).
        handOverFocus (static_cast<std::uint32_t> (newColumn), static_cast<std::uint32_t> (newRow));
        return;
    }
    // This focus is newer than any parked one, which would otherwise replace it at the next
    // deliverDerivedEvents.
    handedFocus.store (noHandedPosition);
    retarget (newColumn, newRow);
}

void FocusedPad::handOverFocus (std::uint32_t newColumn, std::uint32_t newRow)
{
    // Merges into the parked position instead of overwriting it: column 4 handed over alone and
    // then row 2 alone end as column 4, row 2. When another thread gets in between, the failed
    // exchange reloads handed and the merge starts again from that newer value.
    auto handed = handedFocus.load();
    for (;;)
    {
        auto next = handed;
        // A half equal to unsetCoordinate leaves that half of the slot as it was.
        if (newColumn != unsetCoordinate)
            next = (next & 0xFFFFFFFFu) | (static_cast<std::uint64_t> (newColumn) << 32);
        if (newRow != unsetCoordinate)
            next = (next & ~static_cast<std::uint64_t> (0xFFFFFFFFu)) | newRow;
        if (handedFocus.compare_exchange_weak (handed, next))
            return;
    }
}

Pad* FocusedPad::padOfKindAt (int gridColumn, int gridRow) const
{
    const int n = session.getFeatures().getGridSize();
    // Checked before the drum offset is added, since a loop column of N would otherwise be taken
    // for drum column 0.
    if (gridColumn < 0 || gridRow < 0 || gridColumn >= n || gridRow >= n)
        return nullptr;
    // The session places drum columns after the loop columns: with N = 8, drum column 2 is looked
    // up as column 10.
    return session.findPad (getKind() == drumPad ? gridColumn + n : gridColumn, gridRow);
}

void FocusedPad::retarget (int newColumn, int newRow)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isFocusSuspended() || newColumn < 0)
        return;
    const int n = session.getFeatures().getGridSize();
    // The refusal during a recording applies to positions inside the grid. A column beyond it goes
    // on below and leaves the focus without a target.
    if (newColumn <= n)
    {
        if (newRow < 1)
            return;
        const bool moves = newColumn != column.load() || newRow != row.load();
        // A refresh of the current position is not a move, so it passes even while the target
        // records.
        if (newRow <= n && moves && (isTargetRecording() || isTargetWaitingToRecord()))
        {
            // The refused pad sends the trigger, not the focused one, so the answer comes from the
            // position that was asked for.
            if (auto* denied = padOfKindAt (newColumn - 1, newRow - 1))
                denied->sendOutputValue (focusChangeDeniedControl, control::ControlValue::trigger());
            return;
        }
    }
    // Needed for columns past the grid, which skipped the same test above.
    if (newRow < 1)
        return;

    // The lock has to be recursive: setEditLoopBpmMode below takes it again, and
    // refreshTargetTracks calls this method while holding it.
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    auto* old = target.load();
    // Without an old target even the same position counts as changed, because the listener has to
    // be added anew after clearTarget.
    const bool changed = old == nullptr || newColumn != column.load() || newRow != row.load();
    column.store (static_cast<std::int16_t> (newColumn));
    row.store (static_cast<std::int16_t> (newRow));
    if (timeline != nullptr)
        timeline->setOwner (*this);

    if (old != nullptr && changed)
    {
        // Must come before the new target is stored: setEditLoopBpmMode acts on target, which here
        // is still the pad being left.
        if (editLoopBpmModeOn.load())
            setEditLoopBpmMode (false);
        leaveTarget (*old);
    }

    auto* next = padOfKindAt (newColumn - 1, newRow - 1);
    target.store (next);
    // The position is kept although no pad lies there. The cached family and instance still name
    // the old pad, so their readers test target first.
    if (next == nullptr)
        return;

    control::ControlFamily family;
    control::ControlInstance instance;
    juce::String familyName;
    // Cached so that the envelope controls can be addressed later without asking the pad for its
    // identity each time.
    next->getControlIdentity (family, instance, familyName);
    targetFamily.store (family.getValue());
    targetInstance.store (instance.getValue());

    // Sent after the target and its identity are stored, so what goes out belongs to the new pad.
    sendOutputValue (focusControl, control::ControlValue::integer (getFocusControl()));
    publishAllStates();
    updateTimeline (*next, changed);
    refreshSourceSelections (*next);
}

void FocusedPad::leaveTarget (Pad& oldTarget)
{
    // With the listener gone no more positions arrive from this pad, so the cursor is put back to
    // the start here.
    oldTarget.removeListener (this);
    if (timeline != nullptr)
        timeline->setPlayCursor (0.0);
}

void FocusedPad::updateTimeline (Pad& next, bool changed)
{
    if (timeline != nullptr)
    {
        // Runs on a refresh too, which is how a change to the focused pad's media or loop region
        // reaches the editor.
        timeline->setLoopRegion (next.getLoopRegionStart(), next.getLoopRegionLength());
        timeline->setMedia (next.getMediaName(), next.isVisualMedia(), ! next.isSilentMedia(), next.isSequenceMedia());
        timeline->setReversed (next.isReverse());
        timeline->setEnvelope (next.getEnvelope());
    }
    // Added only on a change, so it pairs with the one removeListener in leaveTarget; a refresh
    // would register a second time.
    if (changed)
        next.addListener (this);
    if (timeline != nullptr)
        timeline->setAdsrEditorAllowed (next.showsGridDisplay());
}

void FocusedPad::requestFocus (int newColumn, int newRow)
{
    // Dropped, not kept for later: a row launch's presses would otherwise move the focus
    // away from the row's first column once their delay ran out.
    if (isFocusSuspended())
        return;
    // Callers count drum columns after the loop columns, while the focus counts within its own
    // grid: with N = 8, column 11 becomes 3.
    if (getKind() == drumPad)
        newColumn -= session.getFeatures().getGridSize();
    if (! isOnMessageThreadNow())
    {
        // Timer 2 belongs to the message thread; see setFocus.
        handedDelayedFocus.store (packFocusRequest (newColumn, newRow));
        return;
    }
    // One pair is kept, so several requests before the timer fires end in a single retarget to the
    // last of them.
    pendingColumn = static_cast<std::int16_t> (newColumn);
    pendingRow = static_cast<std::int16_t> (newRow);
    focusTimer.startTimer (focusDelayMs);
}

void FocusedPad::FocusTimer::timerCallback()
{
    // Makes the timer fire once per request. A suspension begun during the wait still counts,
    // because retarget tests it again.
    stopTimer();
    // Asked before the wait: a focus handed over since stays pending.
    pad.retarget (pad.pendingColumn, pad.pendingRow);
}

void FocusedPad::deliverDerivedEvents()
{
    // Taken and cleared in one step, so a focus handed over during this round waits for the next
    // one instead of being lost.
    if (const auto handed = handedFocus.exchange (noHandedPosition); handed != noHandedPosition)
    {
        // A half not given keeps the focus's own coordinate.
        const auto handedColumn = static_cast<std::uint32_t> (handed >> 32);
        const auto handedRow = static_cast<std::uint32_t> (handed & 0xFFFFFFFFu);
        // The missing half is read here rather than when the request was made, so it fits any
        // focus change applied in between.
        retarget (handedColumn != unsetCoordinate ? static_cast<std::int32_t> (handedColumn) : column.load(),
                  handedRow != unsetCoordinate ? static_cast<std::int32_t> (handedRow) : row.load());
    }
    // The exchange comes before the suspension test, so a request found during a suspension is
    // used up and does not return later.
    if (const auto handed = handedDelayedFocus.exchange (noHandedFocus); handed != noHandedFocus && ! isFocusSuspended())
    {
        pendingColumn = static_cast<std::int16_t> (focusRequestColumn (handed));
        pendingRow = static_cast<std::int16_t> (focusRequestRow (handed));
        focusTimer.startTimer (focusDelayMs);
    }
    // Runs after the focus change on purpose: retarget switches the mode off when it leaves a pad,
    // so a mode parked along with a new focus acts on the new target. -1 means nothing is parked.
    if (const auto mode = handedEditMode.exchange (-1); mode >= 0)
        setEditLoopBpmMode (mode == 1);
    // The flag carries no value; the selection is read now, so several changes since the last
    // round show as the newest.
    if (adsrSelectionPending.exchange (false) && timeline != nullptr)
        timeline->setSelectedAdsrProperty (selectedAdsrProperty.load());
}

void FocusedPad::setFocusSuspended (bool on)
{
    // Counted: each recording of the kind holds it once and lifts it once, so the first of
    // two recordings to end leaves it suspended for the other. A lift without a hold does
    // nothing (any thread: the compare-exchange never takes the count below 0).
    if (on)
    {
        // A position already in handedFocus is not cleared here; retarget refuses it if the
        // suspension still holds when it is delivered.
        focusSuspended.fetch_add (1);
    }
    else
    {
        auto held = focusSuspended.load();
        while (held > 0 && ! focusSuspended.compare_exchange_weak (held, held - 1))
        {
        }
    }
    // A delayed focus handed over before the suspension is dropped with it.
    if (on)
        handedDelayedFocus.store (noHandedFocus);
}

bool FocusedPad::isFocusedAt (int focusColumn, int focusRow) const
{
    return target.load() != nullptr && column.load() == focusColumn && row.load() == focusRow;
}

bool FocusedPad::isTargetAt (int column1, int row1) const
{
    // Asks the pad for its own position, which counts from 0, instead of comparing the stored
    // focus as isFocusedAt does.
    const auto* current = target.load();
    return current != nullptr && current->getColumn() + 1 == column1 && current->getRow() + 1 == row1;
}

bool FocusedPad::isTargetRecording() const
{
    const auto* current = target.load();
    // A loop pad that records the drum pads counts as recording too, so retarget holds the focus
    // on it for that time.
    return current != nullptr && (current->getRecord() || (getKind() == loopPad && current->getRecordDrumPads()));
}

bool FocusedPad::isTargetWaitingToRecord() const
{
    const auto* current = target.load();
    return current != nullptr && current->getRecordWait();
}

bool FocusedPad::isTargetActive() const
{
    const auto* current = target.load();
    return current != nullptr && (current->isPlaying() || current->isStartPending());
}

void FocusedPad::clearTarget()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    if (auto* current = target.load())
    {
        if (timeline != nullptr)
            timeline->setPlayCursor (0.0);
        current->removeListener (this);
    }
    target.store (nullptr);
    // Column 0 matches no position counted from 1, so padChanged ignores later reports about the
    // pad that was let go.
    column.store (0);
}

PadAudioProcessor* FocusedPad::getTargetProcessor() const
{
    const auto* current = target.load();
    return current != nullptr ? current->getAudioProcessor() : nullptr;
}

//==============================================================================
int FocusedPad::wrapFocusCoordinate (int value, int count) noexcept
{
    if (count <= 0)
        return 0;
    // With a count of 8, 9 gives 1, 0 gives 8 and -1 gives 7. Adding the count before the second
    // remainder is needed because % keeps the sign of a negative value.
    return (((value - 1) % count) + count) % count + 1;
}

int FocusedPad::wrapAdsrProperty (int value) noexcept
{
    // The count is added once, so -1 gives the last property; a value still negative after that
    // ends at 0 through the clamp.
    if (value < 0)
        value += adsrPropertyCount;
    if (value >= adsrPropertyCount)
        value %= adsrPropertyCount;
    return std::clamp (value, 0, adsrPropertyCount - 1);
}

void FocusedPad::setFocusControl (std::int32_t packed)
{
    // Column in the high 16 bits, row in the low 16: 196613 is column 3, row 5. A negative value
    // gives a negative column, which retarget refuses.
    setFocus (packed >> 16, packed & 0xFFFF);
}

std::int32_t FocusedPad::getFocusControl() const
{
    return (static_cast<std::int32_t> (column.load()) << 16) | static_cast<std::int32_t> (row.load());
}

void FocusedPad::setFocusRow (std::int32_t value)
{
    const int rows = session.getLoadedRowCount();
    if (rows <= 0)
        return;
    // Wraps within the loaded pack's rows, not the full grid: with 6 rows loaded, 7 becomes 1 and
    // 0 becomes 6.
    const int wrapped = wrapFocusCoordinate (value, rows);
    // Off the message thread only the row is handed over: the column is the one the focus
    // has when the round applies it, not the one read now.
    if (! isOnMessageThreadNow() && ! isFocusSuspended())
        handOverFocus (unsetCoordinate, static_cast<std::uint32_t> (wrapped));
    else
        setFocus (column.load(), wrapped);
}

void FocusedPad::setFocusColumn (std::int32_t value)
{
    const int columns = session.getLoadedColumnCount();
    if (columns <= 0)
        return;
    const int wrapped = wrapFocusCoordinate (value, columns);
    // The counterpart of setFocusRow: the row is left open, so a row change from another thread
    // merges with this one in handOverFocus.
    if (! isOnMessageThreadNow() && ! isFocusSuspended())
        handOverFocus (static_cast<std::uint32_t> (wrapped), unsetCoordinate);
    else
        setFocus (wrapped, row.load());
}

void FocusedPad::setSelectedAdsrProperty (std::int32_t property)
{
    const int selection = wrapAdsrProperty (property);
    // Setting the current selection again ends here, so a value echoed back by a controller sends
    // nothing out.
    if (selectedAdsrProperty.exchange (selection) == selection)
        return;
    sendOutputValue (selectAdsrControl, control::ControlValue::integer (selection));
    postAdsrSelection();
    if (isOnMessageThreadNow())
    {
        if (timeline != nullptr)
            timeline->setSelectedAdsrProperty (selection);
    }
    else
    {
        adsrSelectionPending.store (true);
    }
}

void FocusedPad::resetAdsrSelection()
{
    // Selections below firstEnvelopeShapeProperty are kept; the others go back to property 0.
    if (selectedAdsrProperty.load() >= firstEnvelopeShapeProperty)
        setSelectedAdsrProperty (0);
}

void FocusedPad::postAdsrSelection()
{
    // Held until the value is sent, so the cached family and instance cannot change to another
    // pad's halfway through the address.
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    if (target.load() == nullptr)
        return;
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr)
        return;
    // The target's envelope controls must be numbered without gaps from firstAdsrControl in the
    // order of the properties, since the selection is simply added.
    const control::ControlAddress address (control::ControlFamily (static_cast<std::uint8_t> (targetFamily.load())),
                                           control::ControlInstance (static_cast<std::uint8_t> (targetInstance.load())),
                                           control::ControlSubIndex (0),
                                           control::ControlNumber (static_cast<std::uint16_t> (firstAdsrControl + selectedAdsrProperty.load())));
    control::ControlValue value;
    if (centre->getControlValue (address, value))
        sendOutputValue (activeAdsrPropertyControl, value);
}

void FocusedPad::setActiveAdsrProperty (double)
{
}

double FocusedPad::getActiveAdsrProperty() const
{
    // Target, family and instance are read under one lock, so the address always belongs to the
    // pad that is asked. Without a target, or when the pad gives no value, the answer is 0.
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    auto* current = target.load();
    if (current == nullptr)
        return 0.0;
    control::ControlValue value;
    const control::ControlAddress address (control::ControlFamily (static_cast<std::uint8_t> (targetFamily.load())),
                                           control::ControlInstance (static_cast<std::uint8_t> (targetInstance.load())),
                                           control::ControlSubIndex (0),
                                           control::ControlNumber (static_cast<std::uint16_t> (firstAdsrControl + selectedAdsrProperty.load())));
    return current->getControlValue (address, value) ? value.getNormal() : 0.0;
}

void FocusedPad::setEditLoopBpmMode (bool on)
{
    if (! isOnMessageThreadNow())
    {
        // The target's mode reloads its media: the message thread's work (see setFocus).
        handedEditMode.store (on ? 1 : 0);
        return;
    }
    // Stores the mode and tests for a change in one step, so repeating a mode neither reaches the
    // target again nor sends a value.
    if (editLoopBpmModeOn.exchange (on) == on)
        return;
    {
        const std::lock_guard<std::recursive_mutex> lock (targetLock);
        if (auto* current = target.load())
            current->setEditLoopBpmMode (on);
    }
    if (timeline != nullptr)
        timeline->setEditLoopBpmMode (on);
    sendOutputValue (editLoopBpmModeControl, control::ControlValue::logic (on));
}

//==============================================================================
void FocusedPad::postOverdub (bool on)
{
    sendOutputValue (overdubControl, control::ControlValue::logic (on));
}

void FocusedPad::refreshTargetTracks()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    if (auto* current = target.load())
    {
        // The pad's media states are renewed first, so the retarget to the same position publishes
        // the new ones. As the position does not move, it passes during a recording and adds no
        // second listener.
        current->refreshMediaStates();
        retarget (column.load(), row.load());
    }
}

void FocusedPad::padChanged (Pad&, int column1, int row1)
{
    // Only the position counts, as the session reports it within the pad's own grid.
    // A refresh of the same position, not a new focus: a focus handed over stays pending.
    if (column1 != column.load() || row1 != row.load())
        return;
    if (isOnMessageThreadNow())
        retarget (column1, row1);
    else
        handOverFocus (static_cast<std::uint32_t> (column1), static_cast<std::uint32_t> (row1));
}

void FocusedPad::gridSizeChanged (int, int)
{
}

void FocusedPad::playPositionChanged (Pad& pad, double position)
{
    // Drops a position from a pad that is no longer the target, which would otherwise move the
    // cursor leaveTarget has just put back to 0.
    if (&pad == target.load() && timeline != nullptr)
        timeline->setPlayCursor (position);
}
} // namespace quelbrane_engine
