#pragma once

#include <juce_events/juce_events.h>

#include <map>
#include <mutex>

namespace control
{
/** Knows where the user's controller documents live: one folder per
    controller kind (0 keyboard, 1 MIDI) under the program's data folder.

    Process-wide, created on first use under its own lock and deleted with the
    other shut-down objects (`juce::DeletedAtShutdown`). Any thread; the
    folder table has its own lock. */
class ControllerFactory : public juce::DeletedAtShutdown
{
public:
    static ControllerFactory* getInstance();
    /** The factory when it exists, nullptr otherwise. */
    static ControllerFactory* getInstanceWithoutCreating() noexcept;
    static void deleteInstance();

    ~ControllerFactory() override;

    /** Creates root/"Controllers"/"Keyboard" and root/"Controllers"/"Midi";
        only when both exist afterwards are kind 0 and kind 1 bound to them
        (true). On failure the bindings stay as they were (false). */
    bool setRootFolder (const juce::File& root);

    /** The folder bound to the kind; an empty file when none is bound. */
    juce::File getFolder (int kind) const;

private:
    ControllerFactory() = default;

    mutable std::mutex foldersLock;
    std::map<int, juce::File> folders;

    JUCE_DECLARE_NON_COPYABLE (ControllerFactory)
};
} // namespace control
