/*
 * Builds the host's parameter list from a per-column table, whose order fixes the host indices.
 */
#include "plugin/PluginIdentity.h"

namespace quelbrane_plugin
{
int parameterColumnCount (bool videoEdition) noexcept
{
    return videoEdition ? 8 : 10;
}

std::vector<ParameterDescription> parameterDescriptions (int columnCount)
{
    struct ColumnParameter
    {
        const char* name;
        const char* id;
        float defaultValue;
    };
    static constexpr ColumnParameter perColumn[] = {
        { "Volume ", "volume", 0.7f }, { "Eq Hi ", "eqHi", 0.5f }, { "Eq Mid ", "eqMid", 0.5f },
        { "Eq Low ", "eqLow", 0.5f },  { "Filter ", "filter", 0.5f },
    };

    std::vector<ParameterDescription> descriptions;
    // Clamping stops a negative count from turning into a huge size_t; ten columns reserve 1 + 5 *
    // 10 = 51 entries.
    descriptions.reserve (1 + std::size (perColumn) * (size_t) juce::jmax (0, columnCount));
    descriptions.push_back ({ "Master Volume", "masterVolume", 1.0f });
    // Entry k of the table, from 0, lands at 1 + 5 * (n - 1) + k, so "Eq Hi 2" is index 7.
    for (int n = 1; n <= columnCount; ++n)
        for (const auto& parameter : perColumn)
            descriptions.push_back ({ parameter.name + juce::String (n), parameter.id + juce::String (n), parameter.defaultValue });
    return descriptions;
}
} // namespace quelbrane_plugin
