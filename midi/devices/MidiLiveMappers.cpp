#include "midi/devices/MidiLiveMappers.h"

#include "control/centre/ControlCenter.h"
#include "mapping/circuits/KeyboardPresetListModel.h"

namespace midi
{
namespace live_mappers_detail
{
class MidiPresetListAdaptor : public mapping::IdentifiablePresetListAdaptor
{
public:
    explicit MidiPresetListAdaptor (MidiPresetRegistry& registry) : registry (registry) {}
    mapping::MappingPreset* getPreset (trelm::Id id) override { return registry.getPresetById (id); }

private:
    MidiPresetRegistry& registry;
};
} // namespace live_mappers_detail

//==============================================================================
MidiPresetListModel::MidiPresetListModel (control::ControlCenter& centre, const control::ControlCommand& command,
                                          MidiPresetRegistry& registryToUse)
    : mapping::PresetListModel (std::make_unique<live_mappers_detail::MidiPresetListAdaptor> (registryToUse)),
      registry (registryToUse),
      valueType (centre.getControlValueType (command.getAddress()))
{
    updatePresets();
}

void MidiPresetListModel::updatePresets()
{
    const int kind = control::KeyboardPresetListModel::controlKindFor (valueType);
    std::vector<trelm::Id> ids;
    for (int i = 0; i < registry.getNumPresets(); ++i)
    {
        auto* preset = registry.getPreset (i);
        // A preset another one replaced under its id is no longer offered.
        const auto id = registry.getIdOf (preset);
        // A complex preset (a jog's) takes several events: never one learned alone.
        if (id.isValid() && ! preset->isComplex() && (kind < 0 || preset->getControlKind() == kind))
            ids.push_back (id);
    }
    setPresetIds (ids);
}

void MidiPresetListModel::selectPresetOf (const mapping::PresetInstance& instance)
{
    updatePresets();
    selectRowWithOptions (instance.getPreset() == nullptr ? -1 : indexOfId (registry.getIdOf (instance.getPreset())), instance);
}

bool fillSelectedPreset (MidiPresetListModel& list, mapping::PresetInstance& preset)
{
    auto* selected = list.getSelectedPreset();
    if (selected == nullptr)
        return false;
    selected->fillInstance (preset);
    return true;
}

namespace live_mappers_detail
{
void deleteOptionEditors (MidiPresetRegistry& registry)
{
    // The window made these editors; the next learn window makes new ones.
    for (int i = 0; i < registry.getNumPresets(); ++i)
        if (auto* preset = registry.getPreset (i))
            preset->deleteOptionEditors();
}
} // namespace live_mappers_detail

//==============================================================================
MidiLiveMapperBase::MidiLiveMapperBase (MidiEventMappingSet& set, const control::EventMapping& mapping,
                                        MidiPresetRegistry* registryToUse)
    : control::LiveMapper (set.getControlCenter()),
      input (new MidiEventPin (this)),
      output (new MidiEventPin (this)),
      registry (registryToUse != nullptr ? *registryToUse : MidiPresetRegistry::getInstance()),
      targetMapping (mapping),
      presetList (std::make_unique<MidiPresetListModel> (getControlCenter(), mapping.getFirstCommand(), registry))
{
    addInputPin ("input", input, input->defaultString());
    addOutputPin ("output", output);
    setCircuitLock (set.getCircuitLockRef());
    // Made here, on the message thread: the device thread only copies it.
    juce::WeakReference<MidiLiveMapperBase> first (this);
}

MidiLiveMapperBase::~MidiLiveMapperBase()
{
    masterReference.clear();
    presetList.reset();
    live_mappers_detail::deleteOptionEditors (registry);
}

void MidiLiveMapperBase::inputChanged (mapping::ChipPin* pin)
{
    if (pin != input)
        return;
    const auto event = input->getEvent();
    if (juce::MessageManager::existsAndIsCurrentThread())
        deliver (event);
    else
    {
        // Dropped when the mapper went meanwhile.
        juce::MessageManager::callAsync ([weak = juce::WeakReference<MidiLiveMapperBase> (this), event] {
            if (auto* mapper = weak.get())
                mapper->deliver (event);
        });
    }
    output->setEvent (event);
}

juce::String MidiLiveMapperBase::getWindowTitle() const
{
    return TRANS ("MIDI control mapping for") + " \"" + targetMapping.getTargetText (getControlCenter()) + "\"";
}

//==============================================================================
MidiSingleEventLiveMapper::MidiSingleEventLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping,
                                                      int32_t eventIndex, MidiPresetRegistry* registryToUse)
    : MidiLiveMapperBase (set, mapping, registryToUse),
      adapter (std::make_unique<MidiSingleEventLiveMappingEngineAdapter> (*presetList)),
      engine (std::make_unique<control::SingleEventLiveMappingEngine> (*adapter, set, mapping, eventIndex))
{
    engine->addChangeListener (this);
}

MidiSingleEventLiveMapper::~MidiSingleEventLiveMapper()
{
    engine->removeChangeListener (this);
    // The window shows the engine, which shows the adapter: they go in that order.
    closeWindow();
    engine.reset();
    adapter.reset();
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
    control::InstanceChoiceList instances;
    getControlCenter().fillInstanceChoices (engine->getMapping().getCommands(), instances);
    window = std::make_unique<control::SingleEventMappingWindow> (*engine, getWindowTitle(), getMessageText(), instances);
    applyLookAndFeel (*window, parent);
    engine->start();
    return window.get();
}

void MidiSingleEventLiveMapper::closeWindow()
{
    window.reset();
}

void MidiSingleEventLiveMapper::attachOverlay (juce::Component* overlay)
{
    if (overlay == nullptr)
        return;
    engine->start();
    if (overlay->isCurrentlyModal())
        return;
    overlay->setVisible (true);
    overlay->enterModalState (true);
    overlay->runModalLoop();
}

void MidiSingleEventLiveMapper::finish()
{
    if (finished)
        return;
    finished = true;
    if (engine->hasAssignedEvent())
        engine->presetChanged();
}

void MidiSingleEventLiveMapper::setText (const juce::String& text)
{
    engine->setName (text);
}

void MidiSingleEventLiveMapper::deliver (const MidiEvent& event)
{
    if (! finished)
        engine->onEventReceived (event);
}

void MidiSingleEventLiveMapper::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (window != nullptr)
        window->setMessage (getMessageText());
}

//==============================================================================
bool MidiEventSequenceLiveMappingEngineAdapter::addEvent (const control::Event& event)
{
    if (! capturing)
        return false;
    for (const auto& e : held)
        if (e->getKey() == event.getKey())
            return false;
    held.emplace_back (event.clone());
    return true;
}

void MidiEventSequenceLiveMappingEngineAdapter::showEvents (const control::EventMapping::EventList& events)
{
    held.clear();
    for (const auto& e : events)
        held.emplace_back (e->clone());
}

bool MidiEventSequenceLiveMappingEngineAdapter::getEvents (control::EventMapping::EventList& events)
{
    events.clear();
    for (const auto& e : held)
        events.emplace_back (e->clone());
    return capturing;
}

//==============================================================================
MidiEventSequenceMappingWindow::MidiEventSequenceMappingWindow (control::EventSequenceLiveMappingEngine& engineToUse,
                                                                const juce::String& title, const juce::String& message)
    : control::LiveMapperWindow (title, message), engine (engineToUse)
{
    addButton (TRANS ("OK"), okResult);
    addButton (TRANS ("Cancel"), cancelResult);
    if (auto* ok = getButtonFor (okResult))
        ok->onClick = [this] {
            if (engine.confirmConflicts())
                exitModalState (okResult);
        };
    if (auto* cancel = getButtonFor (cancelResult))
        cancel->onClick = [this] { userTriedToCloseWindow(); };
}

juce::Button* MidiEventSequenceMappingWindow::getButtonFor (int result) const
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getCommandID() == result)
            return button;
    return nullptr;
}

void MidiEventSequenceMappingWindow::userTriedToCloseWindow()
{
    engine.cancel();
    exitModalState (cancelResult);
}

//==============================================================================
MidiEventSequenceLiveMapper::MidiEventSequenceLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping,
                                                          int32_t position, MidiPresetRegistry* registryToUse)
    : MidiLiveMapperBase (set, mapping, registryToUse),
      adapter (std::make_unique<MidiEventSequenceLiveMappingEngineAdapter> (*presetList)),
      engine (std::make_unique<control::EventSequenceLiveMappingEngine> (*adapter, set, mapping, position))
{
}

MidiEventSequenceLiveMapper::~MidiEventSequenceLiveMapper()
{
    closeWindow();
    engine.reset();
    adapter.reset();
}

juce::String MidiEventSequenceLiveMapper::getMessageText() const
{
    const auto& events = adapter->getHeldEvents();
    if (events.empty())
        return TRANS ("Please move the MIDI controls of the group") + "...";
    juce::StringArray texts;
    for (const auto& e : events)
    {
        juce::String text;
        e->getText (text, true);
        texts.add (text);
    }
    return TRANS ("MIDI events") + TRANS (":") + " " + texts.joinIntoString (", ");
}

control::LiveMapperWindow* MidiEventSequenceLiveMapper::createWindow (juce::Component* parent)
{
    window = std::make_unique<MidiEventSequenceMappingWindow> (*engine, getWindowTitle(), getMessageText());
    applyLookAndFeel (*window, parent);
    engine->start();
    return window.get();
}

void MidiEventSequenceLiveMapper::closeWindow()
{
    window.reset();
}

void MidiEventSequenceLiveMapper::deliver (const MidiEvent& event)
{
    if (adapter->addEvent (event) && engine->eventsChanged() && window != nullptr)
        window->setMessage (getMessageText());
}

//==============================================================================
std::unique_ptr<control::LiveMapper> makeMidiLiveMapper (MidiEventMappingSet& set, const control::EventMapping& mapping,
                                                         int parameter, bool sequence)
{
    if (sequence)
        return std::make_unique<MidiEventSequenceLiveMapper> (set, mapping, parameter);
    return std::make_unique<MidiSingleEventLiveMapper> (set, mapping, parameter);
}
} // namespace midi
