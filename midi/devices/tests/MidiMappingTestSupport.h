#pragma once

#include "control/centre/tests/CentreTestSupport.h"
#include "control/chips/ControlCommandPin.h"
#include "control/controlled/tests/EngineDoubles.h"
#include "midi/devices/MidiEventMappingSet.h"
#include "midi/devices/MidiPresetRegistry.h"
#include "midi/devices/tests/StringArrayPrinting.h"

#include <mutex>
#include <tuple>
#include <vector>


namespace midi_mapping_testing
{
using control::ControlAddress;
using control::ControlValue;

inline const ControlAddress faderA = control::centre_testing::ctl (3, 1, 1);
inline const ControlAddress faderB = control::centre_testing::ctl (3, 1, 2);
inline const ControlAddress pad = control::centre_testing::ctl (3, 1, 3);
inline const ControlAddress lamp = control::centre_testing::ctl (3, 1, 9);
inline const ControlAddress shift { control::Channel<control::Mod> (1) };
/** Published, but without alias until a test gives it one. */
inline const ControlAddress late = control::centre_testing::ctl (3, 1, 4);

/** A MIDI preset that is nothing but a graph document. */
class GraphPreset : public mapping::MappingPreset
{
public:
    GraphPreset (const juce::String& name, uint64_t id, const juce::String& graph, int kind)
        : mapping::MappingPreset (name, trelm::Id (id), graph), controlKind (kind)
    {
    }

    int getInputEventKind() const override { return 2; }
    int getControlKind() const override { return controlKind; }
    int getOptionCount() const override { return 0; }
    void storeParameters (mapping::PresetInstance&) override {}
    void loadParameters (const mapping::PresetInstance&) override {}

protected:
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int) override { return nullptr; }

private:
    const int controlKind;
};

/** event-0 -> dispatch -> action-0 -> command: a controller's value as a normal
    value (or a note as a logic one) in a command of the action trigger's kind. */
inline juce::String graphOf (const juce::String& triggerClass, const juce::String& valuePort, const juce::String& action)
{
    return R"(<graph plugin="mapped" name="Test">
  <objects>
    <object id="1" name="event-0" classname="MidiEventSource"/>
    <object id="2" name="dispatch" classname="MidiEventDispatch"/>
    <object id="3" name="action-0" classname=")" + triggerClass + R"("><port name="action" value=")" + action + R"("/></object>
    <object id="4" name="command" classname="CommandSink"/>
  </objects>
  <flow-connections>
    <connection id="1" source-object-id="1" source-name="output" destination-object-id="2" destination-name="incoming"/>
    <connection id="2" source-object-id="2" source-name=")" + valuePort + R"(" destination-object-id="3" destination-name=")" + valuePort + R"("/>
    <connection id="3" source-object-id="3" source-name="output" destination-object-id="4" destination-name="input"/>
  </flow-connections>
</graph>)";
}

inline GraphPreset* faderPreset (const juce::String& name, uint64_t id)
{
    return new GraphPreset (name, id, graphOf ("NormalActionTrigger", "normal", "SetNormal"), mapping::MappingPreset::normalControl);
}

inline GraphPreset* buttonPreset (const juce::String& name, uint64_t id)
{
    return new GraphPreset (name, id, graphOf ("LogicActionTrigger", "logic", "SetLogic"), mapping::MappingPreset::logicControl);
}

inline midi::MidiEvent controller (int channel, int number, int value, uint32_t modifiers = 0)
{
    return midi::MidiEvent (juce::MidiMessage::controllerEvent (channel, number, value), control::ModifierCondition (modifiers),
                            midi::MidiEvent::plain);
}

inline midi::MidiEvent note (int channel, int number, int velocity, uint32_t modifiers = 0)
{
    return midi::MidiEvent (juce::MidiMessage::noteOn (channel, number, (juce::uint8) velocity), control::ModifierCondition (modifiers),
                            midi::MidiEvent::plain);
}

inline control::EventMapping mappingOf (const ControlAddress& address, std::initializer_list<midi::MidiEvent> events = {})
{
    control::EventMapping mapping;
    mapping.addCommand (control::ControlCommand (address));
    for (const auto& event : events)
        mapping.addEvent (std::unique_ptr<control::Event> (event.clone()));
    return mapping;
}

/** Counts the set's change notices. */
struct ChangeCounter : public control::EventMappingSetListener
{
    void mappingsChanged (control::EventMappingSet*) override { ++count; }
    int count = 0;
};

/** Keeps every MIDI pair a set hands over, after the last clear. */
struct PairRecorder : public midi::MidiPairTarget
{
    void clearPairs() override
    {
        ++clears;
        pairs.clear();
    }
    void addPair (int channel, int msb, int lsb, bool reverseOrder) override
    {
        // The MIDI input takes a lock of its own here, and holds it while it hands
        // events to the set: the set's lock must not be held on the way in.
        calledUnderLock = calledUnderLock || (setLock != nullptr && setLock->isHeldByCurrentThread());
        pairs.push_back ({ channel, msb, lsb, reverseOrder });
    }

    const mapping::CircuitLock* setLock = nullptr;
    bool calledUnderLock = false;
    int clears = 0;
    std::vector<midi::MidiPair> pairs;
};

/** A control centre whose root publishes three input controls (two normal
    faders and a logic pad), an output-only lamp and a logic modifier channel, with
    aliases for each; the test presets "Test Fader", "Direct Fader/Knob", "Test
    Button" and "Direct Modifier Button" in the process-wide MIDI preset
    registry; and a MIDI input mapping set whose every sent command is recorded. */
class MidiMappingTest : public control::centre_testing::CentreTest, public mapping::ChipPinListener
{
protected:
    void SetUp() override
    {
        auto& registry = midi::MidiPresetRegistry::getInstance();
        registry.registerPreset (faderPreset ("Test Fader", 1));
        registry.registerPreset (faderPreset ("Direct Fader/Knob", 2));
        registry.registerPreset (buttonPreset ("Test Button", 3));
        registry.registerPreset (buttonPreset ("Direct Modifier Button", 4));

        engine.addControl (control::centre_testing::describe (faderA, "Mixer", "A", control::In, ControlValue::Normal));
        engine.addControl (control::centre_testing::describe (faderB, "Mixer", "B", control::In, ControlValue::Normal));
        engine.addControl (control::centre_testing::describe (pad, "Pads", "Pad", control::In, ControlValue::Logic));
        engine.addControl (control::centre_testing::describe (lamp, "Pads", "Lamp", control::Out, ControlValue::Logic));
        engine.addControl (control::centre_testing::describe (late, "Late", "Knob", control::In, ControlValue::Normal));
        aliases.addAlias ("fam(Mixer)[0x1].A", faderA);
        aliases.addAlias ("fam(Mixer)[0x1].B", faderB);
        aliases.addAlias ("fam(Pads)[0x1].Pad", pad);
        aliases.addAlias ("fam(Pads)[0x1].Lamp", lamp);
        aliases.addAlias ("mod(Shift)", shift);
        centre->defineModifierChannel (control::Channel<control::Mod> (1), "Shift", "Shift", ControlValue::Logic);
        centre->setRootControllable (&engine);
        registerAll ({ &engine });

        set = new midi::MidiEventMappingSet (*centre);
        set->getCommandPin()->addListener (this);
        set->addListener (&changes);
    }

    void TearDown() override
    {
        if (set != nullptr)
        {
            set->removeListener (&changes);
            set->getCommandPin()->removeListener (this);
        }
        set = nullptr;
        midi::MidiPresetRegistry::deleteInstance();
        CentreTest::TearDown();
    }

    void pinChanged (mapping::ChipPin* pin) override
    {
        const std::lock_guard<std::mutex> lock (sentLock);
        sent.push_back (static_cast<control::ControlCommandPin*> (pin)->getCommand());
    }

    /** The commands the set sent, as "address .= action" texts, and forgets them. */
    juce::StringArray takeSent()
    {
        const std::lock_guard<std::mutex> lock (sentLock);
        juce::StringArray texts;
        for (const auto& command : sent)
            texts.add (command.toString());
        sent.clear();
        return texts;
    }

    static mapping::PresetInstance instanceOf (const juce::String& presetName,
                                               const std::vector<std::tuple<const char*, const char*, const char*>>& parameters = {})
    {
        mapping::PresetInstance instance;
        instance.setPreset (midi::MidiPresetRegistry::getInstance().getPresetByName (presetName));
        for (const auto& [object, key, value] : parameters)
            instance.getParameters().setValue (object, key, value);
        return instance;
    }

    void add (const ControlAddress& address, std::initializer_list<midi::MidiEvent> events, const juce::String& presetName = "Test Fader",
              int position = -1)
    {
        set->addMapping (mappingOf (address, events), instanceOf (presetName), position);
    }

    /** "address .= SetNormal(.[v])" as a fader mapping sends it for a 7-bit value. */
    static juce::String normalCommand (const ControlAddress& address, int value,
                                       int32_t kind = control::ControlAction::SetNormal)
    {
        control::ControlCommand command (address);
        // The dispatch divides in single precision.
        command.setAction (control::ControlAction (kind, ControlValue::normal ((double) ((float) value / 127.0f))));
        return command.toString();
    }

    static juce::String logicCommand (const ControlAddress& address, bool on)
    {
        control::ControlCommand command (address);
        command.setAction (control::ControlAction (control::ControlAction::SetLogic, ControlValue::logic (on)));
        return command.toString();
    }

    control::centre_testing::FakeControllable engine;
    control::engine_doubles::AliasTableDouble aliases;
    core::Ref<midi::MidiEventMappingSet> set;
    ChangeCounter changes;
    std::mutex sentLock;
    std::vector<control::ControlCommand> sent;
};
} // namespace midi_mapping_testing
