/*
 * Builds the option lists of the two wheel presets and constructs the three presets of the family.
 * The options are factories, so an editor comes into being only when its lambda runs. Both wheels
 * use the same pair of input ranges, and the pitch wheel appends two options of its own.
 */
#include "midi/presets/WheelNotePresets.h"

#include "mapping/editors/Value2OptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"

namespace midi
{
namespace wheel_note_presets
{
using Values = mapping::PresetParameters::ObjectParameters;

// Makes an editor and loads it at once, so that it opens on `values` instead of what its
// constructor leaves.
template <typename Editor, typename... Arguments>
std::unique_ptr<mapping::MappingOptionEditor> loadedWith (const Values& values, Arguments&&... arguments)
{
    auto editor = std::make_unique<Editor> (std::forward<Arguments> (arguments)...);
    editor->loadParameters (values);
    return editor;
}

/** "- INPUT" or "+ INPUT": a normal range in hundredths. */
MidiMappingPreset::Option inputRangeOption (const char* title, const char* key, const char* pair)
{
    // The lambda keeps bare pointers and may run long after this call, so the three strings must
    // outlive the option, as literals do.
    return { "map", [title, key, pair] {
                return loadedWith<mapping::Value2OptionEditor> ({ { key, pair } }, title, key, 0.0, 1.0, 0.01,
                                                               mapping::Value2OptionEditorBase::unordered);
            } };
}

std::vector<MidiMappingPreset::Option> inputRangeOptions()
{
    // The halves meet at the centre: 0.25 maps to -0.5, 0.75 to 0.5, and 0.5 gives 0 through
    // either range.
    return { inputRangeOption ("- INPUT", "negativeNormalRange", "0 0.5"),
             inputRangeOption ("+ INPUT", "positiveNormalRange", "0.5 1") };
}

std::vector<MidiMappingPreset::Option> pitchWheelOptions()
{
    auto options = inputRangeOptions();
    options.push_back ({ "factor", [] { return std::make_unique<mapping::ValueOptionEditor> ("SENSITIVITY", "factor", 0.1, 10.0, 0.1, 1.0); } });
    // Constructed at 1, then raised to 100 ms by the load.
    options.push_back ({ "timeout", [] {
                            return loadedWith<mapping::ValueOptionEditor> ({ { "Repeat Time", "100" } }, "TIMEOUT (ms)", "Repeat Time", 1.0,
                                                                           500.0, 1.0, 1.0);
                        } });
    return options;
}
} // namespace wheel_note_presets

PitchWheelPreset::PitchWheelPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("pitch-wheel.xml"), controllerEvents, polarControl,
                         wheel_note_presets::pitchWheelOptions())
{
    // The option list has "factor" before "timeout"; storing reverses them.
    setStoreOrder ({ "map", "timeout", "factor" });
}

PolarWheelPreset::PolarWheelPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("polar-wheel.xml"), controllerEvents, polarControl,
                         wheel_note_presets::inputRangeOptions())
{
}

TriggerNotePreset::TriggerNotePreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("trigger-note.xml"), noteEvents, triggerControl, {})
{
}
} // namespace midi
