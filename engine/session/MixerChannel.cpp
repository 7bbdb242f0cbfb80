/*
 * Runs one column of the pad grid, tying together its controls, pads, group processors and row in
 * the sample pack. A level, EQ or filter setter writes to every group processor, reads the value
 * back from the first and posts it to the control centre. Parameter changes reported by a
 * processor are parked in atomics and relayed on the message thread to the listeners and the row.
 * Work left by control or audio threads waits as bits in pendingCalls for the async update or the
 * meter timer. The drum pad list is guarded by padLock; listeners and the row object belong to the
 * message thread.
 */
#include "engine/session/MixerChannel.h"

#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "database/rows/SamplePackColumn.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/pads/PadSession.h"
#include "foundation/core/RealtimeChecks.h"

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
void MixerChannel::Listener::volumeChanged (MixerChannel&, double) {}
void MixerChannel::Listener::soloChanged (MixerChannel&, bool) {}
void MixerChannel::Listener::muteChanged (MixerChannel&, bool) {}
// Carries the processor's own mute parameter, as read in audioProcessorParameterChanged;
// muteChanged carries the values that went through setMute.
void MixerChannel::Listener::muteParameterChanged (MixerChannel&, bool) {}

// loopPadCount is the grid size capped at maxLoopPads, so any row below it is a valid index into
// loopPads. Entries above it stay null, which is why the walks that use the pads stop there.
MixerChannel::MixerChannel (PadSession& padSession, int columnIndex)
    : session (padSession), column (columnIndex), loopPadCount (std::min (padSession.getFeatures().getGridSize(), maxLoopPads))
{
    JUCE_ASSERT_MESSAGE_THREAD
    setControlIdentity (control::ControlFamily (2), control::ControlInstance (static_cast<uint8_t> (column + 1)), "Column");
    registerControls();
    // The pads before the registrations: once registered, the centre's registration thread
    // and the mapper's dispatching threads may reach the channel and its pads.
    createPads();
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    session.addControlled (*this, 2, column + 1);
    startTimer (meterIntervalMs);
}

MixerChannel::~MixerChannel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimerForGood();
    // Out of the centre before anything goes, so no delivery check walks into a half
    // destroyed channel; then out of the processor's listeners, so no parameter change
    // reaches the channel once it is gone (the processor outlives it), and no update either.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->unregisterControllable (this);
    if (auto* first = firstProcessor())
        first->removeListener (this);
    // Comes after the centre and the processor have been cut off, because either could trigger an
    // update again.
    cancelPendingUpdate();
    clearRow();
    for (auto& pad : loopPads)
        pad.reset();
}

// Ties each control number to methods of the channel, so a value arriving through the centre runs
// the same code as a direct call. The setters may therefore be entered from the mapper's threads,
// and leave listener calls and row writes to the message thread.
void MixerChannel::registerControls()
{
    using Channel = MixerChannel;
    const auto add = [this] (control::Control* made, int number, const juce::String& name, const juce::String& shown,
                             control::ControlDirection direction) {
        registerControl (made, control::ControlNumber (static_cast<std::uint16_t> (number)), name, shown, direction, false);
    };
    add (new control::NormalMethodValueControl<Channel> (*this, &Channel::getVolume, &Channel::setVolume), volumeControl, "ColumnVolume",
         "Column Volume", control::InOut);
    // The gain is in dB: a Real control that says which values it means, so nothing
    // clamps it to 0..1 on its way, and a knob's Normal value spans the range.
    registerControl (new control::RealMethodValueControl<Channel> (*this, &Channel::getGain, &Channel::setGain),
                     control::ControlNumber (gainControl), "ColumnGain", "Column Gain", control::InOut, false, minGainDb, maxGainDb);
    add (new control::LogicMethodValueControl<Channel> (*this, &Channel::isMuted, &Channel::setMute), muteControl, "ColumnMute",
         "Column Mute", control::InOut);
    add (new control::NormalMethodValueControl<Channel> (*this, &Channel::getEqBass, &Channel::setEqBass), eqBassControl, "ColumnEqBass",
         "Column Eq Bass", control::InOut);
    add (new control::NormalMethodValueControl<Channel> (*this, &Channel::getEqMid, &Channel::setEqMid), eqMidControl, "ColumnEqMid",
         "Column Eq Mid", control::InOut);
    add (new control::NormalMethodValueControl<Channel> (*this, &Channel::getEqTreb, &Channel::setEqTreb), eqTrebControl, "ColumnEqTreb",
         "Column Eq Treb", control::InOut);
    add (new control::LogicMethodValueControl<Channel> (*this, &Channel::isSolo, &Channel::setSolo), soloControl, "ColumnSolo",
         "Column Solo", control::InOut);
    add (new control::NormalMethodOutputControl<Channel> (*this, &Channel::getVuMeter), vuMeterControl, "ColumnVuMeter",
         "Column VuMeter", control::Out);
    add (new control::NormalMethodValueControl<Channel> (*this, &Channel::getBiFilter, &Channel::setBiFilter), biFilterControl,
         "BiFilter", "BiFilter", control::InOut);
    add (new control::IntegerMethodValueControl<Channel> (*this, &Channel::getColorId, &Channel::setColorId), colorIdControl, "ColorId",
         "Color Id", control::InOut);
    add (new control::TriggerMethodInputControl<Channel> (*this, &Channel::stopPads), stopPadsControl, "StopPads",
         "Stop all pads in column", control::In);
}

void MixerChannel::createPads()
{
    for (int row = 0; row < loopPadCount; ++row)
    {
        auto& pad = loopPads[static_cast<std::size_t> (row)];
        pad = std::make_unique<Pad> (session, column, 0, row);
        pad->registerControls();
    }
}

// Connects the processor behind the loop pads: pad row n gets the processor's pad n. The channel
// keeps a bare pointer. This processor has to be added before the drum group, because the
// destructor takes the listener off firstProcessor() only.
void MixerChannel::addGroupProcessor (GroupAudioProcessor& processor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    processor.addListener (this);
    for (int row = 0; row < loopPadCount; ++row)
        loopPads[static_cast<std::size_t> (row)]->setAudioProcessor (processor.getPad (row));
    groupProcessors.push_back (&processor);
}

// No listener is added here: this processor follows the setters and counts in the VU meter, but a
// parameter changed on it alone is not relayed to the listeners or the row.
void MixerChannel::addDrumGroupProcessor (GroupAudioProcessor& processor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    groupProcessors.push_back (&processor);
}

// A pad already listed is ignored, so no walk visits it twice. The pointer is borrowed: the pad
// has to be taken out with removePad before it is destroyed.
void MixerChannel::addPad (Pad& pad)
{
    const std::lock_guard<core::CheckedMutex> lock (padLock);
    if (std::find (drumPads.begin(), drumPads.end(), &pad) == drumPads.end())
        drumPads.push_back (&pad);
}

// An unknown pad is ignored. Pads behind the removed one move down: with 8 loop pads and two drum
// pads, the second goes from index 9 to 8. Walks over the drum pads hold the same lock, so none is
// still using the pad once this returns.
void MixerChannel::removePad (Pad& pad)
{
    const std::lock_guard<core::CheckedMutex> lock (padLock);
    if (auto found = std::find (drumPads.begin(), drumPads.end(), &pad); found != drumPads.end())
        drumPads.erase (found);
}

void MixerChannel::publishAllStates()
{
    control::Controlled::publishAllStates();
}

// Loop pads come first, then drum pads in the order they were added: with 8 loop pads, index 10 is
// drumPads[2], or null when only two are listed. The list may shrink after getPadCount was called,
// so a caller looping over that count has to check for null.
Pad* MixerChannel::getPad (int index)
{
    if (index < 0)
        return nullptr;
    if (index < loopPadCount)
        return loopPads[static_cast<std::size_t> (index)].get();
    const std::lock_guard<core::CheckedMutex> lock (padLock);
    const auto drumIndex = static_cast<std::size_t> (index - loopPadCount);
    return drumIndex < drumPads.size() ? drumPads[drumIndex] : nullptr;
}

int MixerChannel::getPadCount()
{
    const std::lock_guard<core::CheckedMutex> lock (padLock);
    return loopPadCount + static_cast<int> (drumPads.size());
}

GroupAudioProcessor* MixerChannel::getGroupProcessor (int index) const noexcept
{
    return index >= 0 && index < getGroupProcessorCount() ? groupProcessors[static_cast<std::size_t> (index)] : nullptr;
}

// The front processor speaks for the whole column in the volume, gain, EQ, filter and mute
// getters. It is null until a processor is added; the getters then fall back to 0, to false for
// mute and to 0.5 for the filter.
GroupAudioProcessor* MixerChannel::firstProcessor() const noexcept
{
    return groupProcessors.empty() ? nullptr : groupProcessors.front();
}

void MixerChannel::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void MixerChannel::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

// The size is checked again on each step because a call may shrink the list: if the last of three
// listeners removes two, index 1 is skipped and index 0 is still called.
template <typename Function>
void MixerChannel::forEachListener (Function&& f)
{
    // Last added first; a listener may remove itself (or another) during its call.
    for (auto i = static_cast<int> (listeners.size()); --i >= 0;)
        if (i < static_cast<int> (listeners.size()))
            f (*listeners[static_cast<std::size_t> (i)]);
}

// Drum pads are visited with padLock held, so f must not add or remove drum pads: that would ask
// for the lock again and change the list being walked.
template <typename Function>
void MixerChannel::forEachPad (Function&& f)
{
    for (int row = 0; row < loopPadCount; ++row)
        f (*loopPads[static_cast<std::size_t> (row)]);
    const std::lock_guard<core::CheckedMutex> lock (padLock);
    for (auto* pad : drumPads)
        f (*pad);
}

//==============================================================================
void MixerChannel::setVolume (double volume)
{
    for (auto* processor : groupProcessors)
        processor->setVolume (static_cast<float> (volume));
    // Posts the value read back, so the centre is told what the first processor holds. The
    // listeners and the row are left to relayPending, after the processor has reported the change.
    postState (volumeControl, control::ControlValue::normal (getVolume()));
}

double MixerChannel::getVolume() const
{
    auto* first = firstProcessor();
    return first != nullptr ? static_cast<double> (first->getVolume()) : 0.0;
}

// Takes dB. Unlike volume and EQ, gain has no case in audioProcessorParameterChanged or writeRow,
// so a change is posted to the centre but neither told to the listeners nor saved in the row.
void MixerChannel::setGain (double db)
{
    for (auto* processor : groupProcessors)
        processor->setGainDb (db);
    postState (gainControl, control::ControlValue::real (getGain()));
}

double MixerChannel::getGain() const
{
    auto* first = firstProcessor();
    return first != nullptr ? first->getGainDb() : 0.0;
}

void MixerChannel::setEqBass (double value)
{
    for (auto* processor : groupProcessors)
        processor->setEqBand (0, static_cast<float> (value));
    postState (eqBassControl, control::ControlValue::normal (getEqBass()));
}

double MixerChannel::getEqBass() const
{
    const auto* first = firstProcessor();
    return first != nullptr ? static_cast<double> (first->getEqBand (0)) : 0.0;
}

void MixerChannel::setEqMid (double value)
{
    for (auto* processor : groupProcessors)
        processor->setEqBand (1, static_cast<float> (value));
    postState (eqMidControl, control::ControlValue::normal (getEqMid()));
}

double MixerChannel::getEqMid() const
{
    const auto* first = firstProcessor();
    return first != nullptr ? static_cast<double> (first->getEqBand (1)) : 0.0;
}

void MixerChannel::setEqTreb (double value)
{
    for (auto* processor : groupProcessors)
        processor->setEqBand (2, static_cast<float> (value));
    postState (eqTrebControl, control::ControlValue::normal (getEqTreb()));
}

double MixerChannel::getEqTreb() const
{
    const auto* first = firstProcessor();
    return first != nullptr ? static_cast<double> (first->getEqBand (2)) : 0.0;
}

void MixerChannel::setBiFilter (double value)
{
    for (auto* processor : groupProcessors)
        processor->setParameterValue (GroupAudioProcessor::biFilterParameter, static_cast<float> (value), true);
    postState (biFilterControl, control::ControlValue::normal (getBiFilter()));
}

double MixerChannel::getBiFilter() const
{
    auto* first = firstProcessor();
    return first != nullptr ? static_cast<double> (first->getParameterValue (GroupAudioProcessor::biFilterParameter)) : 0.5;
}

void MixerChannel::setMute (bool muted)
{
    for (auto* processor : groupProcessors)
        processor->setMuteRequest (muted);
    // The value read back, not the argument, is posted and queued: without a processor, setMute
    // (true) tells the listeners false. It is queued before the call is raised, so whoever carries
    // out muteCall finds it.
    const bool now = isMuted();
    postState (muteControl, control::ControlValue::logic (now));
    pendingMuteValues.push (now);
    callOnMessageThread (muteCall);
}

bool MixerChannel::isMuted() const
{
    const auto* first = firstProcessor();
    return first != nullptr && first->isMuteRequested();
}

void MixerChannel::setSolo (bool solo)
{
    // The session keeps the one soloed column and refreshes every channel when it changed.
    session.setSoloColumn (column, solo);
    // Queues the value asked for, even if the session's solo column did not change by it. Posting
    // and saving the state are left to refreshSolo.
    pendingSoloValues.push (solo);
    callOnMessageThread (soloCall);
}

bool MixerChannel::isSolo() const
{
    return session.isSoloColumn (column);
}

void MixerChannel::refreshSolo()
{
    postState (soloControl, control::ControlValue::logic (isSolo()));
    if (hasRow())
        callOnMessageThread (soloRowCall);
}

// Folds one level into the running result without passing 1. For levels in 0..1 this equals 1 - (1
// - a)(1 - b): 0.5 and 0.5 give 0.75, a combined 1.0 stays 1.0, and the order of the processors
// does not matter.
double MixerChannel::combineLevels (double combined, double level) noexcept
{
    return level * (1.0 - combined) + combined;
}

double MixerChannel::getVuMeter() const
{
    double combined = 0.0;
    for (const auto* processor : groupProcessors)
        combined = combineLevels (combined, static_cast<double> (processor->getVuLevel()));
    return combined;
}

void MixerChannel::stopPads()
{
    // False means the drum pads were not reached. The message thread then runs the whole stop
    // again with the quantize setting of that moment, passing over pads that are no longer
    // playing.
    if (! stopPlayingPads (quantizeIndexOf (session.getQuantize())))
        callOnMessageThread (stopPadsCall);
}

// Returns false only on the audio thread, when padLock is taken. The loop pads have been handled
// by then: their array is filled once in the constructor and is walked without the lock.
bool MixerChannel::stopPlayingPads (int quantizeIndex)
{
    const auto stopIfPlaying = [quantizeIndex] (Pad& pad) {
        if (pad.isPlaying())
            pad.stopQuantized (quantizeIndex);
    };
    for (int row = 0; row < loopPadCount; ++row)
        stopIfPlaying (*loopPads[static_cast<std::size_t> (row)]);
    // The audio thread never waits for the drum list: when a grid change holds it, the
    // drum pads are stopped from the message thread's next tick.
    std::unique_lock<core::CheckedMutex> lock (padLock, std::defer_lock);
    if (onAudioThread())
    {
        if (! lock.try_lock())
            return false;
    }
    else
    {
        lock.lock();
    }
    for (auto* pad : drumPads)
        stopIfPlaying (*pad);
    return true;
}

bool MixerChannel::onAudioThread() noexcept
{
    return core::isRealtimeThread();
}

void MixerChannel::setColorId (std::int32_t colorId)
{
    // Any negative id means the default colour; noRow (-2) stays free for "no row".
    const std::int32_t stored = std::max (colorId, static_cast<std::int32_t> (-1));
    auto current = rowColorId.load();
    bool kept = false;
    // A failed exchange reloads current, so if clearRow stores noRow meanwhile the loop ends and
    // the colour is dropped, leaving the column marked as having no row.
    while (current != noRow && ! (kept = rowColorId.compare_exchange_weak (current, stored)))
    {
    }
    if (kept)
        callOnMessageThread (colorRowCall);
    // The pads' posts walk the drum list under its lock: not on the audio thread.
    if (onAudioThread())
        callOnMessageThread (padColoursCall);
    else
        repostPadColours();
    // Posts the resolved id: an argument of -7 is stored as -1 and goes out as the column's
    // default, and so does a colour dropped for want of a row.
    postState (colorIdControl, control::ControlValue::integer (getColorId()));
}

std::int32_t MixerChannel::getColorId() const
{
    const auto stored = rowColorId.load();
    return stored >= 0 ? stored : samples::SamplePackColumn::defaultColorIdForColumn (column);
}

bool MixerChannel::hasCustomColor() const
{
    return rowColorId.load() >= 0;
}

void MixerChannel::repostPadColours()
{
    forEachPad ([] (Pad& pad) {
        pad.sendOutputValue (Pad::colorIdControl, control::ControlValue::integer (pad.getColorId()));
        pad.sendOutputValue (Pad::padColorStateControl, control::ControlValue::integer (pad.getPadColorState()));
    });
}

//==============================================================================
bool MixerChannel::attachRow (const samples::Database::ItemPtr& element)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (element == nullptr || element->getTable() != samples::SamplePackColumn::tableName)
    {
        clearRow();
        return false;
    }

    // With the same id the row object stays, and only colour and mute are applied below; level,
    // filter and EQ keep what the processors hold.
    const bool fresh = row == nullptr || row->getId() != element->getId();
    // The colour before the row changes: a setColorId of a control thread that lands while
    // the row is replaced changes it, and then wins over the row's own (its pending row
    // write then stores it in the new row). No "no row" gap is shown between two rows.
    const auto colourBefore = rowColorId.load();
    if (fresh)
    {
        if (row != nullptr)
            row->removeListener (this);
        // The new row is in place before its values are applied, so row writes caused by the
        // setters below land in it and not in the old one.
        row = std::make_unique<samples::SamplePackColumn> (element);
        row->addListener (this);
    }
    // Also for the same row: someone else may have saved another colour into it.
    auto expected = colourBefore;
    // Takes the row's colour only if nobody changed it since colourBefore was read: 3 becomes the
    // row's 5, but a 7 set meanwhile stays. The lower bound of -1 keeps a stored -2 from being
    // read as noRow.
    rowColorId.compare_exchange_strong (expected, std::max (row->getColorId(), -1));
    if (fresh)
    {
        setVolume (row->getLevel());
        setBiFilter (row->getFilter());
        setEqBass (row->getEqBass());
        setEqMid (row->getEqMid());
        setEqTreb (row->getEqTreb());
    }
    setMute (row->isMute());
    repostPadColours();
    return true;
}

void MixerChannel::attachPackRow (const samples::Database::ItemPtr& packRow)
{
    attachRow (packRow);
}

// Marks the colour as noRow before the row object goes, so from then until the next attach
// setColorId on another thread stores nothing and asks for no row write.
void MixerChannel::clearRow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    rowColorId.store (noRow);
    if (row == nullptr)
        return;
    row->removeListener (this);
    row.reset();
}

void MixerChannel::elementChanged (samples::CollectionGenericElement* element)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (row != nullptr && element == row.get())
        attachRow (row->getItem());
}

void MixerChannel::elementReloaded (samples::CollectionGenericElement* element)
{
    // The channel's own save comes back at once as a reload on this thread: the row holds
    // what the channel just wrote, so there is nothing to apply again. Anyone else's
    // change on the message thread is applied at once.
    if (! onAudioThread() && juce::MessageManager::existsAndIsCurrentThread())
    {
        if (! savingRow)
            elementChanged (element);
        return;
    }
    // The row is reloaded on the thread whose statement changed it: the row object is the
    // message thread's and is looked at there, by the update.
    callOnMessageThread (rowReloadCall);
}

void MixerChannel::elementRemoved (samples::CollectionGenericElement*) {}

//==============================================================================
void MixerChannel::setPadsStateDisplay (bool on)
{
    forEachPad ([on] (Pad& pad) { pad.setStateDisplay (on, false); });
}

void MixerChannel::setPadsOneShotRetrigger (bool on)
{
    for (int row = 0; row < loopPadCount; ++row)
        loopPads[static_cast<std::size_t> (row)]->setRetrigger (on);
}

void MixerChannel::setPadsVelocitySensitive (bool on)
{
    forEachPad ([on] (Pad& pad) { pad.setVelocitySensitive (on); });
}

void MixerChannel::setPadsFocusOnPress (bool on)
{
    forEachPad ([on] (Pad& pad) { pad.setFocusOnPress (on); });
}

void MixerChannel::refreshPadsEnvelopeStep()
{
    forEachPad ([] (Pad& pad) { pad.refreshEnvelopeStep(); });
}

void MixerChannel::postState (int number, const control::ControlValue& value)
{
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr)
        return;
    centre->postControlState (control::ControlState (control::ControlAddress (control::ControlFamily (2),
                                                                              control::ControlInstance (static_cast<std::uint8_t> (column + 1)),
                                                                              control::ControlSubIndex (0),
                                                                              control::ControlNumber (static_cast<std::uint16_t> (number))),
                                                     value));
}

//==============================================================================
void MixerChannel::audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float)
{
    const auto found = std::find (groupProcessors.begin(), groupProcessors.end(), processor);
    if (found == groupProcessors.end())
        return;
    auto& group = **found;
    const int slot = group.columnParameterIndexOf (parameterIndex);
    // Code 2 marks a change that takeOutsideChange reports, 1 any other. Both reach the row, and
    // volume also the listeners, but only 2 makes relayPending post the state to the centre.
    const std::int32_t code = slot >= 0 && group.takeOutsideChange (slot) ? 2 : 1;

    // A change from outside waiting to be posted is never turned into a plain change by a
    // later one before the update ran: the larger code stays.
    const auto raise = [code] (std::atomic<std::int32_t>& pending) {
        auto current = pending.load();
        while (current < code && ! pending.compare_exchange_weak (current, code))
        {
        }
    };

    switch (slot)
    {
        case GroupAudioProcessor::volumeParameter: raise (volumePending); break;
        case GroupAudioProcessor::eqHiParameter: raise (eqHighPending); break;
        case GroupAudioProcessor::eqMidParameter: raise (eqMidPending); break;
        case GroupAudioProcessor::eqLowParameter: raise (eqLowPending); break;
        case GroupAudioProcessor::biFilterParameter: raise (filterPending); break;
        case GroupAudioProcessor::muteParameter:
            // The value is stored before the flag, and handleAsyncUpdate clears the flag before
            // reading the value, so a raised flag never comes with an older value. Several quick
            // changes may merge into one call with the latest.
            muteParameterValue.store (group.getParameterValue (GroupAudioProcessor::muteParameter) >= 0.5f);
            mutePending.store (true);
            break;
        default: return;
    }
    // Any thread to the message thread: the pending atomics carry the change, the update
    // reads them there.
    triggerAsyncUpdate();
}

void MixerChannel::handleAsyncUpdate()
{
    if (mutePending.exchange (false))
    {
        const bool value = muteParameterValue.load();
        forEachListener ([this, value] (Listener& l) { l.muteParameterChanged (*this, value); });
    }
    // The processor and the controls name the bands differently: its high band is the treble
    // control, its low band the bass control.
    relayPending (volumePending, volumeControl);
    relayPending (eqHighPending, eqTrebControl);
    relayPending (eqMidPending, eqMidControl);
    relayPending (eqLowPending, eqBassControl);
    relayPending (filterPending, biFilterControl);

    carryOutPendingCalls();
}

void MixerChannel::carryOutPendingCalls()
{
    // One exchange takes all the bits; a bit set during the loop waits for the next update or
    // tick. Calls run in the order listed here, not the order of asking, and repeated requests run
    // once, which is why mute and solo keep their values in queues.
    const auto calls = pendingCalls.exchange (0);
    for (const auto call : { muteCall, soloCall, soloRowCall, colorRowCall, rowReloadCall, padColoursCall, stopPadsCall })
        if ((calls & call) != 0)
            carryOut (call);
}

// Packs a short queue into one atomic word: the count sits from countShift up, the values below it
// with the oldest in bit 0. With count 2 and values 01 (true, then false), pushing true sets bit
// 2, giving values 101 and count 3. A full queue shifts out its oldest value and puts the new one
// in the top place, so the count stays at capacity.
void MixerChannel::PendingLogicValues::push (bool value) noexcept
{
    const auto bit = static_cast<std::uint64_t> (value ? 1u : 0u);
    auto current = state.load();
    for (;;)
    {
        const auto count = static_cast<int> (current >> countShift);
        const auto values = current & ((std::uint64_t (1) << countShift) - 1u);
        const auto next = count < capacity
                              ? (static_cast<std::uint64_t> (count + 1) << countShift) | values | (bit << count)
                              : (static_cast<std::uint64_t> (count) << countShift) | (values >> 1) | (bit << (capacity - 1));
        // On failure current holds the word another thread has just written, and next is worked
        // out again from it.
        if (state.compare_exchange_weak (current, next))
            return;
    }
}

void MixerChannel::relayPending (std::atomic<std::int32_t>& pending, int number)
{
    // The mark is cleared only while it still holds the expected code, so a change raised later is
    // kept for the update it triggers.
    std::int32_t expected = 2;
    const bool fromOutside = pending.compare_exchange_strong (expected, 0);
    if (fromOutside)
    {
        switch (number)
        {
            case volumeControl: postState (number, control::ControlValue::normal (getVolume())); break;
            case eqTrebControl: postState (number, control::ControlValue::normal (getEqTreb())); break;
            case eqMidControl: postState (number, control::ControlValue::normal (getEqMid())); break;
            case eqBassControl: postState (number, control::ControlValue::normal (getEqBass())); break;
            default: postState (number, control::ControlValue::normal (getBiFilter())); break;
        }
    }
    // Also takes along a plain change that came in after the 2 was cleared; the listeners and the
    // row get the value read below in either case.
    expected = 1;
    const bool changed = pending.compare_exchange_strong (expected, 0);
    if (! fromOutside && ! changed)
        return;
    if (number == volumeControl)
    {
        const double volume = getVolume();
        forEachListener ([this, volume] (Listener& l) { l.volumeChanged (*this, volume); });
    }
    writeRow (number);
}

void MixerChannel::callOnMessageThread (PendingCall call)
{
    // On the message thread the work is done before this returns, so a setMute called there has
    // already told its listeners.
    if (! onAudioThread() && juce::MessageManager::existsAndIsCurrentThread())
    {
        carryOut (call);
        return;
    }
    // Control thread or audio thread to the message thread: the bit (and the values beside
    // it) waits in atomics; the update or the meter tick takes the bits with one exchange,
    // so none is lost or run twice. The audio thread only sets the bit (triggering the
    // update would lock and make a system call) and the next 33 ms tick picks it up.
    pendingCalls.fetch_or (call);
    if (! onAudioThread())
        triggerAsyncUpdate();
}

void MixerChannel::carryOut (PendingCall call)
{
    switch (call)
    {
        case muteCall:
            // Every value set, in order (those left by other threads before this one too).
            pendingMuteValues.takeAll ([this] (bool muted) {
                forEachListener ([this, muted] (Listener& l) { l.muteChanged (*this, muted); });
            });
            writeRow (muteControl);
            break;
        case soloCall:
            pendingSoloValues.takeAll ([this] (bool solo) {
                forEachListener ([this, solo] (Listener& l) { l.soloChanged (*this, solo); });
            });
            break;
        case padColoursCall: repostPadColours(); break;
        case stopPadsCall: stopPlayingPads (quantizeIndexOf (session.getQuantize())); break;
        case soloRowCall: writeRow (soloControl); break;
        case colorRowCall: writeRow (colorIdControl); break;
        case rowReloadCall:
            // The row may have been detached while the call was waiting.
            if (row != nullptr)
                elementChanged (row.get());
            break;
    }
}

// Saves what the channel holds now, not a value passed along, so merged changes end in one save of
// the latest. Nothing is saved when the row's setter reports no change.
void MixerChannel::writeRow (int number)
{
    if (row == nullptr)
        return;
    bool changed = false;
    switch (number)
    {
        case volumeControl: changed = row->setLevel (getVolume(), false); break;
        case eqTrebControl: changed = row->setEqTreb (getEqTreb(), false); break;
        case eqMidControl: changed = row->setEqMid (getEqMid(), false); break;
        case eqBassControl: changed = row->setEqBass (getEqBass(), false); break;
        case biFilterControl: changed = row->setFilter (getBiFilter(), false); break;
        case muteControl: changed = row->setIsMute (isMuted(), false); break;
        case soloControl: changed = row->setIsSolo (isSolo(), false); break;
        case colorIdControl:
            // Writes the stored id, not the resolved one, so a column on its default colour keeps
            // -1 in the row.
            if (const auto stored = rowColorId.load(); stored != noRow)
                changed = row->setColorId (stored, false);
            break;
        default: break;
    }
    if (! changed)
        return;
    savingRow = true;
    row->saveNow();
    savingRow = false;
}

void MixerChannel::timerCallback()
{
    // What the audio thread left (it triggers no update).
    if (pendingCalls.load() != 0)
        carryOutPendingCalls();
    const double level = getVuMeter();
    if (std::abs (level - lastVuMeter) <= meterTolerance)
        return;
    // Moves only when a level is posted, so slow drift adds up against the last posted value and
    // is shown once it passes the tolerance.
    lastVuMeter = level;
    postState (vuMeterControl, control::ControlValue::normal (level));
}
} // namespace quelbrane_engine
