/*
 * Turns control states arriving on the input pin into MIDI messages for a controller. outputTable
 * leads from the modifier word through the control address and a value key to a sequence or a
 * display text, and sendState starts the matching one. lastStates remembers what was received, so
 * that modifierChanged can show it again under a new word. Startup and shutdown play their own
 * sequence or a shared one that sets the mapped outputs to zero. Where both locks are needed, the
 * OperationLock is taken before the model lock; the methods ending in Locked take only the latter
 * themselves.
 */
#include "midi/devices/MidiOutMappingSet.h"

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "control/modifiers/ModifierCondition.h"
#include "midi/devices/MidiMessageInvoker.h"

#include <algorithm>

namespace midi
{
namespace
{
const juce::String startupName ("Startup"), shutdownName ("Shutdown"), stateRequestName ("StateRequest");

// Picks the messages for which a value of zero serves as a reset: notes, controllers and the pitch
// wheel. Other messages of a sequence add nothing to the reset events.
bool resetsToZero (const juce::MidiMessage& message)
{
    return message.isNoteOnOrOff() || message.isController() || message.isPitchWheel();
}
} // namespace

// Orders by value first and by the percent flag second. Percent keys made by readMapping keep the
// default value, so "%" and "%64" are the same key and share one entry per word and address.
bool MidiOutMappingSet::OutputKey::operator< (const OutputKey& other) const
{
    if (value != other.value)
        return value < other.value;
    return percent < other.percent;
}

MidiOutMappingSet::MidiOutMappingSet (control::Controller* controller, control::ControlCenter* centre)
    : control::OutputMappingSet (controller),
      controlCenter (centre),
      input (new control::ControlStatePin (this)),
      enablingInput (new mapping::LogicPin (this)),
      output (new MidiBufferPin (this)),
      enabledPin (new mapping::LogicPin (this))
{
    addInputPin ("input", input, "");
    addInputPin ("enablingInput", enablingInput, "on");
    addOutputPin ("output", output);
    addOutputPin ("enabledPin", enabledPin);

    // Creates the three names with empty sequences. readXmlLocked accepts a device event only if
    // its name is already a key here.
    for (const auto& name : { stateRequestName, startupName, shutdownName })
        deviceEvents[name];

    if (controlCenter != nullptr)
        controlCenter->addModifierListener (this);
}

MidiOutMappingSet::~MidiOutMappingSet()
{
    // The listener goes first, so that no modifier change starts working on a model that is being
    // taken down.
    if (controlCenter != nullptr)
        controlCenter->removeModifierListener (this);
    cancelPendingUpdate();

    const OperationLock hold (*this);
    const juce::ScopedLock model (lock);
    // Sequences and texts were given the address of the lock and the output pin, so they are
    // destroyed here while both still exist.
    clearModel();
    pendingMappings.clear();
}

void MidiOutMappingSet::setMessageInvoker (MidiMessageInvoker* invoker)
{
    const OperationLock hold (*this);
    const juce::ScopedLock model (lock);
    messageInvoker = invoker;
    // A new invoker gets the addresses at once, as the mappings may have been read before it was
    // set.
    publishMappedAddresses();
}

std::set<control::ControlAddress> MidiOutMappingSet::getMappedAddresses()
{
    const juce::ScopedLock model (lock);
    return mappedAddresses;
}

std::optional<control::ControlState> MidiOutMappingSet::getLastState (const control::ControlAddress& address)
{
    const juce::ScopedLock model (lock);
    const auto found = lastStates.find (address);
    if (found == lastStates.end())
        return std::nullopt;
    return std::optional<control::ControlState> (std::in_place, found->second);
}

uint32_t MidiOutMappingSet::getCurrentModifiers()
{
    const juce::ScopedLock model (lock);
    return currentModifiers;
}

std::vector<MidiEvent> MidiOutMappingSet::getResetEvents()
{
    const juce::ScopedLock model (lock);
    return resetEvents;
}

int MidiOutMappingSet::getNumPendingMappings()
{
    const juce::ScopedLock model (lock);
    // Resolved entries stay in the list with a stamp as their marker, so the list's size would
    // count too many; -1 marks those still waiting.
    return (int) std::count_if (pendingMappings.begin(), pendingMappings.end(), [] (const auto& p) { return p.marker == -1; });
}

bool MidiOutMappingSet::describeControl (const control::ControlAddress& address, control::ControlDescription& description)
{
    return controlCenter != nullptr && controlCenter->findControlDescription (address, description);
}

std::unique_ptr<MidiText> MidiOutMappingSet::makeDisplayText()
{
    auto display = std::make_unique<MidiText> (output);
    // The text shares the set's model lock instead of having one of its own, as the sequences do.
    display->setOwnerLock (&lock);
    return display;
}

std::unique_ptr<MidiSequence> MidiOutMappingSet::makeSequence()
{
    auto sequence = std::make_unique<MidiSequence> (output);
    sequence->setOwnerLock (&lock);
    return sequence;
}

//==============================================================================
void MidiOutMappingSet::inputChanged (mapping::ChipPin* pin)
{
    if (pin == input)
    {
        // While the input is disabled a state is dropped altogether: it is not sent, and
        // lastStates does not learn of it.
        if (! enablingInput->getValue())
            return;
        const control::ControlState state (input->getState());
        const juce::ScopedLock model (lock);
        // What still runs for the address is stopped before the new state is looked up, so an
        // older value's sequence cannot go on sending after the newer one.
        stopOutputs (state.getAddress());
        sendState (state);
        return;
    }

    if (pin != enablingInput)
        return;

    if (enablingInput->getValue())
    {
        // The pin tells whether the output is already running, so setting the enabling input again
        // does not repeat the startup event. The pin goes on before the event, just as it goes off
        // after the shutdown event.
        if (! enabledPin->getValue())
        {
            enabledPin->setValue (true);
            sendDeviceEvent (startupName, 0);
        }
    }
    else if (enabledPin->getValue())
    {
        // The stop's messages are queued while the output is still enabled; the pin
        // goes off only once the message thread has delivered them.
        sendDeviceEvent (shutdownName, 0);
        triggerAsyncUpdate();
    }
}

void MidiOutMappingSet::handleAsyncUpdate()
{
    const OperationLock hold (*this);
    // The inputs are checked again because the enabling input may have come back on since the
    // update was triggered; the output then stays enabled.
    if (! enablingInput->getValue() && enabledPin->getValue())
        enabledPin->setValue (false);
}

void MidiOutMappingSet::stopOutputs (const control::ControlAddress& address)
{
    // Every modifier word is searched, not just the current one, since a sequence may have been
    // started under an earlier word. The caller holds the model lock.
    for (auto& [word, addresses] : outputTable)
    {
        const auto found = addresses.find (address);
        if (found == addresses.end())
            continue;
        for (auto& [key, entry] : found->second)
        {
            if (entry.sequence != nullptr)
                entry.sequence->stop();
            if (entry.display != nullptr)
                entry.display->stop();
        }
    }
}

void MidiOutMappingSet::sendState (const control::ControlState& state)
{
    const auto& address = state.getAddress();
    // The state is remembered even if the current modifier word has no entry for the address;
    // modifierChanged needs it when a word that has one becomes current.
    if (mappedAddresses.count (address) != 0)
    {
        // Constructed in place: a state's assignment would keep the old flags and condition.
        lastStates.erase (address);
        lastStates.emplace (std::piecewise_construct, std::forward_as_tuple (address), std::forward_as_tuple (state));
    }

    // The word must match exactly. There is no fallback to entries stored under another word.
    const auto word = outputTable.find (currentModifiers);
    if (word == outputTable.end())
        return;
    const auto entries = word->second.find (address);
    if (entries == word->second.end())
        return;

    const auto& value = state.getValue();
    const bool continuous = value.isNormal() || value.isReal();
    OutputEntry* chosen = nullptr;
    for (auto& [key, entry] : entries->second)
    {
        // A normal or real value takes the percent entry, a string takes the text entry whatever
        // it says, and other values need an equal key. So 0.5 finds "%", while logic true finds
        // only the entry for true.
        if (continuous ? key.percent : value.isString() ? key.value.isString() : (! key.percent && key.value == value))
        {
            chosen = &entry;
            break;
        }
    }
    if (chosen == nullptr)
        return;

    if (auto* sequence = chosen->sequence.get())
    {
        // The number is filled in before the start, so the sequence sends the current value.
        // Sequences with fixed values are started as they are.
        if ((sequence->hasVariableValues() || sequence->isMapMode()) && continuous)
            sequence->fill (value.isNormal() ? value.getNormal() : value.getReal());
        sequence->start (false);
    }
    else if (chosen->display != nullptr && value.isString())
        chosen->display->setText (value.hasText() ? value.getString() : juce::String());
}

void MidiOutMappingSet::sendDeviceEvent (const juce::String& name, int flush)
{
    // The circuit lock first: a flushed message is delivered under it.
    const OperationLock hold (*this);
    const juce::ScopedLock model (lock);
    auto& own = deviceEvents[name];
    // An event's own sequence has precedence. Without one, the shared reset sequence is played if
    // the name is among its users; otherwise nothing is sent.
    auto* sequence = own != nullptr ? own.get() : resetSequenceUsers.count (name) != 0 ? resetSequence.get() : nullptr;
    if (sequence != nullptr)
        sequence->start (flush != 0);
}

void MidiOutMappingSet::modifierChanged (control::Channel<control::Mod> channel, const control::ControlValue& value)
{
    const OperationLock hold (*this);
    const juce::ScopedLock model (lock);

    control::ModifierCondition condition (currentModifiers);
    const int number = channel.getValue();
    if (value.isLogic())
    {
        // Leaves early if the modifier already has this value or the condition does not accept it,
        // so running outputs are not stopped and restarted for nothing.
        if (condition.getLogic (number) == value.getLogic() || ! condition.setLogic (number, value.getLogic()))
            return;
    }
    else if (value.isModifier())
    {
        if (condition.getSelector (number) == value.getModifier() || ! condition.setSelector (number, value.getModifier()))
            return;
    }
    else
        return;

    // The old word is kept because the outputs to stop are those listed under it, while
    // currentModifiers must be the new word before sendState looks anything up.
    const auto oldWord = currentModifiers;
    currentModifiers = condition.getWord();

    if (const auto old = outputTable.find (oldWord); old != outputTable.end())
        for (const auto& [address, entries] : old->second)
            stopOutputs (address);

    // A stopped output gets nothing more: the controller heard its "Shutdown" already.
    if (! enabledPin->getValue())
        return;

    const auto now = outputTable.find (currentModifiers);
    if (now == outputTable.end())
        return;
    for (const auto& [address, entries] : now->second)
        for (size_t i = 0; i < entries.size(); ++i)
            if (const auto last = lastStates.find (address); last != lastStates.end())
            {
                // A copy is needed: sendState erases the stored state and creates it anew, which
                // would leave a reference into lastStates dangling.
                const control::ControlState state (last->second);
                sendState (state);
            }
}

//==============================================================================
bool MidiOutMappingSet::readXmlLocked (const juce::XmlElement& element, control::AliasTranslator& translator)
{
    const juce::ScopedLock model (lock);
    clearModel();
    pendingMappings.clear();
    // clearModel has removed the old reset sequence. The new one stays empty until the mappings
    // are read and rebuildResetSequence fills it.
    resetSequence = makeSequence();

    std::set<juce::String> eventsRead;
    for (auto* child : element.getChildWithTagNameIterator ("device-event"))
    {
        const auto name = child->getStringAttribute ("name");
        const auto found = deviceEvents.find (name);
        if (name.isEmpty() || found == deviceEvents.end())
            continue;
        // The sequence is created for the first element of a name; a further element with that
        // name is read into the same sequence.
        if (found->second == nullptr)
            found->second = makeSequence();
        found->second->readXml (*child);
        eventsRead.insert (name);
    }

    for (auto* mapping : element.getChildWithTagNameIterator ("mapping"))
    {
        const auto* controlElement = mapping->getChildByName ("control");
        if (controlElement == nullptr)
            continue;
        const auto alias = controlElement->getStringAttribute ("alias");
        if (alias.isEmpty())
            continue;

        control::ControlAddress address;
        if (! translator.textToAddress (alias, address))
        {
            // An alias that cannot be translated yet is kept with a copy of its whole mapping,
            // since the caller's XML need not outlive this call.
            pendingMappings.push_back ({ alias, -1, std::make_unique<juce::XmlElement> (*mapping) });
            continue;
        }
        // With knownOnly off, an address that the centre does not describe yet is accepted as
        // well. One that is described but is no output is refused.
        readMapping (address, *controlElement, *mapping, false);
    }

    // Done after the loop, because the reset events are only complete once the mappings have been
    // read.
    rebuildResetSequence();
    // Startup and shutdown fall back on the reset sequence when the file gives them none of their
    // own. "StateRequest" has no such fallback and then sends nothing.
    if (resetSequence->size() > 0)
        for (const auto& name : { shutdownName, startupName })
            if (deviceEvents[name] == nullptr && eventsRead.count (name) == 0)
                resetSequenceUsers.insert (name);

    publishMappedAddresses();
    return true;
}

// Adds one mapping to the output table and returns false if it was not taken. The caller holds the
// model lock, then publishes the addresses and rebuilds the reset sequence, which this method
// leaves to it.
bool MidiOutMappingSet::readMapping (const control::ControlAddress& address, const juce::XmlElement& controlElement,
                                     const juce::XmlElement& mapping, bool knownOnly)
{
    control::ControlDescription description;
    const bool known = describeControl (address, description);
    if ((known && ! description.isOutput()) || (knownOnly && ! known))
        return false;

    const auto valueText = controlElement.getStringAttribute ("value");
    if (valueText.isEmpty())
        return false;
    const bool percent = valueText.containsChar ('%');
    const bool display = valueText.equalsIgnoreCase ("miditext");
    int span = 0;
    // The number after the percent sign counts only for a control known to be Real: "%64" gives
    // 64, while "%" alone or a negative number gives 0.
    if (percent && known && description.valueType == control::ControlValue::Real)
        span = std::max (0, valueText.fromFirstOccurrenceOf ("%", false, false).getIntValue());

    OutputKey key;
    key.percent = percent;
    // A display is stored under an empty string as its key. sendState checks only that the key is
    // a string, so the received text plays no part in the match.
    if (display)
        key.value = control::ControlValue::string ({});
    else if (! percent && ! key.value.fromString (valueText))
        return false;

    control::ModifierCondition condition;
    condition.readXml (controlElement);

    auto& entries = outputTable[condition.getWord()][address];
    // The first mapping read for a key supplies the sequence or text; a later one with the same
    // key does not replace it.
    auto found = entries.find (key);
    if (found == entries.end())
    {
        OutputEntry entry;
        if (display)
        {
            entry.display = makeDisplayText();
            entry.display->readXml (mapping);
        }
        else
        {
            entry.sequence = makeSequence();
            // An unreadable sequence is given up before it is stored, so the table never receives
            // an entry for it.
            if (! entry.sequence->readXml (mapping))
                return false;
        }
        found = entries.emplace (key, std::move (entry)).first;
    }

    auto& entry = found->second;
    if (entry.sequence != nullptr)
    {
        entry.valueSpan = span;
        entry.sequence->setValueSpan (span);
    }
    if (entry.sequence != nullptr || entry.display != nullptr)
    {
        mappedAddresses.insert (address);
        addResetEventsOf (entry);
    }
    return true;
}

void MidiOutMappingSet::addResetEventsOf (const OutputEntry& entry)
{
    if (entry.sequence != nullptr)
        for (int i = 0; i < entry.sequence->size(); ++i)
            if (resetsToZero (entry.sequence->getEvent (i).getMessage()))
            {
                // Works on a copy, leaving the mapped event as it is. A note 60 with value 127
                // thus adds a note 60 with value 0 to the reset events.
                MidiEvent zero (entry.sequence->getEvent (i));
                zero.setValue (0);
                zero.setValueIgnored (false);
                addResetEvent (zero);
            }
    if (entry.display != nullptr)
        for (const auto& blank : entry.display->getBlankEvents())
            addResetEvent (blank);
}

void MidiOutMappingSet::addResetEvent (const MidiEvent& event)
{
    const auto key = event.getKey();
    // resetEvents is kept sorted by key without duplicates, which lower_bound relies on. With the
    // keys 10 and 30, an event of key 20 goes between them and another of key 30 is ignored.
    const auto at = std::lower_bound (resetEvents.begin(), resetEvents.end(), key,
                                      [] (const MidiEvent& e, int32_t k) { return e.getKey() < k; });
    if (at != resetEvents.end() && at->getKey() == key)
        return;
    resetEvents.insert (at, event);
}

void MidiOutMappingSet::rebuildResetSequence()
{
    // There is no reset sequence after clearModel until a file is read, so there may be nothing to
    // fill.
    if (resetSequence == nullptr)
        return;
    resetSequence->clear();
    for (const auto& event : resetEvents)
        resetSequence->addEvent (event, 0);
}

std::unique_ptr<juce::XmlElement> MidiOutMappingSet::createXmlLocked (control::AliasTranslator& translator)
{
    const juce::ScopedLock model (lock);
    auto element = std::make_unique<juce::XmlElement> ("output-mappings");

    for (const auto& [name, own] : deviceEvents)
    {
        // Follows the same choice as sendDeviceEvent, so a name that uses the shared reset
        // sequence is written with those events as its own.
        const auto* sequence = own != nullptr ? own.get() : resetSequenceUsers.count (name) != 0 ? resetSequence.get() : nullptr;
        if (sequence == nullptr)
            continue;
        auto* child = element->createNewChildElement ("device-event");
        child->setAttribute ("name", name);
        sequence->createXml (*child);
    }

    for (const auto& [word, addresses] : outputTable)
        for (const auto& [address, entries] : addresses)
            for (const auto& [key, entry] : entries)
            {
                if (entry.sequence == nullptr && entry.display == nullptr)
                    continue;
                auto* mapping = element->createNewChildElement ("mapping");
                auto* controlElement = mapping->createNewChildElement ("control");
                controlElement->setAttribute ("alias", translator.addressToText (address));
                control::ModifierCondition (word).writeXml (*controlElement);
                if (entry.display != nullptr)
                {
                    controlElement->setAttribute ("value", "miditext");
                    entry.display->createXml (*mapping);
                    continue;
                }
                // The span of a Real value is written with it, so a file read back divides alike.
                controlElement->setAttribute ("value", key.percent ? "%" + (entry.valueSpan > 0 ? juce::String (entry.valueSpan) : juce::String())
                                                                   : key.value.toString());
                entry.sequence->createXml (*mapping);
            }

    // Resolved entries are in the output table and were written above; writing them here too would
    // double them.
    for (const auto& pending : pendingMappings)
        if (pending.marker == -1)
            element->addChildElement (new juce::XmlElement (*pending.mapping));
    return element;
}

// Tries the waiting mappings again and marks those that are taken with the stamp. The stamp must
// not be -1, which would leave them counted as waiting and read again next time.
void MidiOutMappingSet::resolveMappingsLocked (int32_t stamp, control::AliasTranslator& translator)
{
    const juce::ScopedLock model (lock);
    for (auto& pending : pendingMappings)
    {
        if (pending.marker != -1)
            continue;
        control::ControlAddress address;
        if (! translator.textToAddress (pending.alias, address))
            continue;
        const auto* controlElement = pending.mapping->getChildByName ("control");
        if (controlElement == nullptr)
            continue;
        // With knownOnly on, the mapping waits on until the centre also describes the control, and
        // as an output. A translatable alias alone is not enough here.
        if (! readMapping (address, *controlElement, *pending.mapping, true))
            continue;
        pending.marker = stamp;
    }
    // Newly taken mappings bring new addresses and reset events, so both are passed on once, after
    // the loop.
    publishMappedAddresses();
    rebuildResetSequence();
}

void MidiOutMappingSet::clearLocked()
{
    const juce::ScopedLock model (lock);
    clearModel();
    pendingMappings.clear();
    publishMappedAddresses();
}

void MidiOutMappingSet::clearModel()
{
    outputTable.clear();
    // Only the sequences go, not the names: readXmlLocked recognises device events by these keys.
    // lastStates and currentModifiers are left alone, too.
    for (auto& [name, sequence] : deviceEvents)
        sequence.reset();
    resetSequenceUsers.clear();
    resetSequence.reset();
    resetEvents.clear();
    mappedAddresses.clear();
}

void MidiOutMappingSet::publishMappedAddresses()
{
    // Hands over the current set and does nothing without an invoker. The callers hold the model
    // lock, so the set cannot change meanwhile.
    if (messageInvoker != nullptr)
        messageInvoker->setRefreshAddresses (mappedAddresses);
}

//==============================================================================
bool MidiOutMappingSet::findMirror (const control::ControlAddress& address, const MidiEvent& event, uint32_t& word,
                                    OutputKey& offKey, OutputKey& onKey)
{
    // A mirror in this sense is a pair of entries, one for off and one for on, which addMirror
    // makes for a note.
    if (! event.getMessage().isNoteOnOrOff())
        return false;
    word = event.getModifierCondition().getWord();
    const auto addresses = outputTable.find (word);
    if (addresses == outputTable.end())
        return false;
    const auto entries = addresses->second.find (address);
    if (entries == addresses->second.end())
        return false;

    bool off = false, on = false;
    for (const auto& [key, entry] : entries->second)
    {
        // An entry belongs to the mirror only if its sequence consists of this one event, so
        // longer sequences that contain the same note are left untouched.
        if (entry.sequence == nullptr || entry.sequence->size() != 1 || entry.sequence->getEvent (0).getKey() != event.getKey())
            continue;
        if (key.value.isLogic() && ! key.value.getLogic())
        {
            off = true;
            offKey = key;
        }
        else
        {
            on = true;
            onKey = key;
        }
    }
    // Both halves must be there. A single matching entry does not count as a mirror, and the keys
    // are then not to be used.
    return off && on;
}

bool MidiOutMappingSet::hasMirror (const control::ControlAddress& address, const control::Event& event)
{
    const auto* midiEvent = dynamic_cast<const MidiEvent*> (&event);
    if (midiEvent == nullptr)
        return false;
    const juce::ScopedLock model (lock);
    uint32_t word = 0;
    OutputKey off, on;
    return findMirror (address, *midiEvent, word, off, on);
}

void MidiOutMappingSet::removeMirror (const control::ControlAddress& address, const control::Event& event)
{
    const auto* midiEvent = dynamic_cast<const MidiEvent*> (&event);
    if (midiEvent == nullptr)
        return;
    const OperationLock hold (*this);
    const juce::ScopedLock model (lock);
    uint32_t word = 0;
    OutputKey off, on;
    if (! findMirror (address, *midiEvent, word, off, on))
        return;

    // findMirror has just found this word and address, so the two lookups create nothing.
    auto& entries = outputTable[word][address];
    entries.erase (off);
    entries.erase (on);
    const auto key = midiEvent->getKey();
    // The note's reset event goes with the pair. addMirror adds it again if the mirror is made
    // anew.
    resetEvents.erase (std::remove_if (resetEvents.begin(), resetEvents.end(), [key] (const MidiEvent& e) { return e.getKey() == key; }),
                       resetEvents.end());
}

void MidiOutMappingSet::addMirror (const control::ControlAddress& address, const control::Event& event)
{
    const auto* midiEvent = dynamic_cast<const MidiEvent*> (&event);
    if (midiEvent == nullptr)
        return;
    // hasMirror and removeMirror take these locks again while they are held here, so both locks
    // have to be re-entrant.
    const OperationLock hold (*this);
    const juce::ScopedLock model (lock);
    // An existing pair is removed before the control is checked, so a control that is not an
    // output ends up without a mirror.
    if (hasMirror (address, event))
        removeMirror (address, event);

    control::ControlDescription description;
    if (! describeControl (address, description) || ! description.isOutput())
        return;

    auto& entries = outputTable[midiEvent->getModifierCondition().getWord()][address];
    const auto addEntry = [&] (OutputKey key, int value, bool variable)
    {
        // An entry that already exists for the key, for instance one read from a file, is kept and
        // not overwritten.
        if (entries.count (key) != 0)
            return;
        MidiEvent copy (*midiEvent);
        if (! variable)
            copy.setValue (value);
        copy.setValueIgnored (variable);
        OutputEntry entry;
        entry.sequence = makeSequence();
        entry.sequence->addEvent (copy, 0);
        // Must come before the emplace below, which moves the entry's sequence away.
        addResetEventsOf (entry);
        entries.emplace (std::move (key), std::move (entry));
    };

    // A controller gets a single percent entry whose value follows the control. Any other event
    // gets two fixed ones: logic false sends 0 and logic true sends 127.
    if (midiEvent->isController())
        addEntry ({ control::ControlValue(), true }, 0, true);
    else
    {
        addEntry ({ control::ControlValue::logic (false), false }, 0, false);
        addEntry ({ control::ControlValue::logic (true), false }, 127, false);
    }
    mappedAddresses.insert (address);
    publishMappedAddresses();
}

void MidiOutMappingSet::updateMirrors (const MirrorList& mirrors)
{
    // Both locks are held over the whole list, so no state is sent between the removal of a mirror
    // and its return.
    const OperationLock hold (*this);
    const juce::ScopedLock model (lock);
    for (const auto& [key, item] : mirrors)
    {
        // The mirror is removed in either case. An item that is not automatic therefore loses its
        // mirror, while an automatic one gets a fresh one.
        removeMirror (item.address, item.event);
        if (item.automatic)
            addMirror (item.address, item.event);
    }
}
} // namespace midi
