/*
 * Checks the common behaviour of MIDI mapping presets without opening a window: which status bytes
 * an input kind accepts, how options travel between editors and a preset instance, and how the
 * mirror option and the registry lookups behave. Option editors are made on request and hold the
 * current values; storing reads them into an instance and loading writes them back. The trigger
 * preset is also run as a circuit on a simulated clock, with the commands it sends compared by
 * time.
 */
#include "midi/devices/MidiPresetRegistry.h"
#include "midi/presets/ButtonPresets.h"
#include "midi/presets/tests/MidiPresetTestSupport.h"

using namespace midi_preset_testing;
using midi::MidiMappingPreset;

namespace
{
// The key under which the editor stores its value is the one difference between these editors, so
// a test can tell from the stored map which option wrote an entry.
std::unique_ptr<mapping::MappingOptionEditor> logicEditor (const char* key)
{
    return std::make_unique<mapping::LogicOptionEditor> ("TEST", key);
}

/** Three options over two objects, "b" before "a" in the store order, a fixed entry
    under "a" and one under "b" that the once-only rule drops; the mirror option on
    offer when asked. */
class OptionsPreset : public MidiMappingPreset
{
public:
    // Options 0 and 2 both belong to object "a" and option 1 to "b", so storing has to merge two
    // editors into one map. The flags choose whether the mirror option is offered and whether
    // loading needs stored objects.
    OptionsPreset (bool mirror, bool loadOnlyFromObjects)
        : MidiMappingPreset ("Options", trelm::Id (7), MidiMappingPreset::graphResource ("trigger.xml"), noteEvents,
                             logicControl,
                             { { "a", [] { return logicEditor ("first"); } },
                               { "b", [] { return logicEditor ("second"); } },
                               { "a", [] { return logicEditor ("third"); } } }),
          mirror (mirror)
    {
        setStoreOrder ({ "b", "a" });
        if (loadOnlyFromObjects)
            setLoadsOnlyFromStoredObjects();
    }

    // Creates the editor on its first call, so the tests also call it just to bring an editor into
    // being. The index must be 0, 1 or 2.
    mapping::LogicOptionEditor& editor (int index)
    {
        return dynamic_cast<mapping::LogicOptionEditor&> (*getOrCreateOptionEditor (index));
    }

protected:
    bool offersMirrorOption() const override { return mirror; }
    void storeFixedEntries (mapping::PresetParameters& parameters) const override
    {
        // No option uses the object "fixed", so this entry is stored whenever the fixed entries
        // are.
        storeObjectOnce (parameters, "fixed", { { "mode", "on" } });
        // "b" is stored already: the first map stays.
        storeObjectOnce (parameters, "b", { { "second", "dropped" } });
    }

private:
    const bool mirror;
};

// Gives the parameter map of one object, for comparison as a whole, so an unexpected extra key
// fails too.
mapping::PresetParameters::ObjectParameters stored (const mapping::PresetInstance& instance, const char* object)
{
    return instance.getParameters().getObjectParameters (object);
}
} // namespace

TEST (MidiPresetEvents, EachInputKindAcceptsItsStatusBytesOnly)
{
    struct Case
    {
        int kind;
        int status;
        bool accepted;
    };
    // The low four bits of a status byte are the channel, so the cases take both ends of a range:
    // 0xc0 and 0xcf are program changes on the first and last channel. Controller events include
    // the pitch wheel, 0xef, but not channel pressure, 0xd0. The bare kind 3 must refuse even
    // 0xb0, which controllerEvents accepts.
    const Case cases[] = {
        { MidiMappingPreset::programChangeEvents, 0xc0, true },  { MidiMappingPreset::programChangeEvents, 0xcf, true },
        { MidiMappingPreset::programChangeEvents, 0xb0, false }, { MidiMappingPreset::programChangeEvents, 0x90, false },
        { MidiMappingPreset::noteEvents, 0x80, true },           { MidiMappingPreset::noteEvents, 0x9f, true },
        { MidiMappingPreset::noteEvents, 0xa0, false },          { MidiMappingPreset::noteEvents, 0xb3, false },
        { MidiMappingPreset::controllerEvents, 0xb0, true },     { MidiMappingPreset::controllerEvents, 0xef, true },
        { MidiMappingPreset::controllerEvents, 0xd0, false },    { MidiMappingPreset::controllerEvents, 0x90, false },
        { 3, 0xb0, false },
    };
    // std::hex is set after the kind is written, so a failure shows the kind in decimal and the
    // status in hexadecimal.
    for (const auto& c : cases)
        EXPECT_EQ (MidiMappingPreset::acceptsStatus (c.kind, c.status), c.accepted) << c.kind << " " << std::hex << c.status;
}

class TriggerPresetCircuit : public ::testing::Test, public MidiPresetFixture
{
};

TEST_F (TriggerPresetCircuit, AProgramChangeTriggersAndOtherMessagesSendNothing)
{
    midi::TriggerPreset preset (trelm::Id (1));
    EXPECT_EQ (preset.getName(), "Trigger");
    EXPECT_EQ (preset.getInputEventKind(), MidiMappingPreset::programChangeEvents);
    EXPECT_EQ (preset.getControlKind(), MidiMappingPreset::triggerControl);
    EXPECT_EQ (preset.getOptionCount(), 0);
    // A preset without options answers a request for an editor with null, here even for index 0.
    EXPECT_EQ (preset.getOrCreateOptionEditor (0), nullptr);

    CommandRecorder recorder (clock);
    auto circuit = buildCircuit (preset, {}, recorder, { programChange (5) });
    ASSERT_TRUE (circuit->isLoaded());
    // The waits add up: the note and the controller arrive at 0, the program changes at 10 and at
    // 10 + 5 = 15. Two commands are expected at those times and none at 0.
    run (*circuit, { send (noteOn (60)), send (controller (7, 100)), wait (10.0), send (programChange (5)), wait (5.0),
                     send (programChange (5)) });
    expectCommands (recorder, { { 10.0, ControlAction::Trigger, ControlValue() }, { 15.0, ControlAction::Trigger, ControlValue() } });
}

TEST_F (TriggerPresetCircuit, ParametersForAnObjectTheGraphLacksAreIgnored)
{
    midi::TriggerPreset preset (trelm::Id (1));
    CommandRecorder recorder (clock);
    // One entry names an unknown object, the other an unknown port of "action-0". Neither may stop
    // the circuit from loading or triggering.
    auto circuit = buildCircuit (preset, { { "no-such-object", "on", "on" }, { "action-0", "no-such-port", "1" } }, recorder,
                                 { programChange (0) });
    ASSERT_TRUE (circuit->isLoaded());
    run (*circuit, { send (programChange (0)) });
    expectCommands (recorder, { { 0.0, ControlAction::Trigger, ControlValue() } });
}

TEST (MidiPresetOptions, StoreGoesObjectByObjectInTheStoreOrderKeepingTheFirstMapOfAName)
{
    OptionsPreset preset (false, false);
    preset.editor (0).getToggle().setToggleState (true);
    // These two calls only create the editors. Left untouched they are off, and they are stored as
    // "off" rather than left out.
    preset.editor (1);
    preset.editor (2);

    mapping::PresetInstance instance;
    preset.fillInstance (instance);
    EXPECT_EQ (instance.getPreset(), &preset);
    // Options 0 and 2 end up in one map, although option 1 for "b" lies between them in the list.
    const mapping::PresetParameters::ObjectParameters a { { "first", "on" }, { "third", "off" } };
    EXPECT_EQ (stored (instance, "a"), a);
    // The fixed entry for "b" comes after the option's own map and is dropped, so "second" keeps
    // the value "off".
    const mapping::PresetParameters::ObjectParameters b { { "second", "off" } };
    EXPECT_EQ (stored (instance, "b"), b);
    const mapping::PresetParameters::ObjectParameters fixed { { "mode", "on" } };
    EXPECT_EQ (stored (instance, "fixed"), fixed);
    EXPECT_EQ (instance.getParameters().getObjectCount(), 3);
}

TEST (MidiPresetOptions, APresetWhoseEditorsWereNeverMadeStoresNothing)
{
    OptionsPreset preset (false, false);
    mapping::PresetInstance instance;
    // An entry from earlier use, to show that filling an instance also clears what it held.
    instance.getParameters().setValue ("old", "key", "value");
    preset.fillInstance (instance);
    EXPECT_EQ (instance.getPreset(), &preset);
    // Zero means that the fixed entries are left out as well, not just the options.
    EXPECT_EQ (instance.getParameters().getObjectCount(), 0);
}

TEST (MidiPresetOptions, LoadGivesEachEditorTheMapOfItsObject)
{
    OptionsPreset preset (false, false);
    auto instance = instanceOf (&preset, { { "a", "first", "on" }, { "a", "third", "on" }, { "b", "second", "off" } });
    preset.editor (0);
    // Switched on first, so that loading "off" makes a visible difference; the other two start off
    // and are loaded with "on".
    preset.editor (1).getToggle().setToggleState (true);
    preset.editor (2);
    preset.loadParameters (instance);
    EXPECT_TRUE (preset.editor (0).getToggle().getToggleState());
    EXPECT_FALSE (preset.editor (1).getToggle().getToggleState());
    EXPECT_TRUE (preset.editor (2).getToggle().getToggleState());

    // Parameters without the object of an editor: an empty map, which leaves it as it is.
    preset.loadParameters (instanceOf (&preset, { { "b", "second", "on" } }));
    // The parameters hold "b" but not "a", so editor 0 keeps the "on" from the load before while
    // editor 1 changes.
    EXPECT_TRUE (preset.editor (0).getToggle().getToggleState());
    EXPECT_TRUE (preset.editor (1).getToggle().getToggleState());
}

TEST (MidiPresetOptions, APresetThatLoadsOnlyFromStoredObjectsKeepsItsEditorsForEmptyParameters)
{
    OptionsPreset preset (false, true);
    preset.editor (0).getToggle().setToggleState (true);
    // The instance has no objects at all, and such a preset then skips loading.
    preset.loadParameters (instanceOf (&preset));
    EXPECT_TRUE (preset.editor (0).getToggle().getToggleState());

    preset.loadParameters (instanceOf (&preset, { { "a", "first", "off" } }));
    EXPECT_FALSE (preset.editor (0).getToggle().getToggleState()) << "an object present: the editors load";
}

TEST (MidiPresetMirror, OnlyAPresetThatOffersItHasTheOptionAndOnlyOnceMadeAvailable)
{
    OptionsPreset plain (false, false);
    // The first argument says whether the option is available, the second gives its value. A
    // preset that does not offer the option ignores both.
    plain.setMirrorState (true, true);
    EXPECT_FALSE (plain.hasMirrorOption());

    OptionsPreset offering (true, false);
    EXPECT_FALSE (offering.hasMirrorOption());
    offering.setMirrorState (true, false);
    EXPECT_TRUE (offering.hasMirrorOption());
    // The value is true here, yet availability alone decides whether the option exists.
    offering.setMirrorState (false, true);
    EXPECT_FALSE (offering.hasMirrorOption());
}

TEST (MidiPresetMirror, TheEditorCarriesTheMirrorValueIntoTheInstance)
{
    OptionsPreset preset (true, false);
    preset.setMirrorState (true, true);
    // The first request creates the mirror editor with the value set above; later requests return
    // the same object.
    auto* editor = dynamic_cast<mapping::LogicOptionEditor*> (preset.getMirrorOptionEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getTitle(), "Auto MIDI OUT");
    EXPECT_EQ (preset.getMirrorOptionEditor(), editor) << "one editor for the preset's life";
    EXPECT_TRUE (editor->getToggle().getToggleState());
    EXPECT_EQ (preset.getOptionEditorSlotCount(), 0) << "the mirror editor is not an option editor";

    mapping::PresetInstance instance;
    preset.readMirrorOption (instance);
    EXPECT_TRUE (instance.hasMirror());
    EXPECT_TRUE (instance.getMirror());

    // The performer switches it off in the window.
    editor->getToggle().setToggleState (false);
    // Reading again overwrites the earlier answer. The instance still has a mirror setting, now
    // false, which is different from having none.
    preset.readMirrorOption (instance);
    EXPECT_TRUE (instance.hasMirror());
    EXPECT_FALSE (instance.getMirror());

    // A list that makes it available again with its value reloads the editor.
    preset.setMirrorState (true, true);
    // The editor was switched off by hand, so this shows that an available state replaces what the
    // user had chosen.
    EXPECT_TRUE (editor->getToggle().getToggleState());

    // Not available: the instance is left alone, the editor too.
    preset.setMirrorState (false, false);
    // The value false came with an unavailable state and must not reach the editor.
    EXPECT_TRUE (editor->getToggle().getToggleState());
    // A fresh instance is needed, because the first one already carries a mirror setting.
    mapping::PresetInstance untouched;
    preset.readMirrorOption (untouched);
    EXPECT_FALSE (untouched.hasMirror());
}

TEST (MidiPresetMirror, WithoutItsEditorNothingIsReadIntoTheInstance)
{
    OptionsPreset preset (true, false);
    preset.setMirrorState (true, true);
    mapping::PresetInstance instance;
    // The value lives in the editor as far as reading goes: with none created, the instance stays
    // without a setting although the state is available and true.
    preset.readMirrorOption (instance);
    EXPECT_FALSE (instance.hasMirror());
}

TEST (MidiPresetRegistryLookups, TheNewestPresetOfANameOrIdWinsAndEveryOneKeepsItsIndex)
{
    midi::MidiPresetRegistry registry;
    // Both presets carry the name "Trigger" and differ by id, so a lookup by name has to choose
    // while a lookup by id does not.
    auto* first = new midi::TriggerPreset (trelm::Id (1));
    auto* second = new midi::TriggerPreset (trelm::Id (2));
    EXPECT_EQ (registry.addPreset (first), 0);
    EXPECT_EQ (registry.addPreset (second), 1);
    EXPECT_EQ (registry.getNumPresets(), 2);
    EXPECT_EQ (registry.getPreset (0), first);
    EXPECT_EQ (registry.getPreset (1), second);
    // Indexes past the end or below zero give null rather than failing.
    EXPECT_EQ (registry.getPreset (2), nullptr);
    EXPECT_EQ (registry.getPreset (-1), nullptr);
    EXPECT_EQ (registry.findPresetByName ("Trigger"), second);
    EXPECT_EQ (registry.findPresetByName ("trigger"), nullptr) << "names are case-sensitive";
    EXPECT_EQ (registry.findPresetByName (""), nullptr);
    EXPECT_EQ (registry.findPresetById (trelm::Id (1)), first);
    EXPECT_EQ (registry.findPresetById (trelm::Id (2)), second);
    EXPECT_EQ (registry.findPresetById (trelm::Id()), nullptr);
    EXPECT_EQ (registry.findPresetById (trelm::Id (3)), nullptr);
    // A null preset is refused with -1, which can't be mistaken for an index.
    EXPECT_EQ (registry.addPreset (nullptr), -1);
}
