/*
 * Stores the controls an object registers, answers queries about them and carries out commands on
 * them. Registration builds a description, partly from the stored identity, and adds it to the
 * registry with its control. A command enters through performAction, which walks the chain until
 * some handleAction accepts it; that method finds the entry by address, works out the new value
 * from the current one and writes it through the control. publishAllStates uses the same queries
 * to post the outputs to the control centre.
 */
#include "control/controlled/Controlled.h"

#include "control/centre/ControlCenter.h"
#include "control/centre/LastControllerCommands.h"
#include "control/centre/OldControlRegistry.h"

#include <mutex>

namespace control
{
/** The object's own registry, next controllable and identity. The identity
    is written before registration and read by every registration; its lock
    is held only to copy it. */
class Controlled::Registry
{
public:
    explicit Registry (Controllable* nextControllable) : next (nextControllable) {}

    OldControlRegistry entries;
    // Not owned. It is atomic because a command on another thread may be reading it in
    // performAction while it is being changed.
    std::atomic<Controllable*> next;

    mutable std::mutex identityLock;
    ControlFamily family;
    ControlInstance instance;
    juce::String familyName;
};

Controlled::Controlled (Controllable* nextControllable) : registry (std::make_unique<Registry> (nextControllable))
{
}

// Looks the centre up without creating it, so destroying an object when there is no centre does
// not bring one into being.
Controlled::~Controlled()
{
    // The centre's own threads may be asking this object something right now.
    if (auto* centre = ControlCenter::getInstanceWithoutCreating())
        centre->unregisterControllable (this);
}

void Controlled::setControlIdentity (ControlFamily family, ControlInstance instance, const juce::String& familyName)
{
    // The three parts change under one lock, so a reader cannot pair a new family with an old
    // instance or name.
    const std::lock_guard<std::mutex> lock (registry->identityLock);
    registry->family = family;
    registry->instance = instance;
    registry->familyName = familyName;
}

void Controlled::getControlIdentity (ControlFamily& family, ControlInstance& instance, juce::String& familyName) const
{
    const std::lock_guard<std::mutex> lock (registry->identityLock);
    family = registry->family;
    instance = registry->instance;
    familyName = registry->familyName;
}

void Controlled::setNextControllable (Controllable* nextControllable) noexcept
{
    registry->next = nextControllable;
}

Controllable* Controlled::getNextControllable()
{
    return registry->next.load();
}

//==============================================================================
ControlAddress Controlled::addEntry (const ControlDescription& description, core::Ref<Control> control)
{
    // The control is moved into the entry; the address is returned from the caller's description,
    // which the entry copies.
    registry->entries.add (ControlEntry (description, std::move (control)));
    return description.address;
}

ControlDescription Controlled::describeControl (ControlNumber number, const juce::String& name, const juce::String& description,
                                                ControlDirection direction, bool hidden, int32_t valueType)
{
    ControlFamily family;
    ControlInstance instance;
    ControlDescription d;
    // The family name goes straight into the category, so controls are listed under the name given
    // with the identity.
    getControlIdentity (family, instance, d.category);

    // Family, instance and sub-index are the same for all controls registered under one identity,
    // so the number alone tells them apart.
    d.address = ControlAddress (family, instance, ControlSubIndex (0), number);
    d.name = name;
    d.description = description;
    d.direction = direction;
    d.hidden = hidden;
    d.valueType = valueType;
    return d;
}

ControlAddress Controlled::registerControl (core::Ref<Control> control, ControlNumber number, const juce::String& name,
                                            const juce::String& description, ControlDirection direction, bool hidden)
{
    // The type is read in a statement of its own because the next call moves the control away, and
    // the order in which arguments are evaluated is not fixed. A null control gives NoType.
    const auto valueType = control != nullptr ? control->getValueType() : ControlValue::NoType;
    return addEntry (describeControl (number, name, description, direction, hidden, valueType), std::move (control));
}

ControlAddress Controlled::registerControl (core::Ref<Control> control, ControlNumber number, const juce::String& name,
                                            const juce::String& description, ControlDirection direction, bool hidden, double minimum,
                                            double maximum)
{
    const auto valueType = control != nullptr ? control->getValueType() : ControlValue::NoType;
    auto d = describeControl (number, name, description, direction, hidden, valueType);
    // The range has to be set before addEntry, which stores a copy; handleAction later finds it
    // there through hasRange().
    d.minimum = minimum;
    d.maximum = maximum;
    return addEntry (d, std::move (control));
}

ControlAddress Controlled::registerControlWithoutTarget (ControlNumber number, const juce::String& name,
                                                         const juce::String& description, bool hidden)
{
    // With no control behind the address commands are refused, but because the type is Trigger,
    // getControlValue still answers with a trigger.
    return addEntry (describeControl (number, name, description, Out, hidden, ControlValue::Trigger), nullptr);
}

ControlAddress Controlled::registerApplicationCommand (const juce::ApplicationCommandInfo& info)
{
    const auto has = [&info] (int flag) { return (info.flags & flag) != 0; };

    ControlDescription d;
    // The address comes from the command id and the category from the command's info, so neither
    // depends on the identity.
    d.address = ControlAddress (ApplicationCommandId ((uint32_t) info.commandID));
    d.name = info.shortName;
    d.description = info.description;
    d.category = info.categoryName == "Video" ? "Video" : "Application";
    d.direction = In;
    d.valueType = ControlValue::Trigger;
    // JUCE's flag says disabled where the description says enabled, so it is inverted, as is
    // notLearnLiveFlag. Flags holding only isTicked give enabled, ticked, not hidden and
    // learnLive.
    d.enabled = ! has (juce::ApplicationCommandInfo::isDisabled);
    d.ticked = has (juce::ApplicationCommandInfo::isTicked);
    d.hidden = has (juce::ApplicationCommandInfo::hiddenFromKeyEditor);
    d.learnLive = ! has (notLearnLiveFlag);
    return addEntry (d, new ApplicationTriggerInputControl (*this, info.commandID));
}

//==============================================================================
int Controlled::getNumControls()
{
    return registry->entries.size();
}

bool Controlled::getControlDescription (int index, ControlDescription& description)
{
    if (index < 0 || index >= registry->entries.size())
        return false;

    // Goes through a virtual method, so a derived class can adjust what both this query and the
    // lookup by address return.
    copyDescription (description, registry->entries.getEntry (index));
    return true;
}

void Controlled::copyDescription (ControlDescription& description, const ControlEntry& entry)
{
    description = entry.description;
}

bool Controlled::findControlDescription (const ControlAddress& address, ControlDescription& description)
{
    const auto entry = registry->entries.findByAddress (address);
    if (! entry)
        return false;

    copyDescription (description, *entry);
    // The object's own switch can only take the enabled state away: an entry registered as
    // disabled stays disabled while the object is enabled. The lookup by index does not apply this
    // switch.
    if (! enabled.load())
        description.enabled = false;
    return true;
}

bool Controlled::getControlValue (const ControlAddress& address, ControlValue& value)
{
    const auto entry = registry->entries.findByAddress (address);
    if (! entry)
        return false;

    // The cast gives null both for a control without an output side and for an entry without a
    // control; both go on to the Trigger case below.
    if (auto* output = dynamic_cast<OutputControl*> (entry->control.get()))
    {
        output->getValue (value);
        return true;
    }

    // A trigger has no state to read, so the answer is the trigger value itself.
    if (entry->description.valueType == ControlValue::Trigger)
    {
        value = ControlValue::trigger();
        return true;
    }

    // Reached by controls that can be set but not read; handleAction then starts from the default
    // of their type.
    return false;
}

//==============================================================================
bool Controlled::performAction (const ControlCommand& command, const Modifiers& modifiers)
{
    Controllable* current = this;

    // The limit ends walks that never come back to this object: with A, B, C linked as A to B to C
    // to B, a walk from A circles between B and C until 101 tries are used up.
    for (int tried = 0; current != nullptr && tried < chainLimit; ++tried)
    {
        ControlDescription description;
        // A new description is enabled by default; starting from false means a lookup has to fill
        // in the flag before the command can pass.
        description.enabled = false;

        // handleAction comes last because it has effects, and the checks before it keep it from
        // running on a disabled control. If it returns false, the command moves on to the next
        // object.
        if (current->findControlDescription (command.getAddress(), description) && description.enabled
            && current->isEnabled (command.getAddress()) && current->handleAction (command, modifiers))
            return true;

        current = current->getNextControllable();
        if (current == this)
            return false;
    }

    return false;
}

bool Controlled::handleAction (const ControlCommand& command, const Modifiers&)
{
    // Checked here too because handleAction can be called directly, without the checks in
    // performAction.
    if (! enabled.load())
        return false;

    auto entry = registry->entries.findByAddress (command.getAddress());
    if (! entry)
        return false;

    // Happens before the control is examined, so a command that did not come from software is
    // recorded even if the entry turns out to take no input.
    if (! command.isSoftware() && LastControllerCommands::isRecordedKind (command.getAction().getKind()))
        LastControllerCommands::getInstance().record (command);

    // Tried before the general path, so commands on a Normal value control reach the centre's
    // applyNormalAction whenever a centre exists.
    if (auto* normal = dynamic_cast<NormalValueControl*> (entry->control.get()))
    {
        if (auto* centre = ControlCenter::getInstanceWithoutCreating())
            centre->applyNormalAction (*normal, command, entry->value);
        else
            applyNormalValue (*normal, command, entry->value);
        return true;
    }

    // An entry that takes no input (an output, or an address without a
    // control) does nothing with the command: it is not reported as done, so
    // the chain may still offer the command further.
    auto* input = dynamic_cast<InputControl*> (entry->control.get());
    if (input == nullptr)
        return false;

    // The entry is a copy: the stored value is read afresh for every command,
    // so concurrent commands on one control never share it.
    auto& stored = entry->value;
    // The action needs a value of the right type to work on, so a control that cannot report one
    // starts from the default of its registered type.
    if (! getControlValue (entry->description.address, stored))
        stored = ControlValue (entry->description.valueType);

    // Both conditions are needed: an action whose argument is not a Normal works on the stored
    // value directly, even when the control has a range.
    if (entry->description.hasRange() && ControlAction::argumentType (command.getAction().getKind()) == ControlValue::Normal)
        performNormalOnRange (command.getAction(), entry->description, stored);
    else
        command.getAction().perform (stored);
    input->setValue (stored);
    return true;
}

void Controlled::performNormalOnRange (const ControlAction& action, const ControlDescription& description, ControlValue& storedValue)
{
    // A controller knob speaks 0..1 whatever the control means: the action works on the
    // value's place within the registered range, and the result lands back on the range.
    const double span = description.maximum - description.minimum;
    // With a range of -60 to 12 and a stored -24, the span is 72 and the place is 36 / 72 = 0.5;
    // an action that sets 0.75 then gives -60 + 54 = -6. An empty span would divide by zero, so it
    // starts from 0, as does a stored value that is not Real.
    auto normal = ControlValue::normal (storedValue.isReal() && span != 0.0 ? (storedValue.getReal() - description.minimum) / span : 0.0);
    // If the action reports failure, the stored value keeps what it had.
    if (action.perform (normal))
        storedValue.setReal (description.minimum + span * normal.getNormal());
}

void Controlled::applyNormalValue (NormalValueControl& control, const ControlCommand& command, ControlValue& storedValue)
{
    // Without a control centre there is no take-over bookkeeping: every
    // normal action, take-over kinds included, acts as a plain set.
    control.getValue (storedValue);
    // Works on the value just read from the control, so an action that depends on the current
    // value does not start from the one stored at registration.
    command.getAction().perform (storedValue);
    control.setValue (storedValue);
}

//==============================================================================
void Controlled::publishAllStates()
{
    auto* centre = ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr || centre->isOnRegistrationThread())
        return;

    // Uses the virtual queries, so a derived class that overrides them has its own answers
    // published.
    for (int i = 0; i < getNumControls(); ++i)
    {
        ControlDescription description;
        if (! getControlDescription (i, description) || ! description.isOutput())
            continue;

        ControlValue value;
        // An output that cannot report a value is skipped, and the loop goes on with the next
        // control.
        if (getControlValue (description.address, value))
            centre->postControlState (ControlState (description.address, value));
    }
}
} // namespace control
