/*
 * Reads a preset's identity through a pointer that may be null, and compares two uses of a preset
 * by content instead of by address.
 */
#include "mapping/core/PresetInstance.h"

#include "mapping/core/MappingPreset.h"

namespace mapping
{
juce::String PresetInstance::getPresetName() const { return preset != nullptr ? preset->getName() : juce::String(); }

trelm::Id PresetInstance::getPresetId() const { return preset != nullptr ? preset->getId() : trelm::Id(); }

juce::String PresetInstance::getGraphText() const { return preset != nullptr ? preset->getGraphText() : juce::String(); }

bool PresetInstance::operator== (const PresetInstance& other) const
{
    // Rules out one-sided null first, so the next test can dereference other.preset after checking
    // this side alone.
    if ((preset == nullptr) != (other.preset == nullptr))
        return false;

    if (preset != nullptr
        && (preset->getName() != other.preset->getName()
            || preset->getId() != other.preset->getId()
            || preset->getGraphText() != other.preset->getGraphText()))
        return false;

    return parameters == other.parameters;
}
} // namespace mapping
