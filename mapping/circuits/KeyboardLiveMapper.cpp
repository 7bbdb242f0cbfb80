/*
 * Runs the learning of one key: it shows the learn window and passes key events on while it is
 * open. A key on the input pin goes to the engine first and then to the output pin, and the
 * engine's change messages come back to refresh the window's text. The adapter links the engine to
 * the preset list, so that the preset selected there goes with the learned key. The engine starts
 * in createWindow, not in the constructor.
 */
#include "mapping/circuits/KeyboardLiveMapper.h"

namespace control
{
KeyboardSingleEventLiveMappingEngineAdapter::KeyboardSingleEventLiveMappingEngineAdapter (KeyboardPresetListModel& listToUse)
    : list (listToUse)
{
}

void KeyboardSingleEventLiveMappingEngineAdapter::eventCaptured (const Event& event)
{
    list.updatePresets (&event);
}

void KeyboardSingleEventLiveMappingEngineAdapter::showPreset (const EventMapping& mapping, const mapping::PresetInstance& preset)
{
    list.selectPresetOf (mapping.getEvent(), preset);
}

bool KeyboardSingleEventLiveMappingEngineAdapter::getSelectedPreset (mapping::PresetInstance& preset)
{
    auto* selected = list.getSelectedPreset();
    // Without a selection the caller's preset is left untouched.
    if (selected == nullptr)
        return false;
    selected->fillInstance (preset);
    return true;
}

KeyboardLiveMapper::KeyboardLiveMapper (EventMappingSet& set, const EventMapping& mapping, int32_t eventIndex,
                                        KeyboardPresetRegistry* registryToUse)
    : LiveMapper (set.getControlCenter()),
      input (new KeyboardEventPin (this)),
      output (new KeyboardEventPin (this)),
      registry (registryToUse != nullptr ? *registryToUse : KeyboardPresetRegistry::getInstance()),
      targetMapping (mapping)
{
    addInputPin ("input", input, input->defaultString());
    addOutputPin ("output", output);
    // The pool drives the mapper and the set as one circuit.
    setCircuitLock (set.getCircuitLockRef());

    // The adapter refers to the list and the engine to the adapter, so they are built in this
    // order and the destructor resets them in reverse.
    presetList = std::make_unique<KeyboardPresetListModel> (getControlCenter(), mapping.getFirstCommand(), registry);
    adapter = std::make_unique<KeyboardSingleEventLiveMappingEngineAdapter> (*presetList);
    engine = std::make_unique<SingleEventLiveMappingEngine> (*adapter, set, mapping, eventIndex);
    engine->addChangeListener (this);
}

KeyboardLiveMapper::~KeyboardLiveMapper()
{
    // Listening stops first, and the window goes before the engine it was given a reference to.
    engine->removeChangeListener (this);
    closeWindow();
    engine.reset();
    adapter.reset();
    presetList.reset();
    // The window made these editors; the next learn window makes new ones.
    for (int i = 0; i < registry.getNumPresets(); ++i)
        if (auto* preset = registry.getPreset (i))
            preset->deleteOptionEditors();
}

juce::String KeyboardLiveMapper::getTitleText() const
{
    return TRANS ("Keyboard control mapping for") + " \"" + targetMapping.getTargetText (getControlCenter()) + "\"";
}

juce::String KeyboardLiveMapper::getMessageText() const
{
    const auto event = engine->getCapturedEvent();
    if (event == nullptr)
        return TRANS ("Please press a key combination") + "...";

    juce::String keys;
    event->getText (keys, true);
    return TRANS ("Keyboard event") + TRANS (":") + " " + keys;
}

LiveMapperWindow* KeyboardLiveMapper::createWindow (juce::Component* parent)
{
    InstanceChoiceList instances;
    getControlCenter().fillInstanceChoices (engine->getMapping().getCommands(), instances);
    window = std::make_unique<KeyboardSingleEventMappingWindow> (*engine, getTitleText(), getMessageText(), instances);
    applyLookAndFeel (*window, parent);
    // Started only once the window exists. The mapper keeps ownership, so the returned pointer is
    // valid until closeWindow or another createWindow call.
    engine->start();
    return window.get();
}

void KeyboardLiveMapper::closeWindow()
{
    window.reset();
}

void KeyboardLiveMapper::inputChanged (mapping::ChipPin* pin)
{
    if (pin != input)
        return;
    const auto event = input->getEvent();
    engine->onEventReceived (event);
    output->pushEvent (event);
}

void KeyboardLiveMapper::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The engine may report a change while there is no window, before createWindow or after
    // closeWindow.
    if (window != nullptr)
        window->setMessage (getMessageText());
}
} // namespace control
