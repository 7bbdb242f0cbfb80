/*
 * Supplies test doubles for learning: an event that is a number, a pin that carries it, a preset
 * without options, a set that files assignments in a table, and adapters and dialogs that follow a
 * script. Events reach the set either through its input pin, which only counts them, or as
 * mappings from an engine, which change the table. Positions are indices into one target's list,
 * and negative ones mean the end. The adapters and dialogs hold public fields that a test fills in
 * beforehand and reads back afterwards.
 */
#pragma once

#include "control/centre/tests/CentreTestSupport.h"
#include "control/events/ControlEventPin.h"
#include "control/learn/EventSequenceLiveMappingEngineAdapter.h"
#include "control/learn/LearnDialogs.h"
#include "control/learn/SingleEventLiveMappingEngineAdapter.h"
#include "control/mappings/EventMappingSet.h"
#include "mapping/core/MappingPreset.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace control::learn_testing
{
/** A controller event that is nothing but its key. */
class LearnEvent : public Event
{
public:
    explicit LearnEvent (int32_t eventKey = 0) : key (eventKey) {}

    LearnEvent* clone() const override { return new LearnEvent (*this); }
    int32_t getKey() const override { return key; }
    void getShortText (juce::String& text, bool) const override { text = juce::String (key); }
    void getText (juce::String& text, bool) const override { text = "event " + juce::String (key); }
    std::unique_ptr<juce::XmlElement> createXml() const override
    {
        auto element = std::make_unique<juce::XmlElement> ("learn");
        element->setAttribute ("key", key);
        return element;
    }
    // Null or another tag leaves the key as it was. A learn element without a key attribute is
    // accepted and gives 0, the default of getIntAttribute.
    bool readXml (const juce::XmlElement* element) override
    {
        if (element == nullptr || ! element->hasTagName ("learn"))
            return false;
        key = element->getIntAttribute ("key");
        return true;
    }

private:
    int32_t key;
};

/** The pin that carries learn events. */
class LearnEventPin : public ControlEventPin
{
public:
    using ControlEventPin::ControlEventPin;

    const LearnEvent& getEvent() const noexcept { return event; }
    // The event is stored before changed is called, so code that reads getEvent in response, as
    // LearnMappingSet::inputChanged does, gets the new one.
    void pushEvent (const LearnEvent& newEvent)
    {
        event = newEvent;
        changed();
    }

    bool canConnect (const mapping::ChipPin& other) const override
    {
        // Runs before the type check, so refused connections are reported too. The hook may be
        // empty, and calling an empty std::function would throw.
        if (onConnect)
            onConnect();
        return dynamic_cast<const LearnEventPin*> (&other) != nullptr;
    }
    bool copyFrom (const mapping::ChipPin& source) override
    {
        auto* other = dynamic_cast<const LearnEventPin*> (&source);
        if (other == nullptr)
            return false;
        pushEvent (other->event);
        return true;
    }
    // Events have no text form here: empty text is accepted without changing the event, other text
    // is refused.
    bool setFromString (const juce::String& text, bool) override { return text.isEmpty(); }
    bool toString (juce::String&) const override { return false; }
    juce::String defaultString() const override { return {}; }

    /** Called whenever a connection to or from the pin is being checked. */
    std::function<void()> onConnect;

private:
    LearnEvent event;
};

/** A preset without options; presets differ by name and id. */
class PlainPreset : public mapping::MappingPreset
{
public:
    PlainPreset (const juce::String& name, uint64_t id) : mapping::MappingPreset (name, trelm::Id (id), "<graph plugin=\"mapped\"/>") {}

    int getInputEventKind() const override { return 1; }
    int getControlKind() const override { return triggerControl; }
    int getOptionCount() const override { return 0; }
    void storeParameters (mapping::PresetInstance&) override {}
    void loadParameters (const mapping::PresetInstance&) override {}

protected:
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int) override { return nullptr; }
};

inline mapping::PresetInstance instanceOf (mapping::MappingPreset& preset, const juce::String& option = {})
{
    // Writes the option where describe looks for it, so instances of one preset can be told apart
    // in a printed state. With an empty option the parameters are left as they are.
    mapping::PresetInstance instance;
    instance.setPreset (&preset);
    if (option.isNotEmpty())
        instance.getParameters().setValue ("object", "option", option);
    return instance;
}

/** An input set that keeps its assignments in a table: per target command, in
    assignment order, each with its events (one, or a group), preset and name.
    `findMappings` reports the whole assignment's events, as a set that keeps
    groups does. Whether one event may drive several commands is the test's
    choice. There are no circuits: processing an event only counts it. */
class LearnMappingSet : public EventMappingSet
{
public:
    // The flag sets what allowsSharedEvents returns and so which path the single-event engine
    // takes: true leaves conflicting assignments with their targets, false has them removed at
    // once by removeAllOf.
    LearnMappingSet (ControlCenter& centre, bool sharesEvents) : EventMappingSet (centre), shared (sharesEvents)
    {
        input = new LearnEventPin (this);
        addInputPin ("input", input, {});
    }

    struct Assignment
    {
        // Order counts: 5+6 and 6+5 are different groups in keysAt and describe, though contains
        // finds 5 in both.
        std::vector<int32_t> keys;
        mapping::PresetInstance preset;
        juce::String name;
    };

    LearnEventPin* getInputPin() const noexcept { return input; }

    void inputChanged (mapping::ChipPin* pin) override
    {
        if (pin == input)
            processEvent (input->getEvent());
    }

    /** Adds an assignment directly, as a loaded document would. */
    void put (const ControlAddress& target, std::vector<int32_t> keys, const mapping::PresetInstance& preset, const juce::String& name = {})
    {
        // Appends without going through the locked operations, so neither position nor duplicates
        // are checked. The target's entry is made if it is not there yet.
        table[ControlCommand (target)].push_back ({ std::move (keys), preset, name });
    }

    /** The assignments of one target, in order. */
    std::vector<Assignment> at (const ControlAddress& target) const
    {
        // Returns a copy, so the result stays as it was when the engine changes the table later. A
        // target without an entry gives an empty list.
        const auto found = table.find (ControlCommand (target));
        return found == table.end() ? std::vector<Assignment>() : found->second;
    }

    /** The keys of a target's assignments, in order ("5", "5+6" for a group). */
    std::vector<std::string> keysAt (const ControlAddress& target) const
    {
        // An empty result means either a target never used or one whose assignments were all
        // removed.
        std::vector<std::string> keys;
        for (const auto& assignment : at (target))
        {
            juce::StringArray parts;
            for (auto key : assignment.keys)
                parts.add (juce::String (key));
            keys.push_back (parts.joinIntoString ("+").toStdString());
        }
        return keys;
    }

    /** Every assignment with its preset option and name, for comparing whole states. */
    std::string describe() const
    {
        juce::String text;
        for (const auto& [command, assignments] : table)
        {
            // Removal leaves an empty list behind in the table. Skipping it makes the text equal
            // to that of a set where the target was never used, so states before and after an undo
            // can be compared.
            if (assignments.empty())
                continue;
            text << command.getAddress().toString() << ":";
            for (const auto& a : assignments)
            {
                juce::StringArray parts;
                for (auto key : a.keys)
                    parts.add (juce::String (key));
                // One assignment prints as keys, then preset, option and name: 2+3(Scratch/b/two
                // and three).
                text << " " << parts.joinIntoString ("+") << "(" << a.preset.getPresetName() << "/"
                     << a.preset.getParameters().getObjectParameters ("object")["option"] << "/" << a.name << ")";
            }
            text << "; ";
        }
        return text.toStdString();
    }

    juce::String getName() const override { return "learnMappings"; }
    void decorateMappingButton (juce::Button&) override {}
    bool isUnresolvedTarget (const EventMapping&) override { return true; }
    bool allowsSharedEvents() const override { return shared; }
    bool hasExtraEvents() const override { return false; }
    EventList getExtraEvents() const override { return {}; }
    EventList getExtraEventsFor (const Event&) const override { return {}; }

    int eventsProcessed = 0;
    std::vector<int32_t> processedKeys;

protected:
    bool readXmlLocked (const juce::XmlElement&, AliasTranslator&) override { return false; }
    std::unique_ptr<juce::XmlElement> createXmlLocked (AliasTranslator&) override { return nullptr; }
    void resolveMappingsLocked (int32_t, AliasTranslator&) override {}
    void clearLocked() override { table.clear(); }

    void addMappingLocked (const EventMapping& mapping, const mapping::PresetInstance& preset, int32_t position) override
    {
        if (mapping.getNumCommands() == 0 || mapping.getNumEvents() == 0)
            return;
        Assignment assignment;
        for (const auto& event : mapping.getEvents())
            assignment.keys.push_back (event->getKey());
        assignment.preset = preset;
        auto& assignments = table[key (mapping)];
        // In a list of two, -1 and 5 both give index 2, the end, and 1 puts the new assignment
        // between them, moving the second to index 2.
        const auto index = position < 0 ? assignments.size() : std::min ((size_t) position, assignments.size());
        assignments.insert (assignments.begin() + (std::ptrdiff_t) index, std::move (assignment));
    }

    void removeEventLocked (const EventMapping& mapping, int32_t position) override
    {
        auto* assignments = find (mapping);
        if (assignments == nullptr || assignments->empty())
            return;
        // Only the position decides what goes; the events in the mapping are not compared, so a
        // stale position removes a different assignment. -1 means the last, which undoes an add at
        // -1, and a position past the end removes nothing.
        const auto index = position < 0 ? assignments->size() - 1 : (size_t) position;
        if (index < assignments->size())
            assignments->erase (assignments->begin() + (std::ptrdiff_t) index);
    }

    int getNumEventsLocked (const EventMapping& mapping) override
    {
        auto* assignments = find (mapping);
        // Counts assignments, not keys: a target with 5+6 and 7 gives 2.
        return assignments == nullptr ? 0 : (int) assignments->size();
    }

    bool getEventMappingLocked (const EventMapping& mapping, int32_t position, EventMapping& result) override
    {
        // Cleared first, so a failed call leaves an empty mapping instead of the caller's old one.
        // A group comes back with all its keys, and by their number the single-event engine tells
        // that it is not to take it over.
        result.clear();
        auto* assignment = assignmentAt (mapping, position);
        if (assignment == nullptr)
            return false;
        result.addCommand (mapping.getFirstCommand());
        for (auto k : assignment->keys)
            result.addEvent (std::make_unique<LearnEvent> (k));
        return true;
    }

    // One matching key is enough, so an event in a modifier's group counts as driving it.
    bool drivesModifierLocked (const Event& event) override
    {
        for (const auto& [command, assignments] : table)
            for (const auto& assignment : assignments)
                if (contains (assignment, event) && command.getAddress().getSpace() == ControlAddress::Modifier)
                    return true;
        return false;
    }

    void removeAllOfLocked (const Event& event) override
    {
        // The whole assignment goes even if the event is one of several keys: removing 5 also
        // takes away 5+6. Emptied lists stay in the table.
        for (auto& [command, assignments] : table)
            std::erase_if (assignments, [&event] (const Assignment& a) { return contains (a, event); });
    }

    void setPresetLocked (const EventMapping& mapping, int32_t position, const mapping::PresetInstance& preset) override
    {
        if (auto* assignment = assignmentAt (mapping, position))
            assignment->preset = preset;
    }

    bool getPresetLocked (const EventMapping& mapping, int32_t position, mapping::PresetInstance& preset) override
    {
        auto* assignment = assignmentAt (mapping, position);
        if (assignment == nullptr)
            return false;
        preset = assignment->preset;
        return true;
    }

    bool findMappingsLocked (const Event& event, std::vector<EventMapping>& mappings, std::vector<int32_t>& positions) override
    {
        // Appends to both lists without clearing them, one entry in each per hit, so callers start
        // with empty lists if they want only this event's hits. A group is reported once per call;
        // asking for 5 and then for 6 lists 5+6 twice.
        bool found = false;
        for (const auto& [command, assignments] : table)
            for (size_t i = 0; i < assignments.size(); ++i)
                if (contains (assignments[i], event))
                {
                    EventMapping mapping;
                    mapping.addCommand (command);
                    for (auto k : assignments[i].keys)
                        mapping.addEvent (std::make_unique<LearnEvent> (k));
                    mappings.push_back (std::move (mapping));
                    // The index counts within this target's list as it stands now; a later
                    // insertion or removal before it makes it out of date.
                    positions.push_back ((int32_t) i);
                    found = true;
                }
        return found;
    }

    void processEventLocked (const Event& event) override
    {
        ++eventsProcessed;
        processedKeys.push_back (event.getKey());
    }

    void setEventNameLocked (const EventMapping& mapping, int32_t position, const juce::String& name) override
    {
        if (auto* assignment = assignmentAt (mapping, position))
            assignment->name = name;
    }

    juce::String getEventNameLocked (const EventMapping& mapping, int32_t position) override
    {
        auto* assignment = assignmentAt (mapping, position);
        return assignment == nullptr ? juce::String() : assignment->name;
    }

private:
    /** Assignments are filed by target address, whatever the command's action. */
    static ControlCommand key (const EventMapping& mapping) { return ControlCommand (mapping.getFirstCommand().getAddress()); }

    static bool contains (const Assignment& assignment, const Event& event)
    {
        return std::find (assignment.keys.begin(), assignment.keys.end(), event.getKey()) != assignment.keys.end();
    }

    std::vector<Assignment>* find (const EventMapping& mapping)
    {
        // Uses find rather than operator[], which would add an entry for a target that is only
        // being looked up.
        const auto found = table.find (key (mapping));
        return found == table.end() ? nullptr : &found->second;
    }

    Assignment* assignmentAt (const EventMapping& mapping, int32_t position)
    {
        auto* assignments = find (mapping);
        if (assignments == nullptr || assignments->empty())
            return nullptr;
        // With three assignments -1 gives index 2, and 3 gives null. The pointer returned is good
        // only until the list changes.
        const auto index = position < 0 ? assignments->size() - 1 : (size_t) position;
        return index < assignments->size() ? &(*assignments)[index] : nullptr;
    }

    const bool shared;
    LearnEventPin* input = nullptr;
    // Ordered by command, so describe prints the targets in the same order however they were
    // added. Entries remain once made, even with empty lists, until clearLocked.
    std::map<ControlCommand, std::vector<Assignment>> table;
};

/** The preset side of a single-event learn window, as a test sets it. */
class TestAdapter : public SingleEventLiveMappingEngineAdapter
{
public:
    mapping::PresetListModel* getSelector() override { return nullptr; }
    void eventCaptured (const Event& event) override { captured.push_back (event.getKey()); }
    void showPreset (const EventMapping&, const mapping::PresetInstance& preset) override { shown.push_back (preset); }
    bool getSelectedPreset (mapping::PresetInstance& preset) override
    {
        if (! selected.has_value())
            return false;
        preset = *selected;
        return true;
    }

    std::optional<mapping::PresetInstance> selected;
    std::vector<int32_t> captured;
    std::vector<mapping::PresetInstance> shown;
};

/** The group window's side, as a test sets it. */
class TestSequenceAdapter : public EventSequenceLiveMappingEngineAdapter
{
public:
    // Only records the call; capturing, which getEvents returns, is changed by the test alone.
    void setCapturing (bool shouldCapture) override { capturingCalls.push_back (shouldCapture); }
    void showEvents (const EventMapping::EventList& events) override
    {
        shownEvents.clear();
        for (const auto& e : events)
            shownEvents.push_back (e->getKey());
    }
    bool getEvents (EventMapping::EventList& events) override
    {
        // The keys are handed over even when capturing is false, so the engine has to go by the
        // return value.
        for (auto k : windowEvents)
            events.push_back (std::make_unique<LearnEvent> (k));
        return capturing;
    }
    // Does not change selected, so getSelectedPreset goes on returning what the test put there.
    void selectPreset (mapping::MappingPreset* preset) override { selectedByEngine.push_back (preset); }
    void showPreset (const mapping::PresetInstance& preset) override { shown.push_back (preset); }
    bool getSelectedPreset (mapping::PresetInstance& preset) override
    {
        if (! selected.has_value())
            return false;
        preset = *selected;
        return true;
    }
    mapping::PresetListModel* getSelector() override { return nullptr; }

    std::vector<int32_t> windowEvents;
    bool capturing = true;
    std::optional<mapping::PresetInstance> selected;
    std::vector<bool> capturingCalls;
    std::vector<int32_t> shownEvents;
    std::vector<mapping::PresetInstance> shown;
    std::vector<mapping::MappingPreset*> selectedByEngine;
};

/** Answers the questions in place of the user and keeps what was asked. */
class ScriptedDialogs : public LearnDialogs
{
public:
    struct Question
    {
        std::string title, message;
        std::vector<std::string> buttons;
    };

    SharedAnswer askAddOrReassign (const juce::String& title, const juce::String& message, const juce::String& addText,
                                   const juce::String& reassignText, const juce::String& cancelText) override
    {
        // The question is stored before whileAsking runs and the answer is read after it, so the
        // hook can look at the question and still change the answer.
        asked.push_back ({ title.toStdString(), message.toStdString(), { addText.toStdString(), reassignText.toStdString(), cancelText.toStdString() } });
        if (whileAsking)
            whileAsking();
        return sharedAnswer;
    }

    bool askAssign (const juce::String& title, const juce::String& message, const juce::String& assignText, const juce::String& cancelText) override
    {
        asked.push_back ({ title.toStdString(), message.toStdString(), { assignText.toStdString(), cancelText.toStdString() } });
        if (whileAsking)
            whileAsking();
        return assignAnswer;
    }

    // Unless a test says otherwise the answers let the window close: add leaves the conflicts in
    // place, and true accepts a re-assignment.
    SharedAnswer sharedAnswer = SharedAnswer::add;
    bool assignAnswer = true;
    std::function<void()> whileAsking;
    std::vector<Question> asked;
};
} // namespace control::learn_testing
