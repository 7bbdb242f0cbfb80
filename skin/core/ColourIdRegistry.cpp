#include "skin/core/ColourIdRegistry.h"

namespace sorvane
{
void ColourIdRegistry::registerColourId (const juce::String& name, int colourId)
{
    const std::lock_guard<std::mutex> held (lock);
    ids.insert_or_assign (name, colourId);
}

std::optional<int> ColourIdRegistry::find (const juce::String& name) const
{
    const std::lock_guard<std::mutex> held (lock);
    const auto found = ids.find (name);
    if (found == ids.end())
        return std::nullopt;
    return found->second;
}

int ColourIdRegistry::size() const
{
    const std::lock_guard<std::mutex> held (lock);
    return (int) ids.size();
}

void ColourIdRegistry::clear()
{
    const std::lock_guard<std::mutex> held (lock);
    ids.clear();
}
} // namespace sorvane
