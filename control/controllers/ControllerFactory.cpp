#include "control/controllers/ControllerFactory.h"

#include "control/controllers/ControllerMapping.h"

namespace control
{
namespace
{
std::recursive_mutex& instanceLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::atomic<ControllerFactory*> instance { nullptr };
bool instanceBeingCreated = false;
} // namespace

ControllerFactory* ControllerFactory::getInstance()
{
    const std::lock_guard<std::recursive_mutex> lock (instanceLock());

    if (instance.load() == nullptr)
    {
        // A constructor that came back here would build a second factory.
        jassert (! instanceBeingCreated);
        instanceBeingCreated = true;
        instance = new ControllerFactory();
        instanceBeingCreated = false;
    }

    return instance.load();
}

ControllerFactory* ControllerFactory::getInstanceWithoutCreating() noexcept
{
    return instance.load();
}

void ControllerFactory::deleteInstance()
{
    const std::lock_guard<std::recursive_mutex> lock (instanceLock());
    delete instance.load();
}

ControllerFactory::~ControllerFactory()
{
    const std::lock_guard<std::recursive_mutex> lock (instanceLock());

    if (instance.load() == this)
        instance = nullptr;
}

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
