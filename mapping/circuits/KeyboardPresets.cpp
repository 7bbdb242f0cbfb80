/*
 * Builds the eight keyboard presets and registers them. Each constructor hands its base class a
 * name, an id, the text of a graph document, a control kind and a table that pairs a graph
 * object's name with a function that makes an option editor. The constructors pass those functions
 * by address without calling them, so no editor is made in the code here. The order of a table's
 * entries is the order of the preset's options.
 */
#include "mapping/circuits/KeyboardPresets.h"

#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/editors/AutoRepeatOptionEditor.h"
#include "mapping/editors/LogicOptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"
#include "resources/Resources.h"

namespace control
{
namespace keyboard_presets
{
std::unique_ptr<mapping::MappingOptionEditor> autoRepeat()
{
    return std::make_unique<mapping::AutoRepeatOptionEditor>();
}

std::unique_ptr<mapping::MappingOptionEditor> invert()
{
    return std::make_unique<mapping::InvertOptionEditor>();
}

std::unique_ptr<mapping::MappingOptionEditor> normalValue()
{
    return std::make_unique<mapping::NormalValueOptionEditor>();
}

// Returns the concrete editor type, so that `integerValueOfOne` can reach the slider before the
// editor is passed on as its base type.
std::unique_ptr<mapping::IntegerValueOptionEditor> makeIntegerValue()
{
    return std::make_unique<mapping::IntegerValueOptionEditor> ("VALUE", "integer", -100, 100);
}

// Gives the integer editor the same return type as the other editor functions, so that it fits
// into the option tables beside them.
std::unique_ptr<mapping::MappingOptionEditor> integerValue() { return makeIntegerValue(); }

std::unique_ptr<mapping::MappingOptionEditor> integerValueOfOne()
{
    auto editor = makeIntegerValue();
    // Only this editor's start value changes; 1 lies inside the range of -100 to 100 set above.
    editor->getSlider().setValue (1.0);
    return editor;
}

// Looks the document up under one resource folder: "inc-button.xml" is read as
// "keyboard/presets/inc-button.xml".
juce::String graph (const char* fileName)
{
    const auto text = resources::getText (std::string ("keyboard/presets/") + fileName);
    // An empty text stops a debug build here; a release build passes it on to the preset.
    jassert (text.isNotEmpty());
    return text;
}
} // namespace keyboard_presets

using mapping::MappingPreset;
namespace kp = keyboard_presets;

TriggerButtonKeyboardPreset::TriggerButtonKeyboardPreset (trelm::Id id)
    : KeyboardMappingPreset (displayName, id, kp::graph ("trigger-button.xml"), MappingPreset::triggerControl,
                             { { "metronom", &kp::autoRepeat } })
{
}

HolderButtonKeyboardPreset::HolderButtonKeyboardPreset (trelm::Id id)
    : KeyboardMappingPreset (displayName, id, kp::graph ("holder-button.xml"), MappingPreset::logicControl,
                             { { "invert", &kp::invert } })
{
}

TogglerButtonKeyboardPreset::TogglerButtonKeyboardPreset (trelm::Id id)
    : KeyboardMappingPreset (displayName, id, kp::graph ("toggler-button.xml"), MappingPreset::logicControl,
                             { { "invert", &kp::invert } })
{
}

// The repeat is option 0 and the value option 1 here, while the normal steppers below have them
// the other way round, so an option number means nothing without its preset.
IncDecKeyboardPreset::IncDecKeyboardPreset (trelm::Id id)
    : KeyboardMappingPreset (displayName, id, kp::graph ("inc-dec-button.xml"), MappingPreset::integerControl,
                             { { "metronom", &kp::autoRepeat }, { "action", &kp::integerValue } })
{
}

// Two options: an auto-reset editor would have no graph object to act on, so
// these presets offer none.
IncDecButtonKeyboardPreset::IncDecButtonKeyboardPreset (const juce::String& name, trelm::Id id,
                                                        const juce::String& graphText)
    : KeyboardMappingPreset (name, id, graphText, MappingPreset::normalControl,
                             { { "action", &kp::normalValue }, { "metronom", &kp::autoRepeat } })
{
}

// Differs from the Dec. Button only in its name and graph document; the options and the control
// kind come from the shared base.
IncButtonKeyboardPreset::IncButtonKeyboardPreset (trelm::Id id)
    : IncDecButtonKeyboardPreset (displayName, id, kp::graph ("inc-button.xml"))
{
}

DecButtonKeyboardPreset::DecButtonKeyboardPreset (trelm::Id id)
    : IncDecButtonKeyboardPreset (displayName, id, kp::graph ("dec-button.xml"))
{
}

DirectButtonKeyboardPreset::DirectButtonKeyboardPreset (trelm::Id id)
    : KeyboardMappingPreset (displayName, id, kp::graph ("direct-button.xml"), MappingPreset::normalControl,
                             { { "action", &kp::normalValue } })
{
}

DirectIntegerButtonKeyboardPreset::DirectIntegerButtonKeyboardPreset (trelm::Id id)
    : KeyboardMappingPreset (displayName, id, kp::graph ("direct-integer-button.xml"), MappingPreset::integerControl,
                             { { "action", &kp::integerValueOfOne } })
{
}

void registerKeyboardPresets (KeyboardPresetRegistry& registry, const std::function<trelm::Id()>& nextPresetId)
{
    // One id is drawn per statement, so ids are handed out in exactly this order. A preset
    // inserted between two others shifts the ids of those after it when the generator counts up.
    // No pointer is kept here once the registry has been given it.
    registry.registerPreset (new TriggerButtonKeyboardPreset (nextPresetId()));
    registry.registerPreset (new HolderButtonKeyboardPreset (nextPresetId()));
    registry.registerPreset (new TogglerButtonKeyboardPreset (nextPresetId()));
    registry.registerPreset (new IncDecKeyboardPreset (nextPresetId()));
    registry.registerPreset (new IncButtonKeyboardPreset (nextPresetId()));
    registry.registerPreset (new DecButtonKeyboardPreset (nextPresetId()));
    registry.registerPreset (new DirectButtonKeyboardPreset (nextPresetId()));
    registry.registerPreset (new DirectIntegerButtonKeyboardPreset (nextPresetId()));
}
} // namespace control
