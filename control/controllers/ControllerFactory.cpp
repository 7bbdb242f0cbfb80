#include "control/controllers/ControllerFactory.h"

#include "control/controllers/ControllerMapping.h"

namespace control
{
bool ControllerFactory::setRootFolder (const juce::File& root)
{
    const auto controllers = root.getChildFile ("Controllers");
    const auto keyboardFolder = controllers.getChildFile ("Keyboard");
    const auto midiFolder = controllers.getChildFile ("Midi");

    const bool keyboardMade = keyboardFolder.createDirectory().wasOk();
    const bool midiMade = midiFolder.createDirectory().wasOk();

    if (! (keyboardMade && midiMade))
        return false;

    const std::lock_guard<std::mutex> lock (foldersLock);
    folders[ControllerMapping::keyboard] = keyboardFolder;
    folders[ControllerMapping::midi] = midiFolder;
    return true;
}

juce::File ControllerFactory::getFolder (int kind) const
{
    const std::lock_guard<std::mutex> lock (foldersLock);
    const auto found = folders.find (kind);
    return found != folders.end() ? found->second : juce::File();
}
} // namespace control
