/*
 * Holds the process's one provider function in a static built on first use, and calls it anew at
 * each request without caching the host.
 */
#include "skin/core/ScriptHost.h"

namespace sorvane
{
namespace
{
ScriptHost::Provider& scriptHostProvider()
{
    static ScriptHost::Provider provider;
    return provider;
}
} // namespace

ScriptHost* ScriptHost::getOrCreate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& provider = scriptHostProvider();
    return provider ? provider() : nullptr;
}

void ScriptHost::setProvider (Provider provider)
{
    JUCE_ASSERT_MESSAGE_THREAD
    scriptHostProvider() = std::move (provider);
}
} // namespace sorvane
