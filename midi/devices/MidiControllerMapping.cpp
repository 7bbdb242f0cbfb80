#include "midi/devices/MidiControllerMapping.h"

#include "control/centre/ControlCenter.h"
#include "control/controllers/ControllerInfo.h"
#include "control/learn/LiveMapper.h"
#include "midi/devices/MidiInputPairing.h"
#include "mapping/editors/LiveMapperWindow.h"

#include <mutex>
#include <set>

namespace midi
{
//==============================================================================
MidiOutputEnabler::MidiOutputEnabler()
    : outEnablingPin (new mapping::LogicPin (this)), pluggedPin (new mapping::LogicPin (this)), outEnabledPin (new mapping::LogicPin (this))
{
    addInputPin ("outEnablingPin", outEnablingPin, "off");
    addInputPin ("pluggedPin", pluggedPin, "off");
    addOutputPin ("outEnabledPin", outEnabledPin);
}

void MidiOutputEnabler::inputChanged (mapping::ChipPin* pin)
{
    if (pin == outEnablingPin || pin == pluggedPin)
        outEnabledPin->setValue (outEnablingPin->getValue() && pluggedPin->getValue());
}

//==============================================================================
ControlStateBroadcaster::ControlStateBroadcaster (control::ControlCenter& controlCenter)
    : deviceNameInput (new mapping::StringPin (this)),
      enablingInput (new mapping::LogicPin (this)),
      deviceNameOutput (new mapping::StringPin (this)),
      enablingOutput (new mapping::LogicPin (this)),
      centre (controlCenter)
{
    addInputPin ("midiOutputDeviceNameInput", deviceNameInput, "");
    // Not a logic text: the pin starts off.
    addInputPin ("midiOutputEnablingInputPin", enablingInput, "");
    addOutputPin ("midiOutputDeviceNameOutput", deviceNameOutput);
    addOutputPin ("midiOutputEnablingOutputPin", enablingOutput);
}

void ControlStateBroadcaster::inputChanged (mapping::ChipPin* pin)
{
    bool publish = false;
    {
        // The enabling goes on into the output set, whose states the state thread
        // delivers meanwhile: both sides hold the circuit lock the mapping gave us.
        const mapping::CircuitLock::ScopedLockType hold (getCircuitLock());
        if (pin == deviceNameInput)
        {
            deviceNameOutput->setValue (deviceNameInput->getValue());
            publish = enablingInput->getValue();
        }
        else if (pin == enablingInput)
        {
            enablingOutput->setValue (enablingInput->getValue());
            publish = enablingInput->getValue() && deviceNameInput->getValue().isNotEmpty();
        }
    }
    // Outside the lock: the refresh queries every controllable.
    if (publish)
        centre.publishAllStates();
}

//==============================================================================
namespace controller_mapping
{
std::mutex factoryLock;

MidiControllerMapping::LiveMapperFactory& liveMapperFactory()
{
    static MidiControllerMapping::LiveMapperFactory factory;
    return factory;
}
} // namespace controller_mapping

MidiControllerMapping::MidiControllerMapping (control::ControlCenter& controlCenter, control::AliasTranslator& translator)
    : control::ControllerMapping (new MidiEventMappingSet (controlCenter), new MidiOutMappingSet (nullptr, &controlCenter), translator),
      centre (controlCenter),
      inputSet (*static_cast<MidiEventMappingSet*> (getInputMappings())),
      outputSet (*static_cast<MidiOutMappingSet*> (getOutputMappings())),
      enabler (new MidiOutputEnabler()),
      broadcaster (new ControlStateBroadcaster (controlCenter)),
      queue (new MidiEventQueue())
{
    // The queue delivers into the input set's circuit: one lock for both.
    queue->setCircuitLock (inputSet.getCircuitLockRef());
    centre.addModifierListener (queue.get());
    {
        const mapping::CircuitLock::ScopedLockType lock (inputSet.getCircuitLock());
        queue->getEventOutputPin()->connect (inputSet.getInputPin());
    }
    queue->getHiResPin()->addListener (this);
    invoker = new MidiMessageInvoker();
    queue->getPlugStatePin()->connect (enabler->pluggedPin);
    outputSet.getEnabledPin()->connect (enabler->outEnablingPin);
    enabler->outEnabledPin->connect (invoker->getEnablingPin());
    outputSet.getOutput()->connect (invoker->getMidiBufferPin());
    outputSet.setMessageInvoker (invoker.get());
    broadcaster->deviceNameOutput->connect (invoker->getOutputNamePin());
    // The broadcaster switches the output set: it joins the set's circuit lock.
    broadcaster->setCircuitLock (outputSet.getCircuitLockRef());
    broadcaster->enablingOutput->connect (outputSet.getEnablingInput());
    queue->getPlugStatePin()->addListener (this);
    queue->getEnablingInputPin()->addListener (this);
}

MidiControllerMapping::~MidiControllerMapping()
{
    centre.removeModifierListener (queue.get());
    queue->getHiResPin()->removeListener (this);
    queue->getPlugStatePin()->removeListener (this);
    queue->getEnablingInputPin()->removeListener (this);
    // Delivery stops with the queue's routes (its destructor waits for an event under
    // way); every connection into the sets goes before the chips do, so neither set is
    // left pointing at a deleted pin.
    {
        const mapping::CircuitLock::ScopedLockType lock (inputSet.getCircuitLock());
        queue->getEventOutputPin()->disconnect (inputSet.getInputPin());
    }
    queue = nullptr;
    outputSet.setMessageInvoker (nullptr);
    outputSet.getOutput()->disconnect (invoker->getMidiBufferPin());
    outputSet.getEnabledPin()->disconnect (enabler->outEnablingPin);
    broadcaster->enablingOutput->disconnect (outputSet.getEnablingInput());
    invoker = nullptr;
    enabler = nullptr;
    broadcaster = nullptr;
}

void MidiControllerMapping::setLiveMapperFactory (LiveMapperFactory factory)
{
    const std::lock_guard<std::mutex> hold (controller_mapping::factoryLock);
    controller_mapping::liveMapperFactory() = std::move (factory);
}

//==============================================================================
void MidiControllerMapping::controlStateChanged (const control::ControlState& state)
{
    // The output set is driven under its circuit lock, as the message thread's
    // enabling and device events drive it.
    const mapping::CircuitLock::ScopedLockType hold (outputSet.getCircuitLock());
    outputSet.getInput()->setState (state, true);
}

void MidiControllerMapping::propertiesChanged()
{
    rebuild();
    if (auto current = getController())
    {
        const auto hiRes = current->getDocument().getInfo().getProperty (control::ControllerInfo::hiRes);
        if (hiRes.isNotEmpty())
            queue->getHiResPin()->setFromString (hiRes, true);
        else
            queue->getHiResPin()->setValue (false);
    }
    updateInputPairs();
    centre.publishAllStates();
}

void MidiControllerMapping::mappingsChanged (control::EventMappingSet* set)
{
    rebuild();
    control::ControllerMapping::mappingsChanged (set);
}

void MidiControllerMapping::updateOutputFromInput()
{
    outputSet.updateMirrors (inputSet.getMirrorList());
}

void MidiControllerMapping::pinChanged (mapping::ChipPin* pin)
{
    if (pin == queue->getHiResPin())
    {
        if (auto current = getController())
        {
            auto info = current->getDocument().getInfo();
            juce::String text;
            pin->toString (text);
            info.setProperty (control::ControllerInfo::hiRes, text);
            current->getDocument().setInfo (info);
        }
    }
    else if (pin == queue->getPlugStatePin() || pin == queue->getEnablingInputPin())
        updateInputPairs();
}

void MidiControllerMapping::updateInputPairs()
{
    // Built apart and put in at once: a message never meets a half-applied table.
    if (auto input = queue->getOpenedInput())
    {
        MidiInputPairing pairing;
        pairing.clear();
        for (const auto& pair : inputSet.getPairsToApply())
            pairing.addPair (pair.channel, pair.msb, pair.lsb, pair.reverseOrder);
        input->setPairs (pairing);
    }
}

void MidiControllerMapping::rebuild()
{
    // Events that drive a modifier are never stamped with modifiers. A modifier that this
    // controller mapped before and maps no longer is reset, so it does not stay held; one
    // it never mapped may be held through another controller and is left alone.
    control::EventMapping modifierEvents;
    std::set<control::ControlAddress> nowMapped;
    for (const auto& address : centre.getModifierAddresses())
    {
        const auto mapping = inputSet.getMappingFor (address);
        const int entries = inputSet.getNumEvents (mapping);
        for (int i = 0; i < entries; ++i)
        {
            control::EventMapping entry;
            if (inputSet.getEventMapping (mapping, i, entry))
                for (const auto& event : entry.getEvents())
                    modifierEvents.addEvent (std::unique_ptr<control::Event> (event->clone()));
        }
        if (entries > 0)
            nowMapped.insert (address);
        else if (mappedModifiers.count (address) != 0)
            centre.resetModifier (address.getModifierChannel());
    }
    mappedModifiers.swap (nowMapped);
    queue->getDecorator().setExcludedEvents (modifierEvents);
}

//==============================================================================
void MidiControllerMapping::learn (const control::ControlAddress& address, int eventIndex, juce::Component* parent)
{
    learnSequence (address, eventIndex, parent);
}

void MidiControllerMapping::learnSequence (const control::ControlAddress& address, int parameter, juce::Component* parent)
{
    runLearn (address, parameter, true, parent, {}, false);
}

void MidiControllerMapping::learnOnOverlay (const control::ControlAddress& address, juce::Component* overlay, const juce::String& text)
{
    runLearn (address, -1, false, overlay, text, true);
}

void MidiControllerMapping::runLearn (const control::ControlAddress& address, int parameter, bool sequence,
                                      juce::Component* parentOrOverlay, const juce::String& text, bool onOverlay)
{
    LiveMapperFactory factory;
    {
        const std::lock_guard<std::mutex> hold (controller_mapping::factoryLock);
        factory = controller_mapping::liveMapperFactory();
    }
    if (factory == nullptr)
        return;

    auto mapping = inputSet.getMappingFor (address);
    if (onOverlay)
        mapping.setFeedback (true);
    // The sequence window for a target the centre can name; the single-event one otherwise.
    const bool named = mapping.getNumCommands() > 0 && centre.getControlDisplayName (mapping.getFirstCommand().getAddress()).isNotEmpty();
    auto mapper = factory (inputSet, mapping, parameter, sequence && named);
    if (mapper == nullptr)
        return;

    auto* window = onOverlay ? nullptr : mapper->createWindow (parentOrOverlay);
    const bool modifier = address.getSpace() == control::ControlAddress::Modifier;
    auto& decorator = queue->getDecorator();
    if (modifier)
        decorator.setEnabled (false);

    auto* source = queue->getEventOutputPin();
    mapping::ChipPin* setPin = mapping.getTargetFlag (centre) ? static_cast<mapping::ChipPin*> (inputSet.getInputPin())
                                                                : static_cast<mapping::ChipPin*> (inputSet.getModifiersOnlyPin());
    {
        // Rewired under the circuit lock: the device's thread may be delivering.
        const mapping::CircuitLock::ScopedLockType lock (inputSet.getCircuitLock());
        source->disconnect (inputSet.getInputPin());
        source->connect (mapper->getInputPin());
        mapper->getOutputPin()->connect (setPin);
    }

    if (onOverlay)
    {
        // Quick learning: the caller's hint names the preset, the overlay's modal state
        // ends with the first event taken, and the new mapping then stands alone on it.
        if (text.isNotEmpty())
            mapper->setPreferredPreset (text);
        mapper->attachOverlay (parentOrOverlay);
        mapper->removeConflicts();
        mapper->finish();
    }
    else if (window != nullptr)
    {
        window->setVisible (true);
        window->toFront (true);
        window->enterModalState (true);
        window->runModalLoop();
    }

    if (modifier)
        decorator.setEnabled (true);
    {
        const mapping::CircuitLock::ScopedLockType lock (inputSet.getCircuitLock());
        mapper->getOutputPin()->disconnect (setPin);
        source->disconnect (mapper->getInputPin());
        source->connect (inputSet.getInputPin());
    }
    if (window != nullptr)
        mapper->closeWindow();
}
} // namespace midi
