#pragma once

#include "control/controllables/Controllable.h"
#include "control/listeners/ConcurrentListenerList.h"

#include <array>
#include <atomic>
#include <mutex>

namespace control
{
/** Listener of a modifier bank. */
class Modifiable
{
public:
    virtual ~Modifiable() = default;
    virtual void modifierChanged (Channel<Mod> channel, const ControlValue& value) = 0;
};

/** Listener of a register bank. */
class RegistersListener
{
public:
    virtual ~RegistersListener() = default;
    virtual void registerChanged (Channel<Reg> channel, const ControlValue& value) = 0;
};

/** One channel of a bank. The value is held in atomics so that commands from
    the message, MIDI and remote threads and readers on any thread never tear
    it: the value type is fixed when the channel is defined and the payload is
    one 64-bit word, changed by compare-and-swap so concurrent actions are
    never lost. Names and descriptions are set once, at definition.

    Changes are published by one thread at a time (`publishing`), which tells
    the listeners the value the channel holds at that moment and goes round
    again while `changes` moves on: so the last value told is always the
    channel's final one, and no thread ever waits for another's listeners. */
struct ChannelSlot
{
    juce::String name;
    std::atomic<int32_t> valueType { ControlValue::NoType };
    std::atomic<uint64_t> payload { 0 };
    juce::String description;
    std::atomic<uint64_t> changes { 0 };
    std::atomic<bool> publishing { false };

    ControlValue getValue() const;
};

/** A bank of 15 named channels (channel k in slot k - 1) addressed in one
    space: the modifier bank ("mod", category "Modifiers") or the register
    bank ("reg", category "Registers"). Performing an action on a defined
    channel changes its value and tells the listeners, in order, on the
    thread of the command.

    Channels take values of the types that fit one word (Trigger, Logic,
    Integer, Normal, Polar, Real, Modifier); an action that would give a
    channel another type does not apply. Any thread may perform actions and
    read values; channels are defined at start-up before other threads use the
    bank. Actions from one thread are told one by one, in order; concurrent
    actions on one channel may be told together as the channel's latest value
    (see ChannelSlot). Listeners are told outside any lock of the bank; once
    `removeListener` has returned a listener is not told again (see
    ConcurrentListenerList). */
template <typename BankTag, typename Listener>
class ChannelBank : public Controllable
{
public:
    static constexpr int numChannels = 15;

    ChannelBank (int32_t space, const char* category);

    int getNumControls() override;
    bool getControlDescription (int index, ControlDescription& description) override;
    bool performAction (const ControlCommand& command, const Modifiers& modifiers) override { return handleAction (command, modifiers); }
    bool handleAction (const ControlCommand& command, const Modifiers& modifiers) override;
    Controllable* getNextControllable() override { return nullptr; }
    bool findControlDescription (const ControlAddress& address, ControlDescription& description) override;
    bool getControlValue (const ControlAddress& address, ControlValue& value) override;
    void controlStateChanged (const ControlState&) override {}

    /** Gives a channel (1 to 15) its texts and the default value of the type;
        false for another channel or a type a slot cannot hold. */
    bool defineChannel (Channel<BankTag> channel, const juce::String& name, const juce::String& description, int32_t valueType);
    juce::String getChannelName (Channel<BankTag> channel) const;
    ControlValue getChannelValue (Channel<BankTag> channel) const;
    juce::String getChannelDescription (Channel<BankTag> channel) const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

protected:
    virtual void tell (Listener& listener, Channel<BankTag> channel, const ControlValue& value) = 0;
    /** Brings an action's result into the bank's range (0 to 7 for the bank's own number type). */
    virtual void wrap (ControlValue& value) const = 0;

private:
    const ChannelSlot* findSlot (Channel<BankTag> channel) const;
    void describe (int channel, ControlDescription& description) const;
    void publishLatest (Channel<BankTag> channel, ChannelSlot& slot, int32_t type);

    const int32_t space;
    const char* const category;
    ConcurrentListenerList<Listener> listeners;
    mutable std::mutex textLock;
    std::array<ChannelSlot, numChannels> slots;
};

/** The instrument's shift keys: the modifier bank. Numbers of the Modifier
    type wrap into 0 to 7. */
class Modifiers : public ChannelBank<Mod, Modifiable>
{
public:
    Modifiers();

protected:
    void tell (Modifiable& listener, Channel<Mod> channel, const ControlValue& value) override { listener.modifierChanged (channel, value); }
    void wrap (ControlValue& value) const override;
};

/** The register bank: small integers. Numbers of the Integer type wrap into 0 to 7. */
class Registers : public ChannelBank<Reg, RegistersListener>
{
public:
    Registers();

protected:
    void tell (RegistersListener& listener, Channel<Reg> channel, const ControlValue& value) override { listener.registerChanged (channel, value); }
    void wrap (ControlValue& value) const override;
};
} // namespace control
