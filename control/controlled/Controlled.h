#pragma once

#include "control/controllables/ControlEntry.h"
#include "control/controllables/Controllable.h"

#include <memory>

namespace control
{
/** The controllable that every drivable engine object derives from. It keeps
    the controls it registers in its own registry, forms their addresses from
    its family and instance, passes the commands it does not accept down a
    chain of next controllables, and publishes the states of its outputs.

    To be controllable an object calls `setControlIdentity`, registers its
    controls (usually method controls bound to its own member functions),
    is registered with the control centre, and posts a state whenever one of
    its outputs changes:

        setControlIdentity (ControlFamily (3), ControlInstance (1), "PadColumn");
        registerControl (new NormalMethodValueControl<Pad> (this, &Pad::getGain, &Pad::setGain),
                         ControlNumber (0x12), "Gain", "Gain of the pad", InOut, false);

    A class that registers application commands overrides `perform` and runs
    them there.

    Threads: controls are registered on the thread that builds the object,
    before it is registered with the control centre. Commands and queries run
    on the thread of their source (message thread, MIDI input threads, remote
    threads); the registry has its own lock, and the controls guard their
    owners' state themselves. */
class Controlled : public Controllable
{
public:
    explicit Controlled (Controllable* nextControllable = nullptr);
    /** Unregisters from the control centre as a safety net. The owner removes
        an object while it is whole: it unlinks it from the chain, calls
        `ControlCenter::unregisterControllable` (which waits for a delivery
        check or registration pass using it) and only then deletes it; by the
        time this destructor runs, the derived parts are already gone. */
    ~Controlled() override;

    /** Call before the first registration: the address and category of every
        control come from these. */
    void setControlIdentity (ControlFamily family, ControlInstance instance, const juce::String& familyName);
    void getControlIdentity (ControlFamily& family, ControlInstance& instance, juce::String& familyName) const;

    void setNextControllable (Controllable* nextControllable) noexcept;

    /** Registers a control at ctl(family, instance, 0, number) and returns that address. */
    ControlAddress registerControl (core::Ref<Control> control, ControlNumber number, const juce::String& name,
                                    const juce::String& description, ControlDirection direction, bool hidden);

    /** Registers an output address without a control (a Trigger output whose
        state the object posts itself) and returns it. */
    ControlAddress registerControlWithoutTarget (ControlNumber number, const juce::String& name,
                                                 const juce::String& description, bool hidden);

    /** Registers a control, as above, with the range of values it means
        (ControlDescription::minimum and maximum): a Normal action on it (a controller
        knob) lands on that range. The range is part of the registration and never changes
        afterwards, so every thread reads it without a lock. */
    ControlAddress registerControl (core::Ref<Control> control, ControlNumber number, const juce::String& name,
                                    const juce::String& description, ControlDirection direction, bool hidden, double minimum,
                                    double maximum);

    /** Registers a JUCE command as the input app(command id), listed under
        "Video" when that is its category and "Application" otherwise; a
        Trigger on it invokes the command on this object. */
    ControlAddress registerApplicationCommand (const juce::ApplicationCommandInfo& info);

    /** Posts the current state of every output that can report a value.
        Nothing on the control centre's registration thread, nor without a centre. */
    void publishAllStates();

    int getNumControls() override;
    bool getControlDescription (int index, ControlDescription& description) override;
    /** Offers the command to this object, then along the chain of next
        controllables; at most 101 objects are tried, and the walk stops when
        it comes back to this object. */
    bool performAction (const ControlCommand& command, const Modifiers& modifiers) override;
    bool handleAction (const ControlCommand& command, const Modifiers& modifiers) override;
    Controllable* getNextControllable() override;
    bool findControlDescription (const ControlAddress& address, ControlDescription& description) override;
    bool getControlValue (const ControlAddress& address, ControlValue& value) override;

    /** Copies the description part of a registry entry. */
    virtual void copyDescription (ControlDescription& description, const ControlEntry& entry);

    static constexpr int chainLimit = 101;

private:
    class Registry;
    std::unique_ptr<Registry> registry;

    /** A "ctl" description of this object's identity; every other field keeps its default. */
    ControlDescription describeControl (ControlNumber number, const juce::String& name, const juce::String& description,
                                        ControlDirection direction, bool hidden, int32_t valueType);
    ControlAddress addEntry (const ControlDescription& description, core::Ref<Control> control);
    static void applyNormalValue (NormalValueControl& control, const ControlCommand& command, ControlValue& storedValue);
    /** A Normal action on a control registered with a range (a Real in dB, in beats...):
        0 is the range's minimum and 1 its maximum. */
    static void performNormalOnRange (const ControlAction& action, const ControlDescription& description, ControlValue& storedValue);

    JUCE_DECLARE_NON_COPYABLE (Controlled)
};
} // namespace control
