/*
 * Moves option values between the editors of a keyboard preset and the parameters of a preset
 * instance. Both directions walk the options by index, pairing the editor at that index with the
 * graph object its option names. An option without an editor is passed over, so storing leaves the
 * values already in the instance for it as they were.
 */
#include "mapping/circuits/KeyboardMappingPreset.h"

namespace control
{
KeyboardMappingPreset::KeyboardMappingPreset (const juce::String& presetName, trelm::Id presetId,
                                              const juce::String& graphText, int kind, std::vector<Option> presetOptions)
    : mapping::MappingPreset (presetName, presetId, graphText), controlKind (kind), options (std::move (presetOptions))
{
}

juce::String KeyboardMappingPreset::getOptionObjectName (int index) const
{
    return juce::isPositiveAndBelow (index, (int) options.size()) ? juce::String (options[(size_t) index].objectName)
                                                                  : juce::String();
}

void KeyboardMappingPreset::storeParameters (mapping::PresetInstance& instance)
{
    auto& parameters = instance.getParameters();
    for (int i = 0; i < (int) options.size(); ++i)
    {
        auto* editor = getOptionEditor (i);
        if (editor == nullptr)
            continue;

        mapping::PresetParameters::ObjectParameters values;
        editor->storeParameters (values);
        // Key by key, so that two options on one object would both be kept.
        for (const auto& [key, value] : values)
            parameters.setValue (options[(size_t) i].objectName, key, value);
    }
}

void KeyboardMappingPreset::loadParameters (const mapping::PresetInstance& instance)
{
    for (int i = 0; i < (int) options.size(); ++i)
        if (auto* editor = getOptionEditor (i))
            editor->loadParameters (instance.getParameters().getObjectParameters (options[(size_t) i].objectName));
}

std::unique_ptr<mapping::MappingOptionEditor> KeyboardMappingPreset::createOptionEditor (int index)
{
    // With two options, 0 and 1 pass while -1 and 2 give null. The test must come before the cast,
    // which would turn -1 into a huge index.
    if (! juce::isPositiveAndBelow (index, (int) options.size()))
        return nullptr;
    return options[(size_t) index].createEditor();
}
} // namespace control
