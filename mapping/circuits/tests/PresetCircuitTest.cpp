/*
 * Exercises preset circuits below the level of single presets: loading a graph, applying
 * parameters, finding chips, sharing locks, caching event sources and choosing the graph plugin. A
 * circuit is built from a PresetInstance, is given a target command and a mapped event, and is
 * then fired; what leaves it reaches a CommandRecorder. Small graph documents wrapped in a bare
 * preset supply the shapes the built-in presets do not have, such as a MIDI fader, a graph without
 * an action trigger and one that cannot be parsed. The last test drives a circuit from a second
 * thread while its options change.
 */
#include "mapping/circuits/tests/CircuitTestSupport.h"

#include "mapping/core/Pins.h"
#include "mapping/mapped/Plugin.h"
#include "mapping/mapped/PluginHolder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace circuit_testing;

namespace
{
/** A preset that is nothing but a graph document. */
class GraphOnlyPreset : public mapping::MappingPreset
{
public:
    // Name and id are the same for every graph; the tests hand the preset over by pointer and do
    // not register it.
    explicit GraphOnlyPreset (const juce::String& graph) : mapping::MappingPreset ("Graph Only", trelm::Id (900), graph) {}

    // The built-in keyboard presets answer 1 here. The keyboard graph wrapped in this class loads
    // all the same, so loading does not depend on this value.
    int getInputEventKind() const override { return 2; }
    int getControlKind() const override { return normalControl; }
    int getOptionCount() const override { return 0; }
    void storeParameters (mapping::PresetInstance&) override {}
    void loadParameters (const mapping::PresetInstance&) override {}

protected:
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int) override { return nullptr; }
};

// A MIDI fader in the several-event form: one event source, one action trigger.
const char* const faderGraph = R"(<?xml version="1.0" encoding="UTF-8"?>
<graph plugin="mapped" name="Fader">
  <objects>
    <object id="1" name="event-0" classname="MidiEventSource"/>
    <object id="2" name="dispatch" classname="MidiEventDispatch"/>
    <object id="3" name="action-0" classname="NormalActionTrigger">
      <port name="action" value="SetNormal"/>
    </object>
    <object id="4" name="command" classname="CommandSink"/>
  </objects>
  <flow-connections>
    <connection id="1" source-object-id="1" source-name="output" destination-object-id="2" destination-name="incoming"/>
    <connection id="2" source-object-id="2" source-name="normal" destination-object-id="3" destination-name="normal"/>
    <connection id="3" source-object-id="3" source-name="output" destination-object-id="4" destination-name="input"/>
  </flow-connections>
</graph>
)";

// A keyboard graph without an action trigger: it cannot make commands.
const char* const actionlessGraph = R"(<graph plugin="mapped" name="Untitled">
  <objects>
    <object id="1" name="event" classname="KeyboardEventSource"/>
    <object id="2" name="command" classname="CommandSink"/>
  </objects>
</graph>
)";

// A missing chip or pin yields a readable text instead of a null dereference, so the comparison
// fails with a clear message.
juce::String portText (const mapping::PresetCircuit& circuit, const char* object, const char* port)
{
    auto* chip = circuit.findChip (object);
    auto* pin = chip != nullptr ? chip->getInputPin (port) : nullptr;
    return pin != nullptr ? mapping::pinText (*pin) : juce::String ("<no such port>");
}

class PresetCircuits : public ::testing::Test, public KeyboardPresetFixture
{
protected:
    const control::KeyboardEvent key { juce::KeyPress ('K') };
};
} // namespace

TEST_F (PresetCircuits, ParametersNamingWhatTheGraphLacksAreIgnoredAndTheOthersApplied)
{
    // One good entry among three bad ones: an unknown object, an unknown port, and a known port
    // whose value the trigger's action refuses. None of them may keep the good one from being
    // applied.
    const auto instance = instanceOf (&preset ("Trigger Button"), { { "no such object", "Repeat Time", "5" },
                                                                     { "metronom", "Repeat Time", "25" },
                                                                     { "metronom", "no such port", "3" },
                                                                     { "action", "action", "SetNormal" } });
    control::KeyboardPresetCircuit circuit (instance);
    ASSERT_TRUE (circuit.isLoaded());
    EXPECT_EQ (portText (circuit, "metronom", "Repeat Time"), "25");
    // A port the instance does not mention keeps the graph's own value.
    EXPECT_EQ (portText (circuit, "metronom", "Start Time"), "1000");
    EXPECT_EQ (portText (circuit, "action", "action"), "Trigger") << "a refused value leaves the graph's";
    EXPECT_EQ (circuit.getParameters(), instance.getParameters()) << "the circuit keeps what it was given";
    EXPECT_EQ (circuit.getInstance(), instance);
}

TEST_F (PresetCircuits, AppliedParametersChangePortsWithoutSendingAnything)
{
    CommandRecorder recorder (clock);
    // Both circuits report to one recorder, so the entries below come in firing order: the trigger
    // first, then the integer.
    auto repeating = buildCircuit ("Trigger Button", {}, recorder, key);
    auto direct = buildCircuit ("Direct Integer Button", {}, recorder, key);

    mapping::PresetParameters noRepeat;
    noRepeat.setValue ("metronom", "Repeat Time", "0");
    repeating->applyParameters (noRepeat);
    // An integer trigger sends on every propagated change of its value: applying
    // must not propagate.
    mapping::PresetParameters five;
    five.setValue ("action", "integer", "5");
    direct->applyParameters (five);

    EXPECT_TRUE (recorder.entries.empty());
    EXPECT_EQ (portText (*repeating, "metronom", "Repeat Time"), "0");
    EXPECT_EQ (repeating->getParameters(), noRepeat);
    EXPECT_EQ (portText (*direct, "action", "integer"), "5");

    // The new values are in force from the next key on.
    keyboard.hold ('K');
    repeating->fire (key);
    direct->fire (key);
    // Long enough for the graph's first repeat at 1000 ms. With Repeat Time 0 in force nothing is
    // added, and the count stays at one command per circuit.
    clock.advance (5000.0);
    keyboard.let ('K');
    repeating->fire (key);
    ASSERT_EQ (recorder.entries.size(), 2u);
    EXPECT_EQ (recorder.entries[0].command.getAction().getKind(), control::ControlAction::Trigger);
    EXPECT_EQ (recorder.entries[1].command.getAction().getArgument(), control::ControlValue::integer (5));
}

TEST_F (PresetCircuits, AGraphThatDoesNotReadLeavesAnEmptyCircuitThatDoesNothing)
{
    // The elements are left open, so the document is not well-formed XML and loading fails.
    GraphOnlyPreset broken ("<graph plugin=\"mapped\"><objects>");
    // Carries a parameter on purpose, so the empty parameter list checked below shows that a
    // failed load does not keep it.
    control::KeyboardPresetCircuit circuit (instanceOf (&broken, { { "command", "input", "" } }));
    EXPECT_FALSE (circuit.isLoaded());
    EXPECT_EQ (circuit.getGraph(), nullptr);
    EXPECT_EQ (circuit.getPreset(), nullptr) << "a failed load copies nothing";
    EXPECT_EQ (circuit.getParameters().getObjectCount(), 0);
    EXPECT_FALSE (circuit.isUsable());
    EXPECT_EQ (circuit.findCommandSink(), nullptr);
    EXPECT_EQ (circuit.findActionTrigger(), nullptr);
    EXPECT_EQ (circuit.findActionTrigger (0), nullptr);
    EXPECT_EQ (circuit.getEventSource(), nullptr);
    EXPECT_EQ (circuit.findChip ("command"), nullptr);

    CommandRecorder recorder (clock);
    recorder.listenTo (circuit);
    // Setters and fire have to cope with a circuit that has no chips. The command and event are
    // dropped, as the default values read back below show.
    circuit.setCommand (control::ControlCommand (target));
    circuit.setEvent (key);
    circuit.fire (key);
    EXPECT_TRUE (recorder.entries.empty());
    EXPECT_EQ (circuit.getCommand(), control::ControlCommand());
    EXPECT_TRUE (circuit.getEvent().isEmpty());

    // The extra parentheses matter: without them the line would declare a function instead of
    // building a circuit.
    control::KeyboardPresetCircuit withoutPreset ((mapping::PresetInstance()));
    EXPECT_FALSE (withoutPreset.isLoaded());
}

TEST_F (PresetCircuits, AKeyboardGraphWithoutActionTriggerIsNotUsableAndSendsNothing)
{
    GraphOnlyPreset actionless (actionlessGraph);
    control::KeyboardPresetCircuit circuit (instanceOf (&actionless));
    ASSERT_TRUE (circuit.isLoaded());
    // Loaded and usable are separate answers: the graph was read and has its event source, but
    // nothing in it can turn an event into a command.
    EXPECT_FALSE (circuit.isUsable());
    EXPECT_NE (circuit.getEventSource(), nullptr);

    CommandRecorder recorder (clock);
    circuit.setCommand (control::ControlCommand (target));
    recorder.listenTo (circuit);
    keyboard.hold ('K');
    circuit.fire (key);
    EXPECT_TRUE (recorder.entries.empty());
    // Keeping the target does not need an action trigger, unlike in the circuit that failed to
    // load, where the same call gives an empty command.
    EXPECT_EQ (circuit.getCommand(), control::ControlCommand (target));
}

TEST_F (PresetCircuits, TheTargetCommandAndKeyCombinationReadBack)
{
    CommandRecorder recorder (clock);
    const control::KeyboardEvent shiftA { juce::KeyPress ('A', juce::ModifierKeys::shiftModifier, 0) };
    auto circuit = buildCircuit ("Holder Button", {}, recorder, shiftA);
    EXPECT_EQ (circuit->getCommand(), control::ControlCommand (target));
    EXPECT_EQ (circuit->getEvent(), shiftA);
    EXPECT_EQ (circuit->getEvent().getKey(), shiftA.getKey());
    // setCommand reaches into the graph: the trigger's prototype holds the address that outgoing
    // commands will carry.
    EXPECT_EQ (circuit->findActionTrigger()->getPrototype().getAddress(), target);
    EXPECT_TRUE (circuit->getName().isEmpty());
    circuit->setName ("Mute");
    EXPECT_EQ (circuit->getName(), "Mute");
}

TEST_F (PresetCircuits, EveryChipSharesOneLockAndFollowsAHandedOverLock)
{
    control::KeyboardPresetCircuit circuit (instanceOf (&preset ("Inc.-Dec. Button")));
    auto* model = circuit.getGraph();
    ASSERT_NE (model, nullptr);

    // Compares lock addresses, so an equal but separate lock would fail. Each graph object must
    // also be a Chip, or the check stops there.
    auto expectEveryChipOn = [model] (const mapping::CircuitLock* lock)
    {
        for (int i = 0; i < model->getObjectCount(); ++i)
        {
            auto* chip = dynamic_cast<mapping::Chip*> (model->getObjectAt (i)->getObject());
            ASSERT_NE (chip, nullptr);
            EXPECT_EQ (&chip->getCircuitLock(), lock) << model->getObjectAt (i)->getName();
        }
    };

    expectEveryChipOn (&circuit.getCircuitLock());
    core::Ref<mapping::CircuitLock> setLock (new mapping::CircuitLock());
    // A chip left on the old lock would no longer exclude the others while a shared lock is held,
    // so all of them have to move together.
    circuit.setCircuitLock (setLock);
    EXPECT_EQ (&circuit.getCircuitLock(), setLock.get());
    expectEveryChipOn (setLock.get());
}

TEST_F (PresetCircuits, ACircuitDestroyedWhileItRepeatsSendsNothingMore)
{
    CommandRecorder recorder (clock);
    auto circuit = buildCircuit ("Trigger Button", {}, recorder, key);
    keyboard.hold ('K');
    circuit->fire (key);
    // Two commands so far: the press at 0 and the first repeat at 1000. The key stays held, so the
    // next repeat is pending for 1010.
    clock.advance (1000.0);
    ASSERT_EQ (recorder.entries.size(), 2u);

    // Destroys the circuit with that repeat still scheduled. Its timer has to go too, or advancing
    // the clock would call into a deleted object.
    circuit.reset();
    clock.advance (5000.0);
    EXPECT_EQ (recorder.entries.size(), 2u);
}

TEST_F (PresetCircuits, EventSourcesAreCachedByIndexAndMissingOnesLookedUpAgain)
{
    GraphOnlyPreset fader (faderGraph);
    mapping::PresetCircuit circuit (instanceOf (&fader));
    ASSERT_TRUE (circuit.isLoaded());
    EXPECT_EQ (circuit.getNumCachedEventSources(), 0);

    // Asking for index 3 stretches the cache to four places, 0 to 3, although the graph has no
    // such source and the answer is null.
    EXPECT_EQ (circuit.getEventSource (3), nullptr);
    EXPECT_EQ (circuit.getNumCachedEventSources(), 4);
    // A place that exists but holds null is no final answer: index 0 is still found, and the cache
    // does not grow for it.
    auto* first = circuit.getEventSource (0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, circuit.findEventSource (0));
    EXPECT_EQ (circuit.getNumCachedEventSources(), 4);
    EXPECT_EQ (circuit.getEventSource (-1), nullptr);
    // The graph names only event-0 and action-0, so index 1 finds neither a source nor a trigger.
    EXPECT_EQ (circuit.findEventSource (1), nullptr);
    EXPECT_NE (circuit.findActionTrigger (0), nullptr);
    EXPECT_EQ (circuit.findActionTrigger (1), nullptr);
}

TEST_F (PresetCircuits, AControllerEventFiredIntoTheSeveralEventFormComesOutTaggedWithItsKey)
{
    GraphOnlyPreset fader (faderGraph);
    mapping::PresetCircuit circuit (instanceOf (&fader));
    // Starts with tag 77, so the tag checked at the end can only have come from the fired event.
    auto command = control::ControlCommand (target, control::ControlAction (control::ControlAction::SetNormal,
                                                                             control::ControlValue::normal (0.0), 77));
    circuit.setCommand (command, 0);
    EXPECT_EQ (circuit.getActionCommand (0), command);
    EXPECT_EQ (circuit.findCommandSink()->getPrototype(), command);
    // An index without a trigger reads back as a default command.
    EXPECT_EQ (circuit.getActionCommand (5), control::ControlCommand());

    const midi::MidiEvent assigned (juce::MidiMessage::controllerEvent (1, 7, 0));
    circuit.setEvent (assigned, 0);
    ASSERT_TRUE (circuit.getEvent (0).has_value());
    EXPECT_EQ (circuit.getEvent (0)->getKey(), assigned.getKey());
    EXPECT_FALSE (circuit.getEvent (2).has_value());

    CommandRecorder recorder (clock);
    recorder.listenTo (circuit);
    // Same channel and controller as the assigned event, now at 127, the top of the 7-bit range,
    // which becomes the normal 1.0.
    const midi::MidiEvent moved (juce::MidiMessage::controllerEvent (1, 7, 127));
    circuit.fire (moved, 0);

    ASSERT_EQ (recorder.entries.size(), 1u);
    const auto& out = recorder.entries[0].command;
    EXPECT_EQ (out.getAddress(), target);
    EXPECT_EQ (out.getAction().getKind(), control::ControlAction::SetNormal);
    EXPECT_EQ (out.getAction().getArgument(), control::ControlValue::normal (1.0));
    EXPECT_EQ (out.getAction().getTag(), moved.getKey());
    EXPECT_FALSE (out.isSoftware());
    // The trigger's stored command takes the tag as well, so after an event it no longer equals
    // the one that was set.
    EXPECT_EQ (circuit.getActionCommand (0).getAction().getTag(), moved.getKey());
}

TEST_F (PresetCircuits, CircuitsLoadWithTheGraphPluginSetForThemElseTheProgramsOne)
{
    mapped::Plugin own;
    // Resets the static plugin pointer on every way out, including a failed ASSERT. Declared after
    // own, it runs first, so the pointer is cleared while own still exists.
    struct Reset
    {
        ~Reset() { mapping::PresetCircuit::setGraphPlugin (nullptr); }
    } reset;

    // Affects circuits loaded from here on; the block destroys this one before the setting changes
    // again.
    mapping::PresetCircuit::setGraphPlugin (&own);
    {
        control::KeyboardPresetCircuit circuit (instanceOf (&preset ("Direct Button")));
        ASSERT_TRUE (circuit.isLoaded());
        EXPECT_EQ (circuit.getGraph()->getPlugin(), &own);
    }

    // Null means no special plugin: circuits then use the one the holder keeps for the
    // executable's folder.
    mapping::PresetCircuit::setGraphPlugin (nullptr);
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    auto* programs = mapped::PluginHolder::getInstance().getPlugin (folder.getFullPathName());
    EXPECT_EQ (mapping::PresetCircuit::getGraphPlugin(), programs);
    control::KeyboardPresetCircuit circuit (instanceOf (&preset ("Direct Button")));
    ASSERT_TRUE (circuit.isLoaded());
    EXPECT_EQ (circuit.getGraph()->getPlugin(), programs);
}

TEST_F (PresetCircuits, OptionsChangedWhileAnotherThreadDrivesTheCircuitWaitForEachEvent)
{
    // MIDI circuits run on the device's thread while the message thread applies
    // edited options: both hold the circuit lock, so neither sees the other halfway.
    GraphOnlyPreset fader (faderGraph);
    mapping::PresetCircuit circuit (instanceOf (&fader));
    circuit.setCommand (control::ControlCommand (target), 0);
    // The device thread fills it through the circuit, so its entries may be read here only after
    // the join.
    CommandRecorder recorder (clock);
    recorder.listenTo (circuit);

    constexpr int events = 2000;
    std::thread device ([&circuit]
    {
        // The remainder keeps the controller value within 0 to 127, whatever the number of events.
        for (int i = 0; i < events; ++i)
            circuit.fire (midi::MidiEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128)), 0);
    });

    mapping::PresetParameters plain, takeOver;
    plain.setValue ("action-0", "action", "SetNormal");
    takeOver.setValue ("action-0", "action", "SetNormalTakeOver");
    // Alternates the action on each pass, so the applied value differs from the one before it.
    for (int i = 0; i < events; ++i)
        circuit.applyParameters (i % 2 == 0 ? takeOver : plain);
    device.join();

    // Exactly one command per event: applying options in between neither sends, swallows nor
    // doubles any.
    ASSERT_EQ (recorder.entries.size(), (size_t) events);
    for (const auto& entry : recorder.entries)
    {
        // Which of the two kinds an event meets depends on thread timing, so only membership is
        // checked; a third kind would mean a half-applied option.
        const auto kind = entry.command.getAction().getKind();
        EXPECT_TRUE (kind == control::ControlAction::SetNormal || kind == control::ControlAction::SetNormalTakeOver) << kind;
    }
}
