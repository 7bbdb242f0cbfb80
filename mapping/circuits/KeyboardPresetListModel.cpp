/*
 * Picks out of a keyboard preset registry the ones that fit one control and hands their ids to the
 * base list model. The control's value type is read once, at construction, and each refill turns
 * it into a control kind that the registry's presets are compared with. The base gets ids, not
 * pointers; the adaptor turns an id back into a preset through the same registry.
 */
#include "mapping/circuits/KeyboardPresetListModel.h"

namespace control
{
KeyboardPresetListAdaptor::KeyboardPresetListAdaptor (KeyboardPresetRegistry& registryToUse) : registry (registryToUse) {}

mapping::MappingPreset* KeyboardPresetListAdaptor::getPreset (trelm::Id id)
{
    return registry.getPresetById (id);
}

KeyboardPresetListModel::KeyboardPresetListModel (ControlCenter& centre, const ControlCommand& command)
    : KeyboardPresetListModel (centre, command, KeyboardPresetRegistry::getInstance())
{
}

KeyboardPresetListModel::KeyboardPresetListModel (ControlCenter& centre, const ControlCommand& command, KeyboardPresetRegistry& registryToUse)
    : mapping::PresetListModel (std::make_unique<KeyboardPresetListAdaptor> (registryToUse)),
      registry (registryToUse),
      valueType (centre.getControlValueType (command.getAddress()))
{
    // Runs in the constructor body because it reads `registry` and `valueType`, which the
    // initialiser list has set by then.
    updatePresets (nullptr);
}

int KeyboardPresetListModel::controlKindFor (int32_t type)
{
    switch (type)
    {
        case ControlValue::Trigger:
            return mapping::MappingPreset::triggerControl;
        case ControlValue::Logic:
            return mapping::MappingPreset::logicControl;
        case ControlValue::Integer:
            return mapping::MappingPreset::integerControl;
        case ControlValue::Normal:
            return mapping::MappingPreset::normalControl;
        case ControlValue::Polar:
            return mapping::MappingPreset::polarControl;
        default:
            return -1;
    }
}

void KeyboardPresetListModel::updatePresets (const Event*)
{
    const int kind = controlKindFor (valueType);
    std::vector<trelm::Id> ids;
    // A kind of -1 stops the loop before its first pass, so an empty list is still set and
    // replaces the old one.
    for (int i = 0; kind >= 0 && i < registry.getNumPresets(); ++i)
    {
        auto* preset = registry.getPreset (i);
        // A preset another one replaced under its id is no longer offered.
        const auto id = registry.getIdOf (preset);
        if (id.isValid() && preset->getInputEventKind() == 1 && preset->getControlKind() == kind)
            ids.push_back (id);
    }
    setPresetIds (ids);
}

void KeyboardPresetListModel::selectPresetOf (const Event* event, const mapping::PresetInstance& instance)
{
    // Comes first, so that the row looked up below counts in the list as it is now.
    updatePresets (event);
    selectRowWithOptions (instance.getPreset() == nullptr ? -1 : indexOfId (registry.getIdOf (instance.getPreset())), instance);
}
} // namespace control
