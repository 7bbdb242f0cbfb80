#pragma once

#include "foundation/core/Singleton.h"
#include "mapping/circuits/PresetRegistry.h"

#include <mutex>
#include <vector>

namespace midi
{
/** The process's MIDI presets (see `mapping::PresetRegistry`): the recipes, each a
    `mapping::MappingPreset` whose graph document `mapping::PresetCircuit` builds
    into the live circuit of a mapping. Mapping documents name them by display name.

    Listeners hear of every registration, so that mappings read before their preset
    was registered can be taken then (`MidiEventMappingSet`).

    Process-wide through `getInstance` (made on first use); start-up fills it, and
    shutdown deletes it after the mapping sets that use its presets. Tests may make
    registries of their own. Threads: any. */
class MidiPresetRegistry : public mapping::PresetRegistry<mapping::MappingPreset>,
                           public core::Singleton<MidiPresetRegistry>
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** On the registering thread, with the registry's preset lock released but
            its listener lock held; a listener takes its mapping set's circuit lock
            here, so never register a preset while holding one. */
        virtual void midiPresetRegistered (mapping::MappingPreset& preset) = 0;
    };

    MidiPresetRegistry();
    ~MidiPresetRegistry() override;

    /** Appends the preset; it takes over its id and display name from any older one
        (the newest wins). Returns its index, -1 for a null preset. */
    int addPreset (mapping::MappingPreset* preset) { return registerPreset (preset); }
    /** Null for the null id and for an id no preset has. */
    mapping::MappingPreset* findPresetById (trelm::Id id) const { return getPresetById (id); }
    /** Exact, case-sensitive display name; null for the empty name and a name no
        preset has. */
    mapping::MappingPreset* findPresetByName (const juce::String& name) const { return getPresetByName (name); }

    /** Once `removeListener` has returned, the listener is not called again: a call
        under way on another thread is waited for (so never remove a listener from
        inside its own call on another thread's behalf). */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

protected:
    void presetRegistered (mapping::MappingPreset& preset) override;

private:
    // Held while listeners are called, so that removal waits for a call under way.
    // Registration takes it after the preset lock is released: a listener may look
    // presets up.
    std::recursive_mutex listenerLock;
    std::vector<Listener*> listeners;

    JUCE_LEAK_DETECTOR (MidiPresetRegistry)
};
} // namespace midi
