/*
 * Keeps one mapping per MIDI input device in step with the device list that arrives on the input
 * pin. A new list runs from inputChanged to devicesChanged, which unplugs absent devices, then
 * re-attaches or creates a mapping for each listed name and queues the change trigger. The control
 * centre and alias translator must be set before a list arrives, since without them no mapping can
 * be made. The registry lock guards the vector itself; in controlStateChanged it is also held
 * while the mappings are told.
 */
#include "midi/devices/MidiSetup.h"

#include "control/centre/ControlCenter.h"
#include "control/centre/LastControllerCommands.h"
#include "midi/devices/MidiControllerList.h"
#include "midi/devices/MidiDeviceProvider.h"
#include "midi/devices/MidiInputs.h"

#include <atomic>

namespace midi
{
namespace midi_setup
{
// Holds the largest number of mappings, not the n passed to setControllerMappingLimit: passing 8
// stores 9.
std::atomic<int> mappingLimit { 9 };

/** The input name with its last `length` characters replaced, when it ends exactly with
    one of the forms; the input name itself when it ends with another letter case. */
juce::String replaceEnding (const juce::String& name, const juce::StringArray& forms, const juce::StringArray& outputs)
{
    // The two arrays are parallel: form i is replaced by output i. The comparison is
    // case-sensitive, so "Pad In" becomes "Pad Out" while "Pad iN" matches no form and comes back
    // unchanged.
    for (int i = 0; i < forms.size(); ++i)
        if (name.endsWith (forms[i]))
            return name.dropLastCharacters (forms[i].length()) + outputs[i];
    return name;
}
} // namespace midi_setup

MidiSetup::MidiSetup() : midiInputsPin (new mapping::StringArrayPin (this)), changeTrigger (new mapping::TriggerPin (this))
{
    addInputPin ("midiInputsPin", midiInputsPin, "");
    addOutputPin ("changeTrigger", changeTrigger);
    MidiInputs::getInstance().getOutputPin ("midiInputs")->connect (midiInputsPin);
}

MidiSetup::~MidiSetup()
{
    // Drops a queued trigger first, so none is delivered once teardown has begun.
    cancelPendingUpdate();
    // Asks for the inputs without creating them, so that teardown at program exit does not bring
    // the singleton back to life.
    if (auto* inputs = MidiInputs::getInstanceWithoutCreating())
        inputs->getOutputPin ("midiInputs")->disconnect (midiInputsPin);
    if (controlCenter != nullptr)
        controlCenter->removeStateChangeListener (this);

    std::vector<std::pair<juce::String, core::Ref<MidiControllerMapping>>> released;
    {
        // The swap empties the registry under the lock, and the shutdown events then go out with
        // the lock free. Entries are not null here because addControllerMapping refuses null.
        const std::lock_guard<std::mutex> hold (registryLock);
        released.swap (registry);
    }
    for (auto& entry : released)
        entry.second->getMidiOutputMappings().sendDeviceEvent ("Shutdown", 1);
}

void MidiSetup::setControlCenter (control::ControlCenter* centre)
{
    // Setting the same centre again must not add a second listener registration.
    if (centre == controlCenter)
        return;
    if (controlCenter != nullptr)
        controlCenter->removeStateChangeListener (this);
    controlCenter = centre;
    if (controlCenter != nullptr)
        controlCenter->addStateChangeListener (this);
}

void MidiSetup::setControllerMappingLimit (int n) noexcept
{
    // devicesChanged compares the count with "less than", so n = 8 allows nine mappings and n = -1
    // stops automatic creation. Lowering the limit removes nothing, and addControllerMapping does
    // not check it.
    midi_setup::mappingLimit.store (n + 1);
}

int MidiSetup::getControllerMappingLimit() noexcept
{
    return midi_setup::mappingLimit.load();
}

core::Ref<MidiControllerMapping> MidiSetup::newControllerMapping()
{
    // Both pointers are dereferenced below. The factory's answer is passed on as it is, so callers
    // must still check for null.
    if (controlCenter == nullptr || aliasTranslator == nullptr)
        return {};
    if (factory != nullptr)
        return factory (*controlCenter, *aliasTranslator);
    return new MidiControllerMapping (*controlCenter, *aliasTranslator);
}

void MidiSetup::setPins (MidiControllerMapping& mapping, const juce::String& inputName, const juce::String& outputName)
{
    // Names go in before the enabling pins, so anything that reacts to enabling already finds both
    // devices named.
    mapping.getDeviceNamePin()->setValue (inputName);
    mapping.getOutputDeviceNamePin()->setValue (outputName);
    mapping.getEnablingInputPin()->setValue (true);
    mapping.getOutputEnablingPin()->setValue (true);
}

core::Ref<MidiControllerMapping> MidiSetup::createControllerMapping (const juce::String& inputName, const juce::String& outputName)
{
    auto mapping = newControllerMapping();
    if (mapping == nullptr)
        return {};
    setPins (*mapping, inputName, outputName);
    mapping->getHiResPin()->setValue (false);
    // A controller the mapping already has, for example from the factory, is kept; the list is
    // only a fallback.
    if (mapping->getController() == nullptr)
        if (auto* list = MidiControllerList::getInstanceWithoutCreating())
            mapping->setController (list->findControllerForDevice (inputName));
    // Registered last, so the state thread cannot meet a half-configured mapping. If the name is
    // already taken, the registry keeps its entry and the caller gets a mapping that is not
    // registered.
    addControllerMapping (mapping);
    return mapping;
}

void MidiSetup::addControllerMapping (core::Ref<MidiControllerMapping> mapping)
{
    if (mapping == nullptr)
        return;
    // The name read here becomes the registry key. A later change of the pin does not move the
    // entry.
    const auto name = mapping->getDeviceNamePin()->getValue();
    {
        const std::lock_guard<std::mutex> hold (registryLock);
        for (const auto& entry : registry)
            if (entry.first == name)
                return;
        registry.emplace_back (name, std::move (mapping));
    }
    // Several additions before the message loop runs again are merged into one trigger.
    triggerAsyncUpdate();
}

void MidiSetup::removeControllerMapping (const MidiControllerMapping* mapping)
{
    // Declared outside the locked block, so the reference is dropped on return, after the lock is
    // free and the trigger has fired.
    core::Ref<MidiControllerMapping> released;
    {
        const std::lock_guard<std::mutex> hold (registryLock);
        for (auto i = registry.begin(); i != registry.end(); ++i)
            if (i->second.get() == mapping)
            {
                released = std::move (i->second);
                registry.erase (i);
                break;
            }
    }
    // Fires directly rather than queued, even when no entry matched.
    handleAsyncUpdate();
}

void MidiSetup::removeControllerMappingByName (const MidiControllerMapping* mapping)
{
    if (mapping == nullptr)
        return;
    // Matches by name, not by identity, so the entry removed may hold another object than the one
    // passed in.
    const auto name = mapping->getDeviceNamePin()->getValue();
    core::Ref<MidiControllerMapping> released;
    {
        const std::lock_guard<std::mutex> hold (registryLock);
        for (auto i = registry.begin(); i != registry.end(); ++i)
            if (i->first == name)
            {
                released = std::move (i->second);
                registry.erase (i);
                break;
            }
    }
}

int MidiSetup::getControllerMappingCount() const
{
    const std::lock_guard<std::mutex> hold (registryLock);
    return static_cast<int> (registry.size());
}

core::Ref<MidiControllerMapping> MidiSetup::getControllerMapping (int index) const
{
    const std::lock_guard<std::mutex> hold (registryLock);
    // A bad index gives null, so a loop over the count must check each result. The returned
    // reference keeps the mapping alive after the lock is released.
    if (index < 0 || index >= static_cast<int> (registry.size()))
        return {};
    return registry[static_cast<size_t> (index)].second;
}

core::Ref<MidiControllerMapping> MidiSetup::findControllerMapping (const juce::String& deviceName) const
{
    if (deviceName.isEmpty())
        return {};
    const std::lock_guard<std::mutex> hold (registryLock);
    for (const auto& entry : registry)
        if (entry.first == deviceName)
            return entry.second;
    return {};
}

std::pair<bool, bool> MidiSetup::getDeviceStatus (const juce::String& inputName) const
{
    bool inputOpen = false;
    if (auto* inputs = MidiInputs::getInstanceWithoutCreating())
        if (auto input = inputs->getInput (inputName))
            inputOpen = input->isOpen();
    const auto mapping = findControllerMapping (inputName);
    return { inputOpen, mapping != nullptr && mapping->hasOpenOutput() };
}

juce::String MidiSetup::pairedOutputName (const juce::String& inputName)
{
    auto& devices = MidiDeviceProvider::get();
    for (const auto& input : devices.getInputDevices())
        if (input.name == inputName)
        {
            // An empty identifier is skipped because it would pair with any output that has none
            // either. A matching output without a name falls through to the ending rules.
            if (input.identifier.isNotEmpty())
                for (const auto& output : devices.getOutputDevices())
                    if (output.identifier == input.identifier)
                    {
                        if (output.name.isNotEmpty())
                            return output.name;
                        break;
                    }
            break;
        }

    // The two endings cannot both apply: "Pad Input" ends with " input" but not with " in", and
    // becomes "Pad Output".
    if (inputName.endsWithIgnoreCase (" in"))
        return midi_setup::replaceEnding (inputName, { " IN", " in", " In" }, { " OUT", " out", " Out" });
    if (inputName.endsWithIgnoreCase (" input"))
        return midi_setup::replaceEnding (inputName, { " INPUT", " input", " Input" }, { " OUTPUT", " output", " Output" });
    return inputName;
}

void MidiSetup::inputChanged (mapping::ChipPin* pin)
{
    if (pin == midiInputsPin)
        devicesChanged (midiInputsPin->getValue());
}

void MidiSetup::devicesChanged (const juce::StringArray& names)
{
    // The walk fetches each mapping by index and locks only for the fetch, so setUnplugged runs
    // without the registry lock.
    JUCE_ASSERT_MESSAGE_THREAD
    for (int i = 0; i < getControllerMappingCount(); ++i)
        if (auto mapping = getControllerMapping (i))
            if (! names.contains (mapping->getDeviceNamePin()->getValue()))
                mapping->setUnplugged();

    // Unplugged mappings stay registered and count towards the limit. With nine registered and a
    // limit of 9, a tenth new name gets no mapping, while a known device that returns is still
    // attached.
    for (const auto& name : names)
    {
        const auto out = pairedOutputName (name);
        if (auto mapping = findControllerMapping (name))
            setPins (*mapping, name, out);
        else if (getControllerMappingCount() < getControllerMappingLimit())
            createControllerMapping (name, out);
    }
    triggerAsyncUpdate();
}

void MidiSetup::handleAsyncUpdate()
{
    changeTrigger->fire();
}

void MidiSetup::controlStateChanged (const control::ControlState& state)
{
    // An echo of what a controller just sent goes back to no controller.
    if (! control::LastControllerCommands::getInstance().isNewToController (state))
        return;
    // The lock is held for the whole walk and is not recursive, so a mapping must not call back
    // into the registry from its controlStateChanged.
    const std::lock_guard<std::mutex> hold (registryLock);
    for (const auto& entry : registry)
        if (entry.second != nullptr)
            entry.second->controlStateChanged (state);
}
} // namespace midi
