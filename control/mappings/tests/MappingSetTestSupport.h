/*
 * Supplies a test event, a pin that carries it and a working input mapping set, so that mapping
 * code can run without a real controller. An event pushed into the input pin leads through
 * inputChanged and processEvent to processEventLocked, where the assignments with the same key
 * emit their command from source to sink and on to EventMappingSet::sendCommand. The "...Locked"
 * overrides expect the circuit lock to be held when they are called and don't take it themselves.
 * Two atomic counters, one for running events and one for edits in progress, let a test see
 * whether the two ever met.
 */
#pragma once

#include "control/aliases/AliasTranslator.h"
#include "control/chips/CommandSink.h"
#include "control/chips/CommandSource.h"
#include "control/events/ControlEventPin.h"
#include "control/mappings/EventMappingSet.h"
#include "control/mappings/OutputMappingSet.h"

#include <algorithm>
#include <functional>
#include <map>

namespace control::mapping_testing
{
/** A controller event of its own for the tests: a key, whether it is a press, a
    release or neither, and the modifier condition a decorator gave it. */
class TestEvent : public Event
{
public:
    // Unscoped, so a kind can be streamed into a failure message as a number.
    enum Kind
    {
        other,
        press,
        release
    };

    explicit TestEvent (int32_t eventKey = 0, Kind eventKind = other) : key (eventKey), kind (eventKind) {}

    // The caller owns the new object; the copy includes the kind and a condition already applied.
    TestEvent* clone() const override { return new TestEvent (*this); }
    int32_t getKey() const override { return key; }
    void getShortText (juce::String& text, bool) const override { text = juce::String (key); }
    void getText (juce::String& text, bool) const override { text = "event " + juce::String (key); }

    // Writes the key alone. Kind and condition are not stored, so an event read back keeps those
    // of the object that reads it.
    std::unique_ptr<juce::XmlElement> createXml() const override
    {
        auto element = std::make_unique<juce::XmlElement> ("test");
        element->setAttribute ("key", key);
        return element;
    }

    // A null element, a different tag or a missing key is refused before anything is changed, so
    // the event keeps its old key.
    bool readXml (const juce::XmlElement* element) override
    {
        if (element == nullptr || ! element->hasTagName ("test") || ! element->hasAttribute ("key"))
            return false;
        key = element->getIntAttribute ("key");
        return true;
    }

    Kind getKind() const noexcept { return kind; }
    bool hasCondition() const noexcept { return conditioned; }
    uint32_t getCondition() const noexcept { return condition; }
    void setCondition (uint32_t word) noexcept
    {
        condition = word;
        conditioned = true;
    }

private:
    int32_t key;
    Kind kind;
    uint32_t condition = 0;
    // A flag of its own, because a condition word of 0 could not be told from no condition at all.
    bool conditioned = false;
};

/** The event pin of the test events. */
class TestEventPin : public ControlEventPin
{
public:
    using ControlEventPin::ControlEventPin;

    const TestEvent& getEvent() const noexcept { return event; }
    // The event is stored before the change is announced, since receivers fetch it through
    // getEvent. There is no comparison with the old event, so pushing the same key twice announces
    // two events.
    void pushEvent (const TestEvent& newEvent)
    {
        event = newEvent;
        changed();
    }

    bool canConnect (const mapping::ChipPin& other) const override { return dynamic_cast<const TestEventPin*> (&other) != nullptr; }
    // Goes through pushEvent, so a copied event is announced by this pin in its turn. A pin of
    // another type is refused and leaves the stored event alone.
    bool copyFrom (const mapping::ChipPin& source) override
    {
        auto* other = dynamic_cast<const TestEventPin*> (&source);
        if (other == nullptr)
            return false;
        pushEvent (other->event);
        return true;
    }
    // Events have no text form here: only an empty text is accepted, and toString reports that it
    // has none to give.
    bool setFromString (const juce::String& text, bool) override { return text.isEmpty(); }
    bool toString (juce::String&) const override { return false; }
    juce::String defaultString() const override { return {}; }

private:
    TestEvent event;
};

/** An input set as a controller kind would write one: assignments filed by
    target command in assignment order, each with a two-chip circuit (a command
    source feeding a command sink whose callback is `sendCommand`) that shares
    the set's lock. An arriving event re-emits the target command of each of its
    assignments.

    `onHook`, when set, is called at the start of every "...Locked" operation with
    the operation's name (the tests look at the lock from there). */
class TableMappingSet : public EventMappingSet
{
public:
    explicit TableMappingSet (ControlCenter& centre) : EventMappingSet (centre), input (new TestEventPin (this))
    {
        addInputPin ("input", input, input->defaultString());
    }

    // The sinks hold a pointer to this set as their callback context and are reference counted, so
    // they could outlive it; their callbacks are cleared here first.
    ~TableMappingSet() override { clearTable(); }

    TestEventPin* getInputPin() const noexcept { return input; }

    // Calls the public processEvent and not the locked variant, because the lock has to be taken
    // on the way.
    void inputChanged (mapping::ChipPin* pin) override
    {
        if (pin == input)
            processEvent (input->getEvent());
    }

    juce::String getName() const override { return "testMappings"; }
    void decorateMappingButton (juce::Button&) override {}
    bool isUnresolvedTarget (const EventMapping&) override { return true; }
    bool allowsSharedEvents() const override { return true; }
    bool hasExtraEvents() const override { return false; }
    EventList getExtraEvents() const override { return {}; }
    EventList getExtraEventsFor (const Event&) const override { return {}; }

    std::function<void (const char* operation)> onHook;
    std::vector<int32_t> resolvedStamps;
    /** How many times an event ran the circuits, and while an edit was in progress. */
    std::atomic<int> eventsRun { 0 };
    // Raised from both sides: by an event that starts during an edit and by an edit that starts
    // during an event.
    std::atomic<int> overlaps { 0 };

protected:
    bool readXmlLocked (const juce::XmlElement& element, AliasTranslator&) override
    {
        hook ("readXml");
        // The tag is checked before the table is cleared, so a foreign document leaves the
        // assignments as they were.
        if (! element.hasTagName (getName()))
            return false;
        clearLocked();
        for (auto* child : element.getChildWithTagNameIterator ("mapping"))
        {
            ControlCommand command;
            TestEvent event;
            // A child whose command or event can't be read is skipped, and the rest are still
            // loaded.
            if (! command.fromString (child->getStringAttribute ("command")) || ! event.readXml (child->getChildByName ("test")))
                continue;
            // Position -1 appends, which keeps the document's order within each command. Presets
            // and names are not in the document, so they start out empty.
            insert (command, event, {}, -1);
        }
        return true;
    }

    std::unique_ptr<juce::XmlElement> createXmlLocked (AliasTranslator&) override
    {
        hook ("createXml");
        auto element = std::make_unique<juce::XmlElement> (getName());
        for (const auto& [command, assignments] : table)
            for (const auto& assignment : assignments)
            {
                auto* child = element->createNewChildElement ("mapping");
                child->setAttribute ("command", command.toString());
                // The XML parent takes ownership of a raw pointer, hence the release.
                child->addChildElement (assignment.event->createXml().release());
            }
        return element;
    }

    void resolveMappingsLocked (int32_t stamp, AliasTranslator&) override
    {
        hook ("resolveMappings");
        resolvedStamps.push_back (stamp);
    }

    void clearLocked() override
    {
        hook ("clear");
        clearTable();
    }

    void addMappingLocked (const EventMapping& mapping, const mapping::PresetInstance& preset, int32_t position) override
    {
        const EditProbe probe (*this, "addMapping");
        // Files the mapping under its first command with its first event; further ones are not
        // stored. A mapping that lacks either is ignored.
        if (mapping.getNumCommands() > 0 && mapping.getEvent() != nullptr)
            insert (mapping.getFirstCommand(), *mapping.getEvent(), preset, position);
    }

    void removeEventLocked (const EventMapping& mapping, int32_t position) override
    {
        const EditProbe probe (*this, "removeEvent");
        auto* assignments = find (mapping);
        // The list can exist and be empty, since removing the last assignment leaves the command
        // in the table; size() - 1 below would wrap around then.
        if (assignments == nullptr || assignments->empty())
            return;
        // A negative position means the last assignment. With three of them, -1 gives index 2,
        // while position 3 is outside and removes nothing.
        const auto index = position < 0 ? assignments->size() - 1 : (size_t) position;
        if (index >= assignments->size())
            return;
        (*assignments)[index].sink->clearCallback();
        assignments->erase (assignments->begin() + (std::ptrdiff_t) index);
    }

    int getNumEventsLocked (const EventMapping& mapping) override
    {
        hook ("getNumEvents");
        auto* assignments = find (mapping);
        return assignments == nullptr ? 0 : (int) assignments->size();
    }

    bool getEventMappingLocked (const EventMapping& mapping, int32_t position, EventMapping& result) override
    {
        hook ("getEventMapping");
        // Emptied first, so a failed lookup returns an empty result and not the caller's old
        // contents.
        result.clear();
        auto* assignment = at (mapping, position);
        if (assignment == nullptr)
            return false;
        result.addCommand (mapping.getFirstCommand());
        // A clone, because the result owns its events and may be kept after the assignment is
        // gone.
        result.addEvent (std::unique_ptr<Event> (assignment->event->clone()));
        return true;
    }

    bool drivesModifierLocked (const Event& event) override
    {
        hook ("drivesModifier");
        for (const auto& [command, assignments] : table)
            for (const auto& assignment : assignments)
                if (assignment.event->getKey() == event.getKey() && command.getAddress().getSpace() == ControlAddress::Modifier)
                    return true;
        return false;
    }

    void removeAllOfLocked (const Event& event) override
    {
        const EditProbe probe (*this, "removeAllOf");
        for (auto& [command, assignments] : table)
            std::erase_if (assignments, [&event] (Assignment& a) {
                if (a.event->getKey() != event.getKey())
                    return false;
                // The predicate also does the clean-up: it detaches the callback just before
                // erase_if drops the assignment.
                a.sink->clearCallback();
                return true;
            });
    }

    void setPresetLocked (const EventMapping& mapping, int32_t position, const mapping::PresetInstance& preset) override
    {
        const EditProbe probe (*this, "setPreset");
        // A position without an assignment is silently ignored.
        if (auto* assignment = at (mapping, position))
            assignment->preset = preset;
    }

    bool getPresetLocked (const EventMapping& mapping, int32_t position, mapping::PresetInstance& preset) override
    {
        hook ("getPreset");
        auto* assignment = at (mapping, position);
        if (assignment == nullptr)
            return false;
        preset = assignment->preset;
        return true;
    }

    // Appends to both vectors without clearing them; matching entries share an index. A position
    // counts within the list of its own command, so the same number can appear for several
    // commands.
    bool findMappingsLocked (const Event& event, std::vector<EventMapping>& mappings, std::vector<int32_t>& positions) override
    {
        hook ("findMappings");
        bool found = false;
        for (const auto& [command, assignments] : table)
            for (size_t i = 0; i < assignments.size(); ++i)
                if (assignments[i].event->getKey() == event.getKey())
                {
                    EventMapping mapping;
                    mapping.addCommand (command);
                    // Clones the event asked about, not the stored one, so the result has its kind
                    // and condition.
                    mapping.addEvent (std::unique_ptr<Event> (event.clone()));
                    mappings.push_back (std::move (mapping));
                    positions.push_back ((int32_t) i);
                    found = true;
                }
        return found;
    }

    void processEventLocked (const Event& event) override
    {
        hook ("processEvent");
        // Announces itself before looking for an edit, and EditProbe does the same the other way
        // round. Whichever starts second therefore sees the first.
        ++running;
        if (editing.load() > 0)
            ++overlaps;
        // The command to emit is the key of the table, so the assignments need no copy of it.
        for (auto& [command, assignments] : table)
            for (auto& assignment : assignments)
                if (assignment.event->getKey() == event.getKey())
                    assignment.source->setPrototype (command, true);
        ++eventsRun;
        --running;
    }

    void setEventNameLocked (const EventMapping& mapping, int32_t position, const juce::String& name) override
    {
        hook ("setEventName");
        if (auto* assignment = at (mapping, position))
            assignment->name = name;
    }

    juce::String getEventNameLocked (const EventMapping& mapping, int32_t position) override
    {
        hook ("getEventName");
        auto* assignment = at (mapping, position);
        return assignment == nullptr ? juce::String() : assignment->name;
    }

private:
    // One event bound to the command it is filed under, with the circuit that sends that command.
    // The event is the assignment's own clone.
    struct Assignment
    {
        std::unique_ptr<Event> event;
        mapping::PresetInstance preset;
        juce::String name;
        core::Ref<CommandSource> source;
        core::Ref<CommandSink> sink;
    };

    /** Marks an edit in progress, so an event run meanwhile counts as an overlap. */
    struct EditProbe
    {
        // The hook runs before the edit is counted. From then on the destructor ends the count,
        // also when the operation returns early.
        EditProbe (TableMappingSet& s, const char* operation) : set (s)
        {
            set.hook (operation);
            ++set.editing;
            if (set.running.load() > 0)
                ++set.overlaps;
        }
        ~EditProbe() { --set.editing; }
        TableMappingSet& set;
    };

    // Detaches each sink before dropping it, because other references could keep a sink alive. It
    // calls no hook, so the destructor can use it as well.
    void clearTable()
    {
        for (auto& [command, assignments] : table)
            for (auto& assignment : assignments)
                assignment.sink->clearCallback();
        table.clear();
    }

    void hook (const char* operation)
    {
        // Calling an empty std::function would throw, and most uses of the set install no hook.
        if (onHook)
            onHook (operation);
    }

    void insert (const ControlCommand& command, const Event& event, const mapping::PresetInstance& preset, int32_t position)
    {
        // Clones the event, so the caller keeps its own and may let it go afterwards.
        Assignment assignment { std::unique_ptr<Event> (event.clone()), preset, {}, new CommandSource(), new CommandSink() };
        // Both chips get the set's own lock, so that running the circuit and editing the table
        // exclude each other.
        assignment.source->setCircuitLock (getCircuitLockRef());
        assignment.sink->setCircuitLock (getCircuitLockRef());
        assignment.source->getOutput()->connect (assignment.sink->getInput());
        // Set after the connection is made, so anything passed on while connecting would find no
        // callback and send no command.
        assignment.sink->setCallback (&EventMappingSet::sendCommand, this);
        auto& assignments = table[command];
        // A negative position appends, and one past the end is pulled back to it: with two
        // assignments, position 5 becomes min (5, 2) = 2. Removal differs here, as it ignores such
        // a position.
        const auto index = position < 0 ? assignments.size() : std::min ((size_t) position, assignments.size());
        assignments.insert (assignments.begin() + (std::ptrdiff_t) index, std::move (assignment));
    }

    // Looks up by the first command only and returns null for one that was never filed. Unlike
    // operator[] it adds no entry.
    std::vector<Assignment>* find (const EventMapping& mapping)
    {
        const auto found = table.find (mapping.getFirstCommand());
        return found == table.end() ? nullptr : &found->second;
    }

    // Uses the position rule of removal: negative is the last assignment, outside the list gives
    // null. The pointer is good only until the list changes, since a vector may move its elements.
    Assignment* at (const EventMapping& mapping, int32_t position)
    {
        auto* assignments = find (mapping);
        if (assignments == nullptr || assignments->empty())
            return nullptr;
        const auto index = position < 0 ? assignments->size() - 1 : (size_t) position;
        return index < assignments->size() ? &(*assignments)[index] : nullptr;
    }

    // The same pin that was handed to addInputPin, kept under its own type so that getEvent can be
    // called without a cast.
    TestEventPin* input;
    // Sorted by command, so the XML lists the commands in that order and not in the order they
    // were assigned; within one command the assignment order holds.
    std::map<ControlCommand, std::vector<Assignment>> table;
    // Raised only by operations that create an EditProbe.
    std::atomic<int> editing { 0 };
    std::atomic<int> running { 0 };
};

/** Counts the notifications of a set. */
struct MappingsChangedCounter : EventMappingSetListener
{
    void mappingsChanged (EventMappingSet*) override { ++calls; }
    int calls = 0;
};

/** A translator that knows no alias: canonical texts only. */
struct CanonicalTranslator : AliasTranslator
{
    // Passes the text straight on, so one that fromString refuses is refused here too.
    bool textToAddress (const juce::String& text, ControlAddress& address) override { return address.fromString (text); }
    juce::String addressToText (const ControlAddress& address) override { return address.toString(); }
};
} // namespace control::mapping_testing
