/*
 * Connects a MIDI controller's events and the edits of its mappings to the mapping circuit, which
 * does the matching and the storing. An event arrives on a pin or through a direct call, is tested
 * for being a MIDI event where needed and runs in the circuit under the circuit lock. The methods
 * ending in "Locked" take no lock themselves and count on their caller holding it. Work that must
 * not happen under the lock, deleting removed circuits and telling listeners, is left to
 * `circuitLockReleased` or done after the locked block.
 */
#include "midi/devices/MidiEventMappingSet.h"

#include "control/centre/ControlCenter.h"
#include "midi/devices/MidiOutMappingSet.h"

namespace midi
{
namespace midi_event_mapping_set
{
using Lock = mapping::CircuitLock::ScopedLockType;

// Null for a null pointer as well as for an event of another kind, so callers make one test and
// then do nothing or answer false.
const MidiEvent* asMidiEvent (const control::Event* event)
{
    return dynamic_cast<const MidiEvent*> (event);
}
} // namespace midi_event_mapping_set

using midi_event_mapping_set::asMidiEvent;
using midi_event_mapping_set::Lock;

MidiEventMappingSet::MidiEventMappingSet (control::ControlCenter& centre)
    : EventMappingSet (centre),
      input (new MidiEventPin (this)),
      inputModifiersOnly (new MidiEventPin (this)),
      noTakeOver (new mapping::TriggerPin (this)),
      allTakeOver (new mapping::TriggerPin (this)),
      circuit (&EventMappingSet::sendCommand, &MidiEventMappingSet::resetTakeOver, this),
      presetRegistry (&MidiPresetRegistry::getInstance())
{
    addInputPin ("input", input, input->defaultString());
    addInputPin ("inputModifiersOnly", inputModifiersOnly, inputModifiersOnly->defaultString());
    addInputPin ("noTakeOver", noTakeOver, noTakeOver->defaultString());
    addInputPin ("allTakeOver", allTakeOver, allTakeOver->defaultString());
    circuit.setCircuitLock (getCircuitLockRef());
    // Comes last: from here on `midiPresetRegistered` can be called on whichever thread registers
    // a preset, and it uses the circuit and its lock.
    presetRegistry->addListener (this);
}

MidiEventMappingSet::~MidiEventMappingSet()
{
    // If this thread still held the lock, `released` would be destroyed under it, and a timed
    // chip's destructor could wait for ever for a timer call that wants the lock.
    jassert (! getCircuitLock().isHeldByCurrentThread());
    // The registry may have gone first at shutdown; a new one never knew this set.
    if (MidiPresetRegistry::getInstanceWithoutCreating() == presetRegistry)
        presetRegistry->removeListener (this);

    MidiMappingCircuit::Retired released;
    {
        const Lock lock (getCircuitLock());
        // Clearing comes before `takeRetired`, so that the circuits it removes are among those
        // carried out of the locked block.
        circuit.clear();
        released = circuit.takeRetired();
    }
    // The circuits go here, after the lock: see circuitLockReleased.
}

void MidiEventMappingSet::circuitLockReleased()
{
    // Removed circuits are deleted only once this thread holds the lock no more: a
    // timed chip's destructor waits for its timer call under way, and that call
    // waits for the lock. Held from further out (an event delivered under it), they
    // wait for the next operation.
    if (getCircuitLock().isHeldByCurrentThread())
        return;

    MidiMappingCircuit::Retired released;
    bool changed = false;
    {
        const Lock lock (getCircuitLock());
        released = circuit.takeRetired();
        // Read and reset under the lock, so a change is reported once and one flagged later is
        // left for the next release.
        changed = std::exchange (changedUnderLock, false);
    }
    // The flag is already down and the lock free, so a listener may change the set again and raise
    // the flag afresh.
    if (changed)
        notifyMappingsChanged();
}

// `set` is the `this` pointer that the constructor gave the circuit along with this function.
void MidiEventMappingSet::resetTakeOver (const control::ControlAddress& address, void* set)
{
    static_cast<MidiEventMappingSet*> (set)->getControlCenter().resetTakeOverState (address);
}

//==============================================================================
void MidiEventMappingSet::inputChanged (mapping::ChipPin* pin)
{
    if (pin == input || pin == inputModifiersOnly)
    {
        // The pin's event is read under the lock: the thread that set it holds the
        // lock, or another thread could set it again while it is copied.
        const OperationLock lock (*this);
        const auto event = static_cast<MidiEventPin*> (pin)->getEvent();
        circuit.processEvent (event, pin == inputModifiersOnly);
    }
    else if (pin == noTakeOver || pin == allTakeOver)
    {
        // Neither trigger's value is read: the pin that reports is enough to pick the mode, true
        // for `allTakeOver` and false for `noTakeOver`.
        setTakeOverMode (pin == allTakeOver);
    }
}

// Has the effect of setting "inputModifiersOnly" but leaves that pin's held event alone.
void MidiEventMappingSet::processModifierEvent (const MidiEvent& event)
{
    const OperationLock lock (*this);
    circuit.processEvent (event, true);
}

void MidiEventMappingSet::processEventLocked (const control::Event& event)
{
    if (const auto* midiEvent = asMidiEvent (&event))
        circuit.processEvent (*midiEvent, false);
}

void MidiEventMappingSet::setTakeOverMode (bool takeOver)
{
    {
        // The inner block ends the lock before listeners are told. They are told even if no
        // mapping had to switch.
        const OperationLock lock (*this);
        circuit.setTakeOverMode (takeOver);
    }
    notifyMappingsChanged();
}

std::vector<MidiPair> MidiEventMappingSet::getPairsToApply()
{
    const OperationLock lock (*this);
    return circuit.getPairTable().getPairsToApply();
}

void MidiEventMappingSet::applyPairTable (MidiPairTarget& target)
{
    // The target gets a copy of the table, so an edit made after the lock is released reaches it
    // only with the next call.
    MidiPairTable table;
    {
        const OperationLock lock (*this);
        table = circuit.getPairTable();
    }
    table.applyTo (target);
}

MirrorList MidiEventMappingSet::getMirrorList()
{
    const OperationLock lock (*this);
    return circuit.getMirrorList();
}

// The result is a snapshot: another thread may change the set before the caller uses it. The same
// holds for the two getters below.
int MidiEventMappingSet::getNumMappings()
{
    const OperationLock lock (*this);
    return circuit.getNumMappings();
}

int MidiEventMappingSet::getNumWaitingMappings()
{
    const OperationLock lock (*this);
    return circuit.getNumWaitingMappings();
}

int32_t MidiEventMappingSet::getLastMappingId()
{
    const OperationLock lock (*this);
    return circuit.getLastMappingId();
}

// Only the preset's name is handed on. A preset that no waiting mapping asks for leaves `added`
// false, and listeners hear nothing.
void MidiEventMappingSet::midiPresetRegistered (mapping::MappingPreset& preset)
{
    bool added = false;
    {
        const OperationLock lock (*this);
        added = circuit.resolvePreset (preset.getName());
    }
    if (added)
        notifyMappingsChanged();
}

//==============================================================================
juce::String MidiEventMappingSet::getName() const
{
    return "midiMappings";
}

void MidiEventMappingSet::decorateMappingButton (juce::Button&)
{
}

bool MidiEventMappingSet::isUnresolvedTarget (const control::EventMapping& mapping)
{
    // Tested first, because a mapping without commands has no first command to look up below.
    if (mapping.getNumCommands() == 0)
        return true;
    control::ControlDescription description;
    // A modifier target counts as resolved without being looked up in the centre. The description
    // is needed only for the call and is then dropped.
    return ! mapping.targetsModifier() && ! getControlCenter().findControlDescription (mapping.getFirstCommand().getAddress(), description);
}

// The pointer is used later by `getEventMappingLocked`, so it must be replaced or set to null
// before the output set is deleted.
void MidiEventMappingSet::setOutputMappingSet (control::OutputMappingSet* outputSet)
{
    const OperationLock lock (*this);
    outputMappingSet = outputSet;
}

bool MidiEventMappingSet::hasExtraEvents() const
{
    // The plain lock is enough, as nothing is removed or flagged here that would need work after
    // the release.
    const Lock lock (getCircuitLock());
    return ! circuit.getSharedKeys().empty();
}

control::EventMappingSet::EventList MidiEventMappingSet::getExtraEvents() const
{
    const Lock lock (getCircuitLock());
    EventList events;
    // Each event is built new from its key and owned by the list, so the result stays valid when
    // the mappings change later.
    for (const auto key : circuit.getSharedKeys())
        events.push_back (std::make_unique<MidiEvent> (key));
    return events;
}

//==============================================================================
bool MidiEventMappingSet::readXmlLocked (const juce::XmlElement& element, control::AliasTranslator& translator)
{
    return circuit.readXml (element, translator, getControlCenter());
}

std::unique_ptr<juce::XmlElement> MidiEventMappingSet::createXmlLocked (control::AliasTranslator& translator)
{
    return circuit.createXml (translator);
}

// Flags the change instead of telling listeners, since the lock is held. The flag is only raised
// here, so an earlier change not yet reported is not lost.
void MidiEventMappingSet::resolveMappingsLocked (int32_t, control::AliasTranslator& translator)
{
    // Resolved records are taken out of the waiting list, so none is retried: the
    // stamp has nothing left to mark.
    if (circuit.resolveMappings (translator, getControlCenter()))
        changedUnderLock = true;
}

void MidiEventMappingSet::clearLocked()
{
    // The removed circuits stay with `circuit` until `circuitLockReleased` takes them out, because
    // deleting them now would happen under the lock.
    circuit.clear();
}

void MidiEventMappingSet::addMappingLocked (const control::EventMapping& mapping, const mapping::PresetInstance& preset, int32_t position)
{
    // The circuit takes the position before the preset, the reverse of this method's order.
    circuit.addMapping (mapping, position, preset);
}

// A mapping that is not found at the position is ignored without a report to the caller.
void MidiEventMappingSet::removeEventLocked (const control::EventMapping& mapping, int32_t position)
{
    if (auto* found = circuit.findMapping (mapping, position))
        circuit.removeMapping (found->getId());
}

int MidiEventMappingSet::getNumEventsLocked (const control::EventMapping& mapping)
{
    return circuit.getNumMappings (mapping);
}

bool MidiEventMappingSet::getEventMappingLocked (const control::EventMapping& mapping, int32_t position, control::EventMapping& result)
{
    // Cleared before the search, so a caller that ignores a false return does not go on with an
    // old mapping.
    result.clear();
    auto* found = circuit.findMapping (mapping, position);
    if (found == nullptr)
        return false;
    // The feedback mark below is set on the caller's copy, not on the stored mapping. Without a
    // MIDI output set, or without an event, the copy keeps the mark as stored.
    result = found->getEventMapping();
    // Editors show whether the controller answers the assignment by itself.
    if (auto* output = dynamic_cast<MidiOutMappingSet*> (outputMappingSet); output != nullptr && result.getEvent() != nullptr)
        result.setFeedback (output->hasMirror (result.getFirstCommand().getAddress(), *result.getEvent()));
    return true;
}

bool MidiEventMappingSet::drivesModifierLocked (const control::Event& event)
{
    const auto* midiEvent = asMidiEvent (&event);
    return midiEvent != nullptr && circuit.isEventMappedToModifier (*midiEvent);
}

void MidiEventMappingSet::removeAllOfLocked (const control::Event& event)
{
    if (const auto* midiEvent = asMidiEvent (&event))
        circuit.removeMappingsOfEvent (*midiEvent);
}

void MidiEventMappingSet::setPresetLocked (const control::EventMapping& mapping, int32_t position, const mapping::PresetInstance& preset)
{
    if (auto* found = circuit.findMapping (mapping, position))
        circuit.setMappingPreset (*found, preset);
}

bool MidiEventMappingSet::getPresetLocked (const control::EventMapping& mapping, int32_t position, mapping::PresetInstance& preset)
{
    auto* found = circuit.findMapping (mapping, position);
    // On a miss `preset` keeps what the caller had in it, unlike the result of
    // `getEventMappingLocked`, which is cleared.
    if (found == nullptr)
        return false;
    preset = found->getPresetInstance();
    return true;
}

bool MidiEventMappingSet::findMappingsLocked (const control::Event& event, std::vector<control::EventMapping>& mappings,
                                              std::vector<int32_t>& positions)
{
    // For an event of another kind the answer is false and both lists stay untouched.
    const auto* midiEvent = asMidiEvent (&event);
    return midiEvent != nullptr && circuit.findMappingsOfEvent (*midiEvent, mappings, positions);
}

void MidiEventMappingSet::setEventNameLocked (const control::EventMapping& mapping, int32_t position, const juce::String& name)
{
    auto* found = circuit.findMapping (mapping, position);
    // Setting the name a mapping already has ends here, so it does not make listeners act on a
    // change that is none.
    if (found == nullptr || found->getName() == name)
        return;
    found->setName (name);
    // The name is part of the stored mapping (learn mode names a mapping after
    // adding it); listeners hear of it once the lock is released.
    changedUnderLock = true;
}

juce::String MidiEventMappingSet::getEventNameLocked (const control::EventMapping& mapping, int32_t position)
{
    auto* found = circuit.findMapping (mapping, position);
    // An empty string stands for a missing mapping as well as for one without a name; callers
    // cannot tell the two apart.
    return found != nullptr ? found->getName() : juce::String();
}
} // namespace midi
