#include "skin/core/LayoutDebugTools.h"

namespace sorvane
{
namespace
{
// Message thread only, like every call of the tools.
LayoutDebugTools::Provider& provider()
{
    static LayoutDebugTools::Provider installed;
    return installed;
}
} // namespace

std::unique_ptr<LayoutDebugTools> LayoutDebugTools::make (LayoutManager& inspected, juce::ApplicationCommandManager* commands)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return provider() != nullptr ? provider() (inspected, commands) : nullptr;
}

void LayoutDebugTools::setProvider (Provider newProvider)
{
    JUCE_ASSERT_MESSAGE_THREAD
    provider() = std::move (newProvider);
}
} // namespace sorvane
