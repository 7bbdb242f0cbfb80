#pragma once

#include "foundation/core/Singleton.h"
#include "mapping/mapped/Plugin.h"

#include <memory>

namespace mapped
{
/** The process's one `mapped` plug-in. Start-up asks for it once with the folder of
    the running program as key and hands it to the preset circuits; engine shutdown
    deletes the holder (`deleteInstance`), and the plug-in with it.

    A request with another key than the last one replaces the plug-in: every engine
    of the old one must be gone by then.

    Threads: the holder is made under the singleton's creation lock; `getPlugin` takes
    no lock of its own and is called by start-up code on one thread. */
class PluginHolder : public core::Singleton<PluginHolder>
{
public:
    ~PluginHolder();

    /** The plug-in for the key; made on first use. */
    Plugin* getPlugin (const juce::String& key);

private:
    friend class core::Singleton<PluginHolder>;
    PluginHolder() = default;

    juce::String key;
    std::unique_ptr<Plugin> plugin;
};
} // namespace mapped
