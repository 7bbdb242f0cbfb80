/*
 * Builds the fader and knob presets and translates between what their option editors show and what
 * a mapping stores. The simple presets only hand their options to the base class. Others override
 * storing or loading because an editor's value differs from the stored one, or because two editors
 * share one stored object: the increment presets derive tick ranges from controller ranges, and
 * the relative integer preset turns a sensitivity into a gate value. Editors are made one at a
 * time by index and can be absent, so storing and loading go through helpers or checks that accept
 * a null editor.
 */
#include "midi/presets/FaderKnobPresets.h"

#include "mapping/core/PinText.h"
#include "mapping/editors/ValueOptionEditors.h"

#include <cmath>

namespace midi
{
namespace fader_knob_presets
{
using Values = mapping::PresetParameters::ObjectParameters;
using EditorPtr = std::unique_ptr<mapping::MappingOptionEditor>;

/** An editor made and then given its first values, as the presets show them. */
template <typename Editor, typename... Arguments>
EditorPtr loadedWith (const Values& values, Arguments&&... arguments)
{
    // The values are loaded before the editor is handed out, so a fresh editor shows its default
    // without any stored mapping.
    auto editor = std::make_unique<Editor> (std::forward<Arguments> (arguments)...);
    editor->loadParameters (values);
    return editor;
}

template <typename Editor, typename... Arguments>
MidiMappingPreset::Option option (const char* objectName, Arguments... arguments)
{
    // The factory keeps its own copies of the arguments, because it can run long after this call
    // has ended and more than once. The copies are passed on without being moved, so a second
    // editor gets the same values.
    return { objectName, [arguments...] { return EditorPtr (std::make_unique<Editor> (arguments...)); } };
}

MidiMappingPreset::Option invertOption()
{
    return option<mapping::InvertOptionEditor> ("invert");
}

/** INVERT and a range, the options of the three logic presets. */
std::vector<MidiMappingPreset::Option> logicOptions()
{
    return { invertOption(), option<mapping::RangeOptionEditor> ("range", juce::String ("ON-RANGE")) };
}

/** The two numbers of a pair text ("64 127"). */
std::pair<double, double> readPair (const juce::String& text)
{
    // The text is split at its first space, so "64 127" gives 64 and 127.
    return { mapping::pintext::readNumber (text.upToFirstOccurrenceOf (" ", false, false)),
             mapping::pintext::readNumber (text.fromFirstOccurrenceOf (" ", false, false)) };
}

juce::String pairText (double first, double second)
{
    return mapping::pintext::formatNumber (first) + " " + mapping::pintext::formatNumber (second);
}

/** The stored texts of an editor's keys. */
Values storedBy (const mapping::MappingOptionEditor* editor)
{
    // A null editor gives an empty result, in which a caller's search for a key finds nothing.
    Values values;
    if (editor != nullptr)
        editor->storeParameters (values);
    return values;
}

void loadInto (mapping::MappingOptionEditor* editor, const Values& values)
{
    if (editor != nullptr)
        editor->loadParameters (values);
}

// The increment presets share their options' objects and their map's keys.
const char* const mapObject = "map";
const char* const stepObject = "step";
const char* const backwardIntegerKey = "backwardIntegerRange";
const char* const forwardIntegerKey = "forwardIntegerRange";

/** The derived "map" of the increment presets; nothing when neither range editor
    was made. */
void storeMap (mapping::PresetParameters& parameters, const Values& map)
{
    if (! map.empty())
        MidiMappingPreset::storeObjectOnce (parameters, mapObject, map);
}
} // namespace fader_knob_presets

using namespace fader_knob_presets;

//==============================================================================
DirectFaderKnobPreset::DirectFaderKnobPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("direct-fader-knob.xml"), controllerEvents, normalControl,
                         { invertOption(),
                           option<mapping::LogicOptionEditor> ("dispatch", juce::String ("CENTER"), juce::String ("useCenteredCCandPW")),
                           { "dispatch",
                             [] {
                                 // Shares the object "dispatch" with the CENTER switch before it
                                 // but has a key of its own. It starts at "64 64" and allows
                                 // values up to 0x3fff, or 16383, the highest a 14-bit MIDI value
                                 // can have.
                                 return loadedWith<mapping::HexaValue2OptionEditor> ({ { "centerCCandPWvalueRange", "64 64" } },
                                                                                     "CENTER-VALUES", "centerCCandPWvalueRange", 0,
                                                                                     0x3fff, mapping::Value2OptionEditorBase::unordered,
                                                                                     false);
                             } },
                           option<mapping::TakeOverOptionEditor> ("action-0") })
{
}

std::unique_ptr<mapping::MappingOptionEditor> DirectFaderKnobPreset::createOptionEditor (int index)
{
    auto editor = MidiMappingPreset::createOptionEditor (index);
    if (editor == nullptr)
        return editor;
    // CENTER, option 1, is listened to so that its switch can enable CENTER-VALUES, option 2. If
    // option 2 is made first, isCenterOn finds no CENTER editor and it starts disabled, until a
    // load or a change of CENTER brings it in step.
    if (index == 1)
        editor->addListener (this);
    else if (index == 2)
        editor->setEnabled (isCenterOn());
    return editor;
}

void DirectFaderKnobPreset::loadParameters (const mapping::PresetInstance& instance)
{
    const auto& parameters = instance.getParameters();
    // With nothing stored the editors keep what they show, take-over included; the fallback to
    // take-over below is only for a mapping that has some objects but not that one.
    if (parameters.getObjectCount() == 0)
        return;

    for (int i = 0; i < 3; ++i)
        loadInto (getOptionEditor (i), parameters.getObjectParameters (getOptionObjectName (i)));

    // A mapping made before take-over could be chosen took over.
    const auto actionObject = getOptionObjectName (3);
    loadInto (getOptionEditor (3), parameters.getObjects().count (actionObject) != 0
                                       ? parameters.getObjectParameters (actionObject)
                                       : Values { { "action", mapping::TakeOverOptionEditor::takeOverAction } });
    // Done explicitly, so that the enabled state is right whether or not loading CENTER tells its
    // listeners.
    updateCenterValuesEnablement();
}

void DirectFaderKnobPreset::optionChanged (mapping::MappingOptionEditor* editor)
{
    // Null is ruled out first: while option 1 has no editor, a null argument would otherwise equal
    // it.
    if (editor != nullptr && editor == getOptionEditor (1))
        updateCenterValuesEnablement();
}

bool DirectFaderKnobPreset::isCenterOn() const
{
    const auto* center = dynamic_cast<const mapping::LogicOptionEditor*> (getOptionEditor (1));
    return center != nullptr && center->getToggle().getToggleState();
}

void DirectFaderKnobPreset::updateCenterValuesEnablement()
{
    if (auto* values = getOptionEditor (2))
        values->setEnabled (isCenterOn());
}

//==============================================================================
TriggerFaderKnobPreset::TriggerFaderKnobPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("trigger-fader-knob.xml"), controllerEvents, triggerControl,
                         { invertOption(), option<mapping::RangeOptionEditor> ("range", juce::String ("RANGE")),
                           option<mapping::OnTheEdgeOptionEditor> ("on-the-edge") })
{
}

// This preset and the next two take the same events, control kind and options. What they do
// differently lies in their graphs.
LogicFaderKnobPreset::LogicFaderKnobPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("logic-fader-knob.xml"), controllerEvents, logicControl, logicOptions())
{
}

HolderFaderKnobPreset::HolderFaderKnobPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("holder-fader-knob.xml"), controllerEvents, logicControl, logicOptions())
{
}

TogglerFaderKnobPreset::TogglerFaderKnobPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("toggler-fader-knob.xml"), controllerEvents, logicControl, logicOptions())
{
}

//==============================================================================
void IncDecTickRanges::makeEditors()
{
    // The derivation gives up to 128 ticks (a range over all 128 controller values),
    // so the hidden editors hold that much rather than clip the tick range.
    constexpr double most = 128.0;
    // Called for each option editor made, so a tick editor that exists already is kept along with
    // its values.
    if (backwardOutput == nullptr)
        backwardOutput = std::make_unique<mapping::Value2OptionEditor> ("BW Output", backwardIntegerKey, -most, most, 1.0,
                                                                        mapping::Value2OptionEditorBase::unordered);
    if (forwardOutput == nullptr)
        forwardOutput = std::make_unique<mapping::Value2OptionEditor> ("FW Output", forwardIntegerKey, -most, most, 1.0,
                                                                       mapping::Value2OptionEditorBase::unordered);
}

std::unique_ptr<mapping::MappingOptionEditor> IncDecTickRanges::createBackwardEditor()
{
    return loadedWith<mapping::HexaValue2OptionEditor> ({ { backwardNormalKey, "64 127" } }, "BACKWARD", backwardNormalKey, 0, 127,
                                                        mapping::Value2OptionEditorBase::unordered, false);
}

std::unique_ptr<mapping::MappingOptionEditor> IncDecTickRanges::createForwardEditor()
{
    return loadedWith<mapping::HexaValue2OptionEditor> ({ { forwardNormalKey, "0 63" } }, "FORWARD", forwardNormalKey, 0, 127,
                                                        mapping::Value2OptionEditorBase::unordered, false);
}

// Turns each controller range into two entries: the range as fractions of 127, and a range of
// ticks of the same length, counted from 1. For FORWARD "0 63" the ticks run from 1 to 64 and the
// fractions from 0 to about 0.496. For BACKWARD "64 127" the ticks run from -1 to -64 and the
// fractions from about 0.504 to 1. The hidden output editors serve to turn the ticks into stored
// text.
Values IncDecTickRanges::deriveMap (const mapping::MappingOptionEditor* backward, const mapping::MappingOptionEditor* forward)
{
    Values map;
    const auto derive = [&map] (const mapping::MappingOptionEditor* midiRange, const char* normalKey,
                                mapping::Value2OptionEditor* output, double sign) {
        const auto stored = storedBy (midiRange);
        const auto found = stored.find (normalKey);
        // Leaves out this direction alone; the other one is still derived.
        if (found == stored.end() || output == nullptr)
            return;
        const auto [first, second] = readPair (found->second);
        // Both ends count, hence the 1: 64 to 127 is 64 ticks, and a range of a single value is
        // one tick. The absolute difference lets a range be given in either order, such as 127 to
        // 64.
        const auto ticks = std::abs (second - first) + 1.0;
        output->getFirstSlider().setValue (sign);
        output->getSecondSlider().setValue (sign * ticks);
        map.emplace (normalKey, pairText (first / 127.0, second / 127.0));
        output->storeParameters (map);
    };
    derive (forward, forwardNormalKey, forwardOutput.get(), 1.0);
    derive (backward, backwardNormalKey, backwardOutput.get(), -1.0);
    return map;
}

// The way back from deriveMap: fractions become controller values again and the tick ranges go to
// the hidden editors. Those tick ranges do not survive the next deriveMap where the controller
// range has an editor, since it computes them anew.
void IncDecTickRanges::loadMap (const Values& map, mapping::MappingOptionEditor* backward, mapping::MappingOptionEditor* forward)
{
    const auto load = [&map] (mapping::MappingOptionEditor* midiRange, const char* normalKey, mapping::Value2OptionEditor* output) {
        if (const auto found = map.find (normalKey); found != map.end())
        {
            // Rounding matters, since a fraction kept as text need not be exact: 0.503937 times
            // 127 is 63.999999, which has to show as 64.
            const auto [first, second] = readPair (found->second);
            loadInto (midiRange, { { normalKey, pairText (std::round (first * 127.0), std::round (second * 127.0)) } });
        }
        loadInto (output, map);
    };
    load (backward, backwardNormalKey, backwardOutput.get());
    load (forward, forwardNormalKey, forwardOutput.get());
}

//==============================================================================
IncDecFaderKnobPreset::IncDecFaderKnobPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("inc-dec-normal-fader-knob.xml"), controllerEvents, normalControl,
                         { { mapObject, &IncDecTickRanges::createBackwardEditor },
                           { mapObject, &IncDecTickRanges::createForwardEditor },
                           { stepObject,
                             [] {
                                 return loadedWith<mapping::ValueOptionEditor> ({ { "factor", "0.01" } }, "STEP", "factor", 0.01,
                                                                                100.0, 0.01, 0.01);
                             } },
                           invertOption() })
{
}

std::unique_ptr<mapping::MappingOptionEditor> IncDecFaderKnobPreset::createOptionEditor (int index)
{
    auto editor = MidiMappingPreset::createOptionEditor (index);
    // The tick editors come with the first option editor, whichever it is, because deriveMap
    // leaves out a direction that has no output editor.
    if (editor != nullptr)
        tickRanges.makeEditors();
    return editor;
}

void IncDecFaderKnobPreset::storeParameters (mapping::PresetInstance& instance)
{
    auto& parameters = instance.getParameters();
    // The two range editors share the object "map", so they are stored as one derived object.
    // Stored one by one, they would put plain controller values where fractions of 127 belong.
    storeMap (parameters, tickRanges.deriveMap (getOptionEditor (0), getOptionEditor (1)));
    if (auto* step = getOptionEditor (2))
        storeObjectOnce (parameters, stepObject, storedBy (step));
    if (auto* invert = getOptionEditor (3))
        storeObjectOnce (parameters, getOptionObjectName (3), storedBy (invert));
}

void IncDecFaderKnobPreset::loadParameters (const mapping::PresetInstance& instance)
{
    const auto& parameters = instance.getParameters();
    tickRanges.loadMap (parameters.getObjectParameters (mapObject), getOptionEditor (0), getOptionEditor (1));
    loadInto (getOptionEditor (2), parameters.getObjectParameters (stepObject));
    loadInto (getOptionEditor (3), parameters.getObjectParameters (getOptionObjectName (3)));
}

//==============================================================================
IncDecIntegerFaderKnobPreset::IncDecIntegerFaderKnobPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("inc-dec-integer-fader-knob.xml"), controllerEvents, integerControl,
                         { { mapObject, &IncDecTickRanges::createBackwardEditor },
                           { mapObject, &IncDecTickRanges::createForwardEditor },
                           { stepObject,
                             [] {
                                 return loadedWith<mapping::IntegerValueOptionEditor> ({ { "factor", "1" } }, "STEP", "factor", 1, 100);
                             } } })
{
}

std::unique_ptr<mapping::MappingOptionEditor> IncDecIntegerFaderKnobPreset::createOptionEditor (int index)
{
    auto editor = MidiMappingPreset::createOptionEditor (index);
    if (editor != nullptr)
        tickRanges.makeEditors();
    return editor;
}

void IncDecIntegerFaderKnobPreset::storeParameters (mapping::PresetInstance& instance)
{
    auto& parameters = instance.getParameters();
    storeMap (parameters, tickRanges.deriveMap (getOptionEditor (0), getOptionEditor (1)));
    if (auto* step = getOptionEditor (2))
        storeObjectOnce (parameters, stepObject, storedBy (step));
}

void IncDecIntegerFaderKnobPreset::loadParameters (const mapping::PresetInstance& instance)
{
    const auto& parameters = instance.getParameters();
    if (parameters.getObjectCount() == 0)
        return;
    tickRanges.loadMap (parameters.getObjectParameters (mapObject), getOptionEditor (0), getOptionEditor (1));
    // Stored objects without a step mean a step of 1, so a 5 shown from an earlier mapping does
    // not stay.
    loadInto (getOptionEditor (2), parameters.getObjects().count (stepObject) != 0 ? parameters.getObjectParameters (stepObject)
                                                                                    : Values { { "factor", "1" } });
}

//==============================================================================
IntegerMapFaderKnobPreset::IntegerMapFaderKnobPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("integer-map-fader-knob.xml"), controllerEvents, integerControl,
                         { { mapObject,
                             [] {
                                 return loadedWith<mapping::Value2OptionEditor> ({ { forwardIntegerKey, "-100 100" } }, "Output",
                                                                                forwardIntegerKey, -100.0, 100.0, 1.0,
                                                                                mapping::Value2OptionEditorBase::unordered);
                             } } })
{
}

void IntegerMapFaderKnobPreset::storeParameters (mapping::PresetInstance& instance)
{
    auto* output = getOptionEditor (0);
    // Without the editor not even the fixed entries are stored, as they would describe a map with
    // no output range.
    if (output == nullptr)
        return;
    // The whole travel is the forward range; the backward range is never hit.
    Values map { { IncDecTickRanges::backwardNormalKey, "0 0" },
                 { backwardIntegerKey, "0 0" },
                 { IncDecTickRanges::forwardNormalKey, "0 1" } };
    output->storeParameters (map);
    storeObjectOnce (instance.getParameters(), mapObject, map);
}

//==============================================================================
RelativeIntegerFaderKnobPreset::RelativeIntegerFaderKnobPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("relative-integer-fader-knob.xml"), controllerEvents, integerControl,
                         { { "sensitivity-gate",
                             [] {
                                 // STEP and SENSITIVITY both name the object "sensitivity-gate",
                                 // which is why storeParameters merges them into one.
                                 return loadedWith<mapping::IntegerValueOptionEditor> ({ { "flushValue", "1" } }, "STEP", "flushValue",
                                                                                       1, 100);
                             } },
                           option<mapping::ValueOptionEditor> ("sensitivity-gate", juce::String ("SENSITIVITY"), juce::String ("value"),
                                                               0.01, 1.0, 0.01, 1.0),
                           invertOption() })
{
}

int RelativeIntegerFaderKnobPreset::gateValueFor (double sensitivity)
{
    // nearbyint rounds in the default mode, halves to even.
    return (int) std::nearbyint ((1.0 - sensitivity) * 100.0);
}

void RelativeIntegerFaderKnobPreset::storeParameters (mapping::PresetInstance& instance)
{
    auto& parameters = instance.getParameters();
    auto* step = getOptionEditor (0);
    auto* sensitivity = getOptionEditor (1);
    // One editor is enough for the gate object to be stored; it then holds only that editor's
    // entry.
    if (step != nullptr || sensitivity != nullptr)
    {
        Values gate = storedBy (step);
        if (sensitivity != nullptr)
        {
            // SENSITIVITY stores into a map of its own first, so that its key "value" stays out of
            // the gate object and only the converted "gateValue" gets in. With a STEP of 1 and a
            // sensitivity of 0.75 the gate holds flushValue 1 and gateValue 25.
            const auto stored = storedBy (sensitivity);
            if (const auto found = stored.find ("value"); found != stored.end())
                gate.emplace ("gateValue", juce::String (gateValueFor (mapping::pintext::readNumber (found->second))));
        }
        storeObjectOnce (parameters, getOptionObjectName (0), gate);
    }
    if (auto* invert = getOptionEditor (2))
        storeObjectOnce (parameters, getOptionObjectName (2), storedBy (invert));
}

void RelativeIntegerFaderKnobPreset::loadParameters (const mapping::PresetInstance& instance)
{
    const auto& parameters = instance.getParameters();
    // A copy, since the key "value" is set in it below for the SENSITIVITY editor; the stored
    // mapping stays as it is.
    auto gate = parameters.getObjectParameters (getOptionObjectName (0));
    loadInto (getOptionEditor (0), gate);
    // Without a stored gate SENSITIVITY keeps what it shows.
    if (const auto found = gate.find ("gateValue"); found != gate.end())
    {
        int64_t gateValue = 0;
        mapping::pintext::readInteger (found->second, gateValue);
        // The inverse of gateValueFor: 25 gives 0.75. Because the gate is a whole number, the
        // sensitivity comes back in steps of 0.01.
        gate["value"] = mapping::pintext::formatNumber (1.0 - (double) gateValue / 100.0);
        loadInto (getOptionEditor (1), gate);
    }
    loadInto (getOptionEditor (2), parameters.getObjectParameters (getOptionObjectName (2)));
}

//==============================================================================
RelativeFaderKnobPreset::RelativeFaderKnobPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("relative-integer-fader-knob.xml"), controllerEvents, normalControl,
                         { { stepObject,
                             [] {
                                 // Here STEP and SENSITIVITY name an object each, both with the
                                 // key "factor", so they do not have to be merged as in the
                                 // relative integer preset.
                                 return loadedWith<mapping::ValueOptionEditor> ({ { "factor", "0.01" } }, "STEP", "factor", 1.0, 100.0,
                                                                                1.0, 0.01);
                             } },
                           option<mapping::ValueOptionEditor> ("sensitivity", juce::String ("SENSITIVITY"), juce::String ("factor"), 0.01,
                                                               1.0, 0.01, 1.0),
                           invertOption() })
{
}
} // namespace midi
