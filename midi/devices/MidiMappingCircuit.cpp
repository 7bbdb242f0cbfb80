/*
 * Files each mapping under its event keys, its command list and its id, and runs incoming events
 * through the mappings found by key. Adding and removing must change all these tables together,
 * since lookups go from key or target to id and then to the mapping without a check. Commands from
 * the circuits come back through deliver, which passes them to the owner's callback. Removed
 * mappings and replaced circuits move to the retired lists, and the busy count keeps them there
 * until no event run or delivery is on the stack.
 */
#include "midi/devices/MidiMappingCircuit.h"

#include <algorithm>

namespace midi
{
namespace midi_mapping_circuit
{
/** The low 20 bits of an event key name the controller element; the bits above
    hold the modifier state. */
constexpr int32_t elementMask = 0xFFFFF;

/** Counts a delivery or an event run for as long as it is on the stack. */
struct BusyScope
{
    explicit BusyScope (int& counter) : busy (counter) { ++busy; }
    ~BusyScope() { --busy; }
    int& busy;
};

bool allEventsAreMidi (const control::EventMapping& mapping)
{
    return std::all_of (mapping.getEvents().begin(), mapping.getEvents().end(),
                        [] (const auto& event) { return dynamic_cast<const MidiEvent*> (event.get()) != nullptr; });
}
} // namespace midi_mapping_circuit

using midi_mapping_circuit::BusyScope;

// Orders command lists by length first and compares the commands only for equal lengths, so a list
// of one command sorts before each list of two. Two targets count as the same when neither sorts
// before the other, which makes the order of the commands in a list part of the target's identity.
bool MidiMappingCircuit::TargetLess::operator() (const std::vector<control::ControlCommand>& a,
                                                 const std::vector<control::ControlCommand>& b) const
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return std::lexicographical_compare (a.begin(), a.end(), b.begin(), b.end());
}

MidiMappingCircuit::MidiMappingCircuit (CommandCallback command, UntouchedCallback untouched, void* context)
    : commandCallback (command), untouchedCallback (untouched), callbackContext (context)
{
}

// Clearing retires the mappings first, so their callbacks are gone before the second step destroys
// them. The retired lists are emptied directly, without the busy check of takeRetired, so no event
// run or delivery may be under way here.
MidiMappingCircuit::~MidiMappingCircuit()
{
    clear();
    retired = {};
}

void MidiMappingCircuit::setCircuitLock (core::Ref<mapping::CircuitLock> lock)
{
    // A null lock is ignored, so the circuits built later still get one. Mappings already added
    // keep the lock they were built with.
    if (lock != nullptr)
        circuitLock = std::move (lock);
}

void MidiMappingCircuit::clear()
{
    // Retiring takes a second reference to each mapping, so emptying the tables below destroys
    // none of them.
    for (auto& mapping : mappings)
        retire (mapping);
    mappings.clear();
    mappingsById.clear();
    keyIndex.clear();
    sharedKeys.clear();
    targetIndex.clear();
    mirrorList.clear();
    pairTable.clear();
    keptMappings.clear();
}

//==============================================================================
int32_t MidiMappingCircuit::addMapping (const control::EventMapping& target, int position, const mapping::PresetInstance& instance)
{
    // Checked before an id is drawn or a table touched, so a refused mapping leaves no trace. The
    // check on the event types is what allows the unchecked cast in updateMirror.
    if (target.getNumCommands() == 0 || instance.getPreset() == nullptr || ! midi_mapping_circuit::allEventsAreMidi (target))
        return -1;

    // The circuit keeps this object's address as its callback context, so the object must stay in
    // place while its mappings live.
    MidiMapping::Ptr mapping (new MidiMapping (target, instance, circuitLock, &MidiMappingCircuit::deliver, this));
    const auto id = ++lastMappingId;
    mapping->setId (id);
    mappings.push_back (mapping);
    mappingsById[id] = mapping.get();

    for (const auto& event : target.getEvents())
    {
        // One index entry is made per event, and removeMapping takes out one per event in turn.
        const auto key = event->getKey();
        keyIndex.emplace (key, id);
        updateSharedKey (key);
    }

    // The list is created by the first mapping of a target. With ids 4 and 7 listed, adding id 9
    // at position 1 gives 4, 9, 7, while position 2 or -1 gives 4, 7, 9.
    auto& ids = targetIndex[target.getCommands()];
    if (position < 0 || (size_t) position >= ids.size())
        ids.push_back (id);
    else
        ids.insert (ids.begin() + position, id);

    updateMirror (*mapping);
    return id;
}

void MidiMappingCircuit::removeMapping (int32_t id)
{
    const auto found = mappingsById.find (id);
    if (found == mappingsById.end())
        return;

    auto* mapping = found->second;
    const auto& eventMapping = mapping->getEventMapping();
    for (const auto& event : eventMapping.getEvents())
        mirrorList.erase (event->getKey());

    if (const auto target = targetIndex.find (eventMapping.getCommands()); target != targetIndex.end())
    {
        // Mappings behind the removed one move down a position, so a position held from before may
        // now name another mapping.
        std::erase (target->second, id);
        if (target->second.empty())
            targetIndex.erase (target);
    }

    for (const auto& event : eventMapping.getEvents())
    {
        const auto key = event->getKey();
        const auto [first, last] = keyIndex.equal_range (key);
        // Several mappings can share the key, so the entry is picked by id; erasing by key would
        // unfile the others too.
        const auto entry = std::find_if (first, last, [id] (const auto& e) { return e.second == id; });
        if (entry != last)
            keyIndex.erase (entry);
        updateSharedKey (key);
    }

    mappingsById.erase (found);
    const auto position = std::find_if (mappings.begin(), mappings.end(), [mapping] (const auto& m) { return m.get() == mapping; });
    // This reference keeps the mapping alive once the list lets go of it, until retire has taken
    // it over.
    auto removed = *position;
    mappings.erase (position);
    retire (std::move (removed));
}

// Recounts the key from keyIndex, so it must be called after the index has changed, on adding as
// well as on removing.
void MidiMappingCircuit::updateSharedKey (int32_t key)
{
    if (keyIndex.count (key) < 2)
        sharedKeys.erase (key);
    else
        sharedKeys.insert (key);
}

// Only a mapping of one event and one command whose instance has the mirror option writes an
// entry. The list holds one entry per key, so when several such mappings share a key, the last one
// written stands.
void MidiMappingCircuit::updateMirror (const MidiMapping& mapping)
{
    const auto& eventMapping = mapping.getEventMapping();
    const auto& instance = mapping.getPresetInstance();
    if (eventMapping.getNumEvents() != 1 || eventMapping.getNumCommands() != 1 || ! instance.hasMirror())
        return;

    const auto& event = static_cast<const MidiEvent&> (*eventMapping.getEvent());
    mirrorList.insert_or_assign (event.getKey(), MirrorEntry { eventMapping.getFirstCommand().getAddress(), event, instance.getMirror() });
}

//==============================================================================
MidiMapping* MidiMappingCircuit::findMapping (const control::EventMapping& target, int position) const
{
    const auto found = targetIndex.find (target.getCommands());
    if (found == targetIndex.end() || found->second.empty())
        return nullptr;

    const auto& ids = found->second;
    if (position < 0)
        return mappingsById.at (ids.back());
    return (size_t) position < ids.size() ? mappingsById.at (ids[(size_t) position]) : nullptr;
}

int MidiMappingCircuit::getNumMappings (const control::EventMapping& target) const
{
    const auto found = targetIndex.find (target.getCommands());
    return found == targetIndex.end() ? 0 : (int) found->second.size();
}

// The reverse of findMapping: the position returned here leads back to this mapping until the
// target's list changes.
int MidiMappingCircuit::findPosition (const MidiMapping& mapping) const
{
    const auto found = targetIndex.find (mapping.getEventMapping().getCommands());
    if (found == targetIndex.end())
        return -1;
    const auto& ids = found->second;
    const auto position = std::find (ids.begin(), ids.end(), mapping.getId());
    return position == ids.end() ? -1 : (int) (position - ids.begin());
}

// Appends without clearing. Entries with equal keys keep their insertion order in a multimap,
// which gives the order of adding.
void MidiMappingCircuit::collectMappingsOf (int32_t key, std::vector<MidiMapping*>& found) const
{
    const auto [first, last] = keyIndex.equal_range (key);
    for (auto entry = first; entry != last; ++entry)
        found.push_back (mappingsById.at (entry->second));
}

bool MidiMappingCircuit::isEventMappedToModifier (const MidiEvent& event) const
{
    std::vector<MidiMapping*> found;
    collectMappingsOf (event.getKey(), found);
    return std::any_of (found.begin(), found.end(), [] (const MidiMapping* m) { return m->getEventMapping().targetsModifier(); });
}

void MidiMappingCircuit::removeMappingsOfEvent (const MidiEvent& event)
{
    std::vector<MidiMapping*> found;
    // Collected in full before the first removal, since removeMapping erases entries from the
    // index range that is read here.
    collectMappingsOf (event.getKey(), found);
    std::vector<int32_t> ids;
    for (const auto* mapping : found)
        ids.push_back (mapping->getId());
    for (const auto id : ids)
        removeMapping (id);
}

// Appends to both vectors in step, so entry i of one belongs to entry i of the other if they come
// in with equal sizes.
bool MidiMappingCircuit::findMappingsOfEvent (const MidiEvent& event, std::vector<control::EventMapping>& targets,
                                              std::vector<int32_t>& positions) const
{
    std::vector<MidiMapping*> found;
    collectMappingsOf (event.getKey(), found);
    for (const auto* mapping : found)
    {
        targets.push_back (mapping->getEventMapping());
        positions.push_back (findPosition (*mapping));
    }
    return ! found.empty();
}

void MidiMappingCircuit::setMappingPreset (MidiMapping& mapping, const mapping::PresetInstance& instance)
{
    // Null when the preset stayed the same and only parameters were applied. A replaced circuit is
    // kept rather than deleted, since this call may come from a command that the same circuit is
    // sending.
    if (auto replaced = mapping.setPresetInstance (instance))
        retired.circuits.push_back (std::move (replaced));
    updateMirror (mapping);
}

//==============================================================================
void MidiMappingCircuit::processEvent (const MidiEvent& event, bool modifiersOnly)
{
    const BusyScope running (busy);
    std::set<control::ControlAddress> touched;

    // Copies of the lists: a command may lead back to an edit of the tables. The
    // mappings stay alive (a removed one is retired, and sends nothing more).
    std::vector<MidiMapping*> found;
    found.reserve (5);
    collectMappingsOf (event.getKey(), found);
    for (auto* mapping : found)
        if (! modifiersOnly || mapping->getEventMapping().targetsModifier())
        {
            // The address is noted even when it is invalid, so any mapping that ran makes the set
            // non-empty and rules out the fallback below.
            mapping->process (event);
            touched.insert (mapping->getControlAddress());
        }

    if (touched.empty())
    {
        // An event without modifiers would only look up the same key again.
        if (modifiersOnly || event.getModifierCondition().isEmpty())
            return;

        // The mappings are run with this copy, not the original: process looks for the event's
        // key, and the key with modifiers would match none of a multi-event mapping's events and
        // run as event 0.
        auto plain = event;
        plain.setModifierCondition ({});
        const auto plainKey = plain.getKey();
        std::vector<MidiMapping*> fallback;
        collectMappingsOf (plainKey, fallback);
        for (auto* mapping : fallback)
        {
            // A mapping of several events whose other event is mapped under this
            // modifier state belongs to that state: the gesture is not this one's.
            if (mapping->getEventMapping().getNumEvents() > 1)
                for (const auto& other : mapping->getEventMapping().getEvents())
                {
                    if (other->getKey() == plainKey)
                        continue;
                    // Rebuilds the other event under the incoming state. Say a mapping has events
                    // A and B without modifiers and A arrives under state M: if some mapping is
                    // filed for B under M, the run ends here.
                    MidiEvent probe (other->getKey());
                    probe.setModifierCondition (event.getModifierCondition());
                    if (hasMappingsOf (probe.getKey()))
                        return;
                }
            mapping->process (plain);
            touched.insert (mapping->getControlAddress());
        }
    }

    // The element's mappings under other modifier states: their controls must be
    // picked up again when the element comes back to them.
    const auto element = event.getKey() & midi_mapping_circuit::elementMask;
    // Gathered before the first callback, so that a callback that edits the mappings cannot
    // disturb the walk over keyIndex. For example, keys 0x00012 and 0x300012 both give 0x12 under
    // the mask and so belong to the same element.
    std::vector<control::ControlAddress> untouched;
    for (const auto& [key, id] : keyIndex)
        if ((key & midi_mapping_circuit::elementMask) == element)
        {
            const auto address = mappingsById.at (id)->getControlAddress();
            if (address.isValid() && touched.count (address) == 0)
                untouched.push_back (address);
        }
    if (untouchedCallback != nullptr)
        for (const auto& address : untouched)
            untouchedCallback (address, callbackContext);
}

void MidiMappingCircuit::setTakeOverMode (bool takeOver)
{
    const juce::String action (takeOver ? "SetNormalTakeOver" : "SetNormal");
    // A copy: the list does not change here, but the mappings are held while their circuits change.
    const auto current = mappings;
    for (const auto& mapping : current)
    {
        if (mapping->getPresetName() != "Direct Fader/Knob")
            continue;

        // Works on a copy with the parameters of "action-0" left out, so none of its old values
        // survive beside the new action. The preset name is unchanged, so setMappingPreset applies
        // the parameters to the existing circuit and builds no new one.
        auto instance = mapping->getPresetInstance();
        mapping::PresetParameters parameters;
        for (const auto& [object, values] : instance.getParameters().getObjects())
            if (object != "action-0")
                parameters.setObjectParameters (object, values);
        parameters.setValue ("action-0", "action", action);
        instance.getParameters().assign (parameters);
        setMappingPreset (*mapping, instance);
    }
}

//==============================================================================
void MidiMappingCircuit::deliver (const control::ControlCommand& command, void* context)
{
    auto& self = *static_cast<MidiMappingCircuit*> (context);
    // Counted here as well as in processEvent, because a timed chip can send a command when no
    // event is running.
    const BusyScope delivering (self.busy);
    if (self.commandCallback != nullptr)
        self.commandCallback (command, self.callbackContext);
}

void MidiMappingCircuit::retire (MidiMapping::Ptr mapping)
{
    if (mapping == nullptr)
        return;
    // Silenced at once, since the mapping may wait in the list for some time before the owner
    // takes it.
    mapping->clearCallback();
    retired.mappings.push_back (std::move (mapping));
}

MidiMappingCircuit::Retired MidiMappingCircuit::takeRetired()
{
    // Only outside every delivery: the chips of a retired circuit may be on the stack.
    if (busy > 0)
        return {};
    // Leaves the lists empty for the next round. An empty result can also mean that a run was
    // under way, in which case the entries stay for a later call.
    return std::exchange (retired, {});
}
} // namespace midi
