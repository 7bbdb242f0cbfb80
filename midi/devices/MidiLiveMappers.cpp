/*
 * Runs the learning of MIDI mappings while the controller stays in use. An event set on the input
 * pin goes on to the output pin and also to the learning side: the single-event mapper hands it to
 * its engine on the message thread, the sequence mapper writes it to a table on the calling
 * thread. Window, engine, adapter and preset list build on one another, so they are made from the
 * list upwards and must be taken down from the window downwards.
 */
#include "midi/devices/MidiLiveMappers.h"

#include "control/centre/ControlCenter.h"

namespace midi
{
MidiLiveMapperBase::MidiLiveMapperBase (MidiEventMappingSet& set, const control::EventMapping& mapping,
                                        MidiPresetRegistry* registryToUse)
    : control::LiveMapper (set.getControlCenter()),
      input (new MidiEventPin (this)),
      output (new MidiEventPin (this)),
      mappingSet (set),
      registry (registryToUse != nullptr ? *registryToUse : MidiPresetRegistry::getInstance()),
      targetMapping (mapping)
{
    addInputPin ("input", input, input->defaultString());
    addOutputPin ("output", output);
    setCircuitLock (set.getCircuitLockRef());
    // The list gets the mapper's own copy of the mapping, which lives as long as the mapper,
    // rather than the caller's `mapping`.
    presetList = std::make_unique<MidiPresetListModel> (getControlCenter(), targetMapping, registry);
}

MidiLiveMapperBase::~MidiLiveMapperBase()
{
    deletePresetList();
}

void MidiLiveMapperBase::deletePresetList()
{
    // The derived destructors run this before the base destructor does; the second call ends here.
    if (presetList == nullptr)
        return;
    presetList.reset();
    // Goes through the whole registry, not just the presets the list offered, and skips positions
    // that give no preset.
    for (int i = 0; i < registry.getNumPresets(); ++i)
        if (auto* preset = registry.getPreset (i))
            preset->deleteOptionEditors();
}

juce::String MidiLiveMapperBase::getQuotedTargetName() const
{
    return "\"" + targetMapping.getTargetText (getControlCenter()) + "\"";
}

control::InstanceChoiceList MidiLiveMapperBase::getChannelChoices() const
{
    control::InstanceChoiceList choices;
    getControlCenter().fillInstanceChoices (targetMapping.getCommands(), choices);
    return choices;
}

//==============================================================================
MidiSingleEventLiveMapper::MidiSingleEventLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping,
                                                      int32_t position, MidiPresetRegistry* registryToUse)
    : MidiLiveMapperBase (set, mapping, registryToUse)
{
    presetList->addListener (this);
    adapter = std::make_unique<MidiSingleEventLiveMappingEngineAdapter> (*presetList);
    engine = std::make_unique<control::SingleEventLiveMappingEngine> (*adapter, set, mapping, position);
    engine->addChangeListener (this);
}

MidiSingleEventLiveMapper::~MidiSingleEventLiveMapper()
{
    // The controller mapping deletes the window first; a mapper dropped with its
    // window open must still not leave it over a deleted engine.
    closeWindow();
    // An update still queued would otherwise reach `handleAsyncUpdate` after the engine is gone.
    // The listeners are likewise removed before the objects they are registered with.
    cancelPendingUpdate();
    presetList->removeListener (this);
    engine->removeChangeListener (this);
    engine.reset();
    adapter.reset();
    deletePresetList();
}

void MidiSingleEventLiveMapper::inputChanged (mapping::ChipPin* pin)
{
    if (pin != input)
        return;
    // Triggers merge until the message thread gets round to them: of three quick events from the
    // device's thread, all three go to the output, but the engine may see just the last, because
    // the update reads whatever the pin holds by then.
    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
    output->setEvent (input->getEvent());
}

void MidiSingleEventLiveMapper::handleAsyncUpdate()
{
    std::unique_ptr<MidiEvent> event;
    {
        // The device's thread writes the pin under the circuit lock.
        const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
        // Only the copying happens under the lock. The engine then works on its own event, and
        // this lock does not hold up the device's thread while it does.
        event.reset (input->getEvent().clone());
    }
    // An update queued before `finish` can still arrive after it; its event is dropped here.
    if (! finished)
        engine->onEventReceived (*event);
}

juce::String MidiSingleEventLiveMapper::getMessageText() const
{
    const auto event = engine->getCapturedEvent();
    if (event == nullptr)
        return TRANS ("Please move a MIDI control") + "...";
    juce::String text;
    event->getText (text, true);
    return TRANS ("MIDI event") + TRANS (":") + " " + text;
}

control::LiveMapperWindow* MidiSingleEventLiveMapper::createWindow (juce::Component* parent)
{
    window = std::make_unique<MidiSingleEventMappingWindow> (*engine, TRANS ("MIDI control mapping for") + " " + getQuotedTargetName(),
                                                             getMessageText(), getChannelChoices());
    applyLookAndFeel (*window, parent);
    // Started once the window exists, so that a change the engine reports finds a window to show
    // it. The mapper keeps ownership of the window; the returned pointer is valid until
    // `closeWindow`.
    engine->start();
    return window.get();
}

void MidiSingleEventLiveMapper::closeWindow()
{
    window.reset();
}

void MidiSingleEventLiveMapper::setPresetName (const juce::String& name)
{
    adapter->setPresetName (name);
}

void MidiSingleEventLiveMapper::runModalComponent (juce::Component* component)
{
    // Remembered even if the component is modal already, since `changeListenerCallback` needs it
    // to end that state. Null forgets the previous component.
    modalComponent = component;
    if (component == nullptr || component->isCurrentlyModal())
        return;
    component->setVisible (true);
    component->enterModalState (true);
    // Does not return until the modal state ends. Messages are still dispatched meanwhile, which
    // is how the engine's change notice gets through to end it.
    component->runModalLoop();
}

void MidiSingleEventLiveMapper::applyWithoutWindow()
{
    engine->removeConflicts();
}

void MidiSingleEventLiveMapper::finish()
{
    if (finished)
        return;
    finished = true;
    // With no event assigned there is nothing to map, and the engine is left as it is.
    if (engine->hasAssignedEvent())
        engine->presetChanged();
}

void MidiSingleEventLiveMapper::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (window != nullptr)
        window->setMessage (getMessageText());
    if (modalComponent != nullptr && modalComponent->isCurrentlyModal())
        modalComponent->exitModalState (0);
}

void MidiSingleEventLiveMapper::presetSelected (mapping::MappingPreset*)
{
    // The preset passed in is not used: `presetChanged` asks the list for its selection, so a
    // posted message applies the one current when it is handled.
    if (juce::MessageManager::existsAndIsCurrentThread())
        presetChanged();
    else
        postMessage (new Message());
}

void MidiSingleEventLiveMapper::handleMessage (Message&)
{
    presetChanged();
}

void MidiSingleEventLiveMapper::presetChanged()
{
    if (auto* preset = presetList->getSelectedPreset())
    {
        // The instance takes the options only when every editor exists.
        for (int i = 0; i < preset->getOptionCount(); ++i)
            preset->getOrCreateOptionEditor (i);
        // Called just to make the editor exist; the result is not needed.
        if (preset->hasMirrorOption())
            preset->getMirrorOptionEditor();
    }
    engine->presetChanged();
}

//==============================================================================
MidiEventSequenceLiveMapper::MidiEventSequenceLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping,
                                                          int32_t position, MidiPresetRegistry* registryToUse)
    : MidiLiveMapperBase (set, mapping, registryToUse),
      eventTable (std::make_unique<MidiMappingTableModel>()),
      adapter (std::make_unique<MidiEventSequenceLiveMappingEngineAdapter> (*presetList, *eventTable)),
      engine (std::make_unique<control::EventSequenceLiveMappingEngine> (*adapter, set, mapping, position))
{
}

MidiEventSequenceLiveMapper::~MidiEventSequenceLiveMapper()
{
    // The window was given the engine, the adapter and the table, so it goes first, and each later
    // step drops an object that nothing remaining here was built on.
    closeWindow();
    engine.reset();
    adapter.reset();
    eventTable.reset();
    deletePresetList();
}

void MidiEventSequenceLiveMapper::inputChanged (mapping::ChipPin* pin)
{
    if (pin != input)
        return;
    // The device's thread, under the circuit lock: the set may be asked here.
    const auto& event = input->getEvent();
    // Recorded directly, with no asynchronous update in between, so quick events are not merged
    // and each is offered to the table. An event that drives a modifier is left out for an
    // ordinary target, yet still reaches the output below.
    if (targetMapping.targetsModifier() || ! mappingSet.drivesModifier (event))
        eventTable->addEvent (event);
    output->setEvent (event);
}

control::LiveMapperWindow* MidiEventSequenceLiveMapper::createWindow (juce::Component* parent)
{
    window = std::make_unique<MidiEventSequenceMappingWindow> (*engine, *adapter, *eventTable,
                                                               juce::String ("Complex midi control mapping for ") + getQuotedTargetName(),
                                                               juce::String(), getChannelChoices());
    applyLookAndFeel (*window, parent);
    engine->start();
    return window.get();
}

void MidiEventSequenceLiveMapper::closeWindow()
{
    window.reset();
}

//==============================================================================
std::unique_ptr<control::LiveMapper> makeMidiLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping,
                                                         int parameter, bool sequence)
{
    // `parameter` becomes the `position` of either mapper, so a negative value starts a new
    // mapping. No registry is passed, so both use the process's own.
    if (sequence)
        return std::make_unique<MidiEventSequenceLiveMapper> (set, mapping, parameter);
    return std::make_unique<MidiSingleEventLiveMapper> (set, mapping, parameter);
}
} // namespace midi
