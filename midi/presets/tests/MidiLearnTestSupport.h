/*
 * Builds the fixture and small value builders that tests use to feed MIDI events into a mapping
 * set and read the result back as text. SetUp fills a fake engine with controls, hands it to the
 * control centre, loads the presets into the process-wide registry and only then creates the
 * mapping set over that centre. Tests make targets and events with the free functions, and
 * mappingsOf turns what the set holds into strings that are easy to compare. TearDown undoes the
 * shared state in the opposite order, so that no test sees another's registry.
 */
#pragma once

#include "control/centre/tests/CentreTestSupport.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/circuits/KeyboardPresets.h"
#include "midi/devices/MidiEventMappingSet.h"
#include "midi/devices/MidiPresetRegistry.h"
#include "midi/presets/MidiPresets.h"

#include <gtest/gtest.h>

/** What the learn tests over the program's own presets share: a control centre with
    one control of each value type (a logic one with a state, the lamp of a pad), a jog
    of the kind the jog presets take, the 44 built-in presets in the process's MIDI
    registry and a controller's input mapping set. */
namespace midi_learn_testing
{
using control::ControlAddress;
using control::ControlValue;

inline const ControlAddress trigger = control::centre_testing::ctl (4, 1, 1);
inline const ControlAddress pad = control::centre_testing::ctl (4, 1, 2);
inline const ControlAddress litPad = control::centre_testing::ctl (4, 1, 3);
inline const ControlAddress steps = control::centre_testing::ctl (4, 1, 4);
inline const ControlAddress fader = control::centre_testing::ctl (4, 1, 5);
inline const ControlAddress pan = control::centre_testing::ctl (4, 1, 6);
inline const ControlAddress gain = control::centre_testing::ctl (4, 1, 7);
inline const ControlAddress title = control::centre_testing::ctl (4, 1, 8);
inline const ControlAddress layer = control::centre_testing::ctl (4, 1, 9);
inline const ControlAddress jog = control::centre_testing::ctl (4, 1, 10);
// Built from the same modifier channel, number 1, that SetUp defines as "Shift"; change both
// together.
inline const ControlAddress shift { control::Channel<control::Mod> (1) };

inline midi::MidiEvent eventOf (const juce::MidiMessage& message) { return midi::MidiEvent (message); }
inline midi::MidiEvent controller (int channel, int number, int value)
{
    return eventOf (juce::MidiMessage::controllerEvent (channel, number, value));
}
inline midi::MidiEvent note (int channel, int number, int velocity)
{
    // The cast picks JUCE's integer velocity overload, as a plain int would be ambiguous with the
    // one taking a float. By MIDI convention a velocity of 0 counts as a note-off.
    return eventOf (juce::MidiMessage::noteOn (channel, number, (juce::uint8) velocity));
}

// Without events the result names only its target, which is the form mappingsOf uses to query the
// set.
inline control::EventMapping mappingOf (const ControlAddress& address, std::initializer_list<midi::MidiEvent> events = {})
{
    control::EventMapping mapping;
    mapping.addCommand (control::ControlCommand (address));
    // The list's elements are const and belong to the caller, so each is cloned and the mapping is
    // given its own copy.
    for (const auto& event : events)
        mapping.addEvent (std::unique_ptr<control::Event> (event.clone()));
    return mapping;
}

class MidiLearnTest : public control::centre_testing::CentreTest
{
protected:
    void SetUp() override
    {
        using control::centre_testing::describe;
        const struct
        {
            ControlAddress address;
            const char* name;
            int32_t type;
            control::ControlDirection direction;
        } controls[] = {
            { trigger, "Trigger", ControlValue::Trigger, control::In }, { pad, "Pad", ControlValue::Logic, control::In },
            { litPad, "Lit Pad", ControlValue::Logic, control::InOut }, { steps, "Steps", ControlValue::Integer, control::In },
            { fader, "Fader", ControlValue::Normal, control::In },      { pan, "Pan", ControlValue::Polar, control::In },
            { gain, "Gain", ControlValue::Real, control::In },          { title, "Title", ControlValue::String, control::In },
            { layer, "Layer", ControlValue::Modifier, control::In },
        };
        // All these controls share the group "Deck" and differ in name, type and direction; only
        // the lit pad is InOut.
        for (const auto& c : controls)
            engine.addControl (describe (c.address, "Deck", c.name, c.direction, c.type));
        auto jogDescription = describe (jog, "Deck", "Jog", control::In, ControlValue::ScratchValue);
        // Set before addControl, so that the engine receives the jog with its context.
        jogDescription.context = "ScratchJog";
        engine.addControl (jogDescription);
        centre->defineModifierChannel (control::Channel<control::Mod> (1), "Shift", "Shift", ControlValue::Logic);
        centre->setRootControllable (&engine);
        registerAll ({ &engine });

        // Ids start again at 1 for each test. Both lambdas below reach this one counter by
        // reference, even through the copy of nextId, so MIDI and keyboard presets never share an
        // id. The counter is a local, so nextId must not be called after SetUp returns.
        uint64_t lastId = 0;
        const auto nextId = [&lastId] { return trelm::Id (++lastId); };
        midi::registerMidiPresets (midi::MidiPresetRegistry::getInstance(), nextId,
                                   [this, nextId] { control::registerKeyboardPresets (keyboard, nextId); });
        set = new midi::MidiEventMappingSet (*centre);
    }

    void TearDown() override
    {
        // Drops the fixture's reference while the registry and the centre still exist.
        set = nullptr;
        midi::MidiPresetRegistry::deleteInstance();
        // Runs while the engine is still alive, because the fixture's members are destroyed only
        // after TearDown; the centre was given the engine's address.
        CentreTest::TearDown();
    }

    static mapping::MappingPreset* presetNamed (const juce::String& name)
    {
        return midi::MidiPresetRegistry::getInstance().findPresetByName (name);
    }

    /** Every mapping of the set's targets, as "target: events -> preset" texts. */
    juce::StringArray mappingsOf (std::initializer_list<ControlAddress> targets)
    {
        juce::StringArray texts;
        for (const auto& target : targets)
            for (int i = 0; i < set->getNumEvents (mappingOf (target)); ++i)
            {
                control::EventMapping found;
                mapping::PresetInstance instance;
                // The target-only mapping and index i fetch the full mapping into found, which
                // then serves as the key for the preset and the name. An entry that fails either
                // lookup is left out, so the result can be shorter than getNumEvents suggests.
                if (! set->getEventMapping (mappingOf (target), i, found) || ! set->getPreset (found, i, instance))
                    continue;
                juce::StringArray events;
                for (const auto& event : found.getEvents())
                {
                    juce::String text;
                    event->getShortText (text, false);
                    events.add (text);
                }
                const auto name = set->getEventName (found, i);
                // Two events E1 and E2 on target T with preset P and the name N give: T: E1, E2 ->
                // P "N". An instance without a preset shows "none", and an empty name adds no
                // quotes.
                texts.add (target.toString() + ": " + events.joinIntoString (", ") + " -> "
                           + (instance.getPreset() != nullptr ? instance.getPreset()->getName() : juce::String ("none"))
                           + (name.isNotEmpty() ? " \"" + name + "\"" : juce::String()));
            }
        return texts;
    }

    control::centre_testing::FakeControllable engine;
    control::KeyboardPresetRegistry keyboard;
    core::Ref<midi::MidiEventMappingSet> set;
};
} // namespace midi_learn_testing
