/*
 * Reads whole graph documents into live circuits and checks that MIDI events put into the source
 * chip leave the command sink as the expected commands. The fixture's read function turns document
 * text into a model, chipNamed finds a chip in it by object name, and record collects what the
 * sink sends. Tests hold the circuit lock while they feed events in, and the commands are in the
 * vector as soon as setInput returns. Two documents serve all tests: a fader with an inverting
 * stage and a jog wheel that sends speeds.
 */
#include "control/chips/ActionTrigger.h"
#include "control/chips/CommandSink.h"
#include "mapping/graph/GraphPluginFactory.h"
#include "mapping/graph/GraphXmlReader.h"
#include "mapping/mapped/Plugin.h"
#include "midi/devices/JogHandlerSpeed.h"
#include "midi/devices/MidiEventChips.h"

#include <gtest/gtest.h>

namespace
{
/** Joins lines with CR LF, as the built-in documents are stored. */
juce::String document (std::initializer_list<const char*> lines)
{
    juce::String text;
    for (auto* line : lines)
        text << line << "\r\n";
    return text;
}

// A fader preset shaped as the built-in ones: the event source, the dispatch of
// its value, an inverting stage whose switch the document sets, the action trigger
// and the command sink; editor layout attributes that mean nothing to the reader.
const juce::String invertedFader = document ({
    R"(<?xml version="1.0" encoding="UTF-8"?>)",
    R"(<graph plugin="mapped" name="Inverted Fader">)",
    R"(  <objects>)",
    R"(    <object id="3" name="event-0" classname="MidiEventSource" bounds="12 40 140 60" minimized="0"/>)",
    R"(    <object id="7" name="dispatch" classname="MidiEventDispatch" bounds="180 40 180 120" minimized="0">)",
    R"(      <port name="useCenteredCCandPW" value="off"/>)",
    R"(      <port name="centerCCandPWvalueRange" value="64 64"/>)",
    R"(    </object>)",
    R"(    <object id="9" name="invert" classname="NormalInvert" bounds="400 40 120 60" minimized="1">)",
    R"(      <port name="on" value="on"/>)",
    R"(    </object>)",
    R"(    <object id="12" name="action-0" classname="NormalActionTrigger" bounds="560 40 160 80" minimized="0">)",
    R"(      <port name="action" value="SetNormal"/>)",
    R"(    </object>)",
    R"(    <object id="15" name="command" classname="CommandSink" bounds="760 40 120 60" minimized="0"/>)",
    R"(  </objects>)",
    R"(  <flow-connections>)",
    R"(    <connection id="21" source-object-id="3" source-name="output" destination-object-id="7" destination-name="incoming"/>)",
    R"(    <connection id="4" source-object-id="7" source-name="normal" destination-object-id="9" destination-name="input"/>)",
    R"(    <connection id="30" source-object-id="9" source-name="output" destination-object-id="12" destination-name="normal"/>)",
    R"(    <connection id="11" source-object-id="12" source-name="output" destination-object-id="15" destination-name="input"/>)",
    R"(  </flow-connections>)",
    R"(</graph>)",
});

// A jog wheel that sends speeds, wired as the built-in speed-wheel presets are.
const juce::String speedWheel = document ({
    R"(<?xml version="1.0" encoding="UTF-8"?>)",
    R"(<graph plugin="mapped" name="Speed Wheel">)",
    R"(  <objects>)",
    R"(    <object id="1" name="event-0" classname="MidiEventSource"/>)",
    R"(    <object id="2" name="jog" classname="JogHandlerSpeed">)",
    R"(      <port name="Forward Value Range" value="1 63"/>)",
    R"(      <port name="Backward Value Range" value="65 127"/>)",
    R"(      <port name="Sensitivity" value="0.5"/>)",
    R"(    </object>)",
    R"(    <object id="5" name="action-0" classname="ScratchActionTrigger"/>)",
    R"(    <object id="6" name="command" classname="CommandSink"/>)",
    R"(  </objects>)",
    R"(  <flow-connections>)",
    R"(    <connection id="1" source-object-id="1" source-name="output" destination-object-id="2" destination-name="Midi"/>)",
    R"(    <connection id="2" source-object-id="2" source-name="Velocity" destination-object-id="5" destination-name="speed"/>)",
    R"(    <connection id="3" source-object-id="2" source-name="Position" destination-object-id="5" destination-name="position"/>)",
    R"(    <connection id="4" source-object-id="2" source-name="Touch" destination-object-id="5" destination-name="touch"/>)",
    R"(    <connection id="5" source-object-id="2" source-name="Move" destination-object-id="5" destination-name="move"/>)",
    R"(    <connection id="6" source-object-id="2" source-name="Commit" destination-object-id="5" destination-name="input"/>)",
    R"(    <connection id="7" source-object-id="5" source-name="output" destination-object-id="6" destination-name="input"/>)",
    R"(  </flow-connections>)",
    R"(</graph>)",
});

// The address given to the action trigger and expected back in each command. The tests use it only
// for comparison.
const control::ControlAddress target { control::ControlFamily (3), control::ControlInstance (1), control::ControlSubIndex::None,
                                       control::ControlNumber (0x12) };

// Null when the model has no object of that name or its chip is of another type. The returned
// pointer adds no reference, so the caller must keep the model while using it.
template <typename ChipClass>
ChipClass* chipNamed (const graph::GraphModel& model, const char* name)
{
    auto object = model.findObjectByName (name);
    return object != nullptr ? dynamic_cast<ChipClass*> (object->getObject()) : nullptr;
}

// Callback for the command sink. The untyped argument must be the address of a vector of
// ControlCommand, the one passed to setCallback, and that vector must live as long as commands can
// arrive.
void record (const control::ControlCommand& command, void* commands)
{
    static_cast<std::vector<control::ControlCommand>*> (commands)->push_back (command);
}

class GraphDocumentCircuit : public ::testing::Test
{
protected:
    // The factory and the reader end with this call, while the model lives on with the caller. A
    // failed read is recorded here but does not stop the test, so callers check the model for null
    // themselves.
    core::Ref<graph::GraphModel> read (const juce::String& text)
    {
        graph::SingleGraphPluginFactory factory (&plugin);
        graph::GraphXmlReader reader (factory);
        EXPECT_TRUE (reader.readText (text));
        return reader.getModel();
    }

    // One plug-in serves every model a test reads. As a fixture member it outlives the models,
    // which are local to the test bodies.
    mapped::Plugin plugin;
};
} // namespace

TEST_F (GraphDocumentCircuit, AControllerEventComesOutOfTheReadCircuitAsACommandWithTheValueTheDocumentShapes)
{
    auto model = read (invertedFader);
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getName(), "Inverted Fader");
    // The document lists five objects and four connections. A class the plug-in did not know or a
    // pin name that did not match would show up as a lower count.
    EXPECT_EQ (model->getObjectCount(), 5);
    EXPECT_EQ (model->getFlowConnectionCount(), 4);

    auto* source = chipNamed<midi::MidiEventSource> (*model, "event-0");
    auto* action = chipNamed<control::NormalActionTrigger> (*model, "action-0");
    auto* sink = chipNamed<control::CommandSink> (*model, "command");
    ASSERT_NE (source, nullptr);
    ASSERT_NE (action, nullptr);
    ASSERT_NE (sink, nullptr);

    std::vector<control::ControlCommand> commands;
    sink->setCallback (&record, &commands);
    // The false argument sets the prototype without propagating it, so no command goes out yet.
    // The assertion below depends on this.
    action->setPrototype (control::ControlCommand (target), false);
    ASSERT_TRUE (commands.empty()) << "reading the document and setting the target send nothing";

    {
        // setInput runs the circuit on the calling thread, so the lock shared by the chips is held
        // around it.
        const mapping::CircuitLock::ScopedLockType lock (source->getCircuitLock());
        source->setInput (midi::MidiEvent (juce::MidiMessage::controllerEvent (1, 7, 127)));
        source->setInput (midi::MidiEvent (juce::MidiMessage::controllerEvent (1, 7, 0)));
    }

    // Stops the test on a wrong count, because the last lines index both commands.
    ASSERT_EQ (commands.size(), 2u);
    for (auto& command : commands)
    {
        EXPECT_EQ (command.getAddress(), target);
        EXPECT_EQ (command.getAction().getKind(), control::ControlAction::SetNormal);
    }
    // The stage inverts the controller's range: 127 is dispatched as 1.0 and leaves as 0.0, and 0
    // leaves as 1.0.
    EXPECT_EQ (commands[0].getAction().getArgument(), control::ControlValue::normal (0.0));
    EXPECT_EQ (commands[1].getAction().getArgument(), control::ControlValue::normal (1.0));
}

TEST_F (GraphDocumentCircuit, TheDocumentsPortValuesReachTheChipsAndAParameterChangesTheCircuit)
{
    auto model = read (invertedFader);
    ASSERT_NE (model, nullptr);
    auto invert = model->findObjectByName ("invert");
    ASSERT_NE (invert, nullptr);
    juce::String value;
    // Reads the value back through the object, which shows that the document's port element was
    // applied to the chip.
    ASSERT_TRUE (invert->getPortValue ("on", value));
    EXPECT_EQ (value, "on");

    // A stored parameter, applied as the preset circuit applies it, turns the stage off.
    ASSERT_TRUE (invert->setPortValue ("on", "off", false));
    std::vector<control::ControlCommand> commands;
    chipNamed<control::CommandSink> (*model, "command")->setCallback (&record, &commands);
    auto* source = chipNamed<midi::MidiEventSource> (*model, "event-0");
    {
        const mapping::CircuitLock::ScopedLockType lock (source->getCircuitLock());
        source->setInput (midi::MidiEvent (juce::MidiMessage::controllerEvent (1, 7, 127)));
    }
    ASSERT_EQ (commands.size(), 1u);
    // The same event gave 0.0 while the stage was on. With it off, 127 goes through uninverted as
    // 1.0.
    EXPECT_EQ (commands[0].getAction().getArgument(), control::ControlValue::normal (1.0));
}

// Six of the seven connections start or end at the jog handler, so losing that object would leave
// only the link from the action trigger to the sink.
TEST_F (GraphDocumentCircuit, ASpeedWheelDocumentKeepsItsJogHandlerAndEveryLinkToIt)
{
    auto model = read (speedWheel);
    ASSERT_NE (model, nullptr);
    // Connection ids 1, 2, 5 and 6 are also object ids in this document. The full counts show that
    // the two kinds of id do not clash.
    EXPECT_EQ (model->getObjectCount(), 4);
    EXPECT_EQ (model->getFlowConnectionCount(), 7);

    auto* jog = chipNamed<midi::JogHandlerSpeed> (*model, "jog");
    ASSERT_NE (jog, nullptr);
    // Pin texts come back just as the document writes them, for the pair of numbers as well as the
    // fraction.
    EXPECT_EQ (mapping::pinText (*jog->getInputPin ("Forward Value Range")), "1 63");
    EXPECT_EQ (mapping::pinText (*jog->getInputPin ("Sensitivity")), "0.5");
    auto* source = chipNamed<midi::MidiEventSource> (*model, "event-0");
    ASSERT_NE (source, nullptr);
    // Checks the link at both ends of the handler: the event source feeds its "Midi" input, and
    // its "Commit" output has exactly one receiver.
    EXPECT_TRUE (source->getOutputPin ("output")->isConnectedTo (jog->getInputPin ("Midi")));
    EXPECT_EQ (jog->getOutputPin ("Commit")->getConnections().size(), 1u);
}

TEST_F (GraphDocumentCircuit, TwoReadsOfOneDocumentBuildIndependentCircuits)
{
    auto first = read (invertedFader);
    auto second = read (invertedFader);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Both models come from the same plug-in, yet each must have its own engine. Otherwise objects
    // with equal ids from the two reads would meet in one engine.
    EXPECT_NE (first->getEngine(), second->getEngine());

    // Each sink records into its own vector, so a command that crossed into the other circuit
    // would be seen.
    std::vector<control::ControlCommand> firstCommands, secondCommands;
    chipNamed<control::CommandSink> (*first, "command")->setCallback (&record, &firstCommands);
    chipNamed<control::CommandSink> (*second, "command")->setCallback (&record, &secondCommands);
    auto* source = chipNamed<midi::MidiEventSource> (*first, "event-0");
    {
        const mapping::CircuitLock::ScopedLockType lock (source->getCircuitLock());
        // Only the number of commands matters here. The event enters the first circuit, so the
        // second must stay silent.
        source->setInput (midi::MidiEvent (juce::MidiMessage::controllerEvent (1, 7, 64)));
    }
    EXPECT_EQ (firstCommands.size(), 1u);
    EXPECT_TRUE (secondCommands.empty());
}
