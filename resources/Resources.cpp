#include "resources/Resources.h"

#include "resources/ResourceTable.h"

#include <cstring>

namespace resources
{
Resource get (std::string_view name) noexcept
{
    // A few dozen entries: a straight search is as quick as anything here.
    for (std::size_t i = 0; i < embedded::tableSize; ++i)
    {
        const auto& entry = embedded::table[i];
        if (name == entry.name)
            return { reinterpret_cast<const char*> (entry.data), entry.size };
    }
    return {};
}

juce::String getText (std::string_view name)
{
    const auto resource = get (name);
    if (! resource.exists())
        return {};
    // Some texts carry the signature; shown as it is it would be a stray character.
    const bool hasSignature = resource.size >= 3 && std::memcmp (resource.data, "\xEF\xBB\xBF", 3) == 0;
    const auto skip = hasSignature ? 3 : 0;
    return juce::String::fromUTF8 (resource.data + skip, (int) resource.size - skip);
}

int getNumResources() noexcept { return (int) embedded::tableSize; }

std::string_view getName (int index) noexcept
{
    if (index < 0 || (std::size_t) index >= embedded::tableSize)
        return {};
    return embedded::table[index].name;
}
} // namespace resources
