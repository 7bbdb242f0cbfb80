#include "plugin/PluginIdentity.h"

namespace quelbrane_plugin
{
int parameterColumnCount (bool videoEdition) noexcept
{
    return videoEdition ? 8 : 10;
}

std::vector<ParameterSpec> parameterSpecs (int columnCount)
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

    std::vector<ParameterSpec> specs;
    specs.reserve (1 + std::size (perColumn) * (size_t) juce::jmax (0, columnCount));
    specs.push_back ({ "Master Volume", "masterVolume", 1.0f });
    for (int n = 1; n <= columnCount; ++n)
        for (const auto& parameter : perColumn)
            specs.push_back ({ parameter.name + juce::String (n), parameter.id + juce::String (n), parameter.defaultValue });
    return specs;
}
} // namespace quelbrane_plugin
