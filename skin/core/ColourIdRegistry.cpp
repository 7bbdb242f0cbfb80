/*
 * Keeps one map from name to colour id behind a mutex that every method takes for its own access,
 * so one thread can look names up while another registers them.
 */
#include "skin/core/ColourIdRegistry.h"

namespace sorvane
{
void ColorIdTable::addProvider (ColorIdProvider& provider)
{
    // Filled before the lock is taken, so the provider's code does not run while other threads
    // wait for the table.
    const auto& pairs = provider.fill();
    const std::lock_guard<std::mutex> held (lock);
    for (const auto& [name, colourId] : pairs)
        ids.insert_or_assign (name, colourId);
}

void ColorIdTable::registerColourId (const juce::String& name, int colourId)
{
    const std::lock_guard<std::mutex> held (lock);
    ids.insert_or_assign (name, colourId);
}

std::optional<int> ColorIdTable::find (const juce::String& name) const
{
    const std::lock_guard<std::mutex> held (lock);
    const auto found = ids.find (name);
    if (found == ids.end())
        return std::nullopt;
    return found->second;
}

int ColorIdTable::size() const
{
    const std::lock_guard<std::mutex> held (lock);
    return (int) ids.size();
}

void ColorIdTable::clear()
{
    const std::lock_guard<std::mutex> held (lock);
    ids.clear();
}
} // namespace sorvane
