/*
 * Checks the registered keyboard presets in three passes: the graph text read into a model, the
 * circuit built from it, and the option editors whose values go into that circuit. The first pass
 * parses each text twice, as plain XML and through the graph reader, and compares the results, so
 * an object or link lost in reading shows as a mismatch. The other two build a
 * KeyboardPresetCircuit per preset and query its chips. One loop covers the whole registry, so the
 * trace names the preset behind a failure.
 */
#include "mapping/circuits/tests/CircuitTestSupport.h"

#include "mapping/core/Pins.h"
#include "mapping/graph/GraphPluginFactory.h"
#include "mapping/graph/GraphXmlReader.h"
#include "mapping/mapped/Plugin.h"

#include <gtest/gtest.h>

using namespace circuit_testing;

namespace
{
// Counts the direct children of the first element with that tag; a missing holder counts as 0, so
// a document without links is expected to give a model without links.
int countChildren (const juce::XmlElement& root, const char* holder)
{
    auto* element = root.getChildByName (holder);
    return element != nullptr ? element->getNumChildElements() : 0;
}

class BuiltInPresetDocuments : public ::testing::Test, public KeyboardPresetFixture
{
protected:
    // The graph factory takes its address, so it lives in the fixture and outlasts the readers and
    // models made in a test body.
    mapped::Plugin plugin;
};
} // namespace

TEST_F (BuiltInPresetDocuments, EveryDocumentReadsWithEveryObjectLinkAndPortValue)
{
    // A failed ASSERT leaves the whole test, not just one pass of the loop, so later presets then
    // go unchecked.
    ASSERT_EQ (registry.getNumPresets(), 8);
    for (int i = 0; i < registry.getNumPresets(); ++i)
    {
        auto* preset = registry.getPreset (i);
        SCOPED_TRACE (preset->getName());
        const auto root = juce::parseXML (preset->getGraphText());
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "graph");
        EXPECT_EQ (root->getStringAttribute ("plugin"), "mapped");
        EXPECT_EQ (root->getStringAttribute ("name"), "Untitled");

        graph::SingleGraphPluginFactory factory (&plugin);
        graph::GraphXmlReader reader (factory);
        ASSERT_TRUE (reader.readText (preset->getGraphText()));
        auto model = reader.getModel();

        // Nothing dropped: every object was made and every link taken.
        const auto objectCount = countChildren (*root, "objects");
        // Without this floor, an empty holder would give 0 on both sides and the equality below
        // would pass.
        EXPECT_GE (objectCount, 4);
        EXPECT_EQ (model->getObjectCount(), objectCount);
        EXPECT_EQ (model->getFlowConnectionCount(), countChildren (*root, "flow-connections"));
        EXPECT_EQ (model->getHierarchicalConnectionCount(), 0);

        // Every port the document names is an input of its chip, and every value it
        // gives is the one the chip holds (an empty value leaves the default).
        for (auto* objectElement : root->getChildByName ("objects")->getChildIterator())
        {
            auto object = model->findObjectByName (objectElement->getStringAttribute ("name"));
            ASSERT_NE (object, nullptr) << objectElement->getStringAttribute ("name");
            auto* chip = dynamic_cast<mapping::Chip*> (object->getObject());
            ASSERT_NE (chip, nullptr);
            for (auto* port : objectElement->getChildWithTagNameIterator ("port"))
            {
                const auto portName = port->getStringAttribute ("name");
                auto* pin = chip->getInputPin (portName);
                ASSERT_NE (pin, nullptr) << object->getName() << "." << portName;
                const auto value = port->getStringAttribute ("value");
                // Compares text, so a document has to spell a value the way pinText writes it
                // back. A missing attribute also reads as empty and expects the default.
                EXPECT_EQ (mapping::pinText (*pin), value.isEmpty() ? pin->defaultString() : value)
                    << object->getName() << "." << portName;
            }
        }
    }
}

TEST_F (BuiltInPresetDocuments, EveryPresetBuildsAKeyboardCircuitWithItsThreeWellKnownChips)
{
    for (int i = 0; i < registry.getNumPresets(); ++i)
    {
        auto* preset = registry.getPreset (i);
        SCOPED_TRACE (preset->getName());
        control::KeyboardPresetCircuit circuit (instanceOf (preset));
        ASSERT_TRUE (circuit.isLoaded());
        EXPECT_TRUE (circuit.isUsable());
        EXPECT_NE (circuit.getEventSource(), nullptr);
        EXPECT_NE (circuit.findActionTrigger(), nullptr);
        EXPECT_NE (circuit.findCommandSink(), nullptr);
        EXPECT_EQ (circuit.getPreset(), preset);
    }
}

TEST_F (BuiltInPresetDocuments, EveryOptionWritesOnlyPortsItsGraphObjectHas)
{
    // A parameter for a port the object lacks would be dropped when the circuit is
    // built, and the option would do nothing.
    for (int i = 0; i < registry.getNumPresets(); ++i)
    {
        auto* preset = registry.getPreset (i);
        SCOPED_TRACE (preset->getName());
        control::KeyboardPresetCircuit circuit (instanceOf (preset));
        // With no options the inner loop would not run and the preset would pass untested.
        ASSERT_GT (preset->getOptionCount(), 0);
        for (int option = 0; option < preset->getOptionCount(); ++option)
        {
            auto* editor = preset->getOrCreateOptionEditor (option);
            ASSERT_NE (editor, nullptr);
            // A fresh map for each option: storeParameters never replaces a key already present,
            // so a shared map could hide a later option's value behind an earlier one.
            mapping::PresetParameters::ObjectParameters values;
            editor->storeParameters (values);
            ASSERT_FALSE (values.empty());

            auto* chip = circuit.findChip (preset->getOptionObjectName (option));
            ASSERT_NE (chip, nullptr) << preset->getOptionObjectName (option);
            for (const auto& [key, value] : values)
            {
                auto* pin = chip->getInputPin (key);
                ASSERT_NE (pin, nullptr) << key;
                // With notify false the pin stores the text without propagating; the result tells
                // whether it accepted it.
                EXPECT_TRUE (pin->setFromString (value, false)) << key << " = " << value;
            }
        }
        // The preset owns the editors, so the pointers taken above end here.
        preset->deleteOptionEditors();
    }
}
