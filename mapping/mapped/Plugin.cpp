/*
 * Fills the table that turns a document's class name into a chip wrapper, and hands out the
 * engines that use it. Construction registers one prototype per name; afterwards an engine asks
 * the factory for an object by name and the prototypes stay as they are. Each engine keeps a
 * reference to its plug-in, so the plug-in has to outlive it.
 */
#include "mapping/mapped/Plugin.h"

#include "mapping/mapped/ChipWrappers.h"
#include "mapping/mapped/ControlChipWrappers.h"
#include "mapping/mapped/Engine.h"
#include "mapping/mapped/ViewerWrappers.h"

namespace mapped
{
namespace plugin_registry
{
// Builds one wrapper, and with it one chip, as the prototype for the name and moves it into the
// registry. The name is the one documents use; the wrapper's own type name is a separate text.
template <typename Wrapper>
void add (ChipFactory& registry, const char* name)
{
    // The attribute is needed because jassert drops its expression in release builds, leaving the
    // result unread; a refused registration therefore stops debug runs only.
    [[maybe_unused]] const auto added = registry.registerPrototype (std::make_unique<Wrapper>(), name);
    jassert (added);
}

// A new chip type needs a wrapper class and a line here, under a name not yet taken. The order of
// the lines does not affect the order in which names are listed, since the registry sorts them.
void registerChipTypes (ChipFactory& r)
{
    // Control chips.
    add<NullaryActionTrigger> (r, "ActionTrigger");
    add<LogicActionTrigger> (r, "LogicActionTrigger");
    add<NormalActionTrigger> (r, "NormalActionTrigger");
    add<PolarActionTrigger> (r, "PolarActionTrigger");
    add<IntegerActionTrigger> (r, "IntegerActionTrigger");
    add<RealActionTrigger> (r, "RealActionTrigger");
    add<ScratchActionTrigger> (r, "ScratchActionTrigger");
    add<ModifierActionTrigger> (r, "ModifierActionTrigger");
    add<CommandSink> (r, "CommandSink");
    add<CommandSource> (r, "CommandSource");
    add<KeyboardEventSource> (r, "KeyboardEventSource");

    // MIDI chips.
    add<MidiEventGenerator> (r, "MidiEventGenerator");
    add<MidiEventDispatch> (r, "MidiEventDispatch");
    add<MidiEventFilter> (r, "MidiEventFilter");
    add<MidiEventValueRetriever> (r, "MidiEventValueRetriever");
    add<MidiEventSource> (r, "MidiEventSource");
    add<JogHandlerTick> (r, "JogHandlerTick");
    add<JogHandlerPosition> (r, "JogHandlerPosition");
    add<JogHandlerSpeed> (r, "JogHandlerSpeed");

    // Converter chips.
    add<LogicInvert> (r, "LogicInvert");
    add<LogicFilter> (r, "LogicFilter");
    add<LogicAnd> (r, "LogicAnd");
    add<LogicOr> (r, "LogicOr");
    add<LogicXor> (r, "LogicXor");
    add<LogicOn> (r, "LogicOn");
    add<LogicOff> (r, "LogicOff");
    add<LogicToTrigger> (r, "LogicToTrigger");
    add<NormalInvert> (r, "NormalInvert");
    add<NormalMap> (r, "NormalMap");
    add<NormalInRange> (r, "NormalInRange");
    add<NormalCenter> (r, "NormalCenter");
    add<NormalMapToPolar> (r, "NormalMapToPolar");
    add<NormalDiscretizeToInteger> (r, "NormalDiscretizeToInteger");
    add<NormalMapToInteger> (r, "NormalMapToInteger");
    add<NormalDiscretizeToSelector> (r, "NormalDiscretizeToSelector");
    add<NormalMapToIncDecSelector> (r, "NormalMapToIncDecSelector");
    add<NormalMapToSelector> (r, "NormalMapToSelector");
    add<PolarSign> (r, "PolarSign");
    add<PolarNorm> (r, "PolarNorm");
    add<PolarAbs> (r, "PolarAbs");
    add<NormalFactor> (r, "NormalFactor");
    add<PolarFactor> (r, "PolarFactor");
    add<IntegerNormalFactor> (r, "IntegerNormalFactor");
    add<IntegerFactor> (r, "IntegerFactor");
    add<RoundedNormalIntegerFactor> (r, "RoundedNormalIntegerFactor");
    add<Countdown> (r, "Countdown");
    add<Metronom> (r, "Metronom");
    add<IntegerAccumulatorGate> (r, "IntegerAccumulatorGate");
    add<IntegerAbs> (r, "IntegerAbs");
    add<IntegerDifferenciation> (r, "IntegerDifferenciation");
    add<MidiValueWrappingDifferenciation> (r, "MidiValueWrappingDifferenciation");
    add<HiResMidiValueWrappingDifferenciation> (r, "HiResMidiValueWrappingDifferenciation");
    add<RoundDoubleToInteger> (r, "RoundDoubleToInteger");
    add<IntegerSign> (r, "IntegerSign");

    // Template chips.
    add<MidiEventToTrigger> (r, "MidiEventToTrigger");
    add<NormalToTrigger> (r, "NormalToTrigger");
    add<GateCommand> (r, "GateCommand");
    add<GateDoubleValue> (r, "GateDoubleValue");
    add<GateLogicValue> (r, "GateLogicValue");
    add<GateIntegerValue> (r, "GateIntegerValue");
    add<SwitchLogic> (r, "SwitchLogic");
    add<SwitchTrigger> (r, "SwitchTrigger");
    add<SwitchInvLogic> (r, "SwitchInvLogic");
    add<SwitchInvTrigger> (r, "SwitchInvTrigger");
    add<SwitchCommand> (r, "SwitchCommand");
    add<SyncedInputsSwitchCommand> (r, "SyncedInputsSwitchCommand");
    add<SwitchInteger> (r, "SwitchInteger");

    // Viewer and test chips.
    add<CommandViewer> (r, "CommandViewer");
    add<MidiIOSelector> (r, "MidiIOSelector");
    add<NormalHistory> (r, "NormalHistory");
    // Here the two names differ: a document asks for "MappingTest", but the created wrapper
    // reports "MappingTestChip". The same holds for the next line and for "ActionTrigger" at the
    // top.
    add<MappingTestChip> (r, "MappingTest");
    add<MappedTestChip> (r, "MappedTest");
}
} // namespace plugin_registry

Plugin::Plugin() : registry (std::make_unique<ChipFactory>())
{
    // Constructs every registered chip once, so chip constructors run here even for types that no
    // document uses.
    plugin_registry::registerChipTypes (*registry);
}

Plugin::~Plugin()
{
    // Destroys the prototypes together with the chips they wrap.
    registry.reset();
}

juce::String Plugin::getName() const
{
    return "mapped";
}

void Plugin::getTypeNames (juce::StringArray& names) const
{
    std::vector<juce::String> keys;
    registry->getKeys (keys);
    // Counts the names already in the caller's array, as the keys are appended: 5 present and 10
    // keys reserve room for 15.
    names.ensureStorageAllocated (names.size() + (int) keys.size());
    for (auto& key : keys)
        names.add (key);
}

int Plugin::getTypeCount() const
{
    return registry->getCount();
}

// The plug-in keeps no list of its engines, so the caller alone must track this one and give it
// back.
graph_plugin::GraphEngine* Plugin::createEngine()
{
    return new Engine (*this);
}

void Plugin::deleteEngine (graph_plugin::GraphEngine* engine)
{
    // The destructor is virtual, so this runs the engine's own teardown, which cuts connections
    // and releases its chips.
    delete engine;
}
} // namespace mapped
