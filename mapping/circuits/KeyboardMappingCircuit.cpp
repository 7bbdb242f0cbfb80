/*
 * Turns key events into commands through one live circuit per mapped key, and reads and writes
 * those mappings as XML. Two maps must change together: the circuit of each key, and the ordered
 * key list of each command. An event finds its circuit by key and fires it, and the commands come
 * back through the static deliver function to the owner's callback. Circuits that are removed or
 * replaced move to a retired list, handed out only while the busy count is zero. Reading sorts
 * mappings into taken, waiting and refused ones, and writing merges these again by key.
 */
#include "mapping/circuits/KeyboardMappingCircuit.h"

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace control
{
namespace keyboard_mapping_circuit
{
constexpr const char* mappingTag = "mapping";
constexpr const char* inputMappingsTag = "input-mappings";
constexpr const char* keyboardTag = "keyboard";
constexpr const char* presetTag = "preset";
constexpr const char* nameAttribute = "name";
constexpr const char* controlAttribute = "control";

/** Counts a delivery or an event run for as long as it is on the stack. */
struct BusyScope
{
    explicit BusyScope (int& counter) : busy (counter) { ++busy; }
    // Runs on an exception too, so the count comes back down and retired circuits are not held
    // back for good.
    ~BusyScope() { --busy; }
    int& busy;
};
} // namespace keyboard_mapping_circuit

using keyboard_mapping_circuit::BusyScope;

KeyboardMappingCircuit::KeyboardMappingCircuit (CommandCallback callback, void* context)
    : commandCallback (callback), callbackContext (context)
{
}

KeyboardMappingCircuit::~KeyboardMappingCircuit()
{
    // This only moves the circuits to the retired list with their callbacks cut; the line after it
    // is what deletes them, whatever the busy count is.
    clear();
    retired.clear();
}

void KeyboardMappingCircuit::setCircuitLock (core::Ref<mapping::CircuitLock> lock)
{
    // A null lock is ignored, so the one already held stays and circuitLock can be dereferenced
    // without a test.
    if (lock != nullptr)
        circuitLock = std::move (lock);
}

//==============================================================================
void KeyboardMappingCircuit::clear()
{
    // The moves leave null pointers in the map, so it has to be emptied before anything looks up a
    // key again.
    for (auto& [key, circuit] : circuitsByKey)
        retire (std::move (circuit));
    circuitsByKey.clear();
    keysByCommand.clear();
    pendingMappings.clear();
    unreadMappings.clear();
}

KeyboardMappingCircuit::CircuitPointer KeyboardMappingCircuit::buildCircuit (const KeyboardEvent& event, const ControlCommand& command,
                                                                              const mapping::PresetInstance& instance)
{
    auto circuit = std::make_unique<KeyboardPresetCircuit> (instance);
    circuit->setCircuitLock (circuitLock);
    circuit->setEvent (event);
    // The command propagates inside the circuit: no callback yet, so nothing is sent.
    circuit->setCommand (command);
    // The circuit now holds a raw pointer to this object. Whatever takes a circuit out of the map
    // must therefore clear its callback, because a retired circuit can outlive its mapping and
    // even this object.
    circuit->setCallback (&KeyboardMappingCircuit::deliver, this);
    return circuit;
}

void KeyboardMappingCircuit::addMapping (const KeyboardEvent& event, const ControlCommand& command, int index,
                                         const mapping::PresetInstance& instance)
{
    const auto key = event.getKey();
    // One mapping per key: the new one replaces the old, and a mapping read earlier
    // that still waits for its control, or was not taken, must not come back over
    // this one when the document is read again.
    removeKey (key);
    dropWaitingMappingsOf (key);
    dropUnreadMappingsOf (key);

    // The old circuit of this key was retired above; assigning over it here instead would delete
    // it at once, perhaps while its chips are running.
    circuitsByKey[key] = buildCircuit (event, command, instance);

    auto& keys = keysByCommand[command];
    // With two keys in the list, index 1 inserts between them, while -1, 2 and 5 all append. The
    // key's old entry is already gone, so the index counts the list without it: moving A to index
    // 1 in A, B, C for the same command gives B, A, C.
    const auto position = index < 0 || (size_t) index > keys.size() ? keys.size() : (size_t) index;
    keys.insert (keys.begin() + (std::ptrdiff_t) position, key);
}

void KeyboardMappingCircuit::removeKey (int32_t key)
{
    const auto found = circuitsByKey.find (key);
    if (found == circuitsByKey.end())
        return;

    // The circuit is moved out before its entry is erased, so it stays alive for the command
    // lookup below and for the retired list.
    auto circuit = std::move (found->second);
    circuitsByKey.erase (found);
    circuit->clearCallback();

    // The circuit itself is the record of which command the key drives, so the key list is found
    // through it. A list that becomes empty keeps its entry in the map.
    const auto keys = keysByCommand.find (circuit->getCommand());
    if (keys != keysByCommand.end())
    {
        auto& list = keys->second;
        const auto first = std::find (list.begin(), list.end(), key);
        if (first != list.end())
            list.erase (first);
    }

    retire (std::move (circuit));
}

void KeyboardMappingCircuit::removeEvent (const ControlCommand& command, int index)
{
    // removeKey takes the key by value, which matters because it erases the very list element this
    // pointer refers to.
    if (const auto* key = findKey (command, index))
        removeKey (*key);
}

void KeyboardMappingCircuit::changePreset (const KeyboardEvent& event, const mapping::PresetInstance& instance)
{
    const auto found = circuitsByKey.find (event.getKey());
    if (found == circuitsByKey.end())
        return;

    auto& circuit = found->second;
    // Presets are compared by name. On a match the circuit keeps running with new parameters, so
    // its callback and its place in the map are untouched.
    if (circuit->getInstance().getPresetName() == instance.getPresetName())
    {
        const mapping::CircuitLock::ScopedLockType lock (*circuitLock);
        circuit->applyParameters (instance.getParameters());
        return;
    }

    // Event and command are taken from the old circuit, so the command's key list stays correct
    // without being edited. The name is not carried over.
    auto replacement = buildCircuit (circuit->getEvent(), circuit->getCommand(), instance);
    circuit->clearCallback();
    // The reference is the map's own slot: the exchange puts the new circuit there and hands the
    // old one to the retired list, so the key is never without a circuit.
    retire (std::exchange (circuit, std::move (replacement)));
}

//==============================================================================
const int32_t* KeyboardMappingCircuit::findKey (const ControlCommand& command, int index) const
{
    const auto found = keysByCommand.find (command);
    // A command whose last key was removed still has an entry, so the list can be empty here, and
    // back() needs at least one element.
    if (found == keysByCommand.end() || found->second.empty())
        return nullptr;

    const auto& keys = found->second;
    // With three keys, any negative index gives the third, 2 also gives the third, and 3 gives
    // null. The pointer refers into the list and is good only until that list changes.
    if (index < 0)
        return &keys.back();
    return (size_t) index < keys.size() ? &keys[(size_t) index] : nullptr;
}

int KeyboardMappingCircuit::getNumEvents (const ControlCommand& command) const
{
    const auto found = keysByCommand.find (command);
    return found == keysByCommand.end() ? 0 : (int) found->second.size();
}

void KeyboardMappingCircuit::getEvents (const ControlCommand& command, std::vector<KeyboardEvent>& events) const
{
    events.clear();
    const auto found = keysByCommand.find (command);
    if (found == keysByCommand.end())
        return;

    for (const auto key : found->second)
        events.push_back (circuitsByKey.at (key)->getEvent());
}

bool KeyboardMappingCircuit::getEvent (const ControlCommand& command, int index, KeyboardEvent& event) const
{
    const auto* key = findKey (command, index);
    if (key == nullptr)
        return false;
    event = circuitsByKey.at (*key)->getEvent();
    return true;
}

bool KeyboardMappingCircuit::getPresetInstance (const ControlCommand& command, int index, mapping::PresetInstance& instance) const
{
    const auto* key = findKey (command, index);
    if (key == nullptr)
        return false;
    instance = circuitsByKey.at (*key)->getInstance();
    return true;
}

ControlAddress KeyboardMappingCircuit::findCommandAddress (const KeyboardEvent& event, int& index) const
{
    index = -1;
    const auto found = circuitsByKey.find (event.getKey());
    if (found == circuitsByKey.end())
        return {};

    const auto command = found->second->getCommand();
    const auto keys = keysByCommand.find (command);
    if (keys != keysByCommand.end())
    {
        const auto position = std::find (keys->second.begin(), keys->second.end(), event.getKey());
        if (position != keys->second.end())
            index = (int) (position - keys->second.begin());
    }
    return command.getAddress();
}

KeyboardPresetCircuit* KeyboardMappingCircuit::findCircuit (const KeyboardEvent& event) const
{
    const auto found = circuitsByKey.find (event.getKey());
    return found == circuitsByKey.end() ? nullptr : found->second.get();
}

juce::String KeyboardMappingCircuit::getName (const KeyboardEvent& event) const
{
    auto* circuit = findCircuit (event);
    return circuit != nullptr ? circuit->getName() : juce::String();
}

void KeyboardMappingCircuit::setName (const KeyboardEvent& event, const juce::String& name)
{
    if (auto* circuit = findCircuit (event))
        circuit->setName (name);
}

//==============================================================================
void KeyboardMappingCircuit::processEvent (const KeyboardEvent& event)
{
    // The count is raised before the lookup because the command sent may remove this very circuit.
    // It then waits in the retired list until fire has returned.
    const BusyScope running (busy);
    if (auto* circuit = findCircuit (event))
        circuit->fire (event);
}

void KeyboardMappingCircuit::deliver (const ControlCommand& command, void* context)
{
    auto& self = *static_cast<KeyboardMappingCircuit*> (context);
    // Counted separately from processEvent, since timed chips can send a command with no key event
    // under way. For a command sent during a key event the count goes 1, 2, 1, 0, and retired
    // circuits are released only at 0.
    const BusyScope delivering (self.busy);
    self.commandCallback (command, self.callbackContext);
}

void KeyboardMappingCircuit::retire (CircuitPointer circuit)
{
    if (circuit == nullptr)
        return;
    circuit->clearCallback();
    retired.push_back (std::move (circuit));
}

std::vector<KeyboardMappingCircuit::CircuitPointer> KeyboardMappingCircuit::takeRetiredCircuits()
{
    // Only outside every delivery: the chips of a retired circuit may be on the stack.
    if (busy > 0)
        return {};
    // The exchange leaves an empty list behind, so each circuit is handed out once and the caller
    // becomes its owner.
    return std::exchange (retired, {});
}

//==============================================================================
bool KeyboardMappingCircuit::addCheckedMapping (const KeyboardEvent& event, const juce::String& name, const ControlAddress& address,
                                                const juce::XmlElement* preset, ControlCenter& centre)
{
    ControlDescription description;
    if (! centre.findControlDescription (address, description) || ! description.isInput() || preset == nullptr)
        return false;

    mapping::PresetInstance instance;
    if (! instance.getParameters().readXml (*preset))
        return false;

    // Asks for the registry without creating it; when there is none, the mapping is refused just
    // as for an unknown preset name.
    auto* registry = KeyboardPresetRegistry::getInstanceWithoutCreating();
    auto* found = registry != nullptr ? registry->getPresetByName (preset->getStringAttribute (keyboard_mapping_circuit::nameAttribute).trim())
                                      : nullptr;
    if (found == nullptr)
        return false;

    instance.setPreset (found);
    addMapping (event, ControlCommand (address), -1, instance);
    // The name lives in the circuit, so it can be set only after addMapping has built the new one.
    setName (event, name);
    return true;
}

bool KeyboardMappingCircuit::readXml (const juce::XmlElement& element, AliasTranslator& translator, ControlCenter& centre)
{
    using namespace keyboard_mapping_circuit;

    // What waited for the document read before is not this document's.
    clear();

    int order = 0;
    for (auto* mapping : element.getChildWithTagNameIterator (mappingTag))
    {
        // Counts every mapping element, taken or not, so that createXml can put kept mappings with
        // the same key back in document order.
        ++order;
        KeyboardEvent event;
        if (! event.readXml (mapping->getChildByName (keyboardTag)))
        {
            unreadMappings.push_back ({ std::make_unique<juce::XmlElement> (*mapping), std::nullopt, order });
            continue;
        }

        const auto name = mapping->getStringAttribute (nameAttribute).trim();
        const auto controlText = mapping->getStringAttribute (controlAttribute).trim();
        const auto* preset = mapping->getChildByName (presetTag);

        ControlAddress address;
        if (translator.textToAddress (controlText, address))
        {
            if (! addCheckedMapping (event, name, address, preset, centre))
                unreadMappings.push_back ({ std::make_unique<juce::XmlElement> (*mapping), event.getKey(), order });
            continue;
        }

        // A key met twice keeps its later mapping, also when that one waits.
        removeKey (event.getKey());
        dropWaitingMappingsOf (event.getKey());
        dropUnreadMappingsOf (event.getKey());

        PendingMapping pending;
        pending.name = name;
        pending.controlText = controlText;
        // A missing preset stays null, and addCheckedMapping refuses null, so such a mapping goes
        // on waiting even after its control text can be translated.
        if (preset != nullptr)
            pending.preset = std::make_unique<juce::XmlElement> (*preset);
        pending.event = event;
        pending.element = std::make_unique<juce::XmlElement> (*mapping);
        pending.order = order;
        pendingMappings.push_back (std::move (pending));
    }

    return true;
}

void KeyboardMappingCircuit::resolveMappings (AliasTranslator& translator, ControlCenter& centre, int32_t stamp)
{
    // Each key has at most one waiting record, so adding one drops no other record
    // and the positions stay put; the record is marked first so that adding it
    // does not drop it as a waiting mapping of its own key.
    for (size_t i = 0; i < pendingMappings.size(); ++i)
    {
        auto& pending = pendingMappings[i];
        ControlAddress address;
        if (pending.stamp != -1 || ! translator.textToAddress (pending.controlText, address))
            continue;

        // The stamp must not be -1, the mark of a waiting record: addMapping would then drop this
        // record while it is being added.
        pending.stamp = stamp;
        const auto event = pending.event;
        const auto name = pending.name;
        const auto* preset = pending.preset.get();
        if (! addCheckedMapping (event, name, address, preset, centre))
            pendingMappings[i].stamp = -1;
    }
}

void KeyboardMappingCircuit::dropWaitingMappingsOf (int32_t key)
{
    // Records already added by a resolve carry another stamp and stay in the list, where counting
    // and writing pass over them.
    std::erase_if (pendingMappings, [key] (const PendingMapping& pending) { return pending.stamp == -1 && pending.event.getKey() == key; });
}

void KeyboardMappingCircuit::dropUnreadMappingsOf (int32_t key)
{
    // An empty optional never equals a number, so elements without a readable key are not dropped
    // here.
    std::erase_if (unreadMappings, [key] (const UnreadMapping& unread) { return unread.key == key; });
}

int KeyboardMappingCircuit::getNumWaitingMappings() const noexcept
{
    return (int) std::count_if (pendingMappings.begin(), pendingMappings.end(), [] (const PendingMapping& p) { return p.stamp == -1; });
}

std::unique_ptr<juce::XmlElement> KeyboardMappingCircuit::createXml (AliasTranslator& translator) const
{
    using namespace keyboard_mapping_circuit;

    // Mappings the document held but this program did not take go back as they
    // were read: among the others in key order (after the taken mapping of the
    // same key, in document order), and those without a readable key last.
    struct Kept
    {
        std::optional<int32_t> key;
        int order;
        const juce::XmlElement* element;
    };
    std::vector<Kept> kept;
    for (const auto& unread : unreadMappings)
        kept.push_back ({ unread.key, unread.order, unread.element.get() });
    for (const auto& pending : pendingMappings)
        if (pending.stamp == -1)
            kept.push_back ({ pending.event.getKey(), pending.order, pending.element.get() });
    std::sort (kept.begin(), kept.end(), [] (const Kept& x, const Kept& y) {
        // False sorts before true, so entries with a key come first. For example (none, order 2),
        // (70, order 3), (70, order 1) becomes 70/1, 70/3, none/2.
        return std::tuple (! x.key.has_value(), x.key.value_or (0), x.order) < std::tuple (! y.key.has_value(), y.key.value_or (0), y.order);
    });

    auto element = std::make_unique<juce::XmlElement> (inputMappingsTag);
    auto next = kept.begin();
    // Merges two sorted sequences with a cursor that only moves forward. With kept keys 65 and 70
    // and mapped keys 65 and 80, nothing is written before 65, as 65 is not below 65; both are
    // written before 80. No limit writes all that remain.
    const auto addKeptBelow = [&] (std::optional<int32_t> limit) {
        for (; next != kept.end() && (! limit.has_value() || (next->key.has_value() && *next->key < *limit)); ++next)
            element->addChildElement (new juce::XmlElement (*next->element));
    };

    // The map iterates in ascending key order, which the forward-only cursor depends on.
    for (const auto& [key, circuit] : circuitsByKey)
    {
        addKeptBelow (key);
        auto* mapping = element->createNewChildElement (mappingTag);
        if (circuit->getName().isNotEmpty())
            mapping->setAttribute (nameAttribute, circuit->getName());
        mapping->setAttribute (controlAttribute, translator.addressToText (circuit->getCommand().getAddress()));
        mapping->addChildElement (circuit->getEvent().createXml().release());

        auto* preset = mapping->createNewChildElement (presetTag);
        preset->setAttribute (nameAttribute, circuit->getInstance().getPresetName());
        preset->addChildElement (circuit->getParameters().createXml().release());
    }
    // Writes the kept mappings not below the last mapped key, then those without a key.
    addKeptBelow (std::nullopt);
    return element;
}
} // namespace control
