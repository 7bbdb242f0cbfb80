/*
 * Passes control actions, value queries and pad calls made on the focused pad to the pad it
 * currently targets. Control traffic is tested with isForTarget, readdressed by redirect to the
 * target's own family and instance, run on the target, and then published back so that listeners
 * on the focused address see the result. Controls that fail the test fall through to the Pad base
 * class. Apart from recordDrumHit, the forwarding methods hold the recursive targetLock while they
 * use the target, and each has a fixed answer or does nothing when there is no target.
 */
#include "engine/pads/FocusedPad.h"

#include "control/centre/ControlCenter.h"
#include "database/core/Collection.h"
#include "database/rows/SampleTrack.h"
#include "engine/pads/PadSession.h"

namespace quelbrane_engine
{
// Depends only on the address and this pad's kind, not on whether a target exists, so it needs no
// lock. The instance must be kind + 1: kind 0 answers to instance 1, kind 1 to instance 2.
bool FocusedPad::isForTarget (const control::ControlAddress& address) const noexcept
{
    if (address.getSpace() != control::ControlAddress::Control || address.getFamily().getValue() != focusedPadFamily
        || address.getInstance().getValue() != getKind() + 1)
        return false;
    const int number = static_cast<int> (address.getNumber().getValue());
    // Numbers below 125 pass, and so does 129. The remaining own controls, 125 to 128 and 130, are
    // refused and stay with this pad.
    return number < focusControl || number == activeAdsrPropertyControl;
}

// Leaves redirected untouched when it returns false. Family and instance are two separate atomics,
// so a caller that needs them to describe the same pad must hold targetLock.
bool FocusedPad::redirect (const control::ControlAddress& address, control::ControlAddress& redirected) const
{
    if (! isForTarget (address))
        return false;
    const int number = static_cast<int> (address.getNumber().getValue());
    redirected = address;
    redirected.setFamily (control::ControlFamily (static_cast<std::uint8_t> (targetFamily.load())));
    redirected.setInstance (control::ControlInstance (static_cast<std::uint8_t> (targetInstance.load())));
    // Control 129 stands for whichever envelope property is selected: with selection 3 it becomes
    // pad control 57 + 3 = 60 on the target.
    if (number == activeAdsrPropertyControl)
        redirected.setNumber (control::ControlNumber (static_cast<std::uint16_t> (firstAdsrControl + selectedAdsrProperty.load())));
    return true;
}

// Posts the value the centre now reports for the target rather than the one in the command, so
// listeners get what the target actually holds. Posts nothing if the centre does not exist or
// cannot read the address.
void FocusedPad::publishReadBack (const control::ControlAddress& address, const control::ControlAddress& redirected)
{
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr)
        return;
    control::ControlValue value;
    if (! centre->getControlValue (redirected, value))
        return;
    centre->postControlState (control::ControlState (address, value));
    // Tests the original number, not the redirected one: an action on 129 is posted under 129
    // only, although its redirected number lies in the pad range.
    if (address.getNumber().getValue() <= lastPadControl)
        centre->postControlState (control::ControlState (redirected, value));
}

bool FocusedPad::performAction (const control::ControlCommand& command, const control::Modifiers& modifiers)
{
    if (! isForTarget (command.getAddress()))
        return Pad::performAction (command, modifiers);

    // The target's identity is read under the lock that retargeting holds, so an action
    // never goes to the old target's address on the new target.
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    control::ControlAddress redirected;
    redirect (command.getAddress(), redirected);
    // Without a target the action is refused; it does not fall back to the base class, which would
    // apply it to this pad itself.
    auto* current = target.load();
    if (current == nullptr)
        return false;
    // Only the copy gets the new address, because publishReadBack still needs the original one
    // from command.
    auto forwarded = command;
    forwarded.setAddress (redirected);
    const bool done = current->performAction (forwarded, modifiers);
    if (done)
        publishReadBack (command.getAddress(), redirected);
    return done;
}

bool FocusedPad::handleAction (const control::ControlCommand& command, const control::Modifiers& modifiers)
{
    // Taken before the address test, so the base class's handling of this pad's own controls also
    // runs under the lock, unlike in performAction.
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    control::ControlAddress redirected;
    if (! redirect (command.getAddress(), redirected))
        return Pad::handleAction (command, modifiers);

    auto* current = target.load();
    if (current == nullptr)
        return false;
    auto forwarded = command;
    forwarded.setAddress (redirected);
    if (! current->handleAction (forwarded, modifiers))
        return false;
    publishReadBack (command.getAddress(), redirected);
    return true;
}

bool FocusedPad::getControlValue (const control::ControlAddress& address, control::ControlValue& value)
{
    if (! isForTarget (address))
        return Pad::getControlValue (address, value);

    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    control::ControlAddress redirected;
    redirect (address, redirected);
    auto* current = target.load();
    return current != nullptr && current->getControlValue (redirected, value);
}

//==============================================================================
// Pad slots forwarded to the target, under the target lock, with the answers of a focused
// pad without one.

bool FocusedPad::isRecordLengthFromPad()
{
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    auto* current = target.load();
    return current != nullptr && current->isRecordLengthFromPad();
}

// Returns the new track's id, or a negative value on failure. The target inserts the track, then
// the stored row is read back by id and loaded into the target.
std::int64_t FocusedPad::insertRecordedTrack()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    auto* current = target.load();
    if (current == nullptr)
        return -1;
    const auto id = current->insertRecordedTrack();
    // The target's own negative code is passed on unchanged; the later failures here all answer
    // -1.
    if (id < 0)
        return id;

    auto* collection = samples::Collection::getInstanceWithoutCreating();
    auto* database = collection != nullptr ? collection->getDatabase() : nullptr;
    if (database == nullptr)
        return -1;
    const auto item = database->getItem (samples::SampleTrack::tableName, id);
    bool isSubstitute = false;
    if (item == nullptr || ! current->setTrackRow (item, isSubstitute, false, false))
        return -1;
    // Takes targetLock a second time on this thread, which works only because the mutex is
    // recursive. The recording is closed only after the row has been loaded.
    refreshMediaStates();
    current->closeRecording();
    return id;
}

void FocusedPad::refreshMediaStates()
{
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    if (auto* current = target.load())
        current->refreshMediaStates();
}

void FocusedPad::setEnvelope (const ClampedSampleEnvelope& newEnvelope)
{
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    if (auto* current = target.load())
        current->setEnvelope (newEnvelope);
}

void FocusedPad::setStartEnd (double start, double end)
{
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    if (auto* current = target.load())
        current->setStartEnd (start, end);
}

double FocusedPad::getLoopRegionStart() const
{
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    const auto* current = target.load();
    return current != nullptr ? current->getLoopRegionStart() : 0.0;
}

// Without a target the region is start 0.0 and length 1.0; the length is not zero, so dividing by
// it stays defined.
double FocusedPad::getLoopRegionLength() const
{
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    const auto* current = target.load();
    return current != nullptr ? current->getLoopRegionLength() : 1.0;
}

// Answers 1.0 without a target, again a nonzero value.
double FocusedPad::getMediaDurationMs() const
{
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    const auto* current = target.load();
    return current != nullptr ? current->getMediaDurationMs() : 1.0;
}

void FocusedPad::recordDrumHit (int index, bool pressed)
{
    // The audio thread replays drum presses into a pattern take: the target pointer is read
    // without the lock (the pads outlive the target's use, and the slot is lock-free).
    if (auto* current = target.load())
        current->recordDrumHit (index, pressed);
}

juce::String FocusedPad::getMediaName() const
{
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    const auto* current = target.load();
    return current != nullptr ? current->getMediaName() : juce::String();
}

juce::String FocusedPad::getTrackName() const
{
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    const auto* current = target.load();
    return current != nullptr ? current->getTrackName() : juce::String();
}
} // namespace quelbrane_engine
