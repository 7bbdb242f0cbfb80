/*
 * Drives one effect slot. Control setters act at once on the mini effect or the roll, while work
 * on rows and listeners goes through callOnMessageThread to carryOut, either directly or as a
 * pending bit that handleAsyncUpdate takes. Rows flow the other way: attaching or reloading one
 * passes its settings to applyRowSettings, which calls the same setters, and these write back into
 * the held rows. Kind, X and Y are not kept without a mini effect, so setMiniFx has to come before
 * a row is attached. Dropped rows stay in retiredRows until the next update.
 */
#include "engine/session/Fx.h"

#include "audio_engine/minifx/MiniFx.h"
#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "database/core/Collection.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SamplePackColumn.h"
#include "database/rows/SampleSession.h"
#include "engine/session/DeviceMapper.h"
#include "engine/session/FocusedFx.h"
#include "engine/session/Session.h"
#include "foundation/core/RealtimeChecks.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quelbrane_engine
{
void Fx::Listener::effectKindChanged (int, int) {}
void Fx::Listener::onOffChanged (int, bool) {}
void Fx::Listener::xChanged (int, double) {}
void Fx::Listener::yChanged (int, double) {}

// The instance byte starts as slot + 1 cut to eight bits: slot 0 gives 1, slot -1 gives 0. A video
// object that is null or does not implement Listener fails the cast and is simply not added.
Fx::Fx (DeviceMapper& mapper, Session& owner, int slot)
    : deviceMapper (mapper), session (owner), slotIndex (slot), instanceByte ((slot + 1) & 0xFF)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (session.getFeatures().videoEdition)
        if (auto* videoListener = dynamic_cast<Listener*> (session.getVideo()))
            addListener (videoListener);
}

// Pending work is discarded, not carried out. Each drop also takes this object off the row's
// listener list, so no row keeps a pointer to a destroyed slot.
Fx::~Fx()
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelPendingUpdate();
    // The video object is the only listener there is; it is forgotten, never called again.
    listeners.clear();
    dropSessionRow();
    dropColumnRow();
    dropPackRow();
    // Retired rows normally wait for the next update, but none will run for an object being
    // destroyed, so they are deleted here.
    retiredRows.clear();
}

void Fx::setIdentity (int family, int instance, const juce::String& familyName)
{
    familyByte = family;
    // Only the low byte is kept, because the control address carries the instance in eight bits.
    instanceByte = instance & 0xFF;
    setControlIdentity (control::ControlFamily (static_cast<std::uint8_t> (familyByte)),
                        control::ControlInstance (static_cast<std::uint8_t> (instanceByte)), familyName);
}

void Fx::registerControls()
{
    // The order matters: the controls are registered under the identity set first, and enrol comes
    // last, so the centre and the mapper are handed an object whose controls already exist. Slot
    // 3, for example, registers as family 31, instance 4.
    JUCE_ASSERT_MESSAGE_THREAD
    setIdentity (slotFamily, slotIndex + 1, "Fx");
    registerSlotControls();
    enrol();
}

void Fx::registerSlotControls()
{
    const auto add = [this] (control::Control* made, int number, const juce::String& name, const juce::String& shown) {
        registerControl (made, control::ControlNumber (static_cast<std::uint16_t> (number)), name, shown, control::InOut, false);
    };
    add (new control::IntegerMethodValueControl<Fx> (*this, &Fx::getEffectKind, &Fx::selectEffect), selectFxControl, "SelectFxControl",
         "selectFxControl");
    add (new control::LogicMethodValueControl<Fx> (*this, &Fx::isOn, &Fx::setOn), onOffControl, "OnOffControl", "onOffControl");
    add (new control::LogicMethodValueControl<Fx> (*this, &Fx::isLocked, &Fx::setLocked), lockControl, "LockControl", "lockControl");
    add (new control::NormalMethodValueControl<Fx> (*this, &Fx::getX, &Fx::setX), paramXControl, "ParamX", "Param X");
    add (new control::NormalMethodValueControl<Fx> (*this, &Fx::getY, &Fx::setY), paramYControl, "ParamY", "param Y");
    add (new control::LogicMethodValueControl<Fx> (*this, &Fx::isRollOn, &Fx::setRollOn), rollOnOffControl, "RollOnOff", "Roll On/Off");
    // The length is in beats up to 2: a Real control that says so, so nothing clamps it to
    // 0..1 on its way, and a knob's Normal value spans 0..2 beats.
    registerControl (new control::RealMethodValueControl<Fx> (*this, &Fx::getRollLength, &Fx::setRollLength),
                     control::ControlNumber (rollLengthControl), "RollLength", "Roll Length", control::InOut, false, 0.0, maxRollLength);
    // A member function pointer cannot carry an index, so each toggle gets its own instantiation.
    // The template argument and the offset from firstRollToggleControl must stay equal, and both
    // follow the order of rollToggleLengths: index 2 is control 10 and 0.25 beats.
    add (new control::LogicMethodValueControl<Fx> (*this, &Fx::getRollToggleControl<0>, &Fx::setRollToggleControl<0>),
         firstRollToggleControl, "ToggleRollOnesixteenth", "Toggle Roll Onesixteenth");
    add (new control::LogicMethodValueControl<Fx> (*this, &Fx::getRollToggleControl<1>, &Fx::setRollToggleControl<1>),
         firstRollToggleControl + 1, "ToggleRollOneeighth", "Toggle Roll Oneeighth");
    add (new control::LogicMethodValueControl<Fx> (*this, &Fx::getRollToggleControl<2>, &Fx::setRollToggleControl<2>),
         firstRollToggleControl + 2, "ToggleRollOnequarter", "Toggle Roll Onequarter");
    add (new control::LogicMethodValueControl<Fx> (*this, &Fx::getRollToggleControl<3>, &Fx::setRollToggleControl<3>),
         firstRollToggleControl + 3, "ToggleRollOnehalf", "Toggle Roll Onehalf");
    add (new control::LogicMethodValueControl<Fx> (*this, &Fx::getRollToggleControl<4>, &Fx::setRollToggleControl<4>),
         firstRollToggleControl + 4, "ToggleRollOne", "Toggle Roll One");
    add (new control::LogicMethodValueControl<Fx> (*this, &Fx::getRollToggleControl<5>, &Fx::setRollToggleControl<5>),
         firstRollToggleControl + 5, "ToggleRollTwo", "Toggle Roll Two");
}

void Fx::enrol()
{
    // Without a control centre the slot is still added to the mapper; asking for the centre here
    // never creates one.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    deviceMapper.addControlled (*this, static_cast<std::uint8_t> (familyByte), static_cast<std::uint8_t> (instanceByte));
}

void Fx::setMiniFx (vorx::MiniFx* effect)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (effect != nullptr)
    {
        // The mini effect is set up and its X and Y are copied before the pointer is published
        // below. A control thread that loads a non-null miniFx therefore finds the period set and
        // held values that belong to this effect.
        effect->setPeriod (2.0, true, false);
        effect->setPowerQuantizeIndex (Session::noQuantizeIndex);
        heldX.store (effect->getXValue());
        heldY.store (effect->getYValue());
    }
    miniFx.store (effect);
}

bool Fx::onMessageThread()
{
    // A test that renders on the message thread marks it real-time for the block.
    return ! core::isRealtimeThread() && juce::MessageManager::existsAndIsCurrentThread();
}

//==============================================================================
void Fx::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void Fx::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

// Walking down by index lets the list shrink during a call. If the listener at 2 removes itself,
// index 1 is still the next one due. If the call at 3 leaves only two entries, index 2 fails the
// size check and is passed over.
template <typename Function>
void Fx::forEachListener (Function&& f)
{
    // Last added first; a listener may remove itself (or another) during its call.
    for (auto i = static_cast<int> (listeners.size()); --i >= 0;)
        if (i < static_cast<int> (listeners.size()))
            f (*listeners[static_cast<std::size_t> (i)]);
}

// Builds the address from the slot's own identity, then repeats the value under the focused family
// when this slot has the focus. The slotIndex check keeps an object built with -1 from posting the
// second state.
void Fx::postState (int number, const control::ControlValue& value)
{
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr)
        return;
    const auto address = [number] (int family, int instance) {
        return control::ControlAddress (control::ControlFamily (static_cast<std::uint8_t> (family)),
                                        control::ControlInstance (static_cast<std::uint8_t> (instance)), control::ControlSubIndex (0),
                                        control::ControlNumber (static_cast<std::uint16_t> (number)));
    };
    centre->postControlState (control::ControlState (address (familyByte, instanceByte), value));
    // Controllers mapped to the focused effect see the focused slot's changes too.
    if (slotIndex >= 0 && session.isFocusedFx (slotIndex))
        centre->postControlState (control::ControlState (address (focusedFamily, 1), value));
}

//==============================================================================
// Controls

void Fx::selectEffect (std::int32_t kind)
{
    if (auto* effect = miniFx.load())
        effect->selectEffect (kind);
    // The kind is read back and not copied from the argument, so the posted state is what the mini
    // effect reports, or 0 when there is none.
    postState (selectFxControl, control::ControlValue::integer (getEffectKind()));
    callOnMessageThread (kindCall);
}

std::int32_t Fx::getEffectKind() const
{
    const auto* effect = miniFx.load();
    return effect != nullptr ? effect->getSelectedIndex() : 0;
}

void Fx::setOn (bool on)
{
    // The lock overrides a request to switch off: setOn (false) while locked becomes true. If the
    // effect is already on, the check below then returns without posting anything or calling the
    // listeners.
    const bool value = on || locked.load();
    auto* effect = miniFx.load();
    if (effect == nullptr || effect->isPowerOn() == value)
        return;
    effect->setPower (value, false);
    postState (onOffControl, control::ControlValue::logic (value));
    callOnMessageThread (onOffCall);
}

bool Fx::isOn() const
{
    const auto* effect = miniFx.load();
    return effect != nullptr && effect->isPowerOn();
}

void Fx::setLocked (bool shouldBeLocked)
{
    // The exchange both detects a repeated request and makes the new lock visible before setOn
    // runs. Unlocking depends on that order: setOn (false) combines its argument with the lock, so
    // with the old flag still set the effect would stay on.
    if (locked.exchange (shouldBeLocked) == shouldBeLocked)
        return;
    setOn (shouldBeLocked);
    postState (lockControl, control::ControlValue::logic (shouldBeLocked));
    callOnMessageThread (lockCall);
}

// While the mini effect switches to a new effect (from the next block on), it keeps X and Y
// back and takes them once the new effect is heard. The slot answers, posts and stores the
// values it was given, which the mini effect holds then: reading the mini effect's own
// values in that moment would show and store the old ones (a pack load selects the effect
// and sets X and Y at once).
void Fx::setX (double x)
{
    auto* effect = miniFx.load();
    if (effect != nullptr)
        effect->setXValue (x);
    // The given value is held only when there is a mini effect to take it; otherwise 0 is stored,
    // which is also what getX answers and what gets posted.
    heldX.store (effect != nullptr ? x : 0.0);
    postState (paramXControl, control::ControlValue::normal (getX()));
    callOnMessageThread (xCall);
}

double Fx::getX() const
{
    // The pointer is tested as well because setMiniFx (nullptr) leaves heldX as it was; without
    // the test an old value would still be read.
    return miniFx.load() != nullptr ? heldX.load() : 0.0;
}

void Fx::setY (double y)
{
    auto* effect = miniFx.load();
    if (effect != nullptr)
        effect->setYValue (y);
    heldY.store (effect != nullptr ? y : 0.0);
    postState (paramYControl, control::ControlValue::normal (getY()));
    callOnMessageThread (yCall);
}

double Fx::getY() const
{
    return miniFx.load() != nullptr ? heldY.load() : 0.0;
}

void Fx::setRollOn (bool on)
{
    // The lock covers the flag, the length and applyRoll together, so two control threads cannot
    // hand their rolls to the session in a different order from the one in which they stored them.
    const std::lock_guard<std::mutex> hold (rollLock);
    if (rollOn.load() == on)
        return;
    rollOn.store (on);
    if (! on)
        rollLength.store (0.0);
    applyRoll();
}

void Fx::setRollLength (double beats)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused along with
    // 0, negative lengths and anything above 2. Exactly 2.0 is accepted.
    if (! (beats > 0.0 && beats <= maxRollLength))
        return;
    const std::lock_guard<std::mutex> hold (rollLock);
    if (std::abs (beats - rollLength.load()) <= lengthTolerance)
        return;
    rollLength.store (beats);
    applyRoll();
}

void Fx::setRollToggle (int index, bool on)
{
    if (index < 0 || index >= static_cast<int> (rollToggleLengths.size()))
        return;
    const double fraction = rollToggleLengths[static_cast<std::size_t> (index)];
    // Pressing 1/4 gives 0.25 and releasing it gives 0. Releasing index 1 leaves 0.125 stored, yet
    // the roll still stops, because applyRoll sends 0 whenever the flag is off.
    const double length = on || index == keptRollToggle ? fraction : 0.0;
    const std::lock_guard<std::mutex> hold (rollLock);
    // A changed flag always leads to a store and an apply. With the flag unchanged, only a new
    // length does: pressing 1/2 while 1/4 is held keeps the roll on and moves the length from 0.25
    // to 0.5.
    if (rollOn.load() != on)
        rollOn.store (on);
    else if (std::abs (rollLength.load() - length) <= lengthTolerance)
        return;
    rollLength.store (length);
    applyRoll();
}

bool Fx::isRollToggleOn (int index) const noexcept
{
    if (index < 0 || index >= static_cast<int> (rollToggleLengths.size()))
        return false;
    // Only the length is compared, not the on flag. A length of 0.1255 lights the 1/8 toggle, and
    // so does the 0.125 kept after its release.
    return std::abs (rollLength.load() - rollToggleLengths[static_cast<std::size_t> (index)]) <= rollToggleTolerance;
}

// The caller must hold rollLock. An object with slot index -1 has no chain of its own, so nothing
// is sent for it.
void Fx::applyRoll()
{
    if (slotIndex >= 0)
        session.setFxRoll (slotIndex, rollOn.load() ? rollLength.load() : 0.0);
}

//==============================================================================
// Message-thread work

void Fx::callOnMessageThread (PendingCall call)
{
    if (onMessageThread())
    {
        carryOut (call);
        return;
    }
    // Control thread or a row statement's thread to the message thread: the bit waits in
    // the atomic; the update takes every bit with one exchange and reads the values current
    // then, so none is lost or carried out twice.
    pendingCalls.fetch_or (call);
    triggerAsyncUpdate();
}

void Fx::handleAsyncUpdate()
{
    const auto calls = pendingCalls.exchange (0);
    // Setting changes are carried out before reloads, so a value a control thread has just set is
    // written to the row and to rowSettings before the reload compares the two. Several changes of
    // one setting between updates collapse into a single call with the latest value.
    for (const auto call : { kindCall, onOffCall, lockCall, xCall, yCall, columnReloadCall, packReloadCall, sessionReloadCall,
                             sessionRemovedCall })
        if ((calls & call) != 0)
            carryOut (call);
    // This also runs when no bit was set, since retireRow triggers the update just to reach this
    // line.
    retiredRows.clear();
}

void Fx::carryOut (PendingCall call)
{
    switch (call)
    {
        case kindCall:
        {
            if (session.isFocusedFx (slotIndex))
                if (auto* focused = session.getFocusedEffectSlot())
                    focused->updateNamesSelection();
            writeEffectId();
            const int kind = getEffectKind();
            forEachListener ([this, kind] (Listener& l) { l.effectKindChanged (slotIndex, kind); });
            break;
        }
        // Power is not one of the row settings, so nothing is written here; of the on state, only
        // the lock is stored.
        case onOffCall:
        {
            const bool on = isOn();
            forEachListener ([this, on] (Listener& l) { l.onOffChanged (slotIndex, on); });
            break;
        }
        case lockCall: writeLock(); break;
        case xCall:
        {
            writeX();
            const double x = getX();
            forEachListener ([this, x] (Listener& l) { l.xChanged (slotIndex, x); });
            break;
        }
        case yCall:
        {
            writeY();
            const double y = getY();
            forEachListener ([this, y] (Listener& l) { l.yChanged (slotIndex, y); });
            break;
        }
        // The row may have been dropped between the notification and this update, hence the null
        // check. The bit does not name a row, so whichever one is held now is read again, and only
        // settings that differ from rowSettings are applied.
        case columnReloadCall:
            if (columnRow != nullptr)
                attachColumnRow (columnRow->getItem(), true);
            break;
        case packReloadCall:
            if (packRow != nullptr)
                attachPackRowItem (packRow->getItem(), true);
            break;
        case sessionReloadCall:
            if (sessionRow != nullptr)
                sessionRowChanged();
            break;
        case sessionRemovedCall:
            if (sessionRow != nullptr)
                sessionRowRemoved();
            break;
    }
}

// Without a mini effect the slot holds no setting of its own: the rows keep theirs.
void Fx::writeEffectId()
{
    if ((columnRow == nullptr && sessionRow == nullptr) || miniFx.load() == nullptr)
        return;
    const int kind = getEffectKind();
    const auto id = effectIdOfKind (kind);
    // A kind whose name cannot be found (no kind list yet) is not stored as "no effect".
    if (kind >= 0 && id < 0)
        return;
    // Noted before the rows are written, so that when the save comes back as a reload,
    // applyRowSettings finds no difference. The other write functions keep the same order.
    rowSettings.effectId = id;
    if (columnRow != nullptr)
        columnRow->setEffectId (id, true);
    if (sessionRow != nullptr)
        sessionRow->setEffectId (id, true);
}

void Fx::writeX()
{
    if (miniFx.load() == nullptr)
        return;
    const double x = getX();
    rowSettings.x = x;
    if (columnRow != nullptr)
        columnRow->setEffectXParam (x, true);
    if (sessionRow != nullptr)
        sessionRow->setEffectXParam (x, true);
}

void Fx::writeY()
{
    if (miniFx.load() == nullptr)
        return;
    const double y = getY();
    rowSettings.y = y;
    if (columnRow != nullptr)
        columnRow->setEffectYParam (y, true);
    if (sessionRow != nullptr)
        sessionRow->setEffectYParam (y, true);
}

void Fx::writeLock()
{
    if (miniFx.load() == nullptr)
        return;
    const bool lock = locked.load();
    rowSettings.lock = lock;
    if (columnRow != nullptr)
        columnRow->setEffectLockParam (lock, true);
    if (sessionRow != nullptr)
        sessionRow->setEffectLockParam (lock, true);
}

//==============================================================================
// Effect ids

std::vector<juce::String> Fx::getKindNames() const
{
    std::vector<juce::String> kinds;
    auto* first = session.getEffectSlot (1);
    auto* effect = first != nullptr ? first->getMiniFx() : nullptr;
    if (effect == nullptr)
        return kinds;
    std::vector<std::pair<juce::String, bool>> names;
    effect->getEffectNames (names);
    // The enabled flag is ignored on purpose of position: a kind is an index into this list, so
    // leaving out a disabled name would shift every kind after it.
    for (auto& [name, enabled] : names)
        kinds.push_back (name);
    return kinds;
}

std::int64_t Fx::effectIdOfKind (int kind) const
{
    if (kind < 0)
        return -1;
    const auto kinds = getKindNames();
    // A kind beyond the end of the list gets an empty name and so ends as -1, like a missing
    // collection.
    const auto name = static_cast<std::size_t> (kind) < kinds.size() ? kinds[static_cast<std::size_t> (kind)] : juce::String();
    auto* collection = samples::Collection::getInstanceWithoutCreating();
    if (name.isEmpty() || collection == nullptr)
        return -1;
    return collection->getEffectId (name);
}

int Fx::kindOfEffectId (std::int64_t effectId) const
{
    auto* collection = samples::Collection::getInstanceWithoutCreating();
    if (effectId < 0 || collection == nullptr)
        return -1;
    const auto name = collection->getEffectName (effectId);
    if (name.isEmpty())
        return -1;
    // The database keeps effect names in upper case; the kind list gives them so too.
    const auto kinds = getKindNames();
    for (std::size_t k = 0; k < kinds.size(); ++k)
        if (kinds[k].equalsIgnoreCase (name))
            return static_cast<int> (k);
    // The two failure values differ in effect: -1 makes applyRowSettings leave the current effect
    // alone, while 0 makes it select the first kind.
    return 0;
}

//==============================================================================
// Rows

bool Fx::attachRow (const samples::Database::ItemPtr& item)
{
    // The item's table decides which kind of row is taken. Anything else, null included, lets go
    // of all three rows but leaves the mini effect's settings as they are.
    JUCE_ASSERT_MESSAGE_THREAD
    if (item != nullptr && item->getTable() == samples::SamplePackColumn::tableName)
    {
        attachColumnRow (item, false);
        return true;
    }
    if (item != nullptr && item->getTable() == samples::SamplePack::tableName)
    {
        attachPackRowItem (item, false);
        return true;
    }
    dropSessionRow();
    dropColumnRow();
    dropPackRow();
    return false;
}

void Fx::attachPackRow (const samples::Database::ItemPtr& row)
{
    attachRow (row);
}

void Fx::applyRowSettings (const RowSettings& stored, bool onlyChanged)
{
    // rowSettings is replaced first because the setters below write into it when their work runs
    // at once; the old values survive in last. If the row held X 0.2 and now holds 0.5 with the
    // rest equal, only setX (0.5) runs, and a lock changed meanwhile by a control thread is
    // untouched.
    const auto last = std::exchange (rowSettings, stored);
    const auto differs = [] (double a, double b) { return std::abs (a - b) > samples::CollectionGenericElement::doubleTolerance; };
    if (! onlyChanged || stored.effectId != last.effectId)
    {
        const int kind = kindOfEffectId (stored.effectId);
        if (kind >= 0)
            selectEffect (kind);
    }
    if (! onlyChanged || differs (stored.x, last.x))
        setX (stored.x);
    if (! onlyChanged || differs (stored.y, last.y))
        setY (stored.y);
    if (! onlyChanged || stored.lock != last.lock)
        setLocked (stored.lock);
}

void Fx::attachColumnRow (const samples::Database::ItemPtr& item, bool reload)
{
    if (item == nullptr)
        return;
    // A row with the id already held keeps its object and listener registration. Its settings are
    // still applied, all of them unless this is a reload.
    const bool fresh = columnRow == nullptr || columnRow->getId() != item->getId();
    if (fresh)
    {
        dropColumnRow();
        columnRow = std::make_unique<samples::SamplePackColumn> (item);
        columnRow->addListener (this);
        columnRowSeen.store (columnRow.get());
    }
    // Read into locals first: applying one setting writes the row (unchanged values are
    // not written), which must not change what the next setting reads.
    const RowSettings stored { columnRow->getEffectId(), columnRow->getEffectXParam(), columnRow->getEffectYParam(),
                               columnRow->getEffectLockParam() };
    // After a change of row, rowSettings still describes the previous one, so comparing against it
    // would skip settings that happen to match; a fresh row is therefore applied in full.
    applyRowSettings (stored, reload && ! fresh);
}

void Fx::attachPackRowItem (const samples::Database::ItemPtr& item, bool reload)
{
    if (item == nullptr)
        return;
    if (packRow == nullptr || packRow->getId() != item->getId())
    {
        dropPackRow();
        packRow = std::make_unique<samples::SamplePack> (item);
        packRow->addListener (this);
        packRowSeen.store (packRow.get());
    }
    // Must follow the pack row's creation, since it asks packRow for the default session. When no
    // session row results, the slot keeps its current settings.
    const bool freshSession = followDefaultSession();
    if (sessionRow == nullptr)
        return;
    const RowSettings stored { sessionRow->getEffectId(), sessionRow->getEffectXParam(), sessionRow->getEffectYParam(),
                               sessionRow->getEffectLockParam() };
    // Attaching a pack applies every setting, even if its session was already held. On a reload, a
    // session that is still the default applies only its changes, and a newly taken one applies
    // everything.
    applyRowSettings (stored, reload && ! freshSession);
}

bool Fx::followDefaultSession()
{
    // A pack without a default session makes its first one the default when asked.
    const auto defaultId = packRow->getDefaultSessionId();
    // Asked after the id, because that request may itself give the pack a default. Swapping the
    // two could report none for a pack that has just received one.
    const bool hasDefault = packRow->hasDefaultSession();
    if (sessionRow != nullptr && sessionRow->getId() == defaultId)
        return false;
    dropSessionRow();
    if (! hasDefault)
        return false;
    auto* collection = samples::Collection::getInstanceWithoutCreating();
    auto* database = collection != nullptr ? collection->getDatabase() : nullptr;
    if (database == nullptr)
        return false;
    auto sessionItem = database->getItem (samples::SampleSession::tableName, defaultId);
    if (sessionItem == nullptr)
        return false;
    sessionRow = std::make_unique<samples::SampleSession> (sessionItem);
    sessionRow->addListener (this);
    // Published last, once the row is built and listened to; other threads only compare this
    // address.
    sessionRowSeen.store (sessionRow.get());
    return true;
}

std::int64_t Fx::getSessionRowId() const
{
    return sessionRow != nullptr ? sessionRow->getId() : -1;
}

template <typename Row>
void Fx::retireRow (std::unique_ptr<Row>& row)
{
    // The move leaves the caller's member null, so the row counts as dropped at once while its
    // object lives on until the update.
    retiredRows.push_back (std::move (row));
    triggerAsyncUpdate();
}

void Fx::dropSessionRow()
{
    // Cleared before the row is let go, so a notification on another thread stops matching it. The
    // same order is kept for the column and pack rows.
    sessionRowSeen.store (nullptr);
    if (sessionRow == nullptr)
        return;
    sessionRow->removeListener (this);
    retireRow (sessionRow);
}

void Fx::dropColumnRow()
{
    columnRowSeen.store (nullptr);
    if (columnRow == nullptr)
        return;
    columnRow->removeListener (this);
    retireRow (columnRow);
}

void Fx::dropPackRow()
{
    packRowSeen.store (nullptr);
    if (packRow == nullptr)
        return;
    packRow->removeListener (this);
    retireRow (packRow);
}

void Fx::releaseColumnRow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    dropColumnRow();
}

void Fx::reattachPack()
{
    if (packRow == nullptr)
        return;
    // The item is fetched first because dropPackRow empties packRow. The session row is not
    // dropped here, so followDefaultSession can keep it if its id is still the default.
    const auto item = packRow->getItem();
    dropPackRow();
    attachPackRowItem (item, true);
}

void Fx::sessionRowChanged()
{
    // A session that is no longer the default is dropped before the pack is asked again. One that
    // still is stays held, and only its changed settings are applied.
    if (sessionRow != nullptr && ! sessionRow->isDefault())
        dropSessionRow();
    reattachPack();
}

void Fx::sessionRowRemoved()
{
    // Dropped first, so that followDefaultSession cannot match the removed session by its id and
    // keep it.
    dropSessionRow();
    reattachPack();
}

void Fx::elementReloaded (samples::CollectionGenericElement* element)
{
    if (onMessageThread())
    {
        if (columnRow != nullptr && element == columnRow.get())
            attachColumnRow (columnRow->getItem(), true);
        else if (packRow != nullptr && element == packRow.get())
            attachPackRowItem (packRow->getItem(), true);
        else if (sessionRow != nullptr && element == sessionRow.get())
            sessionRowChanged();
        return;
    }
    // The statement's thread (an import or pack job): the rows are the message thread's, so
    // only the address is compared here and the row is read again there.
    if (element == columnRowSeen.load())
        callOnMessageThread (columnReloadCall);
    else if (element == packRowSeen.load())
        callOnMessageThread (packReloadCall);
    else if (element == sessionRowSeen.load())
        callOnMessageThread (sessionReloadCall);
}

void Fx::elementRemoved (samples::CollectionGenericElement* element)
{
    if (onMessageThread())
    {
        // Only the session row's removal is acted on, since the pack can then supply another
        // default; removal of a column or pack row is ignored here.
        if (sessionRow != nullptr && element == sessionRow.get())
            sessionRowRemoved();
        return;
    }
    if (element == sessionRowSeen.load())
        callOnMessageThread (sessionRemovedCall);
}
} // namespace quelbrane_engine
