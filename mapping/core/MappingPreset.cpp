#include "mapping/core/MappingPreset.h"

namespace mapping
{
MappingPreset::MappingPreset (const juce::String& presetName, trelm::Id presetId, const juce::String& graph)
    : name (presetName), id (presetId), graphText (graph)
{
}

MappingPreset::~MappingPreset() { deleteOptionEditors(); }

bool MappingPreset::acceptsControlKind (const juce::String&) const { return false; }

juce::String MappingPreset::getEventName (int) const { return {}; }

MappingOptionEditor* MappingPreset::getOptionEditor (int index) const
{
    return juce::isPositiveAndBelow (index, (int) optionEditors.size()) ? optionEditors[(size_t) index].get() : nullptr;
}

MappingOptionEditor* MappingPreset::getOrCreateOptionEditor (int index)
{
    if (index < 0)
        return nullptr;

    if ((size_t) index >= optionEditors.size())
        optionEditors.resize ((size_t) index + 1);

    auto& slot = optionEditors[(size_t) index];
    if (slot == nullptr)
        slot = createOptionEditor (index);
    return slot.get();
}

bool MappingPreset::hasAllOptionEditors() const
{
    for (int i = 0; i < getOptionCount(); ++i)
        if (getOptionEditor (i) == nullptr)
            return false;
    return true;
}

void MappingPreset::deleteOptionEditors()
{
    // One at a time from the back, so that an editor's destructor never finds
    // itself, or an editor already gone, in the list.
    while (! optionEditors.empty())
    {
        auto editor = std::move (optionEditors.back());
        optionEditors.pop_back();
        editor.reset();
    }
}

void MappingPreset::fillInstance (PresetInstance& instance)
{
    instance.setPreset (this);
    instance.getParameters().clear();

    // The presets' storeParameters reach every option's editor; with some of them
    // never created there is nothing complete to store, and the graph defaults hold.
    if (getOptionEditorSlotCount() > 0 && hasAllOptionEditors())
        storeParameters (instance);
}
} // namespace mapping
