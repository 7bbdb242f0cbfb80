#pragma once

#include "control/controllables/ControlDescription.h"
#include "control/values/ControlCommand.h"
#include "control/values/ControlState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace control
{
class Modifiers;

/** An object the performer can drive: it publishes typed controls under
    control addresses, answers questions about them, accepts control commands
    and reports their values. Every controllable is also a JUCE command target:
    its "app" controls are its JUCE commands, and invoking one performs a
    Trigger command on that address.

    Commands are performed on the thread of their source; `enabled` may be
    read and written from any thread. */
class Controllable : public juce::ApplicationCommandTarget
{
public:
    /** Command-info flag set for controls that are not learned live (free in JUCE's own flags). */
    static constexpr int notLearnLiveFlag = 64;

    ~Controllable() override = default;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return getNextControllable(); }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& info) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation) override;

    virtual int getNumControls() = 0;
    virtual bool getControlDescription (int index, ControlDescription& description) = 0;
    /** Acts on this object or along the chain. */
    virtual bool performAction (const ControlCommand& command, const Modifiers& modifiers) = 0;
    /** Acts on this object only. */
    virtual bool handleAction (const ControlCommand& command, const Modifiers& modifiers) = 0;
    virtual Controllable* getNextControllable() = 0;
    virtual bool findControlDescription (const ControlAddress& address, ControlDescription& description) = 0;
    virtual bool getControlValue (const ControlAddress& address, ControlValue& value) = 0;
    /** Called at the end of `getCommandInfo`, for a controllable to add to the info. */
    virtual void updateCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) {}
    virtual void controlStateChanged (const ControlState&) {}
    /** Whether the controllable takes commands; the address is not looked at. */
    virtual bool isEnabled (const ControlAddress&) { return enabled.load(); }

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

protected:
    std::atomic<bool> enabled { true };
};
} // namespace control
