#pragma once

#include "mapping/core/MappingPreset.h"

namespace midi_mapping_testing
{
/** A MIDI preset that is nothing but a graph document. Free of the test framework, so
    benchmarks register the same presets as the tests. */
class GraphPreset : public mapping::MappingPreset
{
public:
    /** A complex preset takes several events (a jog's). */
    GraphPreset (const juce::String& name, uint64_t id, const juce::String& graph, int kind, bool complex = false,
                 int inputEventKind = 2)
        : mapping::MappingPreset (name, trelm::Id (id), graph), controlKind (kind), eventKind (inputEventKind), complexPreset (complex)
    {
    }

    bool isComplex() const override { return complexPreset; }

    int getInputEventKind() const override { return eventKind; }
    int getControlKind() const override { return controlKind; }
    int getOptionCount() const override { return 0; }
    void storeParameters (mapping::PresetInstance&) override {}
    void loadParameters (const mapping::PresetInstance&) override {}

protected:
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int) override { return nullptr; }

private:
    const int controlKind;
    const int eventKind;
    const bool complexPreset;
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

/** The note's logic (on while it is down) as a SetLogic command: the control is held
    while the note is. */
/** A button preset for controller events (kind 2) unless another input event kind is given. */
inline GraphPreset* buttonPreset (const juce::String& name, uint64_t id, int inputEventKind = 2)
{
    return new GraphPreset (name, id, graphOf ("LogicActionTrigger", "logic", "SetLogic"), mapping::MappingPreset::logicControl, false,
                            inputEventKind);
}
} // namespace midi_mapping_testing
