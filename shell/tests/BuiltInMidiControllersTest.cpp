#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerKind.h"
#include "control/controllers/XmlControllerDocument.h"
#include "midi/devices/MidiEvent.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace
{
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
    const auto resource = resources::get (d.resource);
    EXPECT_TRUE (resource.exists()) << d.resource;
    return control::ControllerFactory::getInstance().createBuiltinController (resource.data, resource.size);
}

/** "fam(PadColumn3)[0x2].State" → (3, 2); (0, 0) for any other text. */
std::pair<int, int> padOf (const juce::String& alias)
{
    if (! alias.startsWith ("fam(PadColumn") || ! alias.endsWith ("].State"))
        return {};
    const auto column = alias.fromFirstOccurrenceOf ("PadColumn", false, false).upToFirstOccurrenceOf (")", false, false);
    const auto row = alias.fromFirstOccurrenceOf ("[0x", false, false).upToFirstOccurrenceOf ("]", false, false);
    return { column.getIntValue(), row.getHexValue32() };
}

/** The alias forms the program's alias registry makes: family, instance and control. */
bool isControlAlias (const juce::String& alias)
{
    if (! alias.startsWith ("fam(") || ! alias.containsChar (')'))
        return false;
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
        std::set<int32_t> keys;
        for (const auto* mapping : controller->getDocument().getInputMappings()->getChildIterator())
        {
            ASSERT_TRUE (mapping->hasTagName ("mapping"));
            const auto* events = mapping->getChildByName ("events");
            const auto* controls = mapping->getChildByName ("controls");
            const auto* preset = mapping->getChildByName ("preset");
            ASSERT_TRUE (events != nullptr && controls != nullptr && preset != nullptr);
            ASSERT_EQ (events->getNumChildElements(), 1);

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

TEST (BuiltInMidiControllers, ThePadGridCoversEveryPadOnceAndLightsIt)
{
    for (const auto& d : documents)
    {
        SCOPED_TRACE (d.resource);
        const auto controller = load (d);
        ASSERT_TRUE (controller);
        std::set<std::pair<int, int>> pads;
        for (const auto* mapping : controller->getDocument().getInputMappings()->getChildIterator())
        {
            const auto pad = padOf (mapping->getChildByName ("controls")->getFirstChildElement()->getStringAttribute ("alias"));
            if (pad.first != 0)
            {
                EXPECT_TRUE (pads.insert (pad).second);
            }
        }
        EXPECT_EQ ((int) pads.size(), d.gridColumns * d.gridRows);
        EXPECT_EQ (pads.begin()->first, 1);
        EXPECT_EQ (pads.rbegin()->first, d.gridColumns);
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
                lit.insert (pad);
            }
            else
                EXPECT_EQ (light.getMessage().getVelocity(), 0);
        }
        EXPECT_EQ (lit, pads);
    }
}
