/*
 * Keeps a process-wide slot for the module in use and a locked listener list for each module.
 * Senders reach the module through get, which falls back to one that only logs; messages from the
 * device go out through deliverMidi to the listeners. The slot does not own its module, which must
 * outlive its scope.
 */
#include "midi/devices/PlovModule.h"

#include <algorithm>

namespace plov
{
namespace module_slot
{
// A function-local static is ready on first use, whatever the order in which other statics are
// initialised.
std::atomic<Module*>& installed()
{
    static std::atomic<Module*> module { nullptr };
    return module;
}
} // namespace module_slot

Module& Module::get()
{
    if (auto* module = module_slot::installed().load (std::memory_order_acquire))
        return *module;
    static NoDeviceModule none;
    return none;
}

Module::ScopedModule::ScopedModule (Module& module)
    : previous (module_slot::installed().exchange (&module, std::memory_order_acq_rel))
{
}

Module::ScopedModule::~ScopedModule()
{
    // Puts back what this scope found, so nested scopes must end in reverse order.
    module_slot::installed().store (previous, std::memory_order_release);
}

void Module::addListener (ModuleListener* listener)
{
    const std::lock_guard<std::recursive_mutex> hold (listenersLock);
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void Module::removeListener (ModuleListener* listener)
{
    // Waits for a delivery under way: the listener may be deleted once this returns.
    const std::lock_guard<std::recursive_mutex> hold (listenersLock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

bool Module::hasListener (ModuleListener* listener) const
{
    const std::lock_guard<std::recursive_mutex> hold (listenersLock);
    return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
}

void Module::deliverMidi (const juce::MidiMessage& message)
{
    // Re-entrant: a listener may leave while it is told.
    const std::lock_guard<std::recursive_mutex> hold (listenersLock);
    // The size is read again on each turn, so a removal during the call cannot take the index past
    // the end.
    for (size_t i = 0; i < listeners.size(); ++i)
        listeners[i]->midiMessageReceived (message);
}

void Module::forEachListener (const std::function<bool (ModuleListener&)>& visit)
{
    // Index walk: a listener may leave while it is visited.
    const std::lock_guard<std::recursive_mutex> hold (listenersLock);
    for (size_t i = 0; i < listeners.size(); ++i)
        if (! visit (*listeners[i]))
            return;
}

void NoDeviceModule::sendMidiBuffer (const juce::MidiBuffer&)
{
    // exchange returns the old value, so only one of several threads arriving together writes the
    // line.
    if (! told.exchange (true))
        juce::Logger::writeToLog (logLine);
}
} // namespace plov
