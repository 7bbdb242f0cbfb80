/*
 * Checks the MIDI controller documents built into the program against a table of what each piece
 * of hardware has. The tests load each document through the controller factory and walk its XML
 * mappings. They go from the names and counts to the event and control of each input mapping, then
 * to the preset graph that turns the event into commands, and last to the pad grid with its
 * lights. The graph is run with a made-up press and release, so no device is needed.
 */
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerKind.h"
#include "control/controllers/XmlControllerDocument.h"
#include "mapping/circuits/PresetCircuit.h"
#include "mapping/core/Chip.h"
#include "midi/devices/MidiEvent.h"
#include "midi/devices/MidiPresetRegistry.h"
#include "midi/presets/MidiMappingPreset.h"
#include "midi/presets/MidiPresets.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <utility>

namespace
{
// What a document is expected to hold. The first term of each sum below is the pad count, columns
// times rows: 8 * 4 = 32 for the Base II, whose full count is 32 + 8 + 9 + 7 = 56.
struct Document
{
    const char* resource;
    const char* model;
    const char* manufacturer;
    const char* device;
    int mappings;
    int gridColumns, gridRows;
};

// The three hardware controllers: their pads, the column buttons and faders, the
// transport and focus buttons each controller has room for.
const Document documents[] = {
    { "midi/controllers/apc-mini.mappings", "APC Mini", "Akai", "APC MINI", 64 + 8 + 9 + 7, 8, 8 },
    { "midi/controllers/base-ii-velocity.mappings", "Base II (Velocity)", "Livid Instruments", "Base II", 32 + 8 + 9 + 7, 8, 4 },
    { "midi/controllers/launchpad-mk2.mappings", "Launchpad MK2", "Novation", "Launchpad MK2", 64 + 8 + 7, 8, 8 },
};

core::Ref<control::BuiltinController> load (const Document& d)
{
    // A missing resource is reported here but does not end the test; callers stop on an empty
    // reference. They keep the reference in a local while they walk the XML of the controller's
    // document.
    const auto resource = resources::get (d.resource);
    EXPECT_TRUE (resource.exists()) << d.resource;
    return control::ControllerFactory::getInstance().createBuiltinController (resource.data, resource.size);
}

/** "fam(PadColumn3)[0x2].State" → (3, 2); (0, 0) for any other text. */
std::pair<int, int> padOf (const juce::String& alias)
{
    if (! alias.startsWith ("fam(PadColumn") || ! alias.endsWith ("].State"))
        return {};
    // Columns are read as decimal and rows as hexadecimal, so "[0xa]" would be row 10. Callers
    // take a column of 0 to mean that the alias is no pad.
    const auto column = alias.fromFirstOccurrenceOf ("PadColumn", false, false).upToFirstOccurrenceOf (")", false, false);
    const auto row = alias.fromFirstOccurrenceOf ("[0x", false, false).upToFirstOccurrenceOf ("]", false, false);
    return { column.getIntValue(), row.getHexValue32() };
}

/** The alias forms the program's alias registry makes: family, instance and control. */
bool isControlAlias (const juce::String& alias)
{
    if (! alias.startsWith ("fam(") || ! alias.containsChar (')'))
        return false;
    // The instance is kept with its closing full stop: "fam(PadColumn3)[0x2].State" gives
    // "[0x2].", which passes. The last condition refuses an alias that ends at a full stop and so
    // names no control.
    const auto instance = alias.fromFirstOccurrenceOf (")", false, false).upToFirstOccurrenceOf (".", true, false);
    return (instance == "[@]." || instance == "[*]." || (instance.startsWith ("[0x") && instance.endsWith ("]."))) && ! alias.endsWith (".");
}
} // namespace

TEST (BuiltInMidiControllers, EachDocumentLoadsAsAMidiControllerWithItsNames)
{
    for (const auto& d : documents)
    {
        SCOPED_TRACE (d.resource);
        const auto controller = load (d);
        ASSERT_TRUE (controller);
        EXPECT_TRUE (controller->isBuiltin());
        auto& document = controller->getDocument();
        EXPECT_TRUE (document.getRefusal().isEmpty()) << document.getRefusal();
        EXPECT_EQ (document.getKind(), control::ControllerKind::midi);
        EXPECT_EQ (document.getInfo().getProperty (0), d.model);
        EXPECT_EQ (document.getInfo().getProperty (1), d.manufacturer);
        // The MIDI set-up chooses a controller by the name its device reports.
        EXPECT_EQ (document.getInfo().getProperty (4), d.device);
        EXPECT_EQ (document.getDocumentTitle(), juce::String (d.model) + "(" + d.manufacturer + ")");

        const auto* inputs = document.getInputMappings();
        ASSERT_NE (inputs, nullptr);
        EXPECT_EQ (inputs->getNumChildElements(), d.mappings);
        ASSERT_NE (document.getOutputMappings(), nullptr);
        EXPECT_GT (document.getOutputMappings()->getNumChildElements(), 0);
    }
}

TEST (BuiltInMidiControllers, EveryInputMappingIsOneReadableEventOnOneNamedControl)
{
    for (const auto& d : documents)
    {
        SCOPED_TRACE (d.resource);
        const auto controller = load (d);
        ASSERT_TRUE (controller);
        // Made anew for each document, so two controllers may use the same event.
        std::set<int32_t> keys;
        for (const auto* mapping : controller->getDocument().getInputMappings()->getChildIterator())
        {
            ASSERT_TRUE (mapping->hasTagName ("mapping"));
            const auto* events = mapping->getChildByName ("events");
            const auto* controls = mapping->getChildByName ("controls");
            const auto* preset = mapping->getChildByName ("preset");
            ASSERT_TRUE (events != nullptr && controls != nullptr && preset != nullptr);
            ASSERT_EQ (events->getNumChildElements(), 1);

            // The note-on message is only a placeholder, to be replaced when readXml() reads the
            // mapping's event.
            midi::MidiEvent event (juce::MidiMessage (0x90, 0, 0));
            ASSERT_TRUE (event.readXml (events->getFirstChildElement()));
            EXPECT_TRUE (event.isValueIgnored());
            // No two mappings share an event: each button does one thing.
            EXPECT_TRUE (keys.insert (event.getKey()).second) << events->getFirstChildElement()->toString();

            ASSERT_EQ (controls->getNumChildElements(), 1);
            const auto alias = controls->getFirstChildElement()->getStringAttribute ("alias");
            EXPECT_TRUE (isControlAlias (alias)) << alias;
            EXPECT_TRUE (preset->getStringAttribute ("name").isNotEmpty());
            EXPECT_NE (preset->getChildByName ("parameters"), nullptr);
        }
    }
}

TEST (BuiltInMidiControllers, EveryInputMappingNamesARegisteredPresetOfItsEventWhoseGraphTakesItsParameters)
{
    midi::MidiPresetRegistry presets;
    uint64_t lastId = 0;
    midi::registerMidiPresets (presets, [&lastId] { return trelm::Id (++lastId); }, {});

    for (const auto& d : documents)
    {
        SCOPED_TRACE (d.resource);
        const auto controller = load (d);
        ASSERT_TRUE (controller);
        for (const auto* mapping : controller->getDocument().getInputMappings()->getChildIterator())
        {
            const auto name = mapping->getChildByName ("preset")->getStringAttribute ("name");
            SCOPED_TRACE (name);
            // The cast gives null both for an unknown name and for a preset of another kind, so
            // one check covers the two.
            auto* preset = dynamic_cast<midi::MidiMappingPreset*> (presets.findPresetByName (name));
            ASSERT_NE (preset, nullptr);
            EXPECT_FALSE (preset->isComplex());

            midi::MidiEvent event (juce::MidiMessage (0x90, 0, 0));
            ASSERT_TRUE (event.readXml (mapping->getChildByName ("events")->getFirstChildElement()));
            // The first raw byte is the status byte, which tells the kind of message; the preset
            // has to accept the kind that the mapping's event has.
            EXPECT_TRUE (midi::MidiMappingPreset::acceptsStatus (preset->getInputEventKind(), event.getMessage().getRawData()[0]));

            // Every stored value lands on a port of an object of the preset's graph.
            mapping::PresetInstance instance;
            instance.setPreset (preset);
            ASSERT_TRUE (instance.getParameters().readXml (*mapping->getChildByName ("preset")));
            // This circuit serves only to look up ports and try the stored values on them. The run
            // below uses a second circuit, built from the same instance, so it does not depend on
            // what these trials did to the pins.
            mapping::PresetCircuit circuit (instance);
            ASSERT_TRUE (circuit.isLoaded());
            for (const auto& [object, values] : instance.getParameters().getObjects())
            {
                auto* chip = circuit.findChip (object);
                ASSERT_NE (chip, nullptr) << object;
                for (const auto& [key, value] : values)
                {
                    auto* pin = chip->getInputPin (key);
                    ASSERT_NE (pin, nullptr) << object << "." << key;
                    EXPECT_TRUE (pin->setFromString (value, false)) << object << "." << key << " = " << value;
                }
            }

            // The button pressed (or the fader pushed up) and let go sends its control a
            // command, as the document's author meant; the first command comes with the press.
            const control::ControlAddress target (control::ControlFamily (3), control::ControlInstance (1),
                                                  control::ControlNumber (9));
            mapping::PresetCircuit live (instance);
            // The mapping's event and a command for an arbitrary address are set before anything
            // is fired; whatever comes out is then compared with that address.
            live.setEvent (event, 0);
            live.setCommand (control::ControlCommand (target), 0);
            std::vector<control::ControlCommand> sent;
            // The callback gets its context as a void pointer, so the lambda captures nothing and
            // reaches the list through its second argument.
            live.setCallback ([] (const control::ControlCommand& command, void* into) {
                static_cast<std::vector<control::ControlCommand>*> (into)->push_back (command);
            }, &sent);
            const auto& message = event.getMessage();
            // Built from the channel and number of the mapping's own event, at the full value of
            // 127. The release uses the value 0 for a controller message and a note-off for a
            // note.
            const auto press = message.isController() ? juce::MidiMessage::controllerEvent (message.getChannel(), message.getControllerNumber(), 127)
                                                      : juce::MidiMessage::noteOn (message.getChannel(), message.getNoteNumber(), (juce::uint8) 127);
            const auto release = message.isController() ? juce::MidiMessage::controllerEvent (message.getChannel(), message.getControllerNumber(), 0)
                                                        : juce::MidiMessage::noteOff (message.getChannel(), message.getNoteNumber());
            live.fire (midi::MidiEvent (press), 0);
            // Checked before the release, so a graph that answers only to letting go fails here.
            ASSERT_FALSE (sent.empty()) << "a press sends nothing";
            live.fire (midi::MidiEvent (release), 0);
            for (const auto& command : sent)
                EXPECT_EQ (command.getAddress(), target);
            // The list is destroyed before the circuit, so the circuit must not keep the pointer
            // to it.
            live.clearCallback();
        }
    }
}

TEST (BuiltInMidiControllers, ThePadGridCoversEveryPadOnceAndLightsIt)
{
    for (const auto& d : documents)
    {
        SCOPED_TRACE (d.resource);
        const auto controller = load (d);
        ASSERT_TRUE (controller);
        // Pairs are ordered by column, then by row, which the checks of the first and last element
        // below rely on.
        std::set<std::pair<int, int>> pads;
        for (const auto* mapping : controller->getDocument().getInputMappings()->getChildIterator())
        {
            const auto pad = padOf (mapping->getChildByName ("controls")->getFirstChildElement()->getStringAttribute ("alias"));
            if (pad.first != 0)
            {
                // insert() reports false for a pad already in the set, so a pad mapped twice
                // fails.
                EXPECT_TRUE (pads.insert (pad).second);
            }
        }
        EXPECT_EQ ((int) pads.size(), d.gridColumns * d.gridRows);
        EXPECT_EQ (pads.begin()->first, 1);
        EXPECT_EQ (pads.rbegin()->first, d.gridColumns);
        // The last pair is the highest row of the highest column: (8, 4) for the Base II and (8,
        // 8) for the other two.
        EXPECT_EQ (pads.rbegin()->second, d.gridRows);

        // Each pad has an "on" and an "off" light, the off one dark.
        std::set<std::pair<int, int>> lit;
        for (const auto* mapping : controller->getDocument().getOutputMappings()->getChildIterator())
        {
            const auto* control = mapping->getChildByName ("control");
            ASSERT_NE (control, nullptr);
            const auto pad = padOf (control->getStringAttribute ("alias"));
            if (pad.first == 0)
                continue;
            midi::MidiEvent light (juce::MidiMessage (0x90, 0, 0));
            ASSERT_TRUE (light.readXml (mapping->getChildByName ("midi")));
            if (control->getStringAttribute ("value") == "true")
            {
                EXPECT_GT (light.getMessage().getVelocity(), 0);
                // Only the "on" lights are collected, so a pad with no more than an "off" light is
                // missing from this set and fails the comparison at the end.
                lit.insert (pad);
            }
            else
                EXPECT_EQ (light.getMessage().getVelocity(), 0);
        }
        EXPECT_EQ (lit, pads);
    }
}
