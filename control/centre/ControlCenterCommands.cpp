#include "control/centre/ControlCenterImpl.h"
#include "control/events/KeyboardEvent.h"

namespace control
{
/** One "app" command handed from another thread to the message thread. The
    caller waits for it; a command that has not started when the caller gives
    up is marked abandoned and never runs. */
class ControlCenter::AppCommandCall
{
public:
    enum Status
    {
        waiting,
        running,
        done,
        abandoned
    };

    explicit AppCommandCall (juce::CommandID id) : commandId (id) {}

    const juce::CommandID commandId;
    std::atomic<int> status { waiting };
    bool result = false;
    juce::WaitableEvent finished;
};

bool ControlCenter::mayRunApplicationCommandsHere()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread() || messageManager->currentThreadHasLockedMessageManager();
}

bool ControlCenter::performApplicationCommand (const ControlCommand& command)
{
    const auto commandId = (juce::CommandID) command.getAddress().getApplicationCommandId().getValue();
    if (mayRunApplicationCommandsHere())
        return invokeApplicationCommand (commandId);
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // Commands act on components and windows, which belong to the message
    // thread: run it there and wait, but never for a message thread that is
    // itself waiting for us (it is shutting the centre down or stopping our
    // thread) or that has stopped turning.
    auto call = std::make_shared<AppCommandCall> (commandId);
    auto token = liveToken;
    const bool posted = juce::MessageManager::callAsync ([call, token] {
        int expected = AppCommandCall::waiting;
        if (! call->status.compare_exchange_strong (expected, AppCommandCall::running))
            return;
        auto* centre = token->load();
        call->result = centre != nullptr && centre->invokeApplicationCommand (call->commandId);
        call->status = AppCommandCall::done;
        call->finished.signal();
    });
    if (! posted)
        return false;

    const auto started = juce::Time::getMillisecondCounter();
    while (! call->finished.wait (10))
    {
        const bool giveUp = shuttingDown.load() || juce::Thread::currentThreadShouldExit() || messageManager->hasStopMessageBeenSent()
                         || (int) (juce::Time::getMillisecondCounter() - started) > appCommandStartTimeoutMs.load();
        int expected = AppCommandCall::waiting;
        if (giveUp && call->status.compare_exchange_strong (expected, AppCommandCall::abandoned))
            return false;
    }
    return call->result;
}

bool ControlCenter::invokeApplicationCommand (juce::CommandID commandId)
{
    // The message thread, a thread that holds the message-manager lock, or any
    // thread of a process without a message manager.
    jassert (mayRunApplicationCommandsHere());
    auto* target = getCommandTarget();
    if (target == nullptr)
        return false;
    juce::ApplicationCommandTarget::InvocationInfo info (commandId);
    info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::direct;
    return target->invoke (info, false);
}

juce::ApplicationCommandTarget* ControlCenter::getCommandTarget()
{
    if (auto* root = impl->root.load())
        return root;
    if (auto* target = impl->commandManager.getFirstCommandTarget (0))
        return target;
    return juce::JUCEApplication::getInstance();
}

void ControlCenter::addCommandItem (juce::PopupMenu& menu, juce::CommandID commandId, const juce::String& displayName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& commandManager = impl->commandManager;
    auto* keyMappings = commandManager.getKeyMappings();

    if (commandId == quitCommandId)
    {
        keyMappings->addKeyPress (commandId, juce::KeyPress (juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0));
    }
    else if (getControllerMappingCount (ControllerMapping::keyboard) > 0)
    {
        // The menu shows the shortcuts the keyboard mappings define, not JUCE's own.
        keyMappings->clearAllKeyPresses (commandId);
        const ControlAddress address (ApplicationCommandId ((uint32_t) commandId));
        const int count = getControllerMappingCount (ControllerMapping::keyboard);
        for (int i = 0; i < count; ++i)
        {
            auto mapping = getControllerMapping (ControllerMapping::keyboard, i);
            auto* keys = mapping != nullptr ? mapping->getInputMappings() : nullptr;
            if (keys == nullptr)
                continue;
            const int events = keys->getNumEventsFor (address);
            for (int position = 0; position < events; ++position)
            {
                EventMapping assignment;
                if (! keys->getEventMappingFor (address, position, assignment))
                    continue;
                if (auto* key = dynamic_cast<const KeyboardEvent*> (assignment.getEvent()))
                    keyMappings->addKeyPress (commandId, key->getKeyPress());
            }
        }
    }

    juce::ApplicationCommandInfo info (commandId);
    if (commandManager.getTargetForCommand (commandId, info) == nullptr)
        if (auto* registered = commandManager.getCommandForID (commandId))
            info = *registered;
    const auto text = info.description.isNotEmpty() ? info.description : info.shortName;
    const auto label = text.endsWith ("...") ? TRANS (text.dropLastCharacters (3)) + "..." : displayName;

    menu.addCommandItem (&commandManager, commandId, label);
}
} // namespace control
