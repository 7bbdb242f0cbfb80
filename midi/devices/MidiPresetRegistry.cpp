/*
 * Keeps the listener list and tells listeners of a newly registered preset, under one recursive
 * lock, so that a listener can add or remove listeners from inside its call without deadlocking.
 */
#include "midi/devices/MidiPresetRegistry.h"

#include <algorithm>

namespace midi
{
MidiPresetRegistry::MidiPresetRegistry() = default;

MidiPresetRegistry::~MidiPresetRegistry() = default;

void MidiPresetRegistry::addListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> guard (listenerLock);
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void MidiPresetRegistry::removeListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> guard (listenerLock);
    std::erase (listeners, listener);
}

void MidiPresetRegistry::presetRegistered (mapping::MappingPreset& preset)
{
    const std::lock_guard<std::recursive_mutex> guard (listenerLock);
    // A copy: a listener may remove itself (or another) while it is told.
    const auto current = listeners;
    // The live list is checked again before each call, so one removed by an earlier listener is
    // skipped; one added meanwhile hears only of later presets.
    for (auto* listener : current)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->midiPresetRegistered (preset);
}
} // namespace midi
