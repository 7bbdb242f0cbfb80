#pragma once

#include "control/controllers/ControllerList.h"
#include "foundation/core/Singleton.h"

#include <cstddef>
#include <vector>

namespace midi
{
/** One built-in controller document compiled into the program. */
struct BuiltinControllerDocument
{
    const void* data = nullptr;
    size_t size = 0;
    /** Kept in the list's hidden part. */
    bool hidden = false;
};

/** The MIDI controllers the program knows: the built-in documents the program supplies
    and the user's documents from the MIDI controller folder. The MIDI set-up asks it
    which controller belongs to a newly seen input device.

    One process-wide list, made at engine start by `createMidiControllerList` and deleted
    at shutdown by `deleteMidiControllerList`; until then `getInstanceWithoutCreating`
    finds none, and whoever needs it does nothing. Message thread only. */
class MidiControllerList : public control::ControllerList, public core::Singleton<MidiControllerList>
{
public:
    MidiControllerList() = default;

    /** The first controller, visible ones first, whose "PCDevice" text equals the device
        name (both trimmed, letter case kept); failing that, the first whose text equals it
        once the number the system appends to further devices of a model ("Deck (2)") is
        taken off both. Null when none matches. */
    core::Ref<control::Controller> findControllerForDevice (const juce::String& deviceName) const;

    /** The name without the device number in parentheses, trimmed: "Deck (2)"
        gives "Deck"; "Deck (b)" and "Deck (02)" stay whole. */
    static juce::String withoutDeviceNumber (const juce::String& name);

private:
    friend class core::Singleton<MidiControllerList>;
    friend void createMidiControllerList (const std::vector<BuiltinControllerDocument>&, bool);
    using core::Singleton<MidiControllerList>::getInstance;
};

/** Makes the process-wide list (replacing one that exists): each built-in document in
    order, then, when asked, the user's MIDI controller documents; a renumbered
    controller's file is written at once. */
void createMidiControllerList (const std::vector<BuiltinControllerDocument>& builtins, bool loadUserControllers);
/** Deletes the list, if there is one. */
void deleteMidiControllerList();
} // namespace midi
