#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/circuits/KeyboardPresets.h"
#include "midi/devices/MidiPresetRegistry.h"
#include "midi/presets/MidiPresets.h"
#include "midi/presets/tests/MidiPresetTestSupport.h"

using namespace midi_preset_testing;

namespace
{
/** The program's start-up registration into registries of the test's own: the MIDI
    presets, and the keyboard's at their place in the one id counter. */
class BuiltInPresets : public ::testing::Test, public MidiPresetFixture
{
protected:
    BuiltInPresets()
    {
        const auto nextId = [this] { return trelm::Id (++lastId); };
        midi::registerMidiPresets (registry, nextId, [this, nextId] {
            keyboardRowsAt = lastId;
            control::registerKeyboardPresets (keyboard, nextId);
        });
    }

    midi::MidiMappingPreset& preset (int index) const
    {
        auto* found = dynamic_cast<midi::MidiMappingPreset*> (registry.getPreset (index));
        if (found == nullptr)
            throw std::logic_error ("no MIDI preset at " + std::to_string (index));
        return *found;
    }

    midi::MidiPresetRegistry registry;
    control::KeyboardPresetRegistry keyboard;
    uint64_t lastId = 0;
    uint64_t keyboardRowsAt = 0;
};

struct Row
{
    uint64_t id;
    const char* name;
};

// The registration order, which is the preset lists' order; the ids follow it.
const Row midiRows[] = {
    { 1, "Trigger" },
    { 2, "Trigger Button" },
    { 3, "Holder Button" },
    { 4, "Toggler Button" },
    { 5, "Inc.-Dec. Button" },
    { 6, "Direct Normal Button" },
    { 7, "Normal Inc. Button" },
    { 8, "Normal Dec. Button" },
    { 9, "Direct Integer Button" },
    { 10, "Direct Fader/Knob" },
    { 11, "Trigger Fader/Knob" },
    { 12, "Logic Fader/Knob" },
    { 13, "Basic" },
    { 14, "Bidirectional" },
    { 15, "Position" },
    { 16, "Touch" },
    { 17, "Bidirectional Touch" },
    { 18, "Touch Alt." },
    { 19, "Touch Position" },
    { 20, "Inc.-Dec. Normal Fader/Knob" },
    { 21, "Holder Fader/Knob" },
    { 22, "Toggler Fader/Knob" },
    { 23, "Trigger Note" },
    { 24, "Pitch Wheel" },
    { 25, "Polar Inc.-Dec. Button" },
    { 34, "Polar Wheel" },
    { 35, "Inc.-Dec. Integer Trigger" },
    { 36, "Direct Integer Trigger" },
    { 37, "Inc.-Dec. Integer Fader/Knob" },
    { 38, "Normal Inc. Trigger" },
    { 39, "Normal Dec. Trigger" },
    { 40, "Polar Inc.-Dec. Trigger" },
    { 41, "Relative Integer Fader/Knob" },
    { 42, "Inc.-Dec. Button (as Note)" },
    { 43, "Direct Integer Button (as Note)" },
    { 44, "Integer Map Fader/Knob" },
    { 45, "Inc.-Dec. Modifier Button" },
    { 46, "Direct Modifier Button" },
    { 47, "Modifier Holder Button" },
    { 48, "Modifier Toggler Button" },
    { 49, "Inc.-Dec. Modifier Button (as Note)" },
    { 50, "Direct Modifier Button (as Note)" },
    { 51, "Modifier Holder Button (as Note)" },
    { 52, "Modifier Toggler Button (as Note)" },
};

const Row keyboardRows[] = {
    { 26, "Trigger Button" }, { 27, "Holder Button" }, { 28, "Toggler Button" }, { 29, "Inc.-Dec. Button" },
    { 30, "Inc. Button" },    { 31, "Dec. Button" },   { 32, "Direct Button" },  { 33, "Direct Integer Button" },
};

const char* const jogPresets[] = { "Basic", "Bidirectional", "Position", "Touch", "Bidirectional Touch", "Touch Alt.",
                                   "Touch Position" };
const char* const mirrorPresets[] = { "Toggler Button", "Holder Button", "Direct Fader/Knob" };
} // namespace

TEST_F (BuiltInPresets, FortyFourMidiPresetsInTheirOrderWithIdsFromTheCounterTheKeyboardsShare)
{
    ASSERT_EQ (registry.getNumPresets(), (int) std::size (midiRows));
    for (int i = 0; i < registry.getNumPresets(); ++i)
    {
        SCOPED_TRACE (midiRows[i].name);
        auto* p = registry.getPreset (i);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName(), midiRows[i].name);
        EXPECT_EQ (p->getId(), trelm::Id (midiRows[i].id));
        EXPECT_EQ (registry.findPresetById (trelm::Id (midiRows[i].id)), p);
        EXPECT_EQ (registry.findPresetByName (midiRows[i].name), p);
    }
    EXPECT_EQ (registry.getPreset (44), nullptr);

    EXPECT_EQ (keyboardRowsAt, 25u) << "the keyboard's rows come after the Polar Inc.-Dec. Button";
    ASSERT_EQ (keyboard.getNumPresets(), (int) std::size (keyboardRows));
    for (int i = 0; i < keyboard.getNumPresets(); ++i)
    {
        EXPECT_EQ (keyboard.getPreset (i)->getName(), keyboardRows[i].name);
        EXPECT_EQ (keyboard.getPreset (i)->getId(), trelm::Id (keyboardRows[i].id));
        EXPECT_EQ (registry.findPresetById (trelm::Id (keyboardRows[i].id)), nullptr) << "a keyboard id is not a MIDI one";
    }

    EXPECT_EQ (registry.findPresetByName ("Relative Normal Fader/Knob"), nullptr) << "made by no registration";
    EXPECT_EQ (registry.findPresetByName ("trigger"), nullptr);
    EXPECT_EQ (registry.findPresetById (trelm::Id (53)), nullptr);
}

TEST_F (BuiltInPresets, EveryGraphLoadsIntoALiveCircuitWithNothingDropped)
{
    for (int i = 0; i < registry.getNumPresets(); ++i)
    {
        auto& p = preset (i);
        SCOPED_TRACE (p.getName());
        expectGraphReadsWhole (p);
        expectOptionsWriteTheirObjectsPorts (p);

        // A live circuit, both with the graph's own values and with what untouched
        // editors store, has a source for each of its events, its action and its sink.
        for (int withEditors = 0; withEditors < 2; ++withEditors)
        {
            mapping::PresetInstance instance;
            if (withEditors == 1)
            {
                for (int option = 0; option < p.getOptionCount(); ++option)
                    ASSERT_NE (p.getOrCreateOptionEditor (option), nullptr) << "option " << option;
                p.fillInstance (instance);
            }
            else
                instance.setPreset (&p);
            mapping::PresetCircuit circuit (instance);
            ASSERT_TRUE (circuit.isLoaded());
            const int events = p.isComplex() ? p.getEventCount() : 1;
            EXPECT_GE (events, 1);
            for (int e = 0; e < events; ++e)
                EXPECT_NE (circuit.findEventSource (e), nullptr) << "event " << e;
            EXPECT_EQ (circuit.findEventSource (events), nullptr);
            EXPECT_NE (dynamic_cast<control::CommandSource*> (circuit.findChip ("action-0")), nullptr);
            EXPECT_NE (circuit.findCommandSink(), nullptr);
        }
        p.deleteOptionEditors();
        EXPECT_EQ (p.getOptionEditorSlotCount(), 0);
    }
}

TEST_F (BuiltInPresets, OnlyTheJogsAreComplexAndOnlyThreePresetsOfferTheMirror)
{
    for (int i = 0; i < registry.getNumPresets(); ++i)
    {
        auto& p = preset (i);
        SCOPED_TRACE (p.getName());
        const bool jog = std::any_of (std::begin (jogPresets), std::end (jogPresets),
                                      [&p] (const char* name) { return p.getName() == name; });
        EXPECT_EQ (p.isComplex(), jog);
        EXPECT_EQ (p.acceptsControlKind ("ScratchJog"), jog);
        EXPECT_FALSE (p.acceptsControlKind ("scratchjog"));
        if (! jog)
        {
            EXPECT_TRUE (p.getInputEventKind() >= 0 && p.getInputEventKind() <= 2);
        }

        EXPECT_FALSE (p.hasMirrorOption()) << "no list made it available yet";
        p.setMirrorState (true, false);
        const bool offers = std::any_of (std::begin (mirrorPresets), std::end (mirrorPresets),
                                         [&p] (const char* name) { return p.getName() == name; });
        EXPECT_EQ (p.hasMirrorOption(), offers);
        p.setMirrorState (false, false);
    }
}
