/*
 * Keeps a process-wide list of plain pointers to outputs that other code owns, guarded by one
 * lock. Registering, removing, looking up and sending each hold that lock to their end, so a
 * removal on another thread waits for a send under way. A send first compares the pointer with the
 * list and calls through it only when it is found.
 */
#include "midi/devices/VirtualMidiOut.h"

#include <algorithm>
#include <vector>

namespace midi
{
namespace virtualoutputs
{
struct Registry
{
    // Re-entrant, so that an output's send may look the registry up.
    juce::CriticalSection lock;
    std::vector<VirtualMidiOut*> outputs;

    bool contains (const VirtualMidiOut* output) const
    {
        return std::find (outputs.begin(), outputs.end(), output) != outputs.end();
    }
};

Registry& registry()
{
    // Built on the first call; C++ makes other threads calling meanwhile wait until it is
    // complete.
    static Registry instance;
    return instance;
}
} // namespace virtualoutputs

using virtualoutputs::registry;

void registerVirtualOutput (VirtualMidiOut* output)
{
    auto& r = registry();
    const juce::ScopedLock hold (r.lock);
    if (output != nullptr && ! r.contains (output))
        r.outputs.push_back (output);
}

void unregisterVirtualOutput (VirtualMidiOut* output)
{
    auto& r = registry();
    const juce::ScopedLock hold (r.lock);
    // std::remove keeps the order of the rest, so a lookup by name still finds the earliest
    // registered.
    r.outputs.erase (std::remove (r.outputs.begin(), r.outputs.end(), output), r.outputs.end());
}

VirtualMidiOut* findVirtualOutput (const juce::String& name)
{
    auto& r = registry();
    const juce::ScopedLock hold (r.lock);
    for (auto* output : r.outputs)
        if (output->getName() == name)
            return output;
    return nullptr;
}

bool isVirtualOutputRegistered (const VirtualMidiOut* output)
{
    auto& r = registry();
    const juce::ScopedLock hold (r.lock);
    return output != nullptr && r.contains (output);
}

bool sendToVirtualOutput (VirtualMidiOut* output, const juce::MidiBuffer& buffer)
{
    auto& r = registry();
    const juce::ScopedLock hold (r.lock);
    if (output == nullptr || ! r.contains (output))
        return false;
    output->send (buffer);
    return true;
}
} // namespace midi
