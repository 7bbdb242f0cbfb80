/*
 * Keeps the MIDI set-up's controller mappings and a fixed row of settings slots in step, and
 * builds the MIDI preferences page. A restore turns each slot that names a device into a mapping
 * for the set-up; later, the set-up's change trigger reaches `inputChanged`, which writes the
 * mappings back to the slots. Both directions share one static store, whose manager and flags
 * decide whether a write may run. Changes are kept only after a restore has finished.
 */
#include "shell/MidiSettings.h"

#include "framework/settings/CustomValues.h"
#include "framework/settings/SettingsManager.h"
#include "midi/devices/MidiControllerList.h"
#include "midi/devices/MidiSetup.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/ProgramMidi.h"

#include <array>

namespace quelbrane_engine
{
namespace
{
/** Where the store writes, and whether a restore has run: one program's set-up at a
    time, message thread only. The restore-done flag is never cleared. */
struct MappingStore
{
    // Null until a restore has finished and again once that manager is forgotten; nothing is
    // stored while it is null.
    settings::SettingsManager* manager = nullptr;
    bool restored = false;
    bool restoring = false;
};

MappingStore& mappingStore()
{
    static MappingStore store;
    return store;
}

settings::ControllerMappingPropertyValue readSlot (const settings::SettingsManager& manager, int slot)
{
    // A slot holding another type of value reads as a default-constructed one instead of failing.
    const auto value = manager.getValue (engine_settings::midiControllerMapping (slot))
                           .getCustomAs<settings::ControllerMappingPropertyValue>();
    return value.value_or (settings::ControllerMappingPropertyValue());
}

// The stored id wins; the input device's name is tried only when no listed controller has that id.
// Null when neither finds one, or when the list does not exist.
core::Ref<control::Controller> storedController (const settings::ControllerMappingPropertyValue& stored)
{
    auto* list = midi::MidiControllerList::getInstanceWithoutCreating();
    if (list == nullptr)
        return {};
    // The id is kept in the value's 32-bit field as it is.
    if (auto byId = list->findController ((uint32_t) stored.getController()))
        return byId;
    if (stored.getInputName().isNotEmpty())
        return list->findControllerForDevice (stored.getInputName());
    return {};
}

void restoreSlot (midi::MidiSetup& setup, const settings::ControllerMappingPropertyValue& stored, bool ranBefore)
{
    const auto& input = stored.getInputName();
    const auto& output = stored.getOutputName();
    auto mapping = setup.newControllerMapping();
    if (mapping == nullptr)
        return;
    // Without a device name the stored enabling flag is ignored too, and both pins stay as the new
    // mapping had them. The output pins below follow the same rule.
    if (input.isNotEmpty())
    {
        mapping->getDeviceNamePin()->setValue (input);
        mapping->getEnablingInputPin()->setValue (stored.usesInput());
    }
    if (output.isNotEmpty())
    {
        mapping->getOutputDeviceNamePin()->setValue (output);
        mapping->getOutputEnablingPin()->setValue (stored.usesOutput());
    }
    mapping->setController (storedController (stored));
    mapping->setMode (stored.isForced() ? 1 : 0);

    // A mapping with no input has no name to be registered under.
    if (input.isEmpty())
        return;
    // On a repeated restore the set-up may already hold a mapping for this input, so the stored
    // one replaces it. If two slots then name the same input, the later slot wins.
    if (ranBefore)
        if (auto held = setup.findControllerMapping (input))
            setup.removeControllerMapping (held.get());
    setup.addControllerMapping (mapping);
}

settings::ControllerMappingPropertyValue valueOf (const midi::MidiControllerMapping& mapping)
{
    const auto controller = mapping.getController();
    // No controller is stored as id 0. An id above the signed range turns negative here and is
    // cast back in `storedController`: 0xFFFFFFFE is kept as -2 and read as 0xFFFFFFFE again.
    const auto id = controller != nullptr ? (int) controller->getDocument().getId() : 0;
    return { mapping.getDeviceNamePin()->getValue(), mapping.getOutputDeviceNamePin()->getValue(), id,
             mapping.getEnablingInputPin()->getValue(), mapping.getOutputEnablingPin()->getValue(), mapping.getMode() != 0 };
}
} // namespace

//==============================================================================
core::Ref<midi::MidiControllerMapping> createMidiControllerMapping (control::ControlCenter& centre,
                                                                   control::AliasTranslator& translator)
{
    return new MidiControllerMapping (centre, translator);
}

void restoreMidiControllerMappings (settings::SettingsManager& manager)
{
    auto& store = mappingStore();
    // Taken before the flag is set below, so it tells a repeated restore from the first.
    const bool ranBefore = store.restored;
    auto& setup = midi::MidiSetup::getInstance();
    // Each program run has a set-up of its own, so each gets the factory.
    setup.setFactory (&createMidiControllerMapping);

    // Read first: removing a held mapping reports the change at once.
    std::array<settings::ControllerMappingPropertyValue, engine_settings::numMidiControllerMappings> slots;
    for (int i = 0; i < engine_settings::numMidiControllerMappings; ++i)
        slots[(size_t) i] = readSlot (manager, i);

    // Removing a held mapping fires the change trigger; without this flag the half-restored set
    // would be written over the slots.
    store.restoring = true;
    for (const auto& stored : slots)
        if (stored.getInputName().isNotEmpty() || stored.getOutputName().isNotEmpty())
            restoreSlot (setup, stored, ranBefore);
    store.restoring = false;

    store.manager = &manager;
    store.restored = true;
}

void storeMidiControllerMappings()
{
    const auto& store = mappingStore();
    auto* setup = midi::MidiSetup::getInstanceWithoutCreating();
    // Before the first restore the set-up does not yet reflect the slots, so a write would replace
    // the user's stored mappings.
    if (! store.restored || store.restoring || store.manager == nullptr || setup == nullptr)
        return;

    const int count = setup->getControllerMappingCount();
    // Slots follow the set-up's order, not the slots the mappings came from: with two mappings
    // restored from slots 0 and 2, they are written to 0 and 1, and the rest get default values.
    for (int i = 0; i < engine_settings::numMidiControllerMappings; ++i)
    {
        settings::ControllerMappingPropertyValue value;
        if (i < count)
            if (const auto mapping = setup->getControllerMapping (i))
                value = valueOf (*mapping);
        // A registered mapping without controller is written too: keeping the slot's
        // older value would bring back a mapping the user no longer has.
        store.manager->setValue (engine_settings::midiControllerMapping (i), settings::PropertyValue (value));
    }
}

void forgetMidiSettingsManager (const settings::SettingsManager& manager)
{
    auto& store = mappingStore();
    // Compared by address, so forgetting one manager leaves a store that already writes to another
    // untouched.
    if (store.manager == &manager)
        store.manager = nullptr;
}

//==============================================================================
MidiSettings::MidiSettings (settings::SettingsManager& owner, const MidiHelpLink& helpLink)
    : manager (owner), help (helpLink), changePin (new mapping::TriggerPin (this))
{
    addInputPin ("changePin", changePin, "");
    auto& setup = midi::MidiSetup::getInstance();
    // The set-up's lock must be adopted first: the scoped lock below then guards the connection
    // with the lock the set-up itself uses.
    setCircuitLock (setup.getCircuitLockRef());
    const mapping::CircuitLock::ScopedLockType rewiring (getCircuitLock());
    setup.getChangeTrigger()->connect (changePin);
}

MidiSettings::~MidiSettings()
{
    // Forgotten before disconnecting, so a change that still arrives cannot write through this
    // manager.
    forgetMidiSettingsManager (manager);
    if (auto* setup = midi::MidiSetup::getInstanceWithoutCreating())
    {
        const mapping::CircuitLock::ScopedLockType rewiring (setup->getCircuitLock());
        setup->getChangeTrigger()->disconnect (changePin);
    }
}

juce::Component* MidiSettings::createComponent()
{
    return new MidiSettingsContainer (manager, help);
}

void MidiSettings::inputChanged (mapping::ChipPin* pin)
{
    if (pin == changePin)
        storeMidiControllerMappings();
}

//==============================================================================
MidiSettingsContainer::MidiSettingsContainer (settings::SettingsManager& manager, const MidiHelpLink& help)
    : label ("Enable Velocity"), editor ("", false, false), panel (new midi::MidiSetupComponent())
{
    panel->setHyperlink (TRANS ("Or check device compatibility list on") + " " + help.host + ".",
                         // A translation may point to another address.
                         juce::URL (TRANS (help.address.toString (true))));
    // Without the velocity entry there is no toggle, and the later steps check for null.
    if (auto* velocity = manager.getEntry (engine_settings::midiVelocityEnabled))
        toggle.reset (editor.createComponent (velocity->getCurrentValue()));
    addAndMakeVisible (label);
    if (toggle != nullptr)
        addAndMakeVisible (*toggle);
    addAndMakeVisible (*panel);
}

MidiSettingsContainer::~MidiSettingsContainer() = default;

void MidiSettingsContainer::resized()
{
    const int w = getWidth(), h = getHeight();
    // At a width of 400 the label spans 10 to 200 and the toggle 360 to 390, which leaves a margin
    // of 10 on the right.
    label.setBounds (10, 10, (w - 20) / 2, 40);
    if (toggle != nullptr)
        toggle->setBounds (w - 40, 15, 30, 30);
    panel->setBounds (0, 60, w, juce::jmax (0, h - 60));
}
} // namespace quelbrane_engine
