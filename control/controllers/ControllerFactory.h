#pragma once

#include "foundation/core/Singleton.h"

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>

namespace control
{
/** Knows where the user's controller documents live: one folder per
    controller kind (0 keyboard, 1 MIDI) under the program's data folder.

    A process-wide service (core::Singleton): created on first use (the
    program's start-up sets its root folder) and deleted with JUCE's other
    shut-down objects when the program ends. Any thread; the folder table has
    its own lock. */
class ControllerFactory : public core::Singleton<ControllerFactory>
{
public:
    /** Creates root/"Controllers"/"Keyboard" and root/"Controllers"/"Midi";
        only when both exist afterwards are kind 0 and kind 1 bound to them
        (true). On failure the bindings stay as they were (false). */
    bool setRootFolder (const juce::File& root);

    /** The folder bound to the kind; an empty file when none is bound. */
    juce::File getFolder (int kind) const;

private:
    friend class core::Singleton<ControllerFactory>;
    ControllerFactory() = default;

    mutable std::mutex foldersLock;
    std::map<int, juce::File> folders;
};
} // namespace control
