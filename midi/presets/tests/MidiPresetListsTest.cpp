/*
 * Checks which built-in presets are offered for a control, and in what order. A list model is
 * built over a control centre, a mapping and the shared preset registry, then filled for a single
 * event, for a complex control or from an existing mapping. The resulting names are compared as a
 * whole, and the mirror option is checked on the presets themselves, where the list has set it.
 */
#include "midi/devices/MidiPresetListModel.h"
#include "midi/presets/MidiMappingPreset.h"
#include "midi/presets/tests/MidiLearnTestSupport.h"

namespace midi_learn_testing
{
namespace
{
using ListsOfTheBuiltInPresets = MidiLearnTest;

// Takes the names in row order, since the tests compare the order too.
juce::StringArray listed (midi::MidiPresetListModel& list)
{
    juce::StringArray names;
    for (int i = 0; i < list.getNumRows(); ++i)
        names.add (list.getPresetAt (i)->getName());
    return names;
}

TEST_F (ListsOfTheBuiltInPresets, ASingleEventListHoldsThePresetsOfTheEventsKindForTheTargetsValueTypeInRegistryOrder)
{
    // Both sides have to fit: the event's kind and the target's value type. A note off lists the
    // same presets as a note on, and a program change on a logic pad lists none, although it does
    // for a trigger. Real, string and scratch targets get an empty list from the events tried
    // here.
    const struct
    {
        const char* name;
        ControlAddress target;
        midi::MidiEvent event;
        juce::StringArray expected;
    } cases[] = {
        { "note on, logic", pad, note (1, 60, 100), { "Holder Button", "Toggler Button" } },
        { "note off, logic", pad, eventOf (juce::MidiMessage::noteOff (1, 60)), { "Holder Button", "Toggler Button" } },
        { "controller, normal", fader, controller (1, 7, 0), { "Direct Fader/Knob", "Inc.-Dec. Normal Fader/Knob" } },
        { "pitch wheel, polar", pan, eventOf (juce::MidiMessage::pitchWheel (1, 8192)), { "Pitch Wheel", "Polar Wheel" } },
        { "note on, normal", fader, note (1, 60, 100),
          { "Direct Normal Button", "Normal Inc. Button", "Normal Dec. Button", "Normal Inc. Trigger", "Normal Dec. Trigger" } },
        { "program change, trigger", trigger, eventOf (juce::MidiMessage::programChange (1, 4)), { "Trigger" } },
        { "program change, logic", pad, eventOf (juce::MidiMessage::programChange (1, 4)), {} },
        { "controller, real", gain, controller (1, 7, 0), {} },
        { "note on, string", title, note (1, 60, 100), {} },
        { "controller, scratch", jog, controller (1, 7, 0), {} },
    };
    for (const auto& c : cases)
    {
        // Each case gets a new model, but the presets come from the one shared registry.
        midi::MidiPresetListModel list (*centre, mappingOf (c.target), midi::MidiPresetRegistry::getInstance());
        list.buildSingleEventList (c.event);
        EXPECT_EQ (listed (list), c.expected) << c.name;
    }
}

TEST_F (ListsOfTheBuiltInPresets, AJogsControlKindNameListsTheComplexJogPresets)
{
    midi::MidiPresetListModel list (*centre, mappingOf (jog), midi::MidiPresetRegistry::getInstance());
    list.buildComplexList();
    EXPECT_EQ (listed (list), juce::StringArray ({ "Basic", "Bidirectional", "Position", "Touch", "Bidirectional Touch", "Touch Alt.",
                                                   "Touch Position" }));
    EXPECT_TRUE (list.isComplexList());

    // No single-event list offers them.
    list.buildSingleEventList (controller (1, 7, 0));
    // The same model is filled a second time, so this also shows that building a list replaces the
    // earlier rows.
    EXPECT_TRUE (listed (list).isEmpty());
}

TEST_F (ListsOfTheBuiltInPresets, TheMirrorOptionIsOfferedForATargetWithAStateOnForANewMappingAndAsAnEditedOneSays)
{
    const struct
    {
        const char* name;
        ControlAddress target;
        int mirrored; // -1: a new mapping
        midi::MidiEvent event;
        juce::StringArray offering;
        // Compared only for presets that offer the option, so it has no effect for the pad without
        // a state.
        bool value;
    } cases[] = {
        { "new, lit pad", litPad, -1, note (1, 60, 100), { "Holder Button", "Toggler Button" }, true },
        { "edited with its output mapping", litPad, 1, note (1, 60, 100), { "Holder Button", "Toggler Button" }, true },
        { "edited without one", litPad, 0, note (1, 60, 100), { "Holder Button", "Toggler Button" }, false },
        { "new, pad without a state", pad, -1, note (1, 60, 100), {}, true },
    };
    for (const auto& c : cases)
    {
        // The presets are shared between the cases, so the mirror state from one case is still
        // there in the next. Building a list has to set it anew; the last case would otherwise
        // find the option left over from the lit pad.
        midi::MidiPresetListModel list (*centre, mappingOf (c.target), midi::MidiPresetRegistry::getInstance());
        if (c.mirrored < 0)
            list.buildSingleEventList (c.event);
        else
        {
            // The mapping carries the event because showMapping() gets no separate one to choose
            // the presets by. Its feedback flag stands for the output mapping that the mirror
            // option reflects.
            auto edited = mappingOf (c.target, { c.event });
            edited.setFeedback (c.mirrored == 1);
            list.showMapping (edited, mapping::PresetInstance());
        }
        juce::StringArray offering;
        for (int i = 0; i < list.getNumRows(); ++i)
        {
            // The list hands out general presets; the mirror methods belong to MidiMappingPreset.
            auto* preset = dynamic_cast<midi::MidiMappingPreset*> (list.getPresetAt (i));
            ASSERT_NE (preset, nullptr);
            if (preset->hasMirrorOption())
            {
                offering.add (preset->getName());
                EXPECT_EQ (preset->getMirrorValue(), c.value) << c.name << ": " << preset->getName();
                // The editor shows the value the list gave.
                mapping::PresetInstance instance;
                // Called for its effect: the editor must exist before readMirrorOption(), which
                // reads nothing into the instance without one.
                preset->getMirrorOptionEditor();
                preset->readMirrorOption (instance);
                EXPECT_EQ (instance.getMirror(), c.value) << c.name;
            }
        }
        // Compares the presets that offer the option by name and order, so an empty expectation
        // also fails if a single one offers it.
        EXPECT_EQ (offering, c.offering) << c.name;
    }
}
} // namespace
} // namespace midi_learn_testing
