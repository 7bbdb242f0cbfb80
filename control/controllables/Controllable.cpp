/*
 * Answers JUCE's command-target calls from the control descriptions. A command id is wrapped as an
 * application address, so listing, describing and performing commands share one key and need no
 * table of their own.
 */
#include "control/controllables/Controllable.h"

#include "control/modifiers/Modifiers.h"

namespace control
{
void Controllable::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    const int count = getNumControls();
    for (int i = 0; i < count; ++i)
    {
        ControlDescription description;
        // Indices that yield no description and controls in other address spaces are skipped.
        if (getControlDescription (i, description) && description.address.getSpace() == ControlAddress::Application)
            commands.add ((juce::CommandID) description.address.getApplicationCommandId().getValue());
    }
}

void Controllable::getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& info)
{
    ControlDescription description;
    if (findControlDescription (ControlAddress (ApplicationCommandId ((uint32_t) commandId)), description))
    {
        info.shortName = description.name;
        info.description = description.description;
        info.categoryName = description.category;

        // Clears a flag as well as setting it, so a bit already present in info cannot outlast the
        // description.
        auto setFlag = [&info] (int flag, bool on) { info.flags = on ? (info.flags | flag) : (info.flags & ~flag); };
        setFlag (juce::ApplicationCommandInfo::isDisabled, ! description.enabled);
        setFlag (juce::ApplicationCommandInfo::isTicked, description.ticked);
        setFlag (juce::ApplicationCommandInfo::hiddenFromKeyEditor, description.hidden);
        setFlag (notLearnLiveFlag, ! description.learnLive);
    }
    // Runs last, even when no description was found, so an override can replace anything filled in
    // above.
    updateCommandInfo (commandId, info);
}

bool Controllable::perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    if (! enabled.load())
        return false;
    const ControlCommand command (ControlAddress (ApplicationCommandId ((uint32_t) invocation.commandID)), ControlAction::trigger());
    const Modifiers noModifiers;
    return performAction (command, noModifiers);
}
} // namespace control
